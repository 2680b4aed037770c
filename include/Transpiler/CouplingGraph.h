#pragma once
/// The coupling graph of a chip: physical qubits joined by the pairs on which
/// a two-qubit gate may act, with hop distances, neighbour lists, the largest
/// connected component and subgraph matching of interaction graphs.

#include <bitset>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

namespace Tavrin3 {

/// The calling thread's own processor time. A search budget counted on it
/// does not run out while the thread waits for a processor, so a loaded
/// machine finds the same placements as an idle one.
struct ThreadCpuClock {
    using duration = std::chrono::nanoseconds;
    using rep = duration::rep;
    using period = duration::period;
    using time_point = std::chrono::time_point<ThreadCpuClock>;
    static constexpr bool is_steady = true;
    static time_point now() noexcept;
};

/// A graph to embed: entry i holds the neighbours of pattern node i (nodes 0 .. n-1).
using CouplingPattern = std::vector<std::set<int>>;
/// Pattern node -> coupling node id.
using CouplingMatch = std::unordered_map<int, int>;

/// One VF2 search in progress.
struct MatchState {
    static constexpr int kMaxIds = 2048;
    std::vector<int> mapping;   ///< per pattern node: its coupling id, or -1
    std::bitset<kMaxIds> used;  ///< coupling ids already taken
    /// When the search started, in the searching thread's processor time; the
    /// budget runs from here. Kept with the
    /// search, not the graph, so searches on one shared graph do not race.
    ThreadCpuClock::time_point start{};
    std::chrono::microseconds budget{0};  ///< the search gives up once it has used this much processor time
    uint32_t steps = 0;        ///< search steps so far; the clock is read every 16th
    bool out_of_time = false;  ///< set once the budget is spent; every open branch then ends

    // Look-ahead tables. They only cut branches that hold no embedding, so the
    // search still returns the first embedding in its order, sooner.
    std::vector<std::vector<int>> neighbours;  ///< per coupling id: its neighbours, ascending, once each
    std::vector<int> placed_at;                ///< per coupling id: the pattern node on it, or -1
    std::vector<int> free_neighbours;          ///< per coupling id: neighbours not yet taken
    std::vector<int> open_neighbours;          ///< per pattern node: neighbours not yet placed
    /// Hop distances within the pattern, row u filled when u is first tried;
    /// empty when the distance test is off (see CouplingGraph::kDistanceTestNodes).
    std::vector<std::vector<int>> pattern_dist;
};

/// Undirected coupling graph over node ids 0 .. largest id.
///
/// Node ids are validated at construction: every id lies in 0 .. kMaxNodeId,
/// so the dense distance matrix stays within (kMaxNodeId + 1)^2 entries and
/// every id fits the matcher's used-id set.
class CouplingGraph {
public:
    /// Largest accepted node id.
    static constexpr int kMaxNodeId = MatchState::kMaxIds - 1;
    /// Hop distance between nodes without a path.
    static constexpr int kNoPath = 2147483647;
    /// Processor-time budget of one subgraph search.
    static constexpr std::chrono::microseconds kMatchBudget{2000};
    /// Largest pattern for which the search compares hop distances (an
    /// embedding never places two pattern nodes further apart than the
    /// pattern does); the test costs a pattern distance table.
    static constexpr size_t kDistanceTestNodes = 256;

    CouplingGraph() = default;
    /// Copies the edge list (each edge {a, b}; entries past the second are
    /// ignored) and collects its node ids. Edges with fewer than two entries
    /// and ids outside 0 .. kMaxNodeId are refused with std::runtime_error.
    explicit CouplingGraph(const std::vector<std::vector<int>>& edges);
    /// A graph holding only the given neighbour lists (list i belongs to id i);
    /// the form the matcher reads. Ids outside 0 .. kMaxNodeId are refused.
    static CouplingGraph from_neighbour_lists(std::vector<std::vector<int>> lists);

    /// Fills the hop-distance matrix over ids 0 .. largest id (kNoPath where
    /// unreachable, 0 on the diagonal). Does nothing without nodes.
    void dijkstra();
    /// Fills the neighbour lists: for each edge {a, b} in order, b joins list a
    /// and a joins list b (repeated edges repeat). Does nothing without nodes.
    void generate_adj_mat();
    /// Fills the largest component from the neighbour lists: depth-first
    /// preorder from its smallest id; the first of equal-sized ones wins.
    /// Leaves it unchanged while the neighbour lists are empty.
    void largest_connected_component();

    /// Whether pattern node u may go on coupling id v given the placed nodes.
    bool is_feasible(int u, int v, const CouplingPattern& pattern, const MatchState& state) const;
    /// One step of the search with `depth` pattern nodes placed.
    std::optional<CouplingMatch> vf2_match(const CouplingPattern& pattern, MatchState& state,
                                           int depth) const;
    /// First embedding of `pattern` (pattern nodes in ascending order, each on
    /// the lowest free id that keeps every placed pattern edge on a coupling
    /// edge), or none when there is none or the time budget ran out. A
    /// pattern whose neighbours name nodes outside 0 .. n-1 is refused.
    /// `budget` is the limit in the calling thread's processor time; callers other than tests keep the default.
    std::optional<CouplingMatch> vf2_subgraph_isomorphism(
        const CouplingPattern& pattern, std::chrono::microseconds budget = kMatchBudget) const;

    const std::vector<std::vector<int>>& adj_mat() const { return m_adj_mat; }
    const std::set<int>& node_ids() const { return m_node_ids; }
    const std::vector<std::vector<int>>& edge_list() const { return m_edge_list; }
    const std::vector<std::vector<int>>& dist_mat() const { return m_dist_mat; }
    const std::vector<int64_t>& largest_component() const { return m_largest_component; }
    /// Hop distance from a to b; both must be below dist_mat().size().
    int distance(int a, int b) const { return m_dist_mat[size_t(a)][size_t(b)]; }
    /// Number of ids 0 .. largest id (0 without nodes).
    size_t id_count() const { return m_node_ids.empty() ? 0 : size_t(*m_node_ids.rbegin()) + 1; }

private:
    std::vector<std::vector<int>> m_adj_mat;
    std::set<int> m_node_ids;
    std::vector<std::vector<int>> m_edge_list;
    std::vector<std::vector<int>> m_dist_mat;
    std::vector<int64_t> m_largest_component;
};

} // namespace Tavrin3
