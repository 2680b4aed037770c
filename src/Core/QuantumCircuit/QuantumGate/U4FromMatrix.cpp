/*
 * Turns a 2 x 2 matrix into a one-target U4 gate on the given qubit, with no controls. The
 * parameters come from GateUnitaryMatrixUtils::u4_parameters, and the gate is built through the
 * factory's implement.
 */
#include "Core/QuantumCircuit/QuantumGate/U4FromMatrix.h"

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"

namespace Tavrin3 {

QGate u4_from_matrix(size_t qubit, const Eigen::Matrix2cd& m)
{
    return QGateImplementation::getInstance().implement(U4_GATE, Qubits{qubit}, Qubits{},
                                                        GateUnitaryMatrixUtils::u4_parameters(m));
}

} // namespace Tavrin3
