#pragma once
/// Barriers that carry controls, as flattening a controlled circuit gives
/// every gate of it.

#include "Transpiler/DAGQCircuit.h"

namespace Tavrin3 {

/// Makes every BARRIER node of `dag` that carries controls a barrier over its
/// controls and then its targets, without controls: the same qubits in the
/// same order (QGate::qubits), so the barrier fences what it fenced. The
/// basis translation takes controlled gates on at most two qubits, and a
/// barrier's controls control nothing.
void fold_barrier_controls(DAGQCircuit& dag);

} // namespace Tavrin3
