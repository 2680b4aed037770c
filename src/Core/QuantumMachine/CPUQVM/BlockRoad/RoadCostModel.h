#pragma once
// The block road's cost model. Time is counted in state passes: one pass
// reads and writes every amplitude once, the least any gate costs when the
// state is larger than the caches. A way of applying a block costs
//
//     touched * (1 + flops / F)
//
// where `touched` is the fraction of the state's cache lines it reads and
// writes, `flops` the real additions and multiplications per touched
// amplitude, and F the flops per amplitude that take as long as one pass.
// Per way, for a block on k qubits:
//   Gates     the sum over its gates; a gate touches the amplitudes its kernel
//             changes (CZ one in four, CNOT and SWAP two in four, a phase one
//             in two, each control above a cache line halving that), twice
//             that (at most all) when a target lies inside a cache line, with
//             the kernel's flops (kernel_cost: a 2 x 2 matrix 14 per
//             amplitude, a 4 x 4 one 30, a phase 6, a permutation 0);
//   Sequence  one pass plus the flops of all its gates (a 4 x 4 matrix's
//             rows summing only their entries other than 0, a monomial op at
//             least `move_flops`), and a fixed overhead for moving each group
//             into lanes and back;
//   Dense     one pass, 8 * 2^k - 2 flops (2^k complex products and sums);
//   Diagonal  the lines holding entries other than 1, 6 flops each;
//   Monomial  the lines holding rows that move or change, 6 flops on the
//             rows with a phase other than 1;
// each weighed by its kernel's calibrated factor (RoadCalibration.h) for the
// vector variant, the precision and whether the state stays in a core's cache.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumMachine/CPUQVM/BlockRoad/RoadCalibration.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/KernelVariants.h"

namespace Tavrin3 {

struct KernelCost {
    double touched; // fraction of the amplitudes of the gate's qubits written
    double flops;   // per written amplitude
};

/// The cost of a gate kernel on `targets` targets, before controls and lines.
KernelCost kernel_cost(GateKernel kernel, std::size_t targets);

/// The cost model for one state size, precision and vector variant.
struct CostModel {
    double flops_per_pass;
    double dense_weight;
    double sequence_overhead;
    double move_flops;
    double element_passes;
    double monomial_passes;     // the same for the monomial kernel
    double sequence_arithmetic; // how many times quicker its arithmetic runs than F says
    double sequence_weight;     // the sequence kernel's cost against the model's
    double scattered_sequence;  // and again where its groups are scattered
    uint64_t line_bits;         // qubits inside one cache line
    uint64_t tile_bits;         // qubits inside one tile of groups (Kernels::gate_sequence)

    double cost(double touched, double flops) const { return touched * (1.0 + flops / flops_per_pass); }

    // A sequence of `flops` per amplitude; `scattered` where a qubit of its
    // block lies inside a tile (its groups gathered, or its lane bits
    // exchanged with partners', on the way in and out).
    double sequence_cost(double flops, bool scattered) const
    {
        return (scattered ? scattered_sequence : 1.0) * sequence_weight *
               (cost(1.0, flops / sequence_arithmetic) + sequence_overhead);
    }

    // Doubles the touched fraction back (at most to all) when a qubit lies
    // inside a cache line, where the halving it stands for saves no line.
    double line_touched(double touched, const Qubits& qubits) const;

    // A gate's kernel cost with its controls and cache lines applied.
    KernelCost gate_kernel_cost(const QGate& gate) const;

    double gate_cost(const QGate& gate) const;
};

/// Bytes of a state of `state_qubits` amplitudes of `amplitude_bytes` each.
inline double state_bytes(std::size_t amplitude_bytes, uint64_t state_qubits)
{
    return std::ldexp(static_cast<double>(amplitude_bytes), static_cast<int>(state_qubits));
}

/// The model for a state of `state_qubits` amplitudes of `amplitude_bytes`
/// each, under the kernels of `isa`.
CostModel cost_model(const RoadCalibration& calibration, Kernels::VectorIsa isa, std::size_t amplitude_bytes,
                     uint64_t state_qubits);

} // namespace Tavrin3
