#pragma once
/// The unitary matrix of a circuit or gate: by simulating every basis column
/// on the state-vector machine, or by multiplying gate matrices expanded onto
/// an explicit qubit order.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "QuantumInformation/Matrix.h"

namespace Tavrin3::QuantumInformation {

using ComplexMatrix = Matrix<std::complex<double>>;

/// Base of the quantum-information values.
class State {
public:
    /// The kind of system a value describes; only qubit systems exist.
    enum SystemType : int32_t { QUBIT = 1 };

    virtual ~State() = default;
    virtual void refresh() = 0;
    virtual ComplexMatrix matrix_copy(size_t) const = 0;
    virtual ComplexMatrix empty_matrix(size_t) const = 0;
    virtual int32_t type_code() const = 0;

protected:
    std::vector<std::complex<double>> m_values;  ///< not used by Unitary
};

class Unitary : public State, public SquareMatrix<std::complex<double>> {
public:
    /// U of a circuit over qubits 0 .. h (h the circuit's highest qubit):
    /// entry (r, c) = <r|U|c>, bit q of a basis index being qubit q; 1 x 1 for
    /// a circuit without qubits. Every column is simulated from its basis state
    /// on a pool of at most `max_workers` threads (0: the hardware's
    /// concurrency, which also caps any larger request); the result does not
    /// depend on the pool size. Circuits reaching beyond 14 qubits are refused.
    Unitary(const QCircuit& circuit, SystemType type = QUBIT, size_t max_workers = 0);
    /// The gate's unitary on the ordered qubits (order[0] the most significant
    /// bit), controls and adjoint flag applied.
    Unitary(std::vector<size_t> all_qbits_with_order, const QGate& gate, SystemType type = QUBIT);
    /// The product of the circuit's gates (nested circuits, adjoint runs and
    /// controls applied) on the ordered qubits.
    Unitary(std::vector<size_t> all_qbits_with_order, const QCircuit& circuit, SystemType type = QUBIT);

    void refresh() override {}
    ComplexMatrix matrix_copy(size_t) const override { return *this; }
    ComplexMatrix empty_matrix(size_t) const override { return ComplexMatrix(0, 0, COMPUTED_MATRIX); }
    int32_t type_code() const override { return UNITARY_MATRIX; }

    /// Dense column-major copy.
    Eigen::MatrixXcd to_eigen() const { return ComplexMatrix::to_eigen(); }

    ComplexMatrix from_gate(std::vector<size_t>& order, const QGate& gate, SystemType type);
    ComplexMatrix from_circuit(std::vector<size_t>& order, const QCircuit& circuit, SystemType type);
    size_t get_circuit_max_qbit_idx(const QCircuit& circuit);
    /// The gate kind's own matrix (no controls, no adjoint), kind 4.
    static ComplexMatrix matrix_from_gate(const QGate& gate);
    /// The 8 x 8 Toffoli matrix (states 6 and 7 exchanged), kind 4.
    static ComplexMatrix toffoli_matrix();
    /// Runs the program once from `initial` and stores the final amplitudes in `out`.
    static void evolve_cols(QProg& prog, const std::vector<std::complex<double>>& initial,
                            std::vector<std::complex<double>>& out);
};

} // namespace Tavrin3::QuantumInformation
