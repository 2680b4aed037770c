#include "Transpiler/RoutingPass.h"

#include <algorithm>
#include <array>
#include <climits>
#include <exception>
#include <stdexcept>

#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/QubitSlots.h"
#include "Utils/Failure.h"
#include "Utils/ParallelFor.h"

namespace Tavrin3 {

namespace {

constexpr size_t kTrials = 2;

/// What the routing of one DAG needs, in both directions.
struct RoutingInput {
    std::vector<QGate> forward;
    std::vector<QGate> backward;
    GateQubitLists forward_qubits;
    GateQubitLists backward_qubits;
    std::vector<size_t> used;
    std::vector<size_t> idle;
    QubitGateLists forward_lists;
    QubitGateLists backward_lists;
    std::set<size_t> single_gates;
    /// The search's numbering of the logical qubits when it is not their own.
    std::optional<QubitSlots> renumbered;
};

std::vector<size_t> used_qubits(const std::vector<QGate>& gates)
{
    std::vector<size_t> used;
    for (const QGate& g : gates)
        for (const uint64_t q : g.qubits())
            used.push_back(size_t(q));
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    return used;
}

/// The per-gate qubit list of one gate (empty for a barrier); appends the
/// record of a two-qubit gate. Gates on three or more qubits are refused.
std::vector<size_t> gate_entry(const QGate& g, size_t index, std::vector<std::vector<size_t>>& records)
{
    if (g.gate_type() == BARRIER_GATE)
        return {};
    const Qubits q = g.qubits();
    if (q.size() == 2) {
        records.push_back({size_t(q[0]), size_t(q[1]), index});
        return {size_t(q[0]), size_t(q[1])};
    }
    if (q.size() == 1)
        return {size_t(q[0])};
    throw std::runtime_error("You must send single/double quantum gates into this pass");
}

/// Renumbers the logical qubits (the gates' qubits, the idle indices and the
/// layout's keys) in order onto 0, 1, ... when their largest index would make
/// the search's per-qubit tables far larger than the work. The order is kept,
/// so the search chooses what it would choose on the original numbers.
void renumber(RoutingInput& in, std::vector<QGate>& gates, std::unordered_map<int, int>& layout)
{
    uint64_t highest = 0;
    size_t occurrences = in.idle.size() + layout.size();
    for (const QGate& g : gates)
        occurrences += g.qubits_num();
    for (const size_t q : in.used)
        highest = std::max(highest, uint64_t(q));
    for (const size_t q : in.idle)
        highest = std::max(highest, uint64_t(q));
    for (const auto& entry : layout) {
        if (entry.first < 0)
            return;  // refused by the search, as without renumbering
        highest = std::max(highest, uint64_t(entry.first));
    }
    if (QubitSlots::dense_enough(highest, occurrences))
        return;
    std::vector<uint64_t> qubits(in.used.begin(), in.used.end());
    qubits.insert(qubits.end(), in.idle.begin(), in.idle.end());
    for (const auto& entry : layout)
        qubits.push_back(uint64_t(entry.first));
    const QubitSlots slots = QubitSlots::sparse(std::move(qubits));
    for (QGate& g : gates)
        for (Qubits* list : {&g.m_targets, &g.m_controls})
            for (uint64_t& q : *list)
                q = slots.slot(q);
    for (size_t& q : in.used)
        q = slots.slot(q);
    for (size_t& q : in.idle)
        q = slots.slot(q);
    std::unordered_map<int, int> keyed;
    keyed.max_load_factor(layout.max_load_factor());
    for (const auto& [logical, physical] : layout)
        keyed.emplace(int(slots.slot(uint64_t(logical))), physical);
    layout = std::move(keyed);
    in.renumbered = slots;
}

/// `layout` with the search's keys turned back into the circuit's qubits.
std::unordered_map<int, int> original_keys(const RoutingInput& in, const std::unordered_map<int, int>& layout)
{
    if (!in.renumbered)
        return layout;
    std::unordered_map<int, int> out;
    out.max_load_factor(layout.max_load_factor());
    for (const auto& [key, physical] : layout)
        out.emplace(int(in.renumbered->qubit(size_t(key))), physical);
    return out;
}

RoutingInput prepare(const RoutingPass& pass, std::vector<QGate> gates, const CouplingGraph& graph,
                     std::unordered_map<int, int>& layout)
{
    RoutingInput in;
    in.used = used_qubits(gates);
    for (const int node : graph.node_ids())
        if (!std::binary_search(in.used.begin(), in.used.end(), size_t(node)))
            in.idle.push_back(size_t(node));
    if (in.used.size() > graph.largest_component().size())
        throw std::runtime_error(component_range_message(in.used.size(), graph));
    // Layout keys are int: a larger qubit would wrap onto another.
    if (!in.used.empty() && in.used.back() > size_t(INT_MAX))
        TAVRIN_FAIL("RoutingPass::operate",
                    failure_message("qubit ", in.used.back(), " is beyond the largest routable index ", INT_MAX, "."));
    renumber(in, gates, layout);
    in.backward.assign(gates.rbegin(), gates.rend());
    in.forward = std::move(gates);
    const size_t n = in.forward.size();
    std::vector<std::vector<size_t>> forward_records, backward_records;
    in.forward_qubits.reserve(n);
    in.backward_qubits.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        in.forward_qubits.push_back(gate_entry(in.forward[i], i, forward_records));
        if (in.forward_qubits.back().size() == 1)
            in.single_gates.insert(i);
        in.backward_qubits.push_back(gate_entry(in.backward[i], i, backward_records));
    }
    in.forward_lists = pass.get_q2_gates_layers_list(forward_records);
    in.backward_lists = pass.get_q2_gates_layers_list(backward_records);
    return in;
}

/// The gates relabelled through a placement that already puts every gate on
/// coupled qubits; nothing is inserted.
DAGQCircuit relabelled(const std::vector<QGate>& gates, const std::unordered_map<int, int>& layout)
{
    const std::vector<int> table = layout_table(layout);
    DAGQCircuit out;
    for (const QGate& g : gates)
        out.append_node(remap_qgate(g, table));
    return out;
}

/// One trial's outcome, written by its thread only and read after the join.
struct TrialSlot {
    std::unordered_map<int, int> layout;
    std::optional<DAGQCircuit> result;
    std::exception_ptr error;
    std::atomic<bool> stop{false};
};

} // namespace

RoutingPass::RoutingPass(const std::string& name, int32_t int_option) : TranspilationPass(name, int_option) {}

void RoutingPass::operate(DAGQCircuit& dag, const TranspilationParameter& param) const
{
    const CouplingGraph& graph = param.coupling_graph;
    if (graph.node_ids().empty())
        return;
    std::unordered_map<int, int> layout = dag.layout;
    std::vector<QGate> gates = dag.gate_list();
    // Relabelling and SWAPs keep the operation exactly, phase included.
    const double phase = dag.global_phase;

    if (dag.layout_set && !layout.empty()) {
        DAGQCircuit out = relabelled(gates, layout);
        dag = std::move(out);
        dag.layout = std::move(layout);
        dag.global_phase = phase;
        return;
    }

    const RoutingInput in = prepare(*this, std::move(gates), graph, layout);
    const std::string& heuristic = param.routing_heuristic;

    if (!layout.empty()) {
        const std::atomic<bool> never{false};
        DAGQCircuit out = sabre_mapping(in.forward, in.forward_qubits, in.used, in.idle, in.forward_lists,
                                        in.single_gates, graph, layout, never, heuristic, false);
        dag = std::move(out);
        dag.layout = original_keys(in, layout);
        dag.global_phase = phase;
        return;
    }

    // Two trials from opposite placements on the largest component; the
    // first to finish its final run wins and stops the other.
    std::array<TrialSlot, kTrials> slots;
    const std::vector<int64_t>& component = graph.largest_component();
    for (size_t k = 0; k < in.used.size(); ++k) {
        slots[0].layout[int(in.used[k])] = int(component[k]);
        slots[1].layout[int(in.used[in.used.size() - 1 - k])] = int(component[k]);
    }
    std::atomic<bool> done{false};
    std::atomic<int> winner{-1};
    auto trial = [&](size_t a) {
        TrialSlot& slot = slots[a];
        try {
            if (done.load())
                return;
            sabre_mapping(in.forward, in.forward_qubits, in.used, in.idle, in.forward_lists, in.single_gates, graph,
                          slot.layout, slot.stop, heuristic, true);
            if (done.load())
                return;
            sabre_mapping(in.backward, in.backward_qubits, in.used, in.idle, in.backward_lists, in.single_gates,
                          graph, slot.layout, slot.stop, heuristic, true);
            if (done.load())
                return;
            DAGQCircuit routed = sabre_mapping(in.forward, in.forward_qubits, in.used, in.idle, in.forward_lists,
                                               in.single_gates, graph, slot.layout, slot.stop, heuristic, false);
            if (done.exchange(true))
                return;
            slot.result.emplace(std::move(routed));
            winner.store(int(a));
            for (size_t other = 0; other < kTrials; ++other)
                if (other != a)
                    slots[other].stop.store(true);
        } catch (...) {
            slot.error = std::current_exception();
        }
    };

    // Each trial keeps its own failure, so a loser's exception never hides
    // the winner's result; the pool joins both before returning.
    parallel_for(kTrials, kTrials, [&](size_t a, size_t) { trial(a); });

    const int w = winner.load();
    if (w < 0) {
        for (const TrialSlot& s : slots)
            if (s.error)
                std::rethrow_exception(s.error);
        TAVRIN_FAIL("RoutingPass::operate", "no routing trial finished.");
    }
    dag = std::move(*slots[size_t(w)].result);
    dag.layout = original_keys(in, slots[size_t(w)].layout);
    dag.global_phase = phase;
}

DAGQCircuit RoutingPass::operate(const QCircuit&, const TranspilationParameter&) const
{
    throw std::runtime_error(
        "RoutingPass::operate(const QCircuit& circuit, const TranspilationParameter& param): this function is deprecated");
}

} // namespace Tavrin3
