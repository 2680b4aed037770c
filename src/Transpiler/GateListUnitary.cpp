/*
 * Builds dense unitaries of gate lists on a chosen qubit list and measures the global phase
 * between two unitaries, so a gate and its replacement can be compared up to that phase.
 */
#include "Transpiler/GateListUnitary.h"

#include <algorithm>
#include <complex>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "QuantumInformation/Unitary.h"
#include "Transpiler/SmallGateProduct.h"

namespace Tavrin3 {

Eigen::MatrixXcd unitary_on(const std::vector<QGate>& gates, const Qubits& qubits)
{
    Eigen::MatrixXcd small;
    // Two or fewer ascending qubits try the small product first; when it declines, the circuit
    // route below is used.
    if (qubits.size() <= 2 && std::is_sorted(qubits.begin(), qubits.end()) && small_gate_product(gates, qubits, small))
        return small;
    QCircuit c;
    for (const auto& g : gates)
        c << g;
    // The ordered form takes the most significant qubit first.
    return QuantumInformation::Unitary(std::vector<size_t>(qubits.rbegin(), qubits.rend()), c).to_eigen();
}

double global_phase(const Eigen::MatrixXcd& target, const Eigen::MatrixXcd& other)
{
    // If target = e^{ip} other, the trace is e^{ip} times the dimension, so its argument is p.
    return std::arg((other.adjoint() * target).trace());
}

double replacement_phase(const QGate& gate, const std::vector<QGate>& replacement)
{
    QGate reference = gate;
    // When the kind has a base form, the reference uses that kind on the same qubits.
    const GateType base = controlled_form_base(gate.gate_type());
    if (base != GATE_UNDEFINED)
        reference.m_gate_type = base;
    Qubits on = gate.qubits();
    std::sort(on.begin(), on.end());
    return global_phase(unitary_on({reference}, on), unitary_on(replacement, on));
}

} // namespace Tavrin3
