#pragma once
/// Bringing every gate of a DAG circuit into one fixed basis of 26 kinds
/// (the pre-handling basis) through the standard equivalence library.

#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/EquivalenceLibrary.h"

namespace Tavrin3 {

class DAGQCircuit;

/// The kinds of the pre-handling basis in kind order (the gate-kind table's
/// pre_handle_basis column).
std::vector<GateType> pre_handle_basis();

/// Rewrites every gate of `dag` into the pre-handling basis, in place and in
/// order, as nodes numbered 0, 1, ... without edges (`build` must follow
/// before edges are read); the phases the translations drop go to
/// dag.global_phase; the layout is not touched. From 2001 gates on the
/// gates are translated in ten slices at once. A kind that cannot reach the
/// basis fails in the basis search before the DAG is touched.
void pre_handle(DAGQCircuit& dag);

/// The pre-handling translation of one gate by `rules`: the gate itself when
/// its kind has no chain. A controlled gate is translated without the
/// controls that are not part of its kind, which then go on every gate of
/// the translation; the chain's global phase, a relative phase under the
/// controls, goes back as a phase gate on them. An adjoint gate's
/// translation is inverted. A chain that does not reproduce a controlled
/// gate up to a global phase is refused with std::runtime_error. The global
/// phase of an uncontrolled gate's translation is added to `dropped_phase`.
std::vector<QGate> pre_handle_gate(const QGate& gate, const RuleMap& rules, double& dropped_phase);

} // namespace Tavrin3
