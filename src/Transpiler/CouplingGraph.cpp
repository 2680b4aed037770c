/*
 * Builds and searches a coupling graph of device nodes. The edge-list constructor checks ids and
 * stores the edges, and generate_adj_mat and dijkstra derive adjacency lists and hop distances
 * from that list. largest_connected_component reads the adjacency lists. vf2_subgraph_isomorphism
 * looks for a one-to-one placement of pattern nodes onto graph nodes that lands every pattern edge
 * on a coupled pair, backtracking through vf2_match under a per-thread CPU-time budget. Matching
 * needs the adjacency lists filled first, and its distance pruning applies only once dijkstra has
 * produced one distance row per adjacency list.
 */
#include "Transpiler/CouplingGraph.h"

#include <algorithm>
#include <ctime>
#include <utility>

#include "Utils/Failure.h"

namespace Tavrin3 {

// Measures CPU time used by the calling thread rather than wall time, so time spent descheduled
// does not count against a search budget.
ThreadCpuClock::time_point ThreadCpuClock::now() noexcept
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(duration(std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec)));
}

namespace {

void require_node_id(int id, const char* function)
{
    // Valid ids run from 0 to kMaxNodeId inclusive; negative ids fail as well.
    if (id < 0 || id > CouplingGraph::kMaxNodeId)
        TAVRIN_FAIL(function,
                       failure_message("coupling node id ", id, " is outside 0 .. ",
                                       CouplingGraph::kMaxNodeId, "."));
}

} // namespace

CouplingGraph::CouplingGraph(const std::vector<std::vector<int>>& edges)
{
    // Every edge is checked before any is stored. Only the first two ids of an edge are read; any
    // further entries are neither checked nor used.
    for (const auto& e : edges) {
        if (e.size() < 2)
            TAVRIN_FAIL("CouplingGraph",
                           failure_message("a coupling edge needs two node ids, got ", e.size(), "."));
        require_node_id(e[0], "CouplingGraph");
        require_node_id(e[1], "CouplingGraph");
    }
    m_edge_list = edges;
    for (const auto& e : edges) {
        m_node_ids.insert(e[0]);
        m_node_ids.insert(e[1]);
    }
}

CouplingGraph CouplingGraph::from_neighbour_lists(std::vector<std::vector<int>> lists)
{
    // The list at index i holds node i's neighbours, so the list count fixes the id range. Only
    // the adjacency lists are set here; the edge list and node ids keep their default state.
    if (lists.size() > size_t(kMaxNodeId) + 1)
        TAVRIN_FAIL("from_neighbour_lists",
                       failure_message("coupling graph of ", lists.size(), " ids exceeds ",
                                       kMaxNodeId + 1, "."));
    for (const auto& list : lists)
        for (int id : list)
            if (id < 0 || size_t(id) >= lists.size())
                TAVRIN_FAIL("from_neighbour_lists",
                               failure_message("neighbour id ", id, " has no list."));
    CouplingGraph g;
    g.m_adj_mat = std::move(lists);
    return g;
}

void CouplingGraph::generate_adj_mat()
{
    if (m_node_ids.empty())
        return;
    // Each edge is added in both directions, and repeated edges stay repeated, so a list can be
    // longer than the node's count of distinct neighbours.
    m_adj_mat.assign(id_count(), {});
    for (const auto& e : m_edge_list) {
        m_adj_mat[size_t(e[0])].push_back(e[1]);
        m_adj_mat[size_t(e[1])].push_back(e[0]);
    }
}

void CouplingGraph::dijkstra()
{
    if (m_node_ids.empty())
        return;
    // Every edge weighs one hop, so a breadth-first walk from each source
    // yields the same distances as a shortest-path search, in O(N * E).
    const size_t n = id_count();
    // Neighbours are rebuilt from the edge list, not taken from m_adj_mat, so distances follow the
    // constructor's edges.
    std::vector<std::vector<int>> neighbours(n);
    for (const auto& e : m_edge_list) {
        neighbours[size_t(e[0])].push_back(e[1]);
        neighbours[size_t(e[1])].push_back(e[0]);
    }
    // Example: edges {0,1} and {1,2} give row 0 = {0,1,2}; an id with no edge keeps kNoPath in
    // every other row.
    m_dist_mat.assign(n, std::vector<int>(n, kNoPath));
    std::vector<int> queue;
    queue.reserve(n);
    for (size_t s = 0; s < n; ++s) {
        std::vector<int>& row = m_dist_mat[s];
        row[s] = 0;
        queue.clear();
        queue.push_back(int(s));
        // The queue is read by a head index and never popped. A node is queued at most once per
        // source because its distance is set when it is first reached.
        for (size_t head = 0; head < queue.size(); ++head) {
            const int u = queue[head];
            for (int w : neighbours[size_t(u)])
                if (row[size_t(w)] == kNoPath) {
                    row[size_t(w)] = row[size_t(u)] + 1;
                    queue.push_back(w);
                }
        }
    }
}

void CouplingGraph::largest_connected_component()
{
    if (m_adj_mat.empty())
        return;
    const size_t n = m_adj_mat.size();
    std::vector<bool> visited(n, false);
    std::vector<int64_t> best;
    std::vector<int64_t> component;
    // Explicit stack of (node, next neighbour position): the same preorder as
    // a recursive walk, without deep recursion on long chains.
    std::vector<std::pair<int, size_t>> stack;
    // Components are gathered in preorder. The strict comparison keeps the first of equal-sized
    // components: {0,1} and {2,3} leave {0,1}.
    for (size_t start = 0; start < n; ++start) {
        if (visited[start])
            continue;
        component.clear();
        visited[start] = true;
        component.push_back(int64_t(start));
        stack.assign(1, {int(start), 0});
        while (!stack.empty()) {
            auto& [u, next] = stack.back();
            const auto& list = m_adj_mat[size_t(u)];
            while (next < list.size() && visited[size_t(list[next])])
                ++next;
            if (next == list.size()) {
                stack.pop_back();
                continue;
            }
            // next is advanced before emplace_back because the push may reallocate the stack,
            // leaving u and next pointing at freed storage.
            const int w = list[next++];
            visited[size_t(w)] = true;
            component.push_back(w);
            stack.emplace_back(w, 0);
        }
        if (component.size() > best.size())
            best = component;
    }
    m_largest_component = std::move(best);
}

bool CouplingGraph::is_feasible(int u, int v, const CouplingPattern& pattern, const MatchState& state) const
{
    const auto& coupled = m_adj_mat[size_t(v)];
    // A pattern node with more neighbours than v's list has entries cannot be placed at v.
    if (pattern[size_t(u)].size() > coupled.size())
        return false;
    // Each already-placed pattern neighbour of u must sit on a node coupled to v; unplaced ones
    // are checked when their own turn comes.
    for (int w : pattern[size_t(u)]) {
        const int placed = state.mapping[size_t(w)];
        if (placed == -1)
            continue;
        bool found = false;
        for (int c : coupled)
            if (c == placed) {
                found = true;
                break;
            }
        if (!found)
            return false;
    }
    // The counter tests need the state that vf2_subgraph_isomorphism builds from the adjacency
    // lists; without it they are skipped.
    if (state.neighbours.empty())
        return true;
    // The pattern neighbours of u still to place need free neighbours of v.
    if (state.open_neighbours[size_t(u)] > state.free_neighbours[size_t(v)])
        return false;
    // Taking v leaves every placed neighbour of v one free neighbour fewer;
    // each must keep room for its own pattern neighbours still to place.
    for (int c : state.neighbours[size_t(v)]) {
        const int x = state.placed_at[size_t(c)];
        if (x == -1)
            continue;
        // If x neighbours u in the pattern, placing u fills one of x's open needs. Example: x
        // needs 2 and c has 2 free. As a neighbour of u, x needs 1 and 1 is free, so the test
        // passes; otherwise x needs 2 with 1 free, so it fails.
        const int still_open = state.open_neighbours[size_t(x)] - (pattern[size_t(u)].count(x) ? 1 : 0);
        if (still_open > state.free_neighbours[size_t(c)] - 1)
            return false;
    }
    // Nodes placed earlier (all of 0 .. u-1) lie no further from v than the
    // pattern puts them from u.
    if (!state.pattern_dist.empty() && m_dist_mat.size() == m_adj_mat.size()) {
        const std::vector<int>& from_u = state.pattern_dist[size_t(u)];
        const std::vector<int>& from_v = m_dist_mat[size_t(v)];
        for (int x = 0; x < u; ++x)
            if (from_u[size_t(x)] != kNoPath && from_v[size_t(state.mapping[size_t(x)])] > from_u[size_t(x)])
                return false;
    }
    return true;
}

namespace {

/// Hop distances from u within the pattern (kNoPath where unreachable).
std::vector<int> pattern_row(const CouplingPattern& pattern, int u)
{
    // The same breadth-first walk as dijkstra, over the pattern's own lists.
    std::vector<int> row(pattern.size(), CouplingGraph::kNoPath);
    std::vector<int> queue{u};
    row[size_t(u)] = 0;
    for (size_t head = 0; head < queue.size(); ++head) {
        const int a = queue[size_t(head)];
        for (int b : pattern[size_t(a)])
            if (row[size_t(b)] == CouplingGraph::kNoPath) {
                row[size_t(b)] = row[size_t(a)] + 1;
                queue.push_back(b);
            }
    }
    return row;
}

void place(const CouplingPattern& pattern, MatchState& state, int u, int v)
{
    // vf2_match undoes each place with unplace on the same pair, so after a failed branch the
    // counters return exactly to their earlier values.
    state.mapping[size_t(u)] = v;
    state.used.set(size_t(v));
    if (state.neighbours.empty())
        return;
    state.placed_at[size_t(v)] = u;
    for (int c : state.neighbours[size_t(v)])
        --state.free_neighbours[size_t(c)];
    // Self-loops are skipped, matching the initial open counts, which exclude them.
    for (int w : pattern[size_t(u)])
        if (w != u)
            --state.open_neighbours[size_t(w)];
}

void unplace(const CouplingPattern& pattern, MatchState& state, int u, int v)
{
    state.mapping[size_t(u)] = -1;
    state.used.reset(size_t(v));
    if (state.neighbours.empty())
        return;
    state.placed_at[size_t(v)] = -1;
    for (int c : state.neighbours[size_t(v)])
        ++state.free_neighbours[size_t(c)];
    for (int w : pattern[size_t(u)])
        if (w != u)
            ++state.open_neighbours[size_t(w)];
}

} // namespace

std::optional<CouplingMatch> CouplingGraph::vf2_match(const CouplingPattern& pattern, MatchState& state,
                                                      int depth) const
{
    // Reading the thread clock is a system call; every 16th step is often
    // enough for a budget of milliseconds.
    if ((state.steps++ & 15u) == 0 && ThreadCpuClock::now() - state.start >= state.budget)
        state.out_of_time = true;
    // Once set, out_of_time stays set, so every pending frame returns nullopt and the search
    // unwinds. An empty result therefore does not tell whether a match exists.
    if (state.out_of_time)
        return std::nullopt;
    // depth equals the number of placed pattern nodes, so an empty pattern matches at once with an
    // empty mapping.
    if (size_t(depth) == pattern.size()) {
        CouplingMatch match;
        for (size_t i = 0; i < pattern.size(); ++i)
            match[int(i)] = state.mapping[i];
        return match;
    }
    // Taking the lowest unplaced node places pattern nodes in index order, which the distance test
    // in is_feasible relies on.
    int u = 0;
    while (state.mapping[size_t(u)] != -1)
        ++u;
    // Each pattern node's distance row is computed once, lazily, and only when the distance test
    // is on.
    if (!state.pattern_dist.empty() && state.pattern_dist[size_t(u)].empty())
        state.pattern_dist[size_t(u)] = pattern_row(pattern, u);
    // A placed pattern neighbour confines u to that node's neighbours, which
    // are tried in the same ascending order as the full scan would.
    const std::vector<int>* confined = nullptr;
    if (!state.neighbours.empty())
        for (int w : pattern[size_t(u)])
            if (w != u && state.mapping[size_t(w)] != -1) {
                confined = &state.neighbours[size_t(state.mapping[size_t(w)])];
                break;
            }
    const size_t count = confined ? confined->size() : m_adj_mat.size();
    for (size_t k = 0; k < count; ++k) {
        const int v = confined ? (*confined)[k] : int(k);
        if (state.used.test(size_t(v)) || !is_feasible(u, v, pattern, state))
            continue;
        place(pattern, state, u, v);
        if (auto match = vf2_match(pattern, state, depth + 1))
            return match;
        unplace(pattern, state, u, v);
    }
    return std::nullopt;
}

std::optional<CouplingMatch> CouplingGraph::vf2_subgraph_isomorphism(const CouplingPattern& pattern,
                                                                     std::chrono::microseconds budget) const
{
    // Pattern neighbour ids are bounded to 0 .. n-1 before anything indexes with them.
    const int n = int(pattern.size());
    for (const auto& neighbours : pattern)
        for (int w : neighbours)
            if (w < 0 || w >= n)
                TAVRIN_FAIL("vf2_subgraph_isomorphism",
                               failure_message("pattern neighbour ", w, " is outside 0 .. ", n - 1, "."));
    // Construction bounds every id, so the used-id set always has room.
    MatchState state;
    state.mapping.assign(pattern.size(), -1);
    state.budget = budget;
    state.start = ThreadCpuClock::now();
    state.neighbours.reserve(m_adj_mat.size());
    for (const auto& list : m_adj_mat) {
        // A sorted, deduplicated copy, so free_neighbours starts at the distinct neighbour count
        // and confined scans run in ascending order.
        std::vector<int> sorted = list;
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        state.free_neighbours.push_back(int(sorted.size()));
        state.neighbours.push_back(std::move(sorted));
    }
    state.placed_at.assign(m_adj_mat.size(), -1);
    state.open_neighbours.resize(pattern.size());
    for (size_t u = 0; u < pattern.size(); ++u)
        state.open_neighbours[u] = int(pattern[u].size() - pattern[u].count(int(u)));
    // Larger patterns leave pattern_dist empty, which turns the distance test off.
    if (pattern.size() <= kDistanceTestNodes)
        state.pattern_dist.assign(pattern.size(), {});
    return vf2_match(pattern, state, 0);
}

} // namespace Tavrin3
