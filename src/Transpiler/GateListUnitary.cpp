#include "Transpiler/GateListUnitary.h"

#include <complex>

#include "Core/QuantumCircuit/QCircuit.h"
#include "QuantumInformation/Unitary.h"

namespace Tavrin3 {

Eigen::MatrixXcd unitary_on(const std::vector<QGate>& gates, const Qubits& qubits)
{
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

} // namespace Tavrin3
