#include "Core/QuantumCircuit/QuantumGate/RepeatedQubit.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace Tavrin3 {

std::optional<uint64_t> repeated_qubit(const QGate& gate)
{
    Qubits q = gate.qubits();
    std::sort(q.begin(), q.end());
    const auto repeat = std::adjacent_find(q.begin(), q.end());
    if (repeat == q.end())
        return std::nullopt;
    return *repeat;
}

std::string repeated_qubit_message(const std::string& name, const Qubits& controls, const Qubits& targets,
                                   uint64_t qubit)
{
    return fmt::format("Repeated qubit positions found. Gate {}: qubit {} appears more than once among its controls "
                       "[{}] and targets [{}].",
                       name, qubit, fmt::join(controls, ", "), fmt::join(targets, ", "));
}

std::string repeated_qubit_message(const QGate& gate, uint64_t qubit)
{
    return repeated_qubit_message(gate.name(), gate.m_controls, gate.m_targets, qubit);
}

} // namespace Tavrin3
