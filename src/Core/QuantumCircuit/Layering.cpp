#include "Core/QuantumCircuit/Layering.h"

#include <algorithm>
#include <unordered_map>

namespace Tavrin3 {

namespace {

// Per-qubit levels over arbitrary qubit numbers.
class QubitLevels {
public:
    uint64_t& operator[](uint64_t qubit) { return m_levels[qubit]; }

private:
    std::unordered_map<uint64_t, uint64_t> m_levels;
};

// Level of an item after the items before it: one more than the highest
// level on any of its qubits; every qubit then takes that level.
template <class QubitList>
uint64_t place(QubitLevels& levels, const QubitList& qubits)
{
    uint64_t level = 0;
    for (auto q : qubits)
        level = std::max(level, levels[q]);
    ++level;
    for (auto q : qubits)
        levels[q] = level;
    return level;
}

} // namespace

std::vector<std::vector<size_t>> layer_operations(const std::vector<Qubits>& item_qubits)
{
    std::vector<std::vector<size_t>> layers;
    QubitLevels levels;
    for (size_t i = 0; i < item_qubits.size(); ++i) {
        if (item_qubits[i].empty())
            continue;
        const uint64_t level = place(levels, item_qubits[i]);
        if (layers.size() < level)
            layers.resize(level);
        layers[level - 1].push_back(i);
    }
    return layers;
}

uint64_t gate_depth(const std::vector<QGate>& gates)
{
    QubitLevels levels;
    uint64_t depth = 0;
    for (const auto& gate : gates) {
        if (gate.qubits_num() == 0)
            continue;
        depth = std::max(depth, place(levels, gate.qubits()));
    }
    return depth;
}

} // namespace Tavrin3
