#include "Core/QuantumCircuit/ProgramGateCheck.h"

#include <type_traits>
#include <variant>
#include <vector>

#include "Core/QuantumCircuit/OperationHandler.h"
#include "Core/QuantumCircuit/QuantumGate/GateCheck.h"

namespace Tavrin3 {

namespace {

// Gates are checked as stored: a circuit refuses, when it is given them, the
// controls that would repeat one of its qubits.
void check_operations(const std::vector<ProgOperation>& operations, const char* function)
{
    for (const ProgOperation& op : operations) {
        std::visit(
            [function](const auto& node) {
                using T = std::decay_t<decltype(node)>;
                if constexpr (std::is_same_v<T, QGate>)
                    check_gate(node, function);
                else if constexpr (std::is_same_v<T, QCircuit>)
                    check_gates(node, function);
                else if constexpr (std::is_same_v<T, QProg>)
                    check_operations(node.m_operations, function);
            },
            op);
    }
}

} // namespace

void check_gates(const QProg& prog, const char* function)
{
    check_operations(prog.m_operations, function);
}

void check_gates(const QCircuit& circuit, const char* function)
{
    Qubits controls;
    OperationHandler::walk_circuit(circuit, false, controls,
                                   [function](const QGate& gate, bool, const Qubits&) { check_gate(gate, function); });
}

} // namespace Tavrin3
