#pragma once
/// The backward walk of the adjoint gradient over a block of gates in one
/// pass: a state psi and its observable-weighted partner lambda are moved
/// back together, group by group, and the rotations' derivatives are read on
/// the way.
///
/// The conventions of StateKernels.h hold. Kernels never raise and check
/// nothing: the caller passes two states of 2^qubits amplitudes, distinct
/// qubits below `qubits`, ops and probes within the limits below.

#include <cstddef>
#include <cstdint>

#include "Core/QuantumMachine/CPUQVM/Kernels/OverlapKernels.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/StateKernels.h"

namespace Tavrin3::Kernels {

/// Most qubits, ops and probes one adjoint_sequence call takes.
constexpr std::size_t kAdjointMaxQubits = 4;
constexpr std::size_t kAdjointMaxOps = 64;
constexpr std::size_t kAdjointMaxProbes = 64;

/// Where adjoint_sequence reads Im <lambda| Pc (x) P_target |psi>, Pc the
/// projector onto the basis states whose `control` bits are all 1. Bits are
/// local, as in LocalOp.
struct AdjointProbe {
    std::size_t before = 0; ///< read with the states as they stand before ops[before] (count: after the last)
    Pauli pauli = Pauli::Z;
    uint8_t target = 0;
    uint8_t control = 0;
};

/// Applies ops[0..count) in order to both psi and lambda on qubits[0..m)
/// (m up to kAdjointMaxQubits, count up to kAdjointMaxOps) in one pass over
/// each, and stores in imag[j] the probe j's imaginary part, probes sorted
/// by `before` (probe_count up to kAdjointMaxProbes). Each op does on every
/// amplitude what gate_sequence does, but that a 2 x 2 matrix whose entries
/// are all real skips the products of their zero imaginary parts (equal
/// values; only the sign of a zero may differ). A probe's sum runs over the groups of
/// the block's qubits in a fixed order whatever the vector width: each
/// group's rows in ascending order (pair by pair across the target, the 0
/// row first, where a one-qubit op on the probe's target and controls
/// follows it: the two are done in one go), then the groups' sums into 16
/// accumulators (in T) by group counter modulo 16, then those in ascending
/// order in double.
template <class T>
void adjoint_sequence(StateView<T> psi, StateView<T> lambda, const uint64_t* qubits, std::size_t m,
                      const LocalOp* ops, std::size_t count, const AdjointProbe* probes, std::size_t probe_count,
                      double* imag);

} // namespace Tavrin3::Kernels
