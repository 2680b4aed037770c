// Fusing: consecutive whole-state calls folded into one sequence on the
// union of their qubits where the cost model finds that cheaper.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "RoadPlanner.h"

namespace Tavrin3 {

namespace {

// Qubits of the largest sequence several whole-state calls are fused into
// (Kernels::gate_sequence takes groups of up to 64 amplitudes).
constexpr std::size_t kMaxFusedQubits = 6;

// `op`, an op on the bits of `from`, as one on the same qubits among `to`.
Kernels::LocalOp reframe(Kernels::LocalOp op, const Qubits& from, const Qubits& to)
{
    const auto bit = [&](std::size_t local) {
        return static_cast<uint8_t>(std::lower_bound(to.begin(), to.end(), from[local]) - to.begin());
    };
    uint8_t control = 0;
    for (std::size_t k = 0; k < from.size(); ++k)
        if ((op.control >> k) & 1U)
            control = static_cast<uint8_t>(control | (1U << bit(k)));
    op.a = bit(op.a);
    op.b = op.width == 2 ? bit(op.b) : 0;
    op.control = control;
    return op;
}

} // namespace

// A whole-state call costs at least a pass from memory, so consecutive whole
// calls whose qubits together are at most six go as one sequence when the
// model says that is cheaper: every call's ops on groups of up to 64
// amplitudes, one pass instead of one per call. Calls of the Sequence,
// Diagonal and Monomial ways bring their ops, gates and two-qubit dense
// blocks their matrices; dense blocks of three and four qubits stay whole
// (their 16 x 16 products are no ops). Only where the state is larger than a
// core's cache: there a pass is what each call costs.
void RoadPlanner::fuse_whole_calls()
{
    if (m_state_bytes <= m_calibration.cached_state_bytes)
        return;
    const CostModel& model = m_model;
    const auto qubits_of = [&](const Item& item) {
        const BlockStep& step = m_plan.steps[item.step];
        if (step.way != BlockWay::Gates)
            return step.qubits;
        const QGate& gate = step.gates[item.gate];
        Qubits qubits = gate.m_targets;
        qubits.insert(qubits.end(), gate.m_controls.begin(), gate.m_controls.end());
        std::sort(qubits.begin(), qubits.end());
        return qubits;
    };
    // The gate an item applies when it is one gate of at most two qubits.
    const auto lone_gate = [&](const Item& item) -> const QGate* {
        const BlockStep& step = m_plan.steps[item.step];
        const QGate* gate = step.way == BlockWay::Gates                                  ? &step.gates[item.gate]
                            : step.way == BlockWay::Dense && step.qubits.size() <= 2 ? &step.gates.front()
                                                                                       : nullptr;
        if (gate == nullptr || gate->m_targets.size() + gate->m_controls.size() > 2 ||
            gate_traits(gate->gate_type()).kernel == GateKernel::NoOp)
            return nullptr;
        return gate;
    };
    const auto fusible = [&](const Item& item) {
        if (item.chunked)
            return false;
        const BlockWay way = m_plan.steps[item.step].way;
        return way == BlockWay::Sequence || way == BlockWay::Diagonal || way == BlockWay::Monomial ||
               lone_gate(item) != nullptr;
    };
    const auto flops_of = [&](const Item& item) {
        if (const QGate* gate = lone_gate(item)) {
            const PlannedOp p = plan_op(*gate, qubits_of(item));
            return p.monomial ? std::max(p.flops, model.move_flops) : p.flops;
        }
        return m_plan.steps[item.step].flops;
    };
    const auto cost_of = [&](const Item& item) {
        const BlockStep& step = m_plan.steps[item.step];
        return step.way == BlockWay::Gates ? model.gate_cost(step.gates[item.gate]) : step.cost;
    };
    const auto sequence_cost = [&](const Qubits& qubits, double flops) {
        return model.sequence_cost(flops, qubits.front() < model.tile_bits);
    };
    const auto merge = [](const Qubits& a, const Qubits& b) {
        Qubits u;
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(u));
        return u;
    };

    const auto mask_of = [](const Qubits& qubits) {
        uint64_t mask = 0;
        for (auto q : qubits)
            mask |= q < 64 ? uint64_t{1} << q : ~uint64_t{0};
        return mask;
    };

    std::vector<Item> items;
    std::vector<Run> runs;
    std::vector<bool> taken(m_plan.items.size(), false);
    std::vector<std::size_t> group;
    items.reserve(m_plan.items.size());
    for (const Run& run : m_plan.runs) {
        runs.push_back(run);
        runs.back().begin = runs.back().end = items.size();
        for (std::size_t i = run.begin; i < run.end; ++i) {
            if (taken[i])
                continue;
            if (run.chunked || !fusible(m_plan.items[i])) {
                items.push_back(m_plan.items[i]);
                continue;
            }
            // Calls further on join the group while each costs less in it
            // than on its own and commutes with the calls it moves ahead of
            // (no qubit in common).
            Qubits qubits = qubits_of(m_plan.items[i]);
            double flops = flops_of(m_plan.items[i]);
            double cost = cost_of(m_plan.items[i]);
            group.assign(1, i);
            uint64_t passed = 0;
            for (std::size_t j = i + 1; j < run.end && j <= i + m_calibration.fuse_lookahead; ++j) {
                if (taken[j])
                    continue;
                const Qubits other = qubits_of(m_plan.items[j]);
                const uint64_t mask = mask_of(other);
                bool joins = fusible(m_plan.items[j]) && (mask & passed) == 0;
                Qubits wider;
                double more = 0, fused = 0;
                if (joins) {
                    wider = merge(qubits, other);
                    more = flops + flops_of(m_plan.items[j]);
                    fused = sequence_cost(wider, more);
                    joins = wider.size() <= kMaxFusedQubits && fused < cost + cost_of(m_plan.items[j]);
                }
                if (!joins) {
                    passed |= mask;
                    continue;
                }
                qubits = std::move(wider);
                flops = more;
                cost = fused;
                group.push_back(j);
            }
            if (group.size() == 1) {
                items.push_back(m_plan.items[i]);
                continue;
            }
            BlockStep step;
            step.way = BlockWay::Sequence;
            step.cost = cost;
            step.flops = flops;
            double parts = 0;
            for (std::size_t k : group) {
                taken[k] = true;
                const Item& item = m_plan.items[k];
                parts += cost_of(item);
                if (const QGate* gate = lone_gate(item)) {
                    step.ops.push_back(plan_op(*gate, qubits).op);
                    continue;
                }
                const BlockStep& part = m_plan.steps[item.step];
                for (const auto& op : part.ops)
                    step.ops.push_back(reframe(op, part.qubits, qubits));
            }
            step.qubits = std::move(qubits);
            m_plan.road_cost += cost - parts;
            m_plan.fused_calls += group.size();
            Item item;
            item.fused = true;
            item.step = static_cast<uint32_t>(m_plan.fused.size());
            m_plan.fused.push_back(std::move(step));
            items.push_back(item);
        }
        runs.back().end = items.size();
    }
    m_plan.items = std::move(items);
    m_plan.runs = std::move(runs);
}

} // namespace Tavrin3
