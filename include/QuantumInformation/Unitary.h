#pragma once
/// The unitary matrix of a circuit, computed on the state-vector machine.

#include <complex>
#include <cstdint>

#include <Eigen/Core>
#include <Eigen/SparseCore>

#include "Core/QuantumCircuit/QCircuit.h"

namespace Tavrin3::QuantumInformation {

/// Base of the quantum-information values.
class State {
public:
    /// The kind of system a value describes; only qubit systems exist.
    enum SystemType : int32_t { QUBIT = 1 };

    virtual ~State() = default;
};

/// U of a circuit over qubits 0 .. h (h the circuit's highest qubit): entry
/// (r, c) = <r|U|c>, bit q of a basis index being qubit q. A circuit without
/// qubits gives the 1 x 1 matrix (1).
class Unitary : public State {
public:
    /// Runs the circuit from every basis state, one column at a time. The
    /// system type is not read. Circuits reaching beyond 14 qubits are refused.
    Unitary(const QCircuit& circuit, SystemType type = QUBIT);

    /// The matrix as a dense column-major matrix.
    Eigen::MatrixXcd to_eigen() const;

private:
    Eigen::SparseMatrix<std::complex<double>> m_matrix;
};

} // namespace Tavrin3::QuantumInformation
