#pragma once
/// The transpiler driver: a program or circuit becomes a DAG circuit, runs
/// through a list of passes and comes back written in the named basic gates.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Transpiler/ChipBackend.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/TranspilationPass.h"

namespace Tavrin3 {

/// Coupling edges {a, b} between physical qubits; empty means no chip.
using ChipTopology = std::vector<std::vector<int>>;
/// Logical qubit -> physical qubit.
using QubitMapping = std::unordered_map<int, int>;
/// Passes in the order they run; the passes must outlive the list.
using TranspilationPassList = std::vector<std::reference_wrapper<TranspilationPass>>;

/// A transpiled program with the global phase the passes left out: the given
/// program's operation equals e^{i global_phase} times the program's.
/// QIF and QWHILE bodies carry their own phase as a gate (see with_global_phase).
struct TranspiledProgram {
    QProg prog;
    double global_phase = 0;
};

/// A transpiled program as lists: its gates, its measurements and the global
/// phase the passes left out (as in TranspiledProgram).
struct TranspiledGates {
    std::vector<QGate> gates;
    std::vector<QMeasure> measurements;
    double global_phase = 0;
};

/// Runs a pass list over programs and circuits. Holds only references to its
/// passes, which keep no state, so one transpiler (and the default passes)
/// may serve several threads at once. Routing is decided by each call's own
/// topology: an empty one leaves the qubits where they are.
class Transpiler {
public:
    /// The default passes: init, pre-optimisation, layout, routing, post-optimisation.
    Transpiler();
    /// The given passes, in order.
    explicit Transpiler(const TranspilationPassList& passes);

    /// Runs every pass, in order, on `dag` with one parameter record built
    /// from the arguments. No mapping check, no translation.
    void transpile(DAGQCircuit& dag, ChipTopology topology, std::string option_1, std::string option_2,
                   std::string routing_heuristic, std::string option_4, std::string option_5,
                   std::string option_6, int optimization_level, std::vector<GateType> basic_gate_types) const;
    /// The circuit's DAG circuit after the passes.
    DAGQCircuit transpile(const QCircuit& circuit, ChipTopology topology, std::string option_1,
                          std::string option_2, std::string routing_heuristic, std::string option_4,
                          std::string option_5, std::string option_6, int optimization_level,
                          std::vector<GateType> basic_gate_types) const;
    /// The program's gates and measurements after the passes, as a program
    /// (branches and loops flattened, as the DAG circuit holds them).
    QProg transpile(const QProg& prog, ChipTopology topology, std::string option_1, std::string option_2,
                    std::string routing_heuristic, std::string option_4, std::string option_5,
                    std::string option_6, int optimization_level, std::vector<GateType> basic_gate_types) const;

    /// The program for `chip_topology` (no routing when empty), starting from
    /// `init_mapping` (logical -> physical; empty: the layout pass chooses),
    /// optimised at `optimization_level` (0, 1 or 2; 2 and above route with
    /// the decay heuristic) and written in `basic_gates` (no translation when
    /// empty). A mapping must give every program qubit its own chip node.
    /// QIF and QWHILE programs transpile branch by branch; programs holding
    /// them, or Kraus operations, are refused under a non-empty topology.
    /// Refusals come in this order. A QIF or QWHILE program is refused first
    /// under a non-empty topology; without one, each branch in turn is
    /// checked (its names, its gates, then its mapping). Any other program is
    /// checked as a whole: an unknown basic gate name, then every gate the
    /// passes cannot read (check_gates), then the mapping; one that holds
    /// such programs or Kraus operations is then refused under a non-empty
    /// topology.
    QProg transpile(const QProg& prog, const ChipTopology& chip_topology, const QubitMapping& init_mapping,
                    const int& optimization_level, const std::vector<std::string>& basic_gates) const;
    /// The same program for a chip description: its topology and basic gate
    /// names; keys and values of `init_mapping` must be chip nodes, keys the
    /// program's register qubits, values all different.
    QProg transpile(const QProg& prog, const ChipBackend& backend, const QubitMapping& init_mapping,
                    const int& optimization_level) const;

    /// The main form with the global phase the passes left out, for callers
    /// that need the exact operation (the state-vector machine). Translation
    /// into basic gates drops phases of its own and is not covered.
    TranspiledProgram transpile_with_phase(const QProg& prog, const ChipTopology& chip_topology,
                                           const QubitMapping& init_mapping, const int& optimization_level,
                                           const std::vector<std::string>& basic_gates) const;

    /// As transpile_with_phase without a chip, mapping or basic gates, the
    /// program taken over (see DAGQCircuit::from_qprog): its gates,
    /// transpiled, in order, and its measurements apart, each list in the
    /// order of the transpiled program.
    TranspiledGates transpile_gates(QProg&& prog, int optimization_level) const;

    /// The pass list, in order.
    const TranspilationPassList& passes() const { return m_passes; }

private:
    TranspiledProgram transpile_main(const QProg& prog, const ChipTopology& chip_topology,
                                     const QubitMapping& init_mapping, int optimization_level,
                                     const std::vector<std::string>& basic_gates, bool keep_phase) const;
    TranspiledProgram transpile_branches(const QProg& prog, const ChipTopology& chip_topology,
                                         const QubitMapping& init_mapping, int optimization_level,
                                         const std::vector<std::string>& basic_gates, bool keep_phase) const;
    TranspiledProgram transpile_segments(const QProg& prog, int optimization_level,
                                         const std::vector<std::string>& basic_gates, bool keep_phase) const;
    /// Passes with the level's texts on a DAG circuit that already holds its
    /// initial layout, if any.
    void run_default_texts(DAGQCircuit& dag, const ChipTopology& chip_topology, int optimization_level,
                           const std::vector<GateType>& kinds) const;
    /// The translation step: the DAG circuit as a program, written in `kinds`.
    QProg translate(DAGQCircuit& dag, int optimization_level, const std::vector<GateType>& kinds) const;
    /// The translation step of the chip form.
    QProg translate(DAGQCircuit& dag, int optimization_level, const std::vector<GateType>& kinds,
                    const ChipBackend& backend) const;

    TranspilationPassList m_passes;
};

/// The kinds of the gate names, in order, duplicates kept; a name outside the
/// gate name table is refused with "<name> not supported by the basic_gates".
std::vector<GateType> basic_gate_kinds(const std::vector<std::string>& names);

/// `prog` preceded by a gate on `qubit` that multiplies the state by
/// e^{i phase} (U4(phase, 0, 0, 0)); `prog` itself when the phase is zero.
/// An ordinary program's operations follow the gate in the same program; a
/// QIF or QWHILE program follows it whole.
QProg with_global_phase(QProg prog, double phase, uint64_t qubit);
/// The gate with_global_phase puts in front; none when the phase is zero.
std::optional<QGate> global_phase_gate(double phase, uint64_t qubit);
/// The transpiled gates moved out of `transpiled`, after the gate of its
/// global phase on `qubit` (global_phase_gate): the gates a state takes.
std::vector<QGate> take_gates_with_phase(TranspiledGates& transpiled, uint64_t qubit);

} // namespace Tavrin3
