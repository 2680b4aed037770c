/*
 * Translates gates onto a set of basic kinds with rule chains from the standard
 * EquivalenceLibrary. Gates are first normalised by handle_control, and their kinds are then
 * searched for a RuleMap into the basis. Each gate is replaced by the output of its chain, or kept
 * when it has none. Long gate lists are translated in contiguous slices on parallel tasks and
 * joined in slice order, so gate order is kept. The DAG route adds the phase that replacements
 * drop to the DAG's global phase; the program route leaves measurements and one-qubit gates
 * untranslated for later merging.
 */
#include "Transpiler/BasicTranslationPass.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/GateListUnitary.h"
#include "Transpiler/MergeTranslation.h"
#include "Transpiler/MultiControlled.h"
#include "Transpiler/OptimizationPass.h"
#include "Transpiler/SliceTasks.h"

namespace Tavrin3 {

namespace {

using Gates = std::vector<QGate>;

/// Output gates reserved per input gate.
constexpr size_t kOutputPerGate = 10;

void append(Gates& out, Gates&& in)
{
    out.insert(out.end(), std::make_move_iterator(in.begin()), std::make_move_iterator(in.end()));
}

/// `basis` with the kinds every translation lets through: measurements and barriers.
std::vector<GateType> with_directives(std::vector<GateType> basis)
{
    basis.push_back(MEASURE_GATE);
    basis.push_back(BARRIER_GATE);
    return basis;
}

/// Appends a gate to a program, a Measure gate as its measurement.
void append_to_program(QProg& prog, const QGate& gate)
{
    if (gate.gate_type() == MEASURE_GATE)
        prog << MergeTranslation::measure_of(gate);
    else
        prog << gate;
}

} // namespace

// A gate whose kind has no rule, or an empty chain, is returned unchanged as a one-element list.
std::vector<QGate> translate_gate(const QGate& gate, const RuleMap& rules)
{
    const auto found = rules.find(gate.gate_type());
    if (found == rules.end() || found->second.empty())
        return {gate};
    Gates out = apply_rule_chain(found->second, {gate});
    // The chain works on the gate as given; apply_dagger_step then receives the original gate and
    // the chain's output.
    apply_dagger_step(gate, out);
    return out;
}

std::vector<QGate> translate_gate(const QGate& gate, const RuleMap& rules, double& dropped_phase)
{
    Gates out = translate_gate(gate, rules);
    const auto found = rules.find(gate.gate_type());
    // Only a translated gate adds phase; gates returned unchanged add none.
    if (found != rules.end() && !found->second.empty())
        dropped_phase += replacement_phase(gate, out);
    return out;
}

BasicTranslationPass::BasicTranslationPass(const std::string& name, int32_t int_option)
    : TranspilationPass(name, int_option), m_library(EquivalenceLibrary::get_std_library())
{
}

// Uncontrolled gates are left alone, and a controlled gate over more than two qubits in total
// throws.
void BasicTranslationPass::handle_control(QGate& gate) const
{
    if (gate.m_controls.empty())
        return;
    const Qubits qubits = gate.qubits();
    if (qubits.size() > 2)
        throw std::runtime_error("BasicTranslationPass only supports one and two qubit gates.");
    // A one-target oracle is a one-qubit unitary: controlled, it is its U4
    // under the control, which the controlled rules know.
    if (!has_own_matrix(gate.gate_type()) && has_gate_matrix(gate.gate_type()) && gate.m_targets.size() == 1) {
        // The target's 2x2 matrix becomes a U4 on the same target, which keeps the controls and
        // dagger flag.
        QGate u4 = matrix_to_u4(static_cast<size_t>(gate.m_targets[0]), Eigen::Matrix2cd(gate.matrix(false)));
        u4.m_controls = gate.m_controls;
        u4.set_dagger(gate.is_dagger());
        gate = std::move(u4);
    }
    const GateType kind = gate_traits(gate.gate_type()).controlled_kind;
    // A control without a target: nothing to pair it with.
    if (kind == gate.gate_type() || qubits.size() < 2)
        return;
    const GateTraits& made = gate_traits(kind);
    // A controlled kind outside the two-qubit class is a relabel only: qubits, controls and
    // parameters stay as they were.
    if (made.gate_class != GateClass::TwoQubit) {
        gate.m_gate_type = kind;
        return;
    }
    const GateParams& params = gate.m_parameters;
    // Only as many leading parameters as the two-qubit kind takes are kept; for example, a gate
    // with three parameters mapped to a one-parameter kind keeps the first.
    const GateParams own(params.begin(), params.begin() + std::min<size_t>(made.params, params.size()));
    // The new gate holds all the former qubits, in qubits() order, as its own operands and has no
    // controls.
    QGate two = QGateImplementation::getInstance().implement(kind, qubits, {}, own);
    two.set_dagger(gate.is_dagger());
    gate = std::move(two);
}

DAGQCircuit BasicTranslationPass::operate(const QCircuit&, const TranspilationParameter&) const
{
    throw std::runtime_error("DAGQCircuit BasicTranslationPass::operate() has been deprecated");
}

namespace {

/// The rule map for `gates` (normalised in place by handle_control first) into `basis`.
RuleMap normalise_and_search(const BasicTranslationPass& pass, Gates& gates, std::vector<GateType> basis)
{
    // handle_control runs before the kind is collected, so the search sees the kinds after
    // normalisation, not the original ones.
    GateKindSet sources;
    for (QGate& g : gates) {
        pass.handle_control(g);
        sources.insert(g.gate_type());
    }
    return pass.library().basic_search(std::move(sources), std::move(basis));
}

/// Runs `per_gate(slice, gate, out)` over the gates in kTranslationSlices
/// slices at once, each slice into a list of its own; the lists in slice order.
template <class PerGate>
std::vector<Gates> translate_in_slices(const Gates& gates, const PerGate& per_gate)
{
    // run_slice_tasks hands each slice a contiguous range [begin, end), so joining the lists in
    // slice order gives the input order.
    std::vector<Gates> results(kTranslationSlices);
    run_slice_tasks(gates.size(), kTranslationSlices, [&](size_t slice, size_t begin, size_t end) {
        Gates& out = results[slice];
        out.reserve(kOutputPerGate * (end - begin));
        for (size_t i = begin; i < end; ++i)
            per_gate(slice, gates[i], out);
    });
    return results;
}

} // namespace

void replace_by_translations(DAGQCircuit& dag, const std::vector<QGate>& gates, const RuleMap& rules,
                             GateTranslator translate)
{
    // The DAG is emptied and rebuilt from `gates`; capacity is reserved only when too small, for
    // about ten output gates per input.
    dag.clear();
    if (dag.node_slots.capacity() < kOutputPerGate * gates.size())
        dag.node_slots.reserve(kOutputPerGate * gates.size());
    double dropped = 0;
    if (gates.size() < kParallelTranslationGates) {
        for (const QGate& g : gates)
            for (const QGate& h : translate(g, rules, dropped))
                dag.append_node(h);
        dag.global_phase += dropped;
        return;
    }
    // One phase total per slice, so parallel slices never add to the same double; the totals are
    // summed after all slices finish.
    std::vector<double> slice_dropped(kTranslationSlices, 0.0);
    const auto results = translate_in_slices(gates, [&](size_t slice, const QGate& g, Gates& out) {
        append(out, translate(g, rules, slice_dropped[slice]));
    });
    for (const Gates& slice : results)
        for (const QGate& h : slice)
            dag.append_node(h);
    for (const double d : slice_dropped)
        dropped += d;
    dag.global_phase += dropped;
}

void BasicTranslationPass::operate(DAGQCircuit& dag, const TranspilationParameter& param) const
{
    if (param.basic_gate_types.empty())
        return;
    Gates gates = dag.gate_list();
    const RuleMap rules = normalise_and_search(*this, gates, with_directives(param.basic_gate_types));
    // The cast selects the overload of translate_gate that also reports dropped phase.
    replace_by_translations(dag, gates, rules, static_cast<GateTranslator>(&translate_gate));
}

// Adds the measure and barrier kinds to the caller's vector and appends the translated gates to
// `prog`; the DAG itself is only read.
void BasicTranslationPass::operate(DAGQCircuit& dag, QProg& prog, std::vector<GateType>& basic_gate_types) const
{
    if (basic_gate_types.empty())
        return;
    // Added once: repeated calls with the same vector do not make it grow.
    for (const GateType directive : {MEASURE_GATE, BARRIER_GATE})
        if (std::find(basic_gate_types.begin(), basic_gate_types.end(), directive) == basic_gate_types.end())
            basic_gate_types.push_back(directive);
    Gates gates = dag.gate_list();
    const RuleMap rules = normalise_and_search(*this, gates, basic_gate_types);

    // Measurements pass as they are; one-qubit gates are left for merging.
    auto per_gate = [&rules](const QGate& g, auto&& emit) {
        // Measurements are passed through untranslated, as are all one-qubit gates, even ones not
        // in the basis.
        if (g.gate_type() == MEASURE_GATE || g.qubits_num() == 1) {
            emit(g);
            return;
        }
        for (const QGate& h : translate_gate(g, rules))
            emit(h);
    };
    if (gates.size() < kParallelTranslationGates) {
        for (const QGate& g : gates)
            per_gate(g, [&prog](const QGate& h) { append_to_program(prog, h); });
        return;
    }
    const auto results = translate_in_slices(
        gates, [&per_gate](size_t, const QGate& g, Gates& out) { per_gate(g, [&out](const QGate& h) { out.push_back(h); }); });
    for (const Gates& slice : results)
        for (const QGate& h : slice)
            append_to_program(prog, h);
}

} // namespace Tavrin3
