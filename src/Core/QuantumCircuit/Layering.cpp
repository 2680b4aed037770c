/*
 * Items are grouped into layers so that no two items in one layer share a qubit. Each item goes
 * one level above the highest level already reached on any of its qubits. layer_program_operations
 * gathers each operation's qubits, adds the controls of gates and circuits, and copies the
 * operations into the layers that layer_operations returns. gate_depth uses the same placement but
 * returns only the number of layers. Items without qubits are skipped and appear in no layer.
 */
#include "Core/QuantumCircuit/Layering.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "Core/QuantumCircuit/QProg.h"

namespace Tavrin3 {

namespace {

// Per-qubit levels over arbitrary qubit numbers: a table for the usual small
// ones, a map for the rest.
class QubitLevels {
public:
    // Qubits below 4096 index a vector that grows on demand to at least 64 entries. Larger qubits
    // go to a hash map. In both cases a qubit not seen before reads as level 0.
    uint64_t& operator[](uint64_t qubit)
    {
        if (qubit < kTableQubits) {
            if (qubit >= m_table.size())
                m_table.resize(std::max<std::size_t>(qubit + 1, 64), 0);
            return m_table[qubit];
        }
        return m_levels[qubit];
    }

private:
    static constexpr uint64_t kTableQubits = 4096;
    std::vector<uint64_t> m_table;
    std::unordered_map<uint64_t, uint64_t> m_levels;
};

// Level of an item after the items before it: one more than the highest
// level on any of its qubits; every qubit then takes that level.
template <class QubitList>
uint64_t place(QubitLevels& levels, const QubitList& qubits)
{
    // Example: qubits {0,2} at levels 3 and 1 give level 4, and both qubits then hold 4. Later
    // items on either qubit land at 5 or higher.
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
        // Stored levels never exceed the current layer count, so this adds at most one layer.
        if (layers.size() < level)
            layers.resize(level);
        layers[level - 1].push_back(i);
    }
    return layers;
}

std::vector<std::vector<QProgOperation>> layer_program_operations(const std::vector<QProgOperation>& items)
{
    std::vector<Qubits> item_qubits;
    item_qubits.reserve(items.size());
    for (const auto& item : items) {
        // Controls are appended so a controlled item also waits on, and blocks, its control
        // qubits. A qubit listed twice only repeats the same max and store in place.
        Qubits qubits = std::visit([](const auto& node) { return node.qubits(); }, item);
        if (const auto* gate = std::get_if<QGate>(&item)) {
            const Qubits controls = gate->control_qubits();
            qubits.insert(qubits.end(), controls.begin(), controls.end());
        } else if (const auto* circuit = std::get_if<QCircuit>(&item)) {
            const Qubits controls = circuit->control_qubits();
            qubits.insert(qubits.end(), controls.begin(), controls.end());
        }
        item_qubits.push_back(std::move(qubits));
    }
    std::vector<std::vector<QProgOperation>> layers;
    for (const auto& positions : layer_operations(item_qubits)) {
        auto& layer = layers.emplace_back();
        layer.reserve(positions.size());
        for (auto pos : positions)
            layer.push_back(items[pos]);
    }
    return layers;
}

uint64_t gate_depth(const std::vector<QGate>& gates)
{
    QubitLevels levels;
    uint64_t depth = 0;
    for (const auto& gate : gates) {
        // Unlike layer_program_operations, only gate.qubits() is used here, with no controls
        // appended.
        if (gate.qubits_num() == 0)
            continue;
        depth = std::max(depth, place(levels, gate.qubits()));
    }
    return depth;
}

} // namespace Tavrin3
