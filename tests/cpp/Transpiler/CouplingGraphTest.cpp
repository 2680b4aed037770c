// Coupling graph: hop distances against closed forms, neighbour lists and
// components against the edge list, subgraph matches checked structurally and
// against an exhaustive search, refused node ids; chip shapes; the parameter record.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <optional>
#include <tuple>
#include <numeric>
#include <random>
#include <set>

#include <gtest/gtest.h>

#include "Transpiler/CouplingGraph.h"
#include "Transpiler/Topology.h"
#include "Transpiler/TranspilationPass.h"
#include "support/ExpectFailure.h"

namespace Tavrin3 {
namespace {

using Edges = std::vector<std::vector<int>>;
// Searches that must finish get a budget no loaded machine exhausts.
constexpr std::chrono::microseconds kAmple = std::chrono::seconds(30);

// Builds the graph and then runs the three analyses, so distances, neighbour lists and the largest
// component can all be read from the result.
CouplingGraph analysed(const Edges& edges)
{
    CouplingGraph g(edges);
    g.dijkstra();
    g.generate_adj_mat();
    g.largest_connected_component();
    return g;
}

// Node i is joined to (i + 1) % n, so the last edge closes the ring. ring(8) ends with {7, 0}.
Edges ring(int n)
{
    Edges e;
    for (int i = 0; i < n; ++i)
        e.push_back({i, (i + 1) % n});
    return e;
}

// ids is the expected number of node ids, which is the side of the distance matrix. closed_form
// gives the expected hop count between two ids.
struct DistanceCase {
    const char* name;
    Edges edges;
    int ids;
    std::function<int(int, int)> closed_form;
};

TEST(CouplingGraphTest, HopDistancesMatchClosedForms)
{
    // The square shape builds an (m + 1) x (m + 1) grid with m = floor(sqrt(count)). For 9 that is
    // m = 3, a 4 x 4 grid of 16 ids.
    const int side = 4;  // "square" of 9 is a 4 x 4 grid
    // The ring form takes the shorter way round: 1 to 7 is min(6, 8 - 6) = 2. The grid form is the
    // Manhattan distance between row i / side and column i % side: 0 to 15 is 3 + 3 = 6.
    const std::vector<DistanceCase> cases = {
        {"line", generate_topology(9, "linear"), 9, [](int i, int j) { return std::abs(i - j); }},
        {"ring", ring(8), 8,
         [](int i, int j) { return std::min(std::abs(i - j), 8 - std::abs(i - j)); }},
        {"grid", generate_topology(9, "square"), side * side,
         [side](int i, int j) { return std::abs(i / side - j / side) + std::abs(i % side - j % side); }},
        {"complete", generate_topology(6, "all-to-all"), 6, [](int i, int j) { return i == j ? 0 : 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CouplingGraph g = analysed(c.edges);
        // The distance matrix has one row per id from 0 to the largest id.
        ASSERT_EQ(g.dist_mat().size(), size_t(c.ids));
        for (int i = 0; i < c.ids; ++i)
            for (int j = 0; j < c.ids; ++j)
                EXPECT_EQ(g.distance(i, j), c.closed_form(i, j)) << i << "," << j;
        // One connected piece: the largest component holds every id once.
        std::vector<int64_t> comp = g.largest_component();
        // The component comes in traversal order, so it is sorted before being compared with 0 ..
        // ids - 1.
        std::sort(comp.begin(), comp.end());
        std::vector<int64_t> all(size_t(c.ids));
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(comp, all);
    }
}

TEST(CouplingGraphTest, NeighbourListsFollowEdgeOrderWithRepeats)
{
    // Each neighbour list follows the order of the edge list, with both ends of an edge recorded.
    const CouplingGraph path = analysed({{0, 1}, {1, 2}});
    EXPECT_EQ(path.adj_mat(), Edges({{1}, {0, 2}, {1}}));
    EXPECT_EQ(path.largest_component(), std::vector<int64_t>({0, 1, 2}));
    EXPECT_EQ(path.distance(0, 2), 2);

    // A repeated edge appears twice in the neighbour list but still counts as one hop.
    const CouplingGraph twice = analysed({{0, 1}, {0, 1}});
    EXPECT_EQ(twice.adj_mat()[0], std::vector<int>({1, 1}));
    EXPECT_EQ(twice.distance(0, 1), 1);

    // A star listed out of order: preorder follows the lists, not id order.
    const CouplingGraph star = analysed({{0, 3}, {3, 1}, {0, 2}});
    // From 0 the traversal takes 3 first, since {0, 3} is listed first. From 3 it goes on to 1,
    // then comes back for 2, which gives 0, 3, 1, 2.
    EXPECT_EQ(star.largest_component(), std::vector<int64_t>({0, 3, 1, 2}));
}

TEST(CouplingGraphTest, GapsAndSplitComponents)
{
    // Id 2 appears in no edge, so node_ids leaves it out. It still gets a row: distance 0 to
    // itself, no path to anything else, and an empty neighbour list.
    const CouplingGraph g = analysed({{0, 1}, {3, 4}});
    EXPECT_EQ(g.node_ids(), std::set<int>({0, 1, 3, 4}));
    EXPECT_EQ(g.distance(0, 2), CouplingGraph::kNoPath);
    EXPECT_EQ(g.distance(2, 2), 0);
    EXPECT_EQ(g.distance(0, 3), CouplingGraph::kNoPath);
    EXPECT_TRUE(g.adj_mat()[2].empty());
    // Components [0,1], [2], [3,4]: the first of the two largest wins.
    EXPECT_EQ(g.largest_component(), std::vector<int64_t>({0, 1}));

    // A later component that is strictly larger replaces the earlier one.
    const CouplingGraph later_bigger = analysed({{0, 1}, {2, 3}, {3, 4}});
    EXPECT_EQ(later_bigger.largest_component(), std::vector<int64_t>({2, 3, 4}));
}

TEST(CouplingGraphTest, EmptyGraphHasNothingToAnalyse)
{
    // With no edges the analyses can still run, and every result is empty.
    CouplingGraph g(Edges{});
    g.dijkstra();
    g.generate_adj_mat();
    g.largest_connected_component();
    EXPECT_TRUE(g.node_ids().empty());
    EXPECT_TRUE(g.dist_mat().empty());
    EXPECT_TRUE(g.adj_mat().empty());
    EXPECT_TRUE(g.largest_component().empty());
    EXPECT_EQ(g.id_count(), 0u);
}

TEST(CouplingGraphTest, RefusesNodeIdsOutsideTheCap)
{
    using TestSupport::expect_failure;
    // The cap is the largest accepted id. Ids above it, negative ids and edges without exactly two
    // ends are all refused with the exact messages below.
    const int cap = CouplingGraph::kMaxNodeId;
    const std::vector<std::pair<Edges, std::string>> refused = {
        {{{0, -1}}, "coupling node id -1 is outside 0 .. 2047."},
        {{{-5, 2}}, "coupling node id -5 is outside 0 .. 2047."},
        {{{0, cap + 1}}, "coupling node id 2048 is outside 0 .. 2047."},
        {{{2147483647, 0}}, "coupling node id 2147483647 is outside 0 .. 2047."},
        {{{0, 1}, {3}}, "a coupling edge needs two node ids, got 1."},
        {{{}}, "a coupling edge needs two node ids, got 0."},
    };
    // Building from each refused edge list must fail with the listed message.
    for (const auto& [edges, message] : refused)
        expect_failure([&] { CouplingGraph g(edges); }, message);

    // The largest id is accepted and fits the matcher's used-id set.
    CouplingGraph top = analysed({{cap - 1, cap}});
    EXPECT_EQ(top.distance(cap, cap - 1), 1);
    const auto m = top.vf2_subgraph_isomorphism({{1}, {0}}, kAmple);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(*m, CouplingMatch({{0, cap - 1}, {1, cap}}));

    // from_neighbour_lists refuses any neighbour id that has no list of its own, whether too large
    // or negative. It also refuses more than cap + 1 lists: 2049 lists exceed the 2048 allowed.
    expect_failure([] { CouplingGraph::from_neighbour_lists({{1}, {0, 2}}); }, "neighbour id 2 has no list.");
    expect_failure([] { CouplingGraph::from_neighbour_lists({{-1}}); }, "neighbour id -1 has no list.");
    expect_failure([&] { CouplingGraph::from_neighbour_lists(Edges(size_t(cap) + 2)); },
                   "coupling graph of 2049 ids exceeds 2048.");
    // Each pattern neighbour must be a pattern node: with two nodes, only 0 and 1 are allowed.
    expect_failure([&] { top.vf2_subgraph_isomorphism({{1}, {2}}, kAmple); },
                   "pattern neighbour 2 is outside 0 .. 1.");
}

// ---- subgraph matching ----

bool coupled(const CouplingGraph& g, int a, int b)
{
    // Scans the neighbour list of a for b. a must be below the number of lists.
    const auto& l = g.adj_mat()[size_t(a)];
    return std::find(l.begin(), l.end(), b) != l.end();
}

/// Every pattern node placed on a distinct id, every pattern edge on a coupling edge.
void expect_embedding(const CouplingGraph& g, const CouplingPattern& p, const CouplingMatch& m)
{
    // The match must cover exactly the pattern's nodes. Each image must be a valid list index, and
    // each pattern edge must land on a coupling edge.
    ASSERT_EQ(m.size(), p.size());
    std::set<int> images;
    for (size_t u = 0; u < p.size(); ++u) {
        ASSERT_TRUE(m.count(int(u)));
        const int v = m.at(int(u));
        ASSERT_GE(v, 0);
        ASSERT_LT(size_t(v), g.adj_mat().size());
        images.insert(v);
        for (int w : p[u])
            EXPECT_TRUE(coupled(g, v, m.at(w))) << u << "-" << w;
    }
    // Distinct pattern nodes must have distinct images.
    EXPECT_EQ(images.size(), p.size());
}

/// Exhaustive search: the first embedding in lexicographic order of
/// (image of node 0, image of node 1, ...), or none.
std::optional<std::vector<int>> brute_force_first(const CouplingGraph& g, const CouplingPattern& p)
{
    // Candidate images run over every list index, including ids that appear in no edge.
    const int ids = int(g.adj_mat().size());
    std::vector<int> images(p.size(), 0);
    // Assigns images to nodes 0, 1, ... in order, trying ids from low to high, and checks edges
    // only once all nodes are placed. The first success is therefore the lexicographically least
    // embedding. This tries up to ids^n assignments, which stays small for the patterns of at most
    // 4 nodes used below.
    std::function<bool(size_t)> place = [&](size_t u) {
        if (u == p.size()) {
            for (size_t a = 0; a < p.size(); ++a)
                for (int w : p[a])
                    if (!coupled(g, images[a], images[size_t(w)]))
                        return false;
            return true;
        }
        for (int v = 0; v < ids; ++v) {
            // Skips any id already taken by an earlier node in images[0 .. u).
            if (std::find(images.begin(), images.begin() + std::ptrdiff_t(u), v) != images.begin() + std::ptrdiff_t(u))
                continue;
            images[u] = v;
            if (place(u + 1))
                return true;
        }
        return false;
    };
    if (place(0))
        return images;
    return std::nullopt;
}

// Adds each edge in both directions, so the pattern's neighbour sets are symmetric.
CouplingPattern pattern_of(int n, const Edges& edges)
{
    CouplingPattern p(static_cast<size_t>(n));
    for (const auto& e : edges) {
        p[size_t(e[0])].insert(e[1]);
        p[size_t(e[1])].insert(e[0]);
    }
    return p;
}

TEST(CouplingGraphTest, TrianglesAndOddCyclesOnlyWhereTheyFit)
{
    const CouplingPattern triangle = pattern_of(3, {{0, 1}, {1, 2}, {0, 2}});
    CouplingGraph line = analysed({{0, 1}, {1, 2}});
    // A three-node path has no triangle.
    EXPECT_FALSE(line.vf2_subgraph_isomorphism(triangle, kAmple).has_value());

    CouplingGraph tri = analysed({{0, 1}, {1, 2}, {0, 2}});
    const auto m = tri.vf2_subgraph_isomorphism(triangle, kAmple);
    ASSERT_TRUE(m.has_value());
    // On a triangle the lowest match is the identity.
    EXPECT_EQ(*m, CouplingMatch({{0, 0}, {1, 1}, {2, 2}}));

    // A grid is bipartite: no odd cycle embeds, every even one that fits does.
    CouplingGraph grid = analysed(generate_topology(9, "square"));
    EXPECT_FALSE(grid.vf2_subgraph_isomorphism(triangle, kAmple).has_value());
    EXPECT_FALSE(grid.vf2_subgraph_isomorphism(pattern_of(5, ring(5)), kAmple).has_value());
    const CouplingPattern square = pattern_of(4, ring(4));
    // A 4-cycle fits in any unit square of the grid. Only its validity is checked, not which
    // square is chosen.
    const auto sm = grid.vf2_subgraph_isomorphism(square, kAmple);
    ASSERT_TRUE(sm.has_value());
    expect_embedding(grid, square, *sm);
}

TEST(CouplingGraphTest, EmptyAndIsolatedPatternNodes)
{
    CouplingGraph g = analysed({{0, 1}, {3, 4}});
    // An empty pattern yields a value, an empty match, rather than no value.
    const auto empty = g.vf2_subgraph_isomorphism({}, kAmple);
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());
    // Node 2 of the pattern has no neighbours: it may sit on id 2, which names no node.
    const auto m = g.vf2_subgraph_isomorphism(pattern_of(3, {{0, 1}}), kAmple);
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(*m, CouplingMatch({{0, 0}, {1, 1}, {2, 2}}));
    // A spent budget gives no value, as if there were no match.
    EXPECT_FALSE(g.vf2_subgraph_isomorphism(pattern_of(2, {{0, 1}}), std::chrono::microseconds(0)).has_value());
    // More pattern nodes than ids: nothing.
    EXPECT_FALSE(g.vf2_subgraph_isomorphism(CouplingPattern(6), kAmple).has_value());
}

TEST(CouplingGraphTest, SeededPatternsMatchTheExhaustiveFirstEmbedding)
{
    // A fixed seed makes the 160 trials repeatable. Each trial draws 2 to 4 pattern nodes and
    // keeps each possible edge with probability one half.
    std::mt19937_64 rng(1701);
    const std::vector<Edges> chips = {generate_topology(6, "linear"), ring(6),
                                      generate_topology(4, "square"),
                                      {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 3}}};
    int found = 0, refused = 0;
    for (const auto& chip : chips) {
        CouplingGraph g = analysed(chip);
        for (int trial = 0; trial < 40; ++trial) {
            const int n = 2 + int(rng() % 3);
            Edges edges;
            for (int a = 0; a < n; ++a)
                for (int b = a + 1; b < n; ++b)
                    if (rng() % 2)
                        edges.push_back({a, b});
            const CouplingPattern p = pattern_of(n, edges);
            const auto m = g.vf2_subgraph_isomorphism(p, kAmple);
            const auto truth = brute_force_first(g, p);
            // The matcher and the exhaustive search must agree on whether an embedding exists.
            // When one does, the matcher must return the lexicographically first one.
            ASSERT_EQ(m.has_value(), truth.has_value()) << "trial " << trial;
            if (!m)
                ++refused;
            else {
                ++found;
                expect_embedding(g, p, *m);
                for (int u = 0; u < n; ++u)
                    EXPECT_EQ(m->at(u), (*truth)[size_t(u)]);
            }
        }
    }
    // The seeded trials exercise both outcomes.
    EXPECT_GT(found, 0);
    EXPECT_GT(refused, 0);
}

// ---- chip shapes ----

TEST(TopologyTest, ShapesAsListed)
{
    // Counts below 2 give no linear or all-to-all edges, and counts below 1 give no square edges.
    // Square 2 already gives a 2 x 2 grid (m = 1).
    const std::vector<std::tuple<std::string, int, Edges>> cases = {
        {"linear", 4, {{0, 1}, {1, 2}, {2, 3}}},
        {"linear", 1, {}},
        {"linear", -3, {}},
        {"all-to-all", 3, {{0, 1}, {0, 2}, {1, 2}}},
        {"all-to-all", 1, {}},
        {"square", 2, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}},
        {"square", 4, {{0, 1}, {0, 3}, {1, 2}, {1, 4}, {2, 5}, {3, 4}, {3, 6}, {4, 5}, {4, 7}, {5, 8}, {6, 7}, {7, 8}}},
        {"square", 0, {}},
        {"square", -4, {}},
    };
    for (const auto& [kind, count, edges] : cases)
        EXPECT_EQ(generate_topology(count, kind), edges) << kind << " " << count;
}

TEST(TopologyTest, InvariantsOverCounts)
{
    // Counts from 1 to 30 are checked for every kind. Each edge must have its ids in ascending
    // order and must appear only once.
    for (int count = 1; count <= 30; ++count) {
        for (const std::string kind : {"linear", "all-to-all", "square"}) {
            SCOPED_TRACE(kind + " " + std::to_string(count));
            const Edges e = generate_topology(count, kind);
            std::set<std::pair<int, int>> seen;
            for (const auto& edge : e) {
                ASSERT_EQ(edge.size(), 2u);
                EXPECT_LT(edge[0], edge[1]);
                EXPECT_TRUE(seen.insert({edge[0], edge[1]}).second);
            }
            // m = floor(sqrt(count)). The square grid of (m + 1)^2 nodes has 2m(m + 1) edges:
            // count 4 gives m = 2, a 3 x 3 grid with 12 edges, as listed above.
            const int m = int(std::sqrt(double(count)));
            const size_t expected = kind == "linear"       ? size_t(count - 1)
                                    : kind == "all-to-all" ? size_t(count * (count - 1) / 2)
                                                           : size_t(2 * m * (m + 1));
            EXPECT_EQ(e.size(), expected);
            if (kind == "square" && !e.empty()) {
                // The grid offers more nodes than asked for.
                EXPECT_GT((m + 1) * (m + 1), count);
                EXPECT_EQ(CouplingGraph(e).node_ids().size(), size_t((m + 1) * (m + 1)));
            }
        }
    }
}

TEST(TopologyTest, UnknownKindIsAnError)
{
    // Kind names must match exactly, so capital letters, a trailing space and unknown shapes all
    // fail with the kind echoed in the message.
    for (const std::string kind : {"Linear", "", "square ", "ring"})
        TestSupport::expect_failure([&] { generate_topology(5, kind); }, "Unknown topology type: " + kind);
}

// ---- parameter record ----

TEST(TranspilationParameterTest, BuildsAndAnalysesTheCouplingGraph)
{
    // The arguments are the edge list, option_1, option_2, the routing heuristic, option_4,
    // option_5, option_6, the optimisation level and the basic gate types. So the five options
    // concatenate to "abdef".
    const TranspilationParameter empty({}, "a", "b", "decay", "d", "e", "f", 2, {CNOT_GATE});
    EXPECT_TRUE(empty.coupling_graph.node_ids().empty());
    EXPECT_TRUE(empty.coupling_graph.dist_mat().empty());
    EXPECT_TRUE(empty.coupling_graph.largest_component().empty());
    EXPECT_EQ(empty.routing_heuristic, "decay");
    EXPECT_EQ(empty.option_1 + empty.option_2 + empty.option_4 + empty.option_5 + empty.option_6, "abdef");
    EXPECT_EQ(empty.optimization_level, 2);
    EXPECT_EQ(empty.basic_gate_types, std::vector<GateType>({CNOT_GATE}));

    // The record runs the graph analyses itself, so distances, lists and the component are ready
    // on construction.
    const TranspilationParameter path({{0, 1}, {1, 2}}, "default", "default", "default", "default",
                                      "default", "default", 1, {});
    EXPECT_EQ(path.coupling_graph.node_ids(), std::set<int>({0, 1, 2}));
    EXPECT_EQ(path.coupling_graph.distance(0, 2), 2);
    EXPECT_EQ(path.coupling_graph.adj_mat(), Edges({{1}, {0, 2}, {1}}));
    EXPECT_EQ(path.coupling_graph.largest_component(), std::vector<int64_t>({0, 1, 2}));

    // An invalid node id in the edge list makes the record's construction fail with the graph's
    // message.
    TestSupport::expect_failure(
        [] { TranspilationParameter({{0, -2}}, "", "", "", "", "", "", 0, {}); },
        "coupling node id -2 is outside 0 .. 2047.");
}

} // namespace
} // namespace Tavrin3
