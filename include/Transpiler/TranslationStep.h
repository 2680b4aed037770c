#pragma once
/// The last step of transpiling: a DAG circuit's gates, controls normalised,
/// written in basic gate kinds by the merge-and-translate members of the
/// basic translation pass.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/ChipBackend.h"
#include "Transpiler/DAGQCircuit.h"

namespace Tavrin3 {

class BasicTranslationPass;

/// A gate list as the merge-and-translate members take it.
struct MergeInput {
    std::vector<QGate> gates;             ///< controls normalised by handle_control
    std::unordered_set<GateType> kinds;   ///< the kinds of the gates
    uint64_t max_qubit = 0;               ///< largest qubit of any gate (0 for none)
    uint64_t weighted_count = 0;          ///< gates that count toward the parallel mode
};

/// `gates` normalised by `pass`, with their kinds, largest qubit and count
/// toward the parallel mode. A controlled gate on more than two qubits is
/// refused (see BasicTranslationPass::handle_control).
MergeInput merge_input(const BasicTranslationPass& pass, std::vector<QGate> gates);

/// The DAG circuit's gates written in `kinds` as a program, one-qubit runs
/// merged when the level is not 0. With no kinds the gates come unchanged.
QProg translate_dag(const DAGQCircuit& dag, int optimization_level, const std::vector<GateType>& kinds);
/// The same for a chip: with RPHI and CZ among `kinds` the program holds the
/// chip's RPHI and CZ gates, phase frames following the backend's CZ
/// compensation. With no kinds the program is empty.
QProg translate_dag(const DAGQCircuit& dag, int optimization_level, const std::vector<GateType>& kinds,
                    const ChipBackend& backend);

} // namespace Tavrin3
