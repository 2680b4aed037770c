/*
 * Walks a program tree, sending gates, Kraus operators and measures to virtual hooks whose base
 * versions report failure. Nested programs are dispatched by kind, and if and while programs
 * choose bodies from classical bit values that get_cbit_vals supplies. A separate pre-pass over
 * the same tree records the qubit last measured into each cbit and clears m_optimize_measure once
 * a gate touches a measured qubit, a Kraus operator appears or control flow is met. The dagger
 * flag and control stack are shared traversal state restored after each circuit;
 * reset_traversal_state clears them along with the measure records.
 */
#include "Core/QuantumCircuit/QProgProcessor.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <variant>

#include "Core/QuantumCircuit/OperationHandler.h"
#include "Utils/CheckedLookup.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

// The message every base hook reports.
constexpr const char* kNotImplemented = "must be implemented by subclass.";

// One visitor from several lambdas, one per alternative of the operation list.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

bool all_true(const std::vector<bool>& values)
{
    return std::all_of(values.begin(), values.end(), [](bool v) { return v; });
}

} // namespace

void QProgProcessor::process_gate(const QGate&)
{
    report_failure(FailurePlaces::kProcessorGate, kNotImplemented);
}

void QProgProcessor::process_karus(const Karus&)
{
    report_failure(FailurePlaces::kProcessorKarus, kNotImplemented);
}

void QProgProcessor::process_measure(const QMeasure&)
{
    report_failure(FailurePlaces::kProcessorMeasure, kNotImplemented);
}

std::vector<bool> QProgProcessor::get_cbit_vals(CBits&)
{
    report_failure(FailurePlaces::kProcessorCBitValues, kNotImplemented);
}

void QProgProcessor::reset_traversal_state()
{
    m_in_dagger = false;
    m_control_stack.clear();
    m_measure_qubits.clear();
    m_measure_cbits.clear();
    m_measured_qubits.clear();
}

void QProgProcessor::process_circuit(const QCircuit& circuit)
{
    // The dagger flag and control depth are restored on both normal and exceptional exit, so no
    // controls pushed by the walk remain on the stack.
    const bool saved_dagger = m_in_dagger;
    const size_t saved_depth = m_control_stack.size();
    try {
        OperationHandler::walk_circuit(circuit, m_in_dagger, m_control_stack,
                                       [this](const QGate& gate, bool dagger, const Qubits&) {
                                           // Each gate's dagger state is stored before the hook
                                           // runs, so process_gate reads it from m_in_dagger.
                                           m_in_dagger = dagger;
                                           process_gate(gate);
                                       });
    } catch (...) {
        m_in_dagger = saved_dagger;
        m_control_stack.resize(saved_depth);
        throw;
    }
    m_in_dagger = saved_dagger;
    m_control_stack.resize(saved_depth);
}

void QProgProcessor::process_operations(const ProgOperation& operation)
{
    std::visit(Overloaded{[this](const QGate& gate) { process_gate(gate); },
                          [this](const QCircuit& circuit) { process_circuit(circuit); },
                          [this](const Karus& karus) { process_karus(karus); },
                          [this](const QMeasure& measure) { process_measure(measure); },
                          [this](const QProg& prog) { process_program(prog); }},
               operation);
}

void QProgProcessor::process_program(const QProg& prog)
{
    if (prog.m_kind == QProg::kQWhileKind) {
        process_qwhile_prog(prog);
    } else if (prog.m_kind == QProg::kQIfKind) {
        process_qif_prog(prog);
    } else {
        for (const auto& op : prog.operations())
            process_operations(op);
    }
}

void QProgProcessor::process_qif_prog(const QProg& prog)
{
    const auto branches = prog.branch_exps();
    for (size_t i = 0; i < branches.size(); ++i) {
        // Branch i's body is operation i. An else branch is always taken; any other branch is
        // taken when all of its bit values are true, which includes returning no values at all.
        bool taken = branches[i].m_is_else;
        if (!taken) {
            CBits bits = branches[i].m_cbits;
            taken = all_true(get_cbit_vals(bits));
        }
        if (taken) {
            // Only the first branch taken runs; when none is taken, nothing runs.
            const QProg body = std::get<QProg>(Utils::vector_at(prog.m_operations, i));
            process_program(body);
            return;
        }
    }
}

void QProgProcessor::process_qwhile_prog(const QProg& prog)
{
    if (prog.m_operations.empty())
        return;
    // A loop without a condition is tested with an empty bit list.
    const CBits condition = prog.m_while_condition ? prog.m_while_condition->m_cbits : CBits{};
    auto holds = [this, &condition]() {
        CBits bits = condition;
        return all_true(get_cbit_vals(bits));
    };
    // The condition is tested before the first pass, so a false condition means the body never
    // runs.
    if (!holds())
        return;
    const QProg& body = std::get<QProg>(prog.m_operations.front());
    uint64_t walks = 0;
    do {
        process_program(body);
        // Throws after kMaxLoopTimes passes, before the condition is tested again.
        if (++walks == kMaxLoopTimes)
            throw std::runtime_error(
                "Warrning: The loop body of qwhile node has been processed max_loop_times(" +
                std::to_string(kMaxLoopTimes) + ").");
    } while (holds());
}

bool QProgProcessor::touches_measured(const Qubits& qubits) const
{
    for (auto q : qubits)
        if (std::find(m_measured_qubits.begin(), m_measured_qubits.end(), q) != m_measured_qubits.end())
            return true;
    return false;
}

void QProgProcessor::pre_process(const std::vector<ProgOperation>& operations)
{
    for (const auto& op : operations) {
        // Stops at the first operation after the flag is cleared, skipping the rest.
        if (!m_optimize_measure)
            return;
        pre_process_operations(op);
    }
}

void QProgProcessor::pre_process_program(const QProg& prog)
{
    // Branch and loop bodies depend on measured values mid-run, so they can
    // never be sampled from the final state.
    if (prog.m_kind != QProg::kOrdinaryKind) {
        m_optimize_measure = false;
        return;
    }
    pre_process(prog.operations());
}

void QProgProcessor::pre_process_gate(const QGate& gate)
{
    // With nothing measured yet, no gate can disturb a measurement.
    if (m_measured_qubits.empty())
        return;
    // Operating on, or controlling from, a qubit that was already measured means the final state
    // no longer gives the measured values, whether the control comes from the gate or an enclosing
    // circuit.
    if (touches_measured(gate.m_controls) || touches_measured(m_control_stack) ||
        touches_measured(gate.qubits()))
        m_optimize_measure = false;
}

void QProgProcessor::pre_process_circuit(const QCircuit& circuit)
{
    const size_t saved_depth = m_control_stack.size();
    try {
        // Dagger is passed as false because the pre-pass does not depend on it.
        OperationHandler::walk_circuit(circuit, false, m_control_stack,
                                       [this](const QGate& gate, bool, const Qubits&) {
                                           if (m_optimize_measure)
                                               pre_process_gate(gate);
                                       });
    } catch (...) {
        m_control_stack.resize(saved_depth);
        throw;
    }
    m_control_stack.resize(saved_depth);
}

void QProgProcessor::pre_process_measure(const QMeasure& measure)
{
    const uint64_t qubit = measure.get_qubit();
    const uint64_t cbit = measure.get_cbit();
    auto it = std::find(m_measure_cbits.begin(), m_measure_cbits.end(), cbit);
    // A cbit measured again takes the later qubit and keeps its first position. Measuring q0 into
    // c1 and then q2 into c1 leaves cbits [1] and qubits [2].
    if (it != m_measure_cbits.end()) {
        m_measure_qubits[static_cast<size_t>(it - m_measure_cbits.begin())] = qubit;
    } else {
        m_measure_cbits.push_back(cbit);
        m_measure_qubits.push_back(qubit);
    }
    // Each measured qubit is listed once.
    if (std::find(m_measured_qubits.begin(), m_measured_qubits.end(), qubit) == m_measured_qubits.end())
        m_measured_qubits.push_back(qubit);
}

void QProgProcessor::pre_process_operations(const ProgOperation& operation)
{
    if (operation.valueless_by_exception())
        report_failure(FailurePlaces::kProcessorInvalidNode, "invalid node.");
    std::visit(Overloaded{[this](const QGate& gate) { pre_process_gate(gate); },
                          [this](const QCircuit& circuit) { pre_process_circuit(circuit); },
                          // A Kraus channel draws its branch anew in every shot, so one
                          // evolution cannot be sampled for all shots.
                          [this](const Karus&) { m_optimize_measure = false; },
                          [this](const QMeasure& measure) { pre_process_measure(measure); },
                          [this](const QProg& prog) { pre_process_program(prog); }},
               operation);
}

} // namespace Tavrin3
