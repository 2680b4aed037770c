// Block planning: the program's gates grouped into blocks, and for each block
// the way the cost model (RoadCostModel.h) finds cheapest.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/BlockCollection.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/LocalOps.h"
#include "RoadPlanner.h"

namespace Tavrin3 {

namespace {

using Matrix = std::vector<std::complex<double>>;

bool is_one(const std::complex<double>& c) { return c.real() == 1.0 && c.imag() == 0.0; }
bool is_zero(const std::complex<double>& c) { return c.real() == 0.0 && c.imag() == 0.0; }

// The block's matrix when every op is monomial: each column followed through
// the ops. Row `row` of the result takes column source[row] times phase[row].
void compose_monomial(const std::vector<Kernels::LocalOp>& ops, std::size_t dim, uint8_t* source,
                      std::complex<double>* phase)
{
    for (std::size_t column = 0; column < dim; ++column) {
        std::size_t index = column;
        std::complex<double> factor = 1.0;
        for (const auto& op : ops) {
            const std::size_t a = (index >> op.a) & 1U;
            const std::size_t e = op.width == 2 ? a | (((index >> op.b) & 1U) << 1) : a;
            std::size_t r = 0;
            while (op.source[r] != e)
                ++r;
            index &= ~(std::size_t{1} << op.a);
            index |= (r & 1U) << op.a;
            if (op.width == 2) {
                index &= ~(std::size_t{1} << op.b);
                index |= ((r >> 1) & 1U) << op.b;
            }
            factor = op.m[r] * factor;
        }
        source[index] = static_cast<uint8_t>(column);
        phase[index] = factor;
    }
}

bool dense_kernel(const QGate& gate)
{
    const GateKernel kernel = gate_traits(gate.gate_type()).kernel;
    return kernel == GateKernel::Matrix || kernel == GateKernel::Dense;
}

// Fraction of a block's groups' amplitudes in rows that change (flag set),
// widened to whole cache lines.
double changed_fraction(const std::vector<bool>& changed, const Qubits& qubits, const CostModel& model)
{
    const auto count = static_cast<double>(std::count(changed.begin(), changed.end(), true));
    if (count == 0)
        return 0.0;
    return model.line_touched(count / static_cast<double>(changed.size()), qubits);
}

BlockStep plan_block(GateBlock&& block, const CostModel& model, double& plain)
{
    const std::size_t k = block.qubits.size();
    const std::size_t dim = std::size_t{1} << k;
    double costs[kBlockWays];
    std::fill(costs, costs + kBlockWays, std::numeric_limits<double>::infinity());

    costs[static_cast<int>(BlockWay::Gates)] = 0.0;
    for (const auto& gate : block.gates)
        costs[static_cast<int>(BlockWay::Gates)] += model.gate_cost(gate);
    plain += costs[static_cast<int>(BlockWay::Gates)];

    // Planning the other ways costs a matrix per gate; it is skipped where
    // they cannot win: a lone gate whose kernel is not a dense product (a
    // diagonal or monomial way may beat that one: the transpiler returns its
    // two-qubit blocks as such gates), or gates no dearer than the least the
    // sequence and dense ways can cost that are not all diagonal or
    // permutations (the only ways that can cost less).
    const bool sparse_kinds = std::all_of(block.gates.begin(), block.gates.end(), [](const QGate& g) {
        const GateTraits& t = gate_traits(g.gate_type());
        return t.diagonal || t.permutation;
    });
    // Without matrices, the sequence costs at least a pass, its overhead and
    // the least flops of its ops (a move for an exchange or phase, a
    // controlled 2 x 2 product for any other), and the dense product is known.
    double least_flops = 0;
    for (const auto& gate : block.gates) {
        const GateTraits& t = gate_traits(gate.gate_type());
        least_flops += t.diagonal || t.permutation ? model.move_flops : 7.0;
    }
    const double least_other = std::min(model.sequence_cost(least_flops, false),
                                        model.dense_weight * model.cost(1.0, 8.0 * static_cast<double>(dim) - 2.0));
    const bool lone = block.gates.size() == 1 && !dense_kernel(block.gates.front());
    if (lone || (costs[static_cast<int>(BlockWay::Gates)] <= least_other && !sparse_kinds)) {
        BlockStep step;
        step.cost = costs[static_cast<int>(BlockWay::Gates)];
        step.qubits = std::move(block.qubits);
        step.gates = std::move(block.gates);
        return step;
    }

    std::vector<Kernels::LocalOp> ops;
    ops.reserve(block.gates.size());
    double sequence_flops = 0;
    bool diagonal = true, monomial = true;
    for (const auto& gate : block.gates) {
        const PlannedOp p = plan_op(gate, block.qubits);
        ops.push_back(p.op);
        sequence_flops += p.monomial ? std::max(p.flops, model.move_flops) : p.flops;
        diagonal = diagonal && p.diagonal;
        monomial = monomial && p.monomial;
    }
    costs[static_cast<int>(BlockWay::Sequence)] =
        model.sequence_cost(sequence_flops, block.qubits.front() < model.tile_bits);
    costs[static_cast<int>(BlockWay::Dense)] = model.dense_weight * model.cost(1.0, 8.0 * static_cast<double>(dim) - 2.0);

    std::vector<uint8_t> source(dim);
    Matrix phase(dim);
    if (monomial) {
        compose_monomial(ops, dim, source.data(), phase.data());
        std::vector<bool> changed(dim), phased(dim);
        for (std::size_t r = 0; r < dim; ++r) {
            phased[r] = !is_one(phase[r]);
            changed[r] = phased[r] || source[r] != r;
            diagonal = diagonal && source[r] == r;
        }
        const double touched = changed_fraction(changed, block.qubits, model);
        const auto moved = std::count(changed.begin(), changed.end(), true);
        const double flops = 6.0 * static_cast<double>(std::count(phased.begin(), phased.end(), true)) /
                             static_cast<double>(std::max<std::ptrdiff_t>(1, moved));
        costs[static_cast<int>(diagonal ? BlockWay::Diagonal : BlockWay::Monomial)] =
            (diagonal ? model.element_passes : model.monomial_passes) * model.cost(touched, flops);
    }

    BlockWay best = BlockWay::Gates;
    for (BlockWay way : {BlockWay::Sequence, BlockWay::Diagonal, BlockWay::Monomial, BlockWay::Dense})
        if (costs[static_cast<int>(way)] < costs[static_cast<int>(best)])
            best = way;

    BlockStep step;
    step.way = best;
    step.cost = costs[static_cast<int>(best)];
    step.qubits = block.qubits;
    step.flops = sequence_flops;
    switch (best) {
    case BlockWay::Gates:
        step.gates = std::move(block.gates);
        break;
    case BlockWay::Sequence:
        step.ops = std::move(ops);
        break;
    case BlockWay::Dense: {
        Qubits qubits = block.qubits;
        step.gates.push_back(block_gate(block.gates, qubits));
        // Its row-major matrix, as the whole-state road reads it, for chunks.
        const QGate& gate = step.gates.front();
        step.entries = GateUnitaryMatrixUtils::row_major(qubits.size() <= 2 ? gate.matrix(false) : gate.matrix_expanded());
        break;
    }
    case BlockWay::Diagonal:
    case BlockWay::Monomial:
        // Its ops too, for a sequence that takes it in with its neighbours.
        step.ops = std::move(ops);
        step.source = std::move(source);
        step.entries = std::move(phase);
        break;
    }
    return step;
}

} // namespace

PlannedOp plan_op(const QGate& gate, const Qubits& block)
{
    Qubits ascending;
    const Matrix m = gate_local_matrix(gate, ascending);
    const std::size_t d = m.size() == 4 ? 2 : 4;
    PlannedOp p{};
    p.op = make_local_op(m.data(), ascending, block);
    const Kernels::LocalOp& op = p.op;
    if (op.kind == Kernels::LocalOp::Kind::Monomial) {
        std::size_t phased = 0;
        p.diagonal = true;
        for (std::size_t r = 0; r < d; ++r) {
            phased += is_one(op.m[r]) ? 0 : 1;
            p.diagonal = p.diagonal && op.source[r] == r;
        }
        p.monomial = true;
        p.flops = 6.0 * static_cast<double>(phased) / static_cast<double>(d);
        return p;
    }
    if (op.control != 0) {
        // A controlled 2 x 2 block.
        p.flops = 7.0;
        return p;
    }
    // A two-bit matrix's rows sum only their entries that are not 0.
    double terms = 0;
    for (const auto& e : m)
        terms += is_zero(e) ? 0.0 : 1.0;
    p.flops = d == 2 ? 14.0 : 8.0 * terms / 4.0 - 2.0;
    return p;
}

const char* block_way_name(BlockWay way) noexcept
{
    switch (way) {
    case BlockWay::Gates:
        return "gates";
    case BlockWay::Sequence:
        return "sequence";
    case BlockWay::Dense:
        return "dense";
    case BlockWay::Diagonal:
        return "diagonal";
    case BlockWay::Monomial:
        return "monomial";
    }
    return "unknown";
}

RoadPlanner::RoadPlanner(RoadPlan& plan, const RoadRequest& request, Kernels::VectorIsa isa,
                         const RoadCalibration& calibration)
    : m_plan(plan), m_request(request), m_isa(isa), m_calibration(calibration),
      m_state_bytes(state_bytes(request.amplitude_bytes, request.state_qubits)),
      m_model(cost_model(calibration, isa, request.amplitude_bytes, request.state_qubits))
{
    m_plan.state_qubits = request.state_qubits;
}

void RoadPlanner::plan_blocks(std::vector<QGate> gates)
{
    const std::size_t amplitude_bytes = m_request.amplitude_bytes;
    // A state this small is gone over in about the time that planning a
    // block and setting up its kernel take, so no way can repay them: the
    // gates run as they stand.
    if (m_state_bytes <= m_calibration.small_state_bytes) {
        BlockStep all;
        all.gates.reserve(gates.size());
        for (auto& gate : gates)
            if (!gate_traits(gate.gate_type()).directive) {
                all.cost += m_model.gate_cost(gate);
                all.gates.push_back(std::move(gate));
            }
        m_plan.plain_cost = m_plan.road_cost = all.cost;
        m_plan.way_counts.assign(kBlockWays, 0);
        m_plan.steps.clear();
        m_plan.steps.push_back(std::move(all));
        return;
    }
    std::vector<std::size_t> positions;
    // A block inside a second-level chunk runs on a state of the chunk's
    // size, in a core's cache, and is weighed as there.
    const auto chunk_qubits =
        static_cast<uint64_t>(std::log2(m_calibration.second_level_chunk_bytes / static_cast<double>(amplitude_bytes)));
    const CostModel chunk_model = cost_model(m_calibration, m_isa, amplitude_bytes, chunk_qubits);
    const bool second_level = m_request.chunk_bits < 0 && m_state_bytes > m_calibration.cached_state_bytes &&
                              chunk_qubits < m_plan.state_qubits;
    for (auto& block : collect_gate_blocks(std::move(gates), m_request.width, &positions)) {
        const bool inside = second_level && block.qubits.back() < chunk_qubits;
        m_plan.steps.push_back(plan_block(std::move(block), inside ? chunk_model : m_model, m_plan.plain_cost));
        m_plan.road_cost += m_plan.steps.back().cost;
    }
    m_plan.way_counts.assign(kBlockWays, 0);
    for (const auto& step : m_plan.steps)
        ++m_plan.way_counts[static_cast<std::size_t>(step.way)];
    // When no block is worth changing, the gates keep the program's order:
    // the grouping's order leaves the work the same but reuses the cache less.
    if (std::all_of(m_plan.steps.begin(), m_plan.steps.end(),
                    [](const BlockStep& s) { return s.way == BlockWay::Gates; })) {
        BlockStep all;
        all.way = BlockWay::Gates;
        all.cost = m_plan.road_cost;
        std::vector<QGate*> in_order(positions.size());
        std::size_t k = 0;
        for (auto& step : m_plan.steps)
            for (auto& gate : step.gates)
                in_order[positions[k++]] = &gate;
        all.gates.reserve(in_order.size());
        for (QGate* gate : in_order)
            all.gates.push_back(std::move(*gate));
        m_plan.steps.clear();
        m_plan.steps.push_back(std::move(all));
    }
}

RoadPlan plan_block_road(std::vector<QGate> gates, const RoadRequest& request, Kernels::VectorIsa isa,
                         const RoadCalibration& calibration)
{
    RoadPlan plan;
    RoadPlanner planner(plan, request, isa, calibration);
    planner.plan_blocks(std::move(gates));
    planner.plan_calls();
    return plan;
}

} // namespace Tavrin3
