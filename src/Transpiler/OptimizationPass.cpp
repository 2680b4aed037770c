// Optimisation pass: the level rules, the one-qubit clean-up and the
// decomposition of oracle gates.

#include "Transpiler/OptimizationPass.h"

#include <algorithm>
#include <complex>
#include <set>
#include <stdexcept>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumCircuit/QuantumGate/QubitLimit.h"
#include "Core/QuantumCircuit/QuantumGate/U4FromMatrix.h"
#include "QuantumInformation/TwoQubitBasisDecomposer.h"
#include "Transpiler/OneQubitRuns.h"
#include "Transpiler/QubitSlots.h"
#include "Utils/Tolerances.h"

namespace Tavrin3 {

namespace {

/// Unitary synthesis is repeated while it reports a change, at most this many
/// rounds: every round leaves a correct circuit, the later ones only shorten it.
constexpr int kMaxSynthesisRounds = 64;

/// Marks for removal the members of each group of equal neighbours in `runs`:
/// a group of even size vanishes, an odd one keeps its first member.
std::vector<size_t> cancelling_members(const DAGQCircuit& dag, const std::vector<std::vector<int>>& runs)
{
    std::vector<size_t> marked;
    for (const std::vector<int>& run : runs) {
        size_t start = 0;
        while (start < run.size()) {
            const Qubits qubits = dag.node_slots[static_cast<size_t>(run[start])]->gate.qubits();
            size_t end = start + 1;
            while (end < run.size() && dag.node_slots[static_cast<size_t>(run[end])]->gate.qubits() == qubits)
                ++end;
            const size_t first_removed = (end - start) % 2 == 0 ? start : start + 1;
            for (size_t k = first_removed; k < end; ++k)
                marked.push_back(static_cast<size_t>(run[k]));
            start = end;
        }
    }
    std::sort(marked.begin(), marked.end());
    return marked;
}

/// Adds the angles of each group of rotations of `kind` on the same qubits
/// into its first member and removes the others.
void merge_rotations(DAGQCircuit& dag, GateType kind)
{
    std::vector<size_t> marked;
    for (const std::vector<int>& run : dag.collect_runs(std::set<GateType>{kind})) {
        size_t start = 0;
        while (start < run.size()) {
            QGate& first = dag.node_slots[static_cast<size_t>(run[start])]->gate;
            const Qubits qubits = first.qubits();
            // An adjoint rotation turns the other way: add signed angles.
            double angle = first.is_dagger() ? -first.m_parameters.at(0) : first.m_parameters.at(0);
            size_t end = start + 1;
            for (; end < run.size(); ++end) {
                const QGate& later = dag.node_slots[static_cast<size_t>(run[end])]->gate;
                if (later.qubits() != qubits)
                    break;
                angle += later.is_dagger() ? -later.m_parameters.at(0) : later.m_parameters.at(0);
                marked.push_back(static_cast<size_t>(run[end]));
            }
            if (end - start > 1) {
                first.m_parameters = {angle};
                first.set_dagger(false);
            }
            start = end;
        }
    }
    std::sort(marked.begin(), marked.end());
    for (const size_t i : marked)
        dag.remove_vertex(i);
}

/// Largest qubit index used by the gates (0 when none).
size_t largest_qubit(const std::vector<QGate>& gates)
{
    uint64_t top = 0;
    for (const QGate& g : gates)
        for (const uint64_t q : g.qubits())
            top = std::max(top, q);
    return static_cast<size_t>(top);
}

/// Slots for the gates' qubits up to `max_qubit` (refused above kMaxQubitIndex).
QubitSlots merge_slots(const std::vector<QGate>& gates, size_t max_qubit)
{
    qubit_count_through(max_qubit, "merge_q1_gate");
    size_t occurrences = 0;
    for (const QGate& g : gates)
        occurrences += g.qubits_num();
    if (QubitSlots::dense_enough(max_qubit, occurrences))
        return QubitSlots::dense(max_qubit);
    std::vector<uint64_t> qubits;
    qubits.reserve(occurrences);
    for (const QGate& g : gates)
        for (const Qubits* list : {&g.m_controls, &g.m_targets})
            for (const uint64_t q : *list)
                if (q <= max_qubit)
                    qubits.push_back(q);
    return QubitSlots::sparse(std::move(qubits));
}

/// The one-qubit merge walk. With `drop_identities`, stretches that are the
/// identity up to phase vanish and their phases are added to `dropped_phase`;
/// otherwise each becomes a U4 gate.
std::vector<QGate> merged_one_qubit_stretches(const std::vector<QGate>& gates, size_t max_qubit,
                                              bool drop_identities, double& dropped_phase)
{
    OneQubitRuns runs(merge_slots(gates, max_qubit));
    std::vector<QGate> out;
    out.reserve(gates.size());
    const auto emit = [&](uint64_t q, const Eigen::Matrix2cd& product) {
        if (drop_identities && is_identity_up_to_phase(product))
            dropped_phase += phase_of_identity(product);
        else
            out.push_back(matrix_to_u4(static_cast<size_t>(q), product));
    };
    for (const QGate& g : gates) {
        // Measurements, barriers, echo and idle gates and projectors are not
        // merged: they end the stretch on their qubit and stay where they are.
        if (joins_one_qubit_run(g)) {
            const uint64_t q = g.qubits()[0];
            if (q > max_qubit)
                throw std::out_of_range("merge_q1_gate: gate on a qubit above the largest index");
            runs.absorb(q, Eigen::Matrix2cd(g.matrix(true)));
            continue;
        }
        // Qubits above max_qubit have no slot: nothing pends on them.
        for (const uint64_t q : g.qubits())
            runs.flush(q, emit);
        out.push_back(g);
    }
    runs.flush_all(emit);
    return out;
}

/// Replaces the DAG's nodes by `gates`, numbered 0.. in order, without edges.
void replace_nodes(DAGQCircuit& dag, const std::vector<QGate>& gates)
{
    dag.clear();
    dag.node_slots.reserve(gates.size());
    for (const QGate& g : gates)
        dag.append_node(g);
}

} // namespace

QGate matrix_to_u4(size_t qubit, const Eigen::Matrix2cd& m) { return u4_from_matrix(qubit, m); }

double phase_of_identity(const Eigen::Matrix2cd& m) { return std::arg(m.trace()); }

bool acts_non_unitarily(const QGate& gate)
{
    const GateTraits& traits = gate_traits(gate.gate_type());
    if (!traits.has_matrix || traits.unitary)
        return false;
    // An oracle carries its own matrix, unitary or not.
    return has_own_matrix(gate.gate_type()) || !gate.oracle_matrix().isUnitary(Tolerances::kUnitarity);
}

OptimizationPass::OptimizationPass(const std::string& name, int32_t int_option)
    : TranspilationPass(name, int_option), is_pre(name == "pre")
{
}

void OptimizationPass::operate(DAGQCircuit& dag, const TranspilationParameter& param) const
{
    switch (param.optimization_level) {
    case 0:
        return;
    case 1:
        remove_cx(dag);
        merge_q1_gate(dag);
        return;
    case 2: {
        if (!is_pre) {
            if (dag.layout_set && dag.layout.empty())
                return;
            // Nothing has changed since a round found no block on edges
            // made by build: build would make the same edges, and the
            // rounds would find the same blocks, none to replace.
            if (dag.synthesis_settled)
                return;
            dag.build();
        }
        bool replaced = false;
        for (int round = 0; round < kMaxSynthesisRounds && (replaced = unitary_synthesis(dag)); ++round) {
        }
        // A round that finds nothing leaves the DAG as it was.
        if (!replaced && dag.edges_built())
            dag.synthesis_settled = true;
        return;
    }
    default:
        throw std::runtime_error("optimization_level only supports 0,1,2");
    }
}

DAGQCircuit OptimizationPass::operate(const QCircuit&, const TranspilationParameter&) const
{
    throw std::runtime_error("OptimizationPass::operate(const QCircuit& circuit, const TranspilationParameter& "
                             "param) is an unimplemented function");
}

void OptimizationPass::remove_cx(DAGQCircuit& dag) const
{
    for (const size_t i : cancelling_members(dag, dag.collect_runs(std::set<GateType>{CNOT_GATE})))
        dag.remove_vertex(i);
}

void OptimizationPass::remove_h(DAGQCircuit& dag) const
{
    for (const size_t i : cancelling_members(dag, dag.collect_runs(std::set<GateType>{H_GATE})))
        dag.remove_vertex(i);
}

void OptimizationPass::merge_rx(DAGQCircuit& dag) const { merge_rotations(dag, RX_GATE); }

void OptimizationPass::merge_ry(DAGQCircuit& dag) const { merge_rotations(dag, RY_GATE); }

void OptimizationPass::merge_rz(DAGQCircuit& dag) const { merge_rotations(dag, RZ_GATE); }

void OptimizationPass::merge_q1_gate(DAGQCircuit& dag) const
{
    const std::vector<QGate> gates = dag.gate_list();
    if (gates.empty())
        return;
    // Build the whole new list first, so that a failure leaves the DAG as it was.
    double dropped = 0;
    const std::vector<QGate> merged = merged_one_qubit_stretches(gates, largest_qubit(gates), true, dropped);
    replace_nodes(dag, merged);
    dag.global_phase += dropped;
}

std::vector<QGate> OptimizationPass::merge_q1_gate(const std::vector<QGate>& gates, size_t max_qubit) const
{
    double unused = 0;
    return merged_one_qubit_stretches(gates, max_qubit, false, unused);
}

void OptimizationPass::decompose_oracle(DAGQCircuit& dag) const
{
    const std::vector<QGate> gates = dag.gate_list();
    if (gates.empty())
        return;
    const TwoQubitBasisDecomposer& decomposer = TwoQubitBasisDecomposer::getInstance();
    std::vector<QGate> out;
    out.reserve(gates.size());
    double dropped = 0;
    for (const QGate& g : gates) {
        if (g.gate_type() != ORACLE_GATE) {
            out.push_back(g);
            continue;
        }
        // The full unitary (adjoint mark and controls applied) is over the
        // gate's qubits in ascending order, the lowest being the low bit.
        Qubits qubits = g.qubits();
        std::sort(qubits.begin(), qubits.end());
        double phase = 0;
        for (const QGate& part : decomposer.decompose(g.matrix(true), qubits, phase).gate_operations(false))
            out.push_back(part);
        dropped += phase;
    }
    replace_nodes(dag, out);
    dag.global_phase += dropped;
}

} // namespace Tavrin3
