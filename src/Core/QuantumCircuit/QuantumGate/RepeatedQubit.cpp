#include "Core/QuantumCircuit/QuantumGate/RepeatedQubit.h"

#include <algorithm>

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

} // namespace Tavrin3
