#pragma once
/// One noise channel that can follow a gate, in Kraus form or as Pauli
/// probabilities, and the factories of the standard channels.

#include <cstdint>
#include <string>

#include "Core/Noise/NoiseUtils.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3 {

class QCircuit;
class Karus;

/// Which field of a QuantumError is the error.
enum QuantumErrorType : int32_t {
    KARUS_MATRICES = 1, ///< the Kraus list
    PAULI_OPS = 2,      ///< the Pauli-probability map
};

/// A one- or two-qubit noise channel.
///
/// Kraus-form errors hold 2 x 2 or 4 x 4 row-major matrices; in a 4 x 4 matrix
/// the gate's first qubit is the most significant index bit. Pauli-form errors
/// hold a map from Pauli strings (letter k acting on the k-th qubit of the
/// gate) to non-negative weights; the draw normalises them. A Pauli-form error
/// made by a factory also carries the Kraus list of the same channel.
class QuantumError {
public:
    /// Kraus form; refuses an empty list and matrices that are not all 2 x 2 or all 4 x 4.
    explicit QuantumError(const KarusMatrices& matrices);
    /// Pauli form; refuses an empty map, letters other than X, Y, Z, I, keys
    /// not all of length 1 or all of length 2, and weights that are negative,
    /// not finite or all zero.
    explicit QuantumError(const PauliProbabilities& ops);

    uint64_t qubit_num() const { return m_qubit_num; }
    QuantumErrorType error_type() const { return m_error_type; }
    const KarusMatrices& karus_matrices() const { return m_karus_matrices; }
    const PauliProbabilities& error_ops() const { return m_error_ops; }

    /// Replaces the Kraus list; it must be non-empty and sized for qubit_num() qubits.
    void set_karus_matrices(const KarusMatrices& matrices);

    /// This error on the first qubit (high-order index half) and `other` on the
    /// second; both must be one-qubit errors of the same form.
    QuantumError tensor(const QuantumError& other) const;
    /// Replaces this error by its tensor with itself.
    void tensor_inplace();

    /// Kraus-form channel of `other`, then this error; both Kraus lists must be non-empty.
    QuantumError compose(const QuantumError& other) const;
    /// Kraus-form channel of this error, then `other` (one-qubit errors only).
    QuantumError expand(const QuantumError& other) const;
    /// Replaces this error by itself applied twice.
    void compose_inplace();
    /// Same as compose_inplace.
    void expand_inplace();

    /// Draws one Pauli string for a gate on `qubit_count` qubits from this
    /// Pauli-form error (a one-qubit error on two qubits draws each letter
    /// independently), using the error-circuit engine.
    std::string sample_error_ops(size_t qubit_count) const;
    /// One sampled circuit of X, Y and Z gates on the gate's qubits (controls first).
    QCircuit error_circuit(const Qubits& qubits) const;
    /// The Kraus operation of this error on the gate's `qubits` (their number must
    /// fit the matrices). The operation lists them last first, since its matrix
    /// bit k acts on its k-th qubit while an error's matrix has the gate's first
    /// qubit on the most significant bit.
    Karus error_karus(const Qubits& qubits) const;

    /// A copy of the Kraus list.
    KarusMatrices one_qubit_karus_matrices() const { return m_karus_matrices; }
    /// The Kraus list tensored with itself: this error on both qubits of a pair.
    KarusMatrices two_qubit_karus_matrices() const;

private:
    uint64_t m_qubit_num = 1;
    QuantumErrorType m_error_type = KARUS_MATRICES;
    KarusMatrices m_karus_matrices;
    PauliProbabilities m_error_ops;
};

/// X flip with probability p.
QuantumError pauli_x_error(double p);
/// Y flip with probability p.
QuantumError pauli_y_error(double p);
/// Z flip with probability p.
QuantumError pauli_z_error(double p);
/// X, Y and Z each with probability p/4, I with 1 - 3p/4.
QuantumError depolarizing_error(double p);
/// Energy relaxation: |1> decays to |0> with probability gamma.
QuantumError amplitude_damping_error(double gamma);
/// Pure dephasing as a Z flip with probability (1 - sqrt(1 - lambda)) / 2.
QuantumError phase_damping_error(double lambda);
/// Relaxation and dephasing over a gate of duration t (T1, T2 > 0, T2 <= 2 T1).
QuantumError decoherence_error(double t1, double t2, double gate_time);

} // namespace Tavrin3
