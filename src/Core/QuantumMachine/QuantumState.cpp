#include "Core/QuantumMachine/QuantumState.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/RepeatedQubit.h"
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "Core/QuantumMachine/MPSQVM/QStateMPS.h"
#include "Utils/CheckedLookup.h"
#include "Utils/Failure.h"
#include "Utils/RandomEngine.h"

namespace Tavrin3 {

namespace {

using FlatMatrix = std::vector<std::complex<double>>;

using GateUnitaryMatrixUtils::row_major;

bool contains(const Qubits& sorted, uint64_t q) { return std::binary_search(sorted.begin(), sorted.end(), q); }

// A target listed twice, or also among the controls, is one qubit asked to
// play two parts in one gate.
std::optional<uint64_t> repeated_target(const Qubits& targets, const Qubits& sorted_controls)
{
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (contains(sorted_controls, targets[i]))
            return targets[i];
        for (std::size_t j = 0; j < i; ++j)
            if (targets[j] == targets[i])
                return targets[i];
    }
    return std::nullopt;
}

// Index of the reported bit drawn from a read-out row: the number of
// cumulative normalised weights, all but the last, that lie at or below u.
uint64_t draw_reported(const std::vector<double>& row)
{
    const double u = Utils::uniform_01(Utils::RandomEngineKind::ReadOut);
    if (row.size() < 2)
        return 0;
    double total = 0;
    for (double w : row)
        total += w;
    uint64_t reported = 0;
    double cumulative = 0;
    for (std::size_t i = 0; i + 1 < row.size(); ++i) {
        cumulative += row[i] / total;
        if (cumulative <= u)
            ++reported;
    }
    return reported;
}

} // namespace

template <class S>
void QuantumState<S>::init_state(const std::vector<std::complex<double>>& amplitudes)
{
    if (amplitudes.size() < 2)
        return;
    const auto n = static_cast<uint64_t>(std::log2(static_cast<double>(amplitudes.size())));
    m_state.init_state(n, amplitudes);
}

template <class S>
void QuantumState<S>::process_gate(const QGate& gate)
{
    if (gate_traits(gate.gate_type()).directive)
        return;
    const bool dagger = m_in_dagger != gate.is_dagger();
    // A qubit the gate itself names twice leaves it without an action; a
    // control it shares with an enclosing circuit is one control.
    if (const auto repeat = repeated_qubit(gate))
        report_failure(FailurePlaces::kVisitorRepeatedQubits, repeated_qubit_message(gate, *repeat));
    Qubits targets = gate.target_qubits();
    Qubits controls = gate.control_qubits();
    controls.insert(controls.end(), m_control_stack.begin(), m_control_stack.end());
    std::sort(controls.begin(), controls.end());
    controls.erase(std::unique(controls.begin(), controls.end()), controls.end());
    if (const auto repeat = repeated_target(targets, controls))
        report_failure(FailurePlaces::kVisitorRepeatedQubits,
                       repeated_qubit_message(gate.name(), controls, targets, *repeat));

    const GateType kind = gate.gate_type();
    switch (targets.size()) {
    case 0:
        gate.matrix(false);
        report_failure(FailurePlaces::kVisitorNoQubit, "gate.qubits_num() == 0.");
    case 1: {
        FlatMatrix matrix = row_major(gate.matrix(false));
        if (controls.empty())
            m_state.apply_single_gate(targets[0], matrix, dagger, kind);
        else
            m_state.apply_single_gate_with_control(targets[0], controls, matrix, dagger, kind);
        return;
    }
    case 2: {
        FlatMatrix matrix = row_major(gate.matrix(false));
        if (controls.empty())
            m_state.apply_double_gate(targets[0], targets[1], matrix, dagger, kind);
        else
            m_state.apply_double_gate_with_control(targets[0], targets[1], controls, matrix, dagger, kind);
        return;
    }
    default: {
        // The kinds' natural orders differ above two targets (TOFFOLI lists
        // its target last); library order over the ascending targets is
        // bit k on the k-th listed qubit, as the state reads it.
        FlatMatrix matrix = row_major(gate.matrix_expanded());
        std::sort(targets.begin(), targets.end());
        if (controls.empty())
            m_state.apply_gate(targets, matrix, dagger);
        else
            m_state.apply_control_gate(targets, controls, matrix, dagger);
        return;
    }
    }
}

template <class S>
void QuantumState<S>::process_karus(const Karus& karus)
{
    const Qubits qubits = karus.qubits();
    std::vector<FlatMatrix> operators = karus.karus_matrices();
    if (operators.empty())
        TAVRIN_FAIL("process_karus", "karus matrices is empty");
    auto apply_scaled = [&](FlatMatrix& op, double weight) {
        if (weight != 1.0) {
            const double scale = 1.0 / std::sqrt(weight);
            for (auto& e : op)
                e *= scale;
        }
        Qubits targets = qubits;
        m_state.apply_gate(targets, op, false);
    };
    if (operators.size() == 1)
        return apply_scaled(operators.front(), 1.0);
    const double u = Utils::uniform_01(Utils::RandomEngineKind::Simulator);
    double total = 0;
    for (std::size_t i = 0; i + 1 < operators.size(); ++i) {
        const double p = m_state.get_expectation_value(qubits, operators[i]);
        total += p;
        if (total > u)
            return apply_scaled(operators[i], p);
    }
    apply_scaled(operators.back(), 1.0 - total);
}

template <class S>
void QuantumState<S>::process_measure(const QMeasure& measure)
{
    if (m_optimize_measure) {
        pre_process_measure(measure);
        return;
    }
    const uint64_t outcome = m_state.apply_measure(measure.get_qubit());
    const auto& row = Utils::vector_at(measure.get_read_out_probs(), static_cast<std::size_t>(outcome));
    m_result.m_cbit_values[measure.get_cbit()] = draw_reported(row) != 0;
}

template <class S>
std::vector<bool> QuantumState<S>::get_cbit_vals(CBits& cbits)
{
    std::vector<bool> values;
    values.reserve(cbits.size());
    for (auto bit : cbits) {
        const auto it = m_result.m_cbit_values.find(bit);
        values.push_back(it != m_result.m_cbit_values.end() && it->second);
    }
    return values;
}

template <class S>
void QuantumState<S>::measure_noncollapsing(uint64_t shots)
{
    if (m_measure_qubits.empty())
        return;
    // When every qubit is measured, each amplitude is an outcome of its own:
    // the probabilities are read from the amplitudes as the walk reaches
    // them, instead of a list half the size of the state.
    const bool from_amplitudes = m_result.outcomes_are_amplitudes(m_measure_qubits);
    std::vector<double> probs;
    if (!from_amplitudes)
        probs = m_result.get_prob_list(m_measure_qubits);
    const std::size_t outcomes = from_amplitudes ? m_result.m_amplitudes.size() : probs.size();
    std::vector<double> draws(shots);
    for (auto& u : draws)
        u = Utils::uniform_01(Utils::RandomEngineKind::Simulator);
    std::sort(draws.begin(), draws.end());

    const std::size_t m = m_measure_qubits.size();
    std::size_t next = 0;
    double sum = 0;
    for (std::size_t outcome = 0; outcome < outcomes && next < draws.size(); ++outcome) {
        const double p =
            from_amplitudes ? m_result.outcome_probability(m_measure_qubits, outcome) : probs[outcome];
        // An outcome of probability 0 (or below, by rounding) is never drawn.
        if (!(p > 0))
            continue;
        sum += p;
        uint64_t count = 0;
        while (next < draws.size() && draws[next] <= sum) {
            ++count;
            ++next;
        }
        if (count == 0)
            continue;
        for (std::size_t i = 0; i < m; ++i)
            m_result.m_cbit_values[m_measure_cbits[i]] = ((outcome >> i) & 1U) != 0;
        m_result.m_shots += count;
        m_result.m_counts[m_result.count_key()] += count;
    }
}

template class QuantumState<QStateCPU<double>>;
template class QuantumState<QStateCPU<float>>;
template class QuantumState<QStateMPS>;

} // namespace Tavrin3
