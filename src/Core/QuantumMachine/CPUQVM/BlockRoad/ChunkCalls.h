#pragma once
// Kernel calls that act on each chunk of the state (its 2^chunk_bits
// neighbouring amplitudes from a multiple of 2^chunk_bits) on its own.

#include <complex>
#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumMachine/CPUQVM/BlockRoad/RoadPlan.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/StateKernels.h"

namespace Tavrin3 {

/// The gate as a call on chunks of 2^chunk_bits amplitudes, when it is one:
/// its targets lie inside a chunk, or the qubits above it are controls, the
/// control of a CNOT or controlled block, or one qubit of a CZ or controlled
/// phase, which only select the chunks it acts on. False for every other gate
/// and for gates reaching past a state of `state_qubits` (they run on the
/// whole state). A two-target matrix's entries are appended to `entries`
/// (its step's), from call.matrix.
bool gate_chunk_call(const QGate& gate, uint64_t chunk_bits, uint64_t state_qubits, ChunkCall& call,
                     std::vector<std::complex<double>>& entries);

/// Whether a chunked call may go over first-level chunks of 2^inner_bits
/// amplitudes: every qubit it acts on lies inside one (`block`: a block
/// call's qubits as bits), and it sets up no diagonal or monomial tables,
/// which chunks that small do not repay.
bool goes_inner(const ChunkCall& call, uint64_t block, uint64_t inner_bits);

/// Applies the call to one chunk whose qubits above the chunk the caller has
/// found to hold call.need; `step` is the step the call belongs to and
/// `qubits` its qubits as the chunk numbers them (ascending, step.qubits'
/// size).
template <class T>
void apply_chunk_call(Kernels::StateView<T> chunk, const ChunkCall& call, const BlockStep& step,
                      const uint64_t* qubits);

} // namespace Tavrin3
