// The routing pass's per-gate and per-qubit tables and the relabelling of a
// gate onto physical qubits.

#include <algorithm>
#include <climits>
#include <unordered_map>

#include "Transpiler/RoutingPass.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

// Each qubit below the table size takes its physical entry. Qubits past the table's end are kept
// as they are, and a negative entry fails naming the gate.
void relabel(Qubits& qubits, const std::vector<int>& table, const QGate& gate)
{
    for (uint64_t& q : qubits) {
        if (q >= table.size())
            continue;
        const int physical = table[size_t(q)];
        if (physical < 0)
            TAVRIN_FAIL("remap_qgate", failure_message("qubit ", q, " of gate ", gate.name(),
                                                       " has no physical qubit in the layout."));
        q = uint64_t(physical);
    }
}

} // namespace

// Targets and controls of a copy go through the same table, and the original gate is named in any
// failure.
QGate remap_qgate(const QGate& gate, const std::vector<int>& table)
{
    QGate out = gate;
    relabel(out.m_targets, table, gate);
    relabel(out.m_controls, table, gate);
    return out;
}

// The hint about joining the chip is added only when the largest component is smaller than the
// whole chip.
std::string component_range_message(size_t used, const CouplingGraph& graph)
{
    const size_t component = graph.largest_component().size();
    std::string text = failure_message("Your circuit contains ", used, " qubits that exceed the topology's range ",
                                       component, " (the qubits of the chip's largest connected component, where "
                                       "routing places every circuit qubit); use at most ", component, " qubits");
    if (component < graph.node_ids().size())
        text += failure_message(" or join the chip's ", graph.node_ids().size(), " qubits into one connected part");
    return text;
}

// Builds a vector indexed by logical qubit, with -1 where the layout has no key. For example,
// {0→5, 3→2} starts at size 2 and grows to [5, -1, -1, 2]. A negative key fails.
std::vector<int> layout_table(const std::unordered_map<int, int>& layout)
{
    std::vector<int> table(layout.size(), -1);
    for (const auto& [logical, physical] : layout) {
        if (logical < 0)
            TAVRIN_FAIL("layout_table", failure_message("layout key ", logical, " is not a qubit."));
        if (size_t(logical) >= table.size())
            table.resize(size_t(logical) + 1, -1);
        table[size_t(logical)] = physical;
    }
    return table;
}

// For each two-qubit gate, collects the one-qubit gates still pending on either of its qubits and
// clears them. Empty entries such as barriers are ignored. For [H q0, X q1, CX q0 q1], result[2]
// is {0, 1}. One-qubit gates after a qubit's last two-qubit gate end up in no list.
std::vector<std::vector<size_t>> get_precessor_single_gates_map(const GateQubitLists& gate_qubits)
{
    std::vector<std::vector<size_t>> result(gate_qubits.size());
    std::unordered_map<size_t, std::vector<size_t>> pending;
    for (size_t i = 0; i < gate_qubits.size(); ++i) {
        const std::vector<size_t>& q = gate_qubits[i];
        if (q.size() == 1) {
            pending[q[0]].push_back(i);
        } else if (q.size() == 2) {
            for (const size_t qubit : {q[0], q[1]}) {
                const auto it = pending.find(qubit);
                if (it == pending.end())
                    continue;
                result[i].insert(result[i].end(), it->second.begin(), it->second.end());
                pending.erase(it);
            }
        }
    }
    return result;
}

// Each record is {q0, q1, gate index}. Each qubit's list receives (gate index, other qubit) in
// record order, and the outer vector grows to the highest qubit plus one.
QubitGateLists RoutingPass::get_q2_gates_layers_list(const std::vector<std::vector<size_t>>& records) const
{
    QubitGateLists lists;
    for (const auto& r : records) {
        const size_t q0 = r[0], q1 = r[1];
        // Qubits and gate indices are stored as int; larger ones would wrap.
        if (std::max({q0, q1, r[2]}) > size_t(INT_MAX))
            TAVRIN_FAIL("get_q2_gates_layers_list",
                        failure_message("gate ", r[2], " on qubits ", q0, " and ", q1, " is beyond ", INT_MAX, "."));
        const size_t top = std::max(q0, q1) + 1;
        if (lists.size() < top)
            lists.resize(top);
        lists[q0].emplace_back(int(r[2]), int(q1));
        lists[q1].emplace_back(int(r[2]), int(q0));
    }
    return lists;
}

} // namespace Tavrin3
