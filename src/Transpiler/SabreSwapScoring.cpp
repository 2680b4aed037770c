// Candidates, the extended set and the scores of the SABRE swap search.
//
// Every distance read here is between qubits of one connected part of the
// chip (the search refuses placements that split a gate), so no term is
// ever the no-path distance and the int sums stay far from overflow.

#include <algorithm>

#include "Transpiler/RoutingPass.h"

namespace Tavrin3 {

namespace {

// The loop checks this cap only between rounds, and each round adds one pair per active cursor, so
// the count can pass it: with 3 cursors it goes 3, 6, …, 18, 21.
constexpr int kExtendedSetSize = 20;
constexpr double kLookaheadWeight = 0.1;
constexpr double kUnscored = 2147483647.0;

/// Front distances of the SWAP (q1, q2) before and after it, over the
/// partners of q1 and q2 (a qubit without a partner adds nothing).
std::pair<int, int> front_terms(int q1, int q2, const std::vector<std::vector<int>>& dist,
                                const std::vector<int>& partner)
{
    // Before the SWAP, each partnered qubit sits at its own position; after it, q1's occupant is
    // at q2 and q2's is at q1. Example: p1 = 5, dist[3][5] = 2 and dist[4][5] = 1 give before 2
    // and after 1 for the SWAP (3, 4).
    const int p1 = partner[size_t(q1)];
    const int p2 = partner[size_t(q2)];
    int before = 0, after = 0;
    if (p1 != -1) {
        before += dist[size_t(q1)][size_t(p1)];
        after += dist[size_t(q2)][size_t(p1)];
    }
    if (p2 != -1) {
        before += dist[size_t(q2)][size_t(p2)];
        after += dist[size_t(q1)][size_t(p2)];
    }
    return {before, after};
}

} // namespace

// Appends without clearing, so the caller must empty candidates first. Each candidate pairs the
// partner of a partnered position with each neighbour of that partner. Because both ends of a
// front gate are partnered, a pair of adjacent front qubits can appear as both (x, y) and (y, x).
void RoutingPass::get_gate_swap_candidate_list(const std::vector<int>& partner, const std::vector<int>& partnered,
                                               const std::vector<std::vector<int>>& neighbours,
                                               std::vector<ScoredSWAP>& candidates) const
{
    // The positions in ascending order, visited sparsely: the front, not the chip.
    std::vector<int> order = partnered;
    // Sorting and removing duplicates visits each position once in a fixed order, whatever order
    // partnered was filled in.
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    for (const int i : order) {
        const int x = partner[size_t(i)];
        if (x == -1)
            continue;
        for (const int y : neighbours[size_t(x)])
            candidates.push_back({x, y, kUnscored});
    }
}

// Walks the remaining gate lists of the front qubits round-robin, taking one gate per cursor per
// round. Each gate links two physical qubits in extended, in both directions. A position goes into
// touched the first time its row becomes non-empty, so the caller can clear only those rows; this
// requires those rows to be empty on entry.
std::pair<int, int> RoutingPass::get_extended_set(const QubitGateLists& qubit_gates, const std::vector<int>& layout,
                                                  const std::vector<int>& partner,
                                                  const std::vector<std::vector<int>>& dist,
                                                  std::vector<std::vector<int>>& extended,
                                                  std::vector<int> front_qubits, std::vector<int>& touched) const
{
    // Active: the given logical qubits, ascending, with gates still to come
    // and a partnered physical qubit.
    std::sort(front_qubits.begin(), front_qubits.end());
    front_qubits.erase(std::unique(front_qubits.begin(), front_qubits.end()), front_qubits.end());
    struct Cursor {
        int qubit;
        std::list<std::pair<int, int>>::const_iterator at, end;
    };
    std::vector<Cursor> active;
    for (const int q : front_qubits) {
        if (q < 0 || size_t(q) >= qubit_gates.size() || qubit_gates[size_t(q)].empty())
            continue;
        // A logical qubit whose physical qubit has no partner is not in the front layer, so its
        // later gates are left out.
        if (partner[size_t(layout[size_t(q)])] == -1)
            continue;
        active.push_back({q, qubit_gates[size_t(q)].begin(), qubit_gates[size_t(q)].end()});
    }
    int sum = 0, count = 0;
    bool added = true;
    while (added && count < kExtendedSetSize) {
        added = false;
        for (Cursor& c : active) {
            if (c.at == c.end)
                continue;
            const int x = layout[size_t(c.at->second)];
            const int y = layout[size_t(c.qubit)];
            if (extended[size_t(x)].empty())
                touched.push_back(x);
            extended[size_t(x)].push_back(y);
            if (extended[size_t(y)].empty())
                touched.push_back(y);
            extended[size_t(y)].push_back(x);
            sum += dist[size_t(x)][size_t(y)];
            ++c.at;
            ++count;
            added = true;
        }
    }
    // The int conversion truncates, so a sum of 7 returns 3.
    return {int(sum * 0.5), count};
}

double RoutingPass::basic_cost_function(int q1, int q2, const std::vector<std::vector<int>>& dist,
                                        const std::vector<int>& partner, const std::vector<double>& decay) const
{
    const auto [before, after] = front_terms(q1, q2, dist, partner);
    // The score is negative when the SWAP shortens the front. With before 2, after 1 and decays
    // 1.0 and 1.001, it is −1.001.
    return std::max(decay[size_t(q1)], decay[size_t(q2)]) * double(after - before);
}

double RoutingPass::lookahead_cost_function(int q1, int q2, int front_size, int extended_size, int front_sum,
                                            int extended_sum, const std::vector<std::vector<int>>& dist,
                                            const std::vector<int>& partner,
                                            const std::vector<std::vector<int>>& extended) const
{
    const auto [before, after] = front_terms(q1, q2, dist, partner);
    // Adjusts the whole front sum by this SWAP's change, then averages it; an empty front is not
    // divided.
    double front = double(front_sum - before + after);
    if (front_size >= 1)
        front /= front_size;
    int ext = extended_sum;
    // For every extended partner x of q1, q1's occupant moves from distance dist[q1][x] to
    // dist[q2][x]. The q2 loop mirrors this.
    if (size_t(q1) < extended.size())
        for (const int x : extended[size_t(q1)])
            ext += dist[size_t(q2)][size_t(x)] - dist[size_t(q1)][size_t(x)];
    if (size_t(q2) < extended.size())
        for (const int x : extended[size_t(q2)])
            ext += dist[size_t(q1)][size_t(x)] - dist[size_t(q2)][size_t(x)];
    double ext_term = double(ext);
    // With no extended gates, ext is the unchanged extended_sum, which is not divided.
    if (extended_size > 0)
        ext_term /= extended_size;
    return front + kLookaheadWeight * ext_term;
}

double RoutingPass::decay_cost_function(int q1, int q2, int front_size, int extended_size, int front_sum,
                                        int extended_sum, const std::vector<std::vector<int>>& dist,
                                        const std::vector<int>& partner,
                                        const std::vector<std::vector<int>>& extended,
                                        const std::vector<double>& decay) const
{
    // The whole lookahead score is scaled by the larger decay of the two positions, so recently
    // swapped qubits score worse when the lookahead part is positive.
    return lookahead_cost_function(q1, q2, front_size, extended_size, front_sum, extended_sum, dist, partner,
                                   extended) *
           std::max(decay[size_t(q1)], decay[size_t(q2)]);
}

void RoutingPass::reset_qubit_decay(std::vector<double>& decay) const
{
    std::fill(decay.begin(), decay.end(), 1.0);
}

} // namespace Tavrin3
