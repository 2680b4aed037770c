/*
 * Turns gate kernels into a touched fraction and flops per amplitude, adjusts those for controls
 * and cache lines, and builds the cost model for one state size, precision and vector variant from
 * the calibration. kernel_cost gives the bare kernel figures, gate_kernel_cost scales them by
 * controls and line_touched, and gate_cost turns the result into passes through CostModel::cost.
 */
#include "RoadCostModel.h"

#include <algorithm>

#include "Utils/Failure.h"

namespace Tavrin3 {

KernelCost kernel_cost(GateKernel kernel, std::size_t targets)
{
    switch (kernel) {
    case GateKernel::NoOp:
        return {0.0, 0.0};
    case GateKernel::PauliX:
    case GateKernel::PauliY:
        return {1.0, 0.0};
    case GateKernel::PauliZ:
    case GateKernel::PhaseS:
        return {0.5, 0.0};
    case GateKernel::Hadamard:
        return {1.0, 2.0};
    case GateKernel::Phase:
        return {0.5, 6.0};
    case GateKernel::Diagonal:
        return {1.0, 6.0};
    case GateKernel::Cnot:
    case GateKernel::Swap:
        return {0.5, 0.0};
    case GateKernel::Cz:
        return {0.25, 0.0};
    case GateKernel::ControlledPhase:
        return {0.25, 6.0};
    case GateKernel::ControlledBlock:
    case GateKernel::PartialExchange:
        return {0.5, 14.0};
    case GateKernel::Exchange:
        return {0.5, 6.0};
    case GateKernel::Matrix:
    case GateKernel::Dense:
        // One target costs 14 flops; any other target count is charged as a 4 x 4 matrix, 30.
        return {1.0, targets == 1 ? 14.0 : 30.0};
    case GateKernel::None:
        break;
    }
    // GateKernel::None leaves the switch and ends here, so every other kernel must return above.
    TAVRIN_FAIL("BlockRoad", "a gate kind without a kernel reached the block road");
}

double CostModel::line_touched(double touched, const Qubits& qubits) const
{
    const bool inside = std::any_of(qubits.begin(), qubits.end(), [&](uint64_t q) { return q < line_bits; });
    return inside ? std::min(1.0, touched * 2.0) : touched;
}

KernelCost CostModel::gate_kernel_cost(const QGate& gate) const
{
    KernelCost k = kernel_cost(gate_traits(gate.gate_type()).kernel, gate.m_targets.size());
    // Each control at or above line_bits halves the touched fraction; one inside a cache line
    // halves no lines. Example: a CNOT with control 5 and target 7, line_bits 2, gives 0.5 * 0.5 =
    // 0.25; with target 1 instead, line_touched doubles it to 0.5.
    for (auto c : gate.m_controls)
        k.touched *= c < line_bits ? 1.0 : 0.5;
    if (k.touched < 1.0)
        k.touched = line_touched(k.touched, gate.m_targets);
    return k;
}

double CostModel::gate_cost(const QGate& gate) const
{
    const KernelCost k = gate_kernel_cost(gate);
    return cost(k.touched, k.flops);
}

CostModel cost_model(const RoadCalibration& calibration, Kernels::VectorIsa isa, std::size_t amplitude_bytes,
                     uint64_t state_qubits)
{
    const RoadCalibration& c = calibration;
    const bool wide = isa != Kernels::VectorIsa::Baseline;
    const bool is_double = amplitude_bytes >= 16;
    // Row 2 for AVX-512, 1 for other vector variants, 0 for the baseline; column 0 for double
    // amplitudes (16 bytes or more), 1 for float.
    const KernelWeights& w = c.weights[isa == Kernels::VectorIsa::Avx512 ? 2 : wide ? 1 : 0][is_double ? 0 : 1];
    const bool cached = state_bytes(amplitude_bytes, state_qubits) <= c.cached_state_bytes;
    const double f = cached ? w.flops_per_pass / c.cached_arithmetic : w.flops_per_pass;
    const bool wide_float = isa == Kernels::VectorIsa::Avx512 && !is_double;
    uint64_t line_bits = 0;
    // line_bits is log2 of the amplitudes per cache line. Example: 64-byte lines of 16-byte
    // amplitudes hold 4, the loop goes 4, 2, so line_bits is 2.
    for (std::size_t amplitudes = c.cache_line_bytes / (is_double ? 16 : 8); amplitudes > 1; amplitudes /= 2)
        ++line_bits;
    // Values follow the order of CostModel's fields.
    return {f,
            cached ? c.cached_dense : w.dense_weight,
            w.sequence_overhead,
            w.move_flops,
            // In a core's cache the diagonal kernel costs as many passes in float as in double.
            cached ? 1.0 : w.element_passes,
            cached ? c.cached_monomial : w.monomial_passes,
            cached && wide_float ? c.cached_wide_float_arithmetic : 1.0,
            cached ? (wide_float ? c.cached_wide_float_sequence : c.cached_sequence) : w.sequence_weight,
            cached ? (is_double ? 1.0 : wide_float ? c.cached_wide_scattered_float_sequence : c.cached_scattered_float_sequence)
                   : w.scattered_sequence,
            line_bits,
            // The tile the model assumes: 2^3 double or 2^4 float amplitudes with vectors (AVX2's, kept for
            // AVX-512), half that on the baseline.
            static_cast<uint64_t>(wide ? (is_double ? 3 : 4) : (is_double ? 2 : 3))};
}

} // namespace Tavrin3
