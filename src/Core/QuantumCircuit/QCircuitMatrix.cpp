/*
 * Builds the circuit's unitary as an Eigen matrix through QuantumInformation::Unitary in qubit
 * mode.
 */
#include "Core/QuantumCircuit/QCircuit.h"
#include "QuantumInformation/Unitary.h"

namespace Tavrin3 {

Eigen::MatrixXcd QCircuit::matrix() const
{
    return QuantumInformation::Unitary(*this, QuantumInformation::State::QUBIT).to_eigen();
}

} // namespace Tavrin3
