#include "Core/Noise/NoiseCircuit.h"

#include <algorithm>

#include "Core/Noise/NoiseUtils.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/RepeatedQubit.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

NoiseCircuit& NoiseCircuit::get_instance()
{
    // One per thread, so machines running on several threads never share it.
    thread_local NoiseCircuit instance;
    return instance;
}

const QProg& NoiseCircuit::noise_prog(const QProg& prog, const NoiseModel& model)
{
    m_model = model;
    m_prog = QProg();
    reset_traversal_state();
    m_optimize_measure = true;
    // A branch or loop program needs classical bits while it is walked, which
    // a noisy copy made before the shot cannot have: refuse it as a nested
    // one is refused, rather than walk every branch.
    if (prog.is_qif() || prog.is_qwhile()) {
        CBits none;
        get_cbit_vals(none);
    }
    for (const auto& operation : prog.operations())
        process_operations(operation);
    return m_prog;
}

void NoiseCircuit::process_gate(const QGate& gate)
{
    // BARRIER, Measure, ECHO and IDLE take no part in the noisy program.
    if (gate_traits(gate.gate_type()).directive)
        return;
    // Merging controls below would hide a qubit the gate itself names twice.
    if (const auto repeat = repeated_qubit(gate))
        TAVRIN_FAIL("NoiseCircuit::process_gate", repeated_qubit_message(gate, *repeat));
    const Qubits qubits = gate.qubits();
    Qubits controls = gate.control_qubits();
    controls.insert(controls.end(), m_control_stack.begin(), m_control_stack.end());
    NoiseUtils::unique_vector(controls);
    m_prog << (m_in_dagger ? gate.dagger() : gate).control(controls);

    if (!m_model.check(gate.gate_type(), qubits))
        return;
    for (const auto& error : m_model.get_quantum_error(gate.gate_type(), qubits)) {
        if (error.error_type() == PAULI_OPS)
            m_prog << error.error_circuit(qubits);
        else
            m_prog << error.error_karus(qubits);
    }
}

void NoiseCircuit::process_measure(const QMeasure& measure)
{
    QMeasure noisy(measure);
    if (const ReadOutTable* table = m_model.find_read_out_error(measure.get_qubit()))
        noisy.set_read_out_error(*table);
    m_prog << std::move(noisy);
}

const QProg& generate_noise_prog(const QProg& prog, const NoiseModel& model)
{
    return NoiseCircuit::get_instance().noise_prog(prog, model);
}

} // namespace Tavrin3
