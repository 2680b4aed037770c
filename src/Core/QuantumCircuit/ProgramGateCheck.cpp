/*
 * Walks a program and every program and circuit inside it. It throws std::runtime_error carrying
 * gate_fault's text for the first gate that is not readable. Programs are searched by variant
 * type. Circuits go through OperationHandler::walk_circuit, whose callback checks each gate and
 * ignores the flag and controls passed to it. Nodes that are neither gates, circuits nor programs
 * are not checked.
 */
#include "Core/QuantumCircuit/ProgramGateCheck.h"

#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

#include "Core/QuantumCircuit/OperationHandler.h"
#include "Core/QuantumCircuit/QuantumGate/GateCheck.h"

namespace Tavrin3 {

namespace {

void check_readable(const QGate& gate)
{
    if (auto fault = gate_fault(gate, GateFit::Readable))
        throw std::runtime_error(*fault);
}

// Gates are checked as stored: a circuit refuses, when it is given them, the
// controls that would repeat one of its qubits.
void check_operations(const std::vector<ProgOperation>& operations)
{
    for (const ProgOperation& op : operations) {
        std::visit(
            [](const auto& node) {
                using T = std::decay_t<decltype(node)>;
                if constexpr (std::is_same_v<T, QGate>)
                    check_readable(node);
                else if constexpr (std::is_same_v<T, QCircuit>)
                    check_gates(node);
                else if constexpr (std::is_same_v<T, QProg>)
                    check_operations(node.m_operations);
            },
            op);
    }
}

} // namespace

void check_gates(const QProg& prog)
{
    check_operations(prog.m_operations);
}

void check_gates(const QCircuit& circuit)
{
    // The walk starts with no inherited controls and the flag false.
    Qubits controls;
    OperationHandler::walk_circuit(circuit, false, controls,
                                   [](const QGate& gate, bool, const Qubits&) { check_readable(gate); });
}

} // namespace Tavrin3
