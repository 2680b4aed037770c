// The order of the plan's calls: every step's call (or every gate's of a
// Gates step), chunk by chunk where it acts on each chunk on its own, ordered
// into as few runs of chunked and whole calls as the qubits they share allow;
// the whole runs then go to gathering (GatheredRuns.cpp) and fusing
// (FusedCalls.cpp).

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "ChunkCalls.h"
#include "RoadPlanner.h"

namespace Tavrin3 {

uint64_t RoadPlanner::item_mask(const Item& item) const
{
    const auto mask_of = [](const Qubits& qubits) {
        uint64_t mask = 0;
        for (auto q : qubits)
            mask |= q < 64 ? uint64_t{1} << q : 0;
        return mask;
    };
    const BlockStep& step = m_plan.steps[item.step];
    if (step.way != BlockWay::Gates)
        return mask_of(step.qubits);
    const QGate& gate = step.gates[item.gate];
    return mask_of(gate.m_targets) | mask_of(gate.m_controls);
}

void RoadPlanner::plan_calls()
{
    const std::size_t amplitude_bytes = m_request.amplitude_bytes;
    const int chunk_bits = m_request.chunk_bits;
    const bool first_level = m_state_bytes <= m_calibration.cached_state_bytes;
    const double chunk_bytes = first_level ? m_calibration.first_level_chunk_bytes : m_calibration.second_level_chunk_bytes;
    const auto bits = chunk_bits >= 0 ? static_cast<uint64_t>(chunk_bits)
                                      : static_cast<uint64_t>(std::log2(chunk_bytes / static_cast<double>(amplitude_bytes)));
    m_plan.chunk_bits = bits < m_plan.state_qubits ? bits : 0;
    // Inside second-level chunks, runs of calls on qubits inside a
    // first-level chunk go over those one after another.
    const auto inner = static_cast<uint64_t>(std::log2(m_calibration.first_level_chunk_bytes / static_cast<double>(amplitude_bytes)));
    m_plan.inner_bits = chunk_bits < 0 && !first_level && inner < m_plan.chunk_bits ? inner : 0;
    std::size_t count = 0;
    for (const BlockStep& step : m_plan.steps)
        count += step.way == BlockWay::Gates ? step.gates.size() : 1;
    // The items in the program's order, with the qubits each acts on.
    std::vector<Item> items;
    std::vector<uint64_t> masks;
    items.reserve(count);
    masks.reserve(count);
    m_plan.items.reserve(count);
    const auto add = [&](Item item) {
        masks.push_back(item_mask(item));
        if (item.chunked && m_plan.inner_bits != 0)
            item.inner = goes_inner(item.call, masks.back(), m_plan.inner_bits);
        items.push_back(item);
    };
    for (std::size_t s = 0; s < m_plan.steps.size(); ++s) {
        const BlockStep& step = m_plan.steps[s];
        Item item;
        item.step = static_cast<uint32_t>(s);
        item.call.step = item.step;
        if (step.way == BlockWay::Gates) {
            for (std::size_t g = 0; g < step.gates.size(); ++g) {
                item.gate = static_cast<uint32_t>(g);
                item.chunked = m_plan.chunk_bits != 0 && gate_chunk_call(step.gates[g], m_plan.chunk_bits, m_plan.state_qubits,
                                                                    item.call, m_plan.steps[s].entries);
                item.call.step = item.step;
                add(item);
            }
            continue;
        }
        // A diagonal or monomial block sets up its tables per call, which a
        // first-level chunk does not repay.
        const bool tables = step.way == BlockWay::Diagonal || step.way == BlockWay::Monomial;
        item.chunked = m_plan.chunk_bits != 0 && step.qubits.back() < m_plan.chunk_bits && !(tables && first_level);
        switch (step.way) {
        case BlockWay::Dense:
            item.call.kind = ChunkCall::Kind::Dense;
            break;
        case BlockWay::Sequence:
            item.call.kind = ChunkCall::Kind::Sequence;
            break;
        case BlockWay::Diagonal:
            item.call.kind = ChunkCall::Kind::Diagonal;
            break;
        case BlockWay::Monomial:
            item.call.kind = ChunkCall::Kind::Monomial;
            break;
        case BlockWay::Gates:
            break;
        }
        add(item);
    }
    if (m_plan.chunk_bits == 0) {
        // Every call is whole, so the ordering below would keep the
        // program's order: one run of them, in that order.
        if (!items.empty())
            m_plan.runs.push_back({false, 0, items.size()});
        m_plan.items = std::move(items);
        fuse_whole_calls();
        return;
    }
    // Each run of chunked calls costs a pass over the state whatever its
    // length, so items on disjoint qubits (which commute) are reordered to
    // make the runs fewer: the next item is the first one of the current
    // run's kind that acts on no qubit of an item before it still waiting,
    // and only when there is none does a run of the other kind begin. Within
    // a chunked run, one inside first-level chunks after another such goes
    // first, so that they go over those together.
    //
    // An item waits for no earlier one once the item before it on each of
    // its qubits is placed (the items placed on a qubit are always the first
    // ones on it), so the items free to go are kept by kind, chunked or not
    // and inside first-level chunks or not, each kind's lowest first.
    const std::size_t n = items.size();
    std::vector<uint32_t> waits(n, 0);
    std::vector<uint32_t> next_begin(n + 1, 0), next_on;
    {
        // The successors of each item: the next item on each of its qubits.
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        edges.reserve(2 * n);
        uint32_t last[64];
        std::fill(std::begin(last), std::end(last), ~uint32_t{0});
        for (std::size_t i = 0; i < n; ++i)
            for (uint64_t m = masks[i]; m != 0; m &= m - 1) {
                uint32_t& before = last[__builtin_ctzll(m)];
                if (before != ~uint32_t{0}) {
                    edges.emplace_back(before, static_cast<uint32_t>(i));
                    ++next_begin[before + 1];
                    ++waits[i];
                }
                before = static_cast<uint32_t>(i);
            }
        for (std::size_t i = 0; i < n; ++i)
            next_begin[i + 1] += next_begin[i];
        next_on.resize(edges.size());
        std::vector<uint32_t> fill(next_begin.begin(), next_begin.end() - 1);
        for (const auto& [from, to] : edges)
            next_on[fill[from]++] = to;
    }
    // Items free to go by kind (2 * chunked + inner), each a heap of the lowest first.
    std::vector<uint32_t> ready[4];
    const auto kind_of = [&](std::size_t i) { return (items[i].chunked ? 2 : 0) + (items[i].inner ? 1 : 0); };
    const auto lowest_first = [](uint32_t x, uint32_t y) { return x > y; };
    const auto release = [&](std::size_t i) {
        std::vector<uint32_t>& heap = ready[kind_of(i)];
        heap.push_back(static_cast<uint32_t>(i));
        std::push_heap(heap.begin(), heap.end(), lowest_first);
    };
    for (std::size_t i = 0; i < n; ++i)
        if (waits[i] == 0)
            release(i);
    bool chunked = !items.empty() && items.front().chunked;
    bool last_inner = false;
    for (std::size_t placed = 0; placed < n; ++placed) {
        const int run = chunked ? 2 : 0, other = chunked ? 0 : 2;
        std::vector<uint32_t>* from = &ready[run + (last_inner ? 1 : 0)];
        if (from->empty())
            from = &ready[run + (last_inner ? 0 : 1)];
        if (from->empty()) {
            // The first waiting item, which starts a run of the other kind.
            std::vector<uint32_t>& outside = ready[other];
            std::vector<uint32_t>& inside = ready[other + 1];
            from = inside.empty() || (!outside.empty() && outside.front() < inside.front()) ? &outside : &inside;
        }
        std::pop_heap(from->begin(), from->end(), lowest_first);
        const std::size_t next = from->back();
        from->pop_back();
        for (uint32_t e = next_begin[next]; e < next_begin[next + 1]; ++e)
            if (--waits[next_on[e]] == 0)
                release(next_on[e]);
        const Item& item = items[next];
        chunked = item.chunked;
        last_inner = item.inner;
        if (m_plan.runs.empty() || m_plan.runs.back().chunked != item.chunked)
            m_plan.runs.push_back({item.chunked, m_plan.items.size(), m_plan.items.size()});
        m_plan.items.push_back(item);
        ++m_plan.runs.back().end;
        if (item.chunked)
            m_plan.chunk_needs |= item.call.need;
    }
    // Where the state is larger than the caches, runs of whole-state calls
    // may go over gathered buffers.
    if (m_plan.chunk_bits != 0 && m_request.gather_qubits > 0)
        gather_whole_runs(std::min<uint64_t>(static_cast<uint64_t>(m_request.gather_qubits), m_plan.chunk_bits));
    else if (m_plan.chunk_bits != 0 && m_request.gather_qubits < 0 && chunk_bits < 0 &&
             m_state_bytes >= m_calibration.gather_state_bytes)
        gather_whole_runs(std::min(m_calibration.gather_qubits, m_plan.chunk_bits));
    fuse_whole_calls();
}

} // namespace Tavrin3
