#include "Transpiler/GateListUnitary.h"

#include <algorithm>
#include <complex>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "QuantumInformation/Unitary.h"

namespace Tavrin3 {

namespace {

/// The product of gates on one or two qubits in ascending order, from each
/// gate's library-order matrix (its qubits ascending, the lowest on bit 0);
/// false when a gate reaches beyond them.
bool small_product(const std::vector<QGate>& gates, const Qubits& ascending, Eigen::MatrixXcd& out)
{
    const Eigen::Index dim = Eigen::Index(1) << ascending.size();
    out = Eigen::MatrixXcd::Identity(dim, dim);
    for (const QGate& g : gates) {
        Qubits q = g.qubits();
        std::sort(q.begin(), q.end());
        if (q == ascending) {
            out = g.matrix(true) * out;
        } else if (q.size() == 1 && ascending.size() == 2 && (q[0] == ascending[0] || q[0] == ascending[1])) {
            const Eigen::MatrixXcd m = g.matrix(true);
            const Eigen::Matrix2cd id = Eigen::Matrix2cd::Identity();
            Eigen::MatrixXcd wide(4, 4);
            // Bit 0 is the lower qubit.
            for (int a = 0; a < 2; ++a)
                for (int b = 0; b < 2; ++b)
                    wide.block(2 * a, 2 * b, 2, 2) = q[0] == ascending[1] ? Eigen::Matrix2cd(m(a, b) * id)
                                                                           : Eigen::Matrix2cd(id(a, b) * m);
            out = wide * out;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

Eigen::MatrixXcd unitary_on(const std::vector<QGate>& gates, const Qubits& qubits)
{
    Eigen::MatrixXcd small;
    if (qubits.size() <= 2 && std::is_sorted(qubits.begin(), qubits.end()) && small_product(gates, qubits, small))
        return small;
    QCircuit c;
    for (const auto& g : gates)
        c << g;
    // The ordered form takes the most significant qubit first.
    return QuantumInformation::Unitary(std::vector<size_t>(qubits.rbegin(), qubits.rend()), c).to_eigen();
}

double global_phase(const Eigen::MatrixXcd& target, const Eigen::MatrixXcd& other)
{
    return std::arg((other.adjoint() * target).trace());
}

double replacement_phase(const QGate& gate, const std::vector<QGate>& replacement)
{
    QGate reference = gate;
    const GateType base = controlled_form_base(gate.gate_type());
    if (base != GATE_UNDEFINED)
        reference.m_gate_type = base;
    Qubits on = gate.qubits();
    std::sort(on.begin(), on.end());
    return global_phase(unitary_on({reference}, on), unitary_on(replacement, on));
}

} // namespace Tavrin3
