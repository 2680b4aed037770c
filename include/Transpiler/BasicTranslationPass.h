#pragma once
/// Basis translation: every gate of a circuit rewritten into chosen basic
/// gate kinds through the rule chains of the equivalence library, and the
/// merge-and-translate family that also merges runs of one-qubit gates.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/ChipBackend.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/EquivalenceLibrary.h"
#include "Transpiler/RPhiDecomposition.h"
#include "Transpiler/TranspilationPass.h"

namespace Tavrin3 {

/// Per qubit pair (smaller first), the CZ group of the chip's instruction list.
using CzGroupMap = decltype(ChipBackend::cz_groups);

/// Gate lists this long or longer are translated in kTranslationSlices slices at once.
inline constexpr size_t kParallelTranslationGates = 2001;
inline constexpr size_t kTranslationSlices = 10;

/// Rewrites gates into basic gate kinds. Holds its own copy of the standard
/// equivalence library and never changes after construction, so one object
/// may serve any number of calls, also at once.
class BasicTranslationPass : public TranspilationPass {
public:
    /// A pass with a fresh standard equivalence library.
    BasicTranslationPass(const std::string& name, int32_t int_option);

    /// Normalises a controlled gate in place: a gate with one control and one
    /// target becomes its controlled kind (the kind-table's controlled form:
    /// CNOT, CZ, CP or CU on [control, target] made new, or one of the
    /// unnamed kinds 40..54 keeping its control list); its adjoint mark is
    /// kept. A one-target oracle is controlled as its U4 gate (CU). A gate
    /// without controls, or of a kind without a controlled form,
    /// is left as it is. More than two qubits in all throw
    /// "BasicTranslationPass only supports one and two qubit gates.".
    void handle_control(QGate& gate) const;

    /// Replaces the DAG's gates by their translations into
    /// `param.basic_gate_types` (Measure and BARRIER always pass), as nodes
    /// numbered 0, 1, ... without edges: `build` must follow before edges are
    /// read. The global phase the translations drop is added to
    /// dag.global_phase. Nothing happens when no basic kinds are given. From
    /// kParallelTranslationGates gates on, ten slices run at once.
    void operate(DAGQCircuit& dag, const TranspilationParameter& param) const override;
    /// Deprecated: always throws.
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;
    /// Appends the DAG's gates, translated into `basic_gate_types`, to `prog`:
    /// Measure gates as measurements, gates on one qubit unchanged (left for
    /// merging). The DAG is not changed. `basic_gate_types` gains Measure and
    /// BARRIER where it lacks them, unless it is empty (then nothing happens).
    void operate(DAGQCircuit& dag, QProg& prog, std::vector<GateType>& basic_gate_types) const;

    /// Merges every run of one-qubit gates on a qubit of `prog` into one U4,
    /// translated into `basic_gate_types`; identity runs vanish. Nested
    /// circuits are merged in place; measurements, Kraus operations, nested
    /// branch programs and one-qubit barriers, echoes and idles end the runs
    /// on their qubits and keep their places. `prog` changes only on success.
    void optimization_q1_gate(QProg& prog, const std::vector<GateType>& basic_gate_types) const;

    /// Appends `gates` (normalised by handle_control) to `prog` in
    /// `basic_gate_types`, merging one-qubit runs into U4 gates when the
    /// level is not 0; `kinds_in_use` holds the gates' kinds and may gain U4.
    /// `max_qubit`, the largest qubit index, is kept for callers' symmetry:
    /// the walk sizes its state from the qubits the gates use. `above_cz_count`
    /// (gates of a kind above CZ) chooses the parallel mode.
    void merage_and_translation(std::vector<QGate>& gates, QProg& prog, std::unordered_set<GateType>& kinds_in_use,
                                uint64_t max_qubit, uint64_t above_cz_count, const int& optimization_level,
                                const std::vector<GateType>& basic_gate_types) const;
    /// The chip form: as above, and with RPHI and CZ among the basic kinds
    /// the result holds RPHI and CZ gates whose phase frames follow
    /// `compensation` when `compensate` is set (a one-qubit gate marked
    /// adjoint goes there as the U4 of its adjoint). No basic kinds: nothing.
    void merage_and_translation(std::vector<QGate>& gates, QProg& prog, std::unordered_set<GateType>& kinds_in_use,
                                uint64_t max_qubit, uint64_t above_cz_count, int optimization_level,
                                const std::vector<GateType>& basic_gate_types, const CzCompensationMap& compensation,
                                const bool& compensate) const;
    /// Translates `gates` into `translated` (CZ and U3 gates, one-qubit runs
    /// merged into U3 when the level is not 0) and the chip's RPHI and CZ
    /// gates into `instructions`, and returns the JSON instruction list of
    /// `instructions` for a chip with the given durations and CZ groups.
    /// The basic kinds must include RPHI and RZ (else std::runtime_error);
    /// none at all returns "" and changes nothing.
    std::string merage_and_translation_to_json(std::vector<QGate>& gates, QProg& translated, QProg& instructions,
                                               std::unordered_set<GateType>& kinds_in_use, uint64_t max_qubit,
                                               uint64_t above_cz_count, int optimization_level,
                                               const std::vector<GateType>& basic_gate_types,
                                               const CzCompensationMap& compensation, const bool& compensate,
                                               int rphi_duration, int cz_duration, int echo_duration, int unused,
                                               const CzGroupMap& cz_groups) const;

    /// The pass's own copy of the standard equivalence library.
    const EquivalenceLibrary& library() const { return m_library; }

private:
    EquivalenceLibrary m_library;
};

/// The translation of one gate by `rules`: the gate itself when its kind has
/// no chain; otherwise the chain applied to it, inverted (each gate's adjoint
/// mark toggled, the list reversed) when the gate is marked adjoint.
std::vector<QGate> translate_gate(const QGate& gate, const RuleMap& rules);
/// The same; adds to `dropped_phase` the phase phi with
/// gate = e^(i phi) * (product of the translation).
std::vector<QGate> translate_gate(const QGate& gate, const RuleMap& rules, double& dropped_phase);

/// A translation of one gate by a rule map that adds the global phase it
/// drops to its last argument.
using GateTranslator = std::vector<QGate> (*)(const QGate& gate, const RuleMap& rules, double& dropped_phase);

/// Replaces the nodes of `dag` by translate(g, rules) of each of `gates`, in
/// order, as nodes numbered 0, 1, ... without edges, and adds the phases the
/// translations drop to dag.global_phase; from kParallelTranslationGates
/// gates on the gates are translated in kTranslationSlices slices at once and
/// the nodes made after all have succeeded. A failure in the serial mode
/// leaves the nodes made so far, in the parallel mode none; the phase is
/// added only on success.
void replace_by_translations(DAGQCircuit& dag, const std::vector<QGate>& gates, const RuleMap& rules,
                             GateTranslator translate);

} // namespace Tavrin3
