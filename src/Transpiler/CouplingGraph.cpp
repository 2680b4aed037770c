#include "Transpiler/CouplingGraph.h"

#include <utility>

#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

void require_node_id(int id, const char* function)
{
    if (id < 0 || id > CouplingGraph::kMaxNodeId)
        TAVRIN_FAIL(function,
                       failure_message("coupling node id ", id, " is outside 0 .. ",
                                       CouplingGraph::kMaxNodeId, "."));
}

} // namespace

CouplingGraph::CouplingGraph(const std::vector<std::vector<int>>& edges)
{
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
    std::vector<std::vector<int>> neighbours(n);
    for (const auto& e : m_edge_list) {
        neighbours[size_t(e[0])].push_back(e[1]);
        neighbours[size_t(e[1])].push_back(e[0]);
    }
    m_dist_mat.assign(n, std::vector<int>(n, kNoPath));
    std::vector<int> queue;
    queue.reserve(n);
    for (size_t s = 0; s < n; ++s) {
        std::vector<int>& row = m_dist_mat[s];
        row[s] = 0;
        queue.clear();
        queue.push_back(int(s));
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
    if (pattern[size_t(u)].size() > coupled.size())
        return false;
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
    return true;
}

std::optional<CouplingMatch> CouplingGraph::vf2_match(const CouplingPattern& pattern, MatchState& state,
                                                      int depth) const
{
    if (std::chrono::steady_clock::now() - state.start >= state.budget)
        return std::nullopt;
    if (size_t(depth) == pattern.size()) {
        CouplingMatch match;
        for (size_t i = 0; i < pattern.size(); ++i)
            match[int(i)] = state.mapping[i];
        return match;
    }
    int u = 0;
    while (state.mapping[size_t(u)] != -1)
        ++u;
    for (size_t v = 0; v < m_adj_mat.size(); ++v) {
        if (state.used.test(v) || !is_feasible(u, int(v), pattern, state))
            continue;
        state.mapping[size_t(u)] = int(v);
        state.used.set(v);
        if (auto match = vf2_match(pattern, state, depth + 1))
            return match;
        state.mapping[size_t(u)] = -1;
        state.used.reset(v);
    }
    return std::nullopt;
}

std::optional<CouplingMatch> CouplingGraph::vf2_subgraph_isomorphism(const CouplingPattern& pattern,
                                                                     std::chrono::microseconds budget) const
{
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
    state.start = std::chrono::steady_clock::now();
    return vf2_match(pattern, state, 0);
}

} // namespace Tavrin3
