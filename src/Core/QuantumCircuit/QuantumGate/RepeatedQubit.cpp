/*
 * Finds a qubit listed more than once across a gate's controls and targets, and words the error
 * for it. A gate with at most eight qubits in all has its pairs compared in place. A larger gate
 * has a combined copy sorted and its first adjacent equal pair taken.
 */
#include "Core/QuantumCircuit/QuantumGate/RepeatedQubit.h"

#include <algorithm>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace Tavrin3 {

std::optional<uint64_t> repeated_qubit(const QGate& gate)
{
    // The machine and the transpiler's entry ask this of every gate: a gate's
    // usual few qubits are compared in place, without building a list.
    const Qubits& controls = gate.m_controls;
    const Qubits& targets = gate.m_targets;
    const std::size_t n = controls.size() + targets.size();
    if (n <= 8) {
        // Treats controls followed by targets as one sequence indexed from 0.
        const auto at = [&](std::size_t i) { return i < controls.size() ? controls[i] : targets[i - controls.size()]; };
        // Both paths report the smallest repeated qubit. Controls [5, 3] with targets [3, 5] give
        // 3 here, and the sorted list [3, 3, 5, 5] also gives 3 below.
        std::optional<uint64_t> lowest;
        for (std::size_t i = 1; i < n; ++i)
            for (std::size_t j = 0; j < i; ++j)
                if (at(i) == at(j) && (!lowest || at(i) < *lowest))
                    lowest = at(i);
        return lowest;
    }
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
    // Uses the gate's stored name rather than the kind's table name.
    return repeated_qubit_message(gate.name(), gate.m_controls, gate.m_targets, qubit);
}

} // namespace Tavrin3
