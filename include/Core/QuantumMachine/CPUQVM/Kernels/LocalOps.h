#pragma once
/// Gates as ops on a block's local bits, in the forms the tile kernels take.

#include <complex>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/StateKernels.h"

namespace Tavrin3 {

/// A gate on one or two of a block's qubits, given by its d x d local matrix m
/// (row-major, d = 2 or 4, index bit k on ascending[k]), as an op on the local
/// bits of `block` (ascending, holding every qubit of `ascending`), in the
/// cheapest form the tile kernels take: a monomial when every row and column
/// has one entry that is not 0, a controlled 2 x 2 block when the matrix is the
/// identity where one bit is 0 and never mixes across that bit, otherwise the
/// matrix. Entries are compared exactly.
Kernels::LocalOp make_local_op(const std::complex<double>* m, const Qubits& ascending, const Qubits& block);

} // namespace Tavrin3
