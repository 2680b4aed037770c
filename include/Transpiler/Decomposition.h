#pragma once
/// Synthesis of unitaries (quantum Shannon and cosine-sine decomposition) and
/// of isometries (column by column, or through a completed unitary).
///
/// Qubit lists: qubit k of the list carries bit k of a row or column index
/// (the first qubit least significant).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QCircuit.h"

namespace Tavrin3 {

class TwoQubitBasisDecomposer;

/// How block-diagonal unitaries are demultiplexed.
enum DecompositionMode : int32_t {
    qsd = 2,  ///< Shannon step: two half-size unitaries around a uniformly controlled RZ
    csd = 3,  ///< repeated cosine-sine splits down to uniformly controlled 2 x 2 gates
};

/// Quantum Shannon decomposition of an n-qubit unitary into U4 gates, CZ-based
/// two-qubit blocks and uniformly controlled rotations. Every recursive step
/// is appended to its parent as one nested circuit.
class QSDecomposition {
public:
    /// Checks the input (mode, repeated qubits, size, unitarity within 1e-6),
    /// then synthesizes `matrix` on `qubits` (reversed first unless keep_order).
    QCircuit synthesize_qcircuit(const Eigen::MatrixXcd& matrix, const std::vector<size_t>& qubits,
                                 DecompositionMode mode, bool keep_order);

    QCircuit _decompose(const Eigen::MatrixXcd& U, const std::vector<size_t>& qubits);
    /// Circuit of diag(blocks...), the last log2(blocks) qubits selecting the block.
    QCircuit _demultiplex(const std::vector<Eigen::MatrixXcd>& blocks, const std::vector<size_t>& qubits);
    QCircuit _qs_demultiplex(const std::vector<Eigen::MatrixXcd>& blocks, const std::vector<size_t>& qubits);
    QCircuit _cs_demultiplex(const std::vector<Eigen::MatrixXcd>& blocks, const std::vector<size_t>& qubits);
    /// u = diag(l0, l1) [[C, -S], [S, C]] diag(r0, r1), C = cos theta, S = sin theta
    /// (theta appended to the given list).
    void _cosine_sine_decomposition(const Eigen::MatrixXcd& u, Eigen::MatrixXcd& l0, Eigen::MatrixXcd& l1,
                                    std::vector<double>& theta, Eigen::MatrixXcd& r0, Eigen::MatrixXcd& r1);

    DecompositionMode mode = qsd;
    bool keep_order = true;
    /// The two-qubit decomposer for 4 x 4 blocks (not owned); the process-wide one when null.
    const TwoQubitBasisDecomposer* decomposer = nullptr;
};

/// Which isometry scheme to use.
enum IsoScheme : int32_t {
    ccd = 0,    ///< column by column
    knill = 1,  ///< completion to a unitary, then Shannon decomposition
};

/// Circuits C with C|k> = V|k> (one common global phase) for an isometry V of
/// 2^n rows and 2^m columns on n qubits.
class IsometryDecomposition {
public:
    static QCircuit decompose(const Eigen::MatrixXcd& V, const std::vector<size_t>& qubits, IsoScheme scheme);

    static QCircuit _knill(const Eigen::MatrixXcd& V, const std::vector<size_t>& qubits, size_t rows, size_t cols);
    /// A unitary whose first `cols` columns are V's.
    static Eigen::MatrixXcd _extend_to_unitary(const Eigen::MatrixXcd& V, size_t rows, size_t cols);
    static QCircuit _ccd(const Eigen::MatrixXcd& V, const std::vector<size_t>& qubits, size_t n, size_t m);
    static QCircuit _decompose_column(const std::vector<size_t>& reversed_qubits, size_t n, size_t k,
                                      Eigen::MatrixXcd& W);
    static Eigen::MatrixXcd _mc_unitary(const Eigen::MatrixXcd& W, size_t k, size_t s);
    static QCircuit _mc_gate(const Eigen::MatrixXcd& M, const std::vector<size_t>& reversed_qubits,
                             const std::vector<size_t>& positions, const size_t& target, const std::string& bits);
    static std::vector<Eigen::MatrixXcd> _uc_unitaries(const Eigen::MatrixXcd& W, size_t n, size_t k, size_t s);
    /// The 2 x 2 unitary moving (x, y) onto basis state a (identity for a pair of norm below 1e-6).
    static Eigen::MatrixXcd _unitary(const Eigen::MatrixXcd& xy, int a);
    /// W <- U(circuit) W, the circuit acting on the internal qubits 0 .. n-1.
    static void _update_isometry(const QCircuit& circuit, const std::vector<size_t>& qubits, Eigen::MatrixXcd& W);
};

/// The library's entry to isometry synthesis.
QCircuit isometry_decomposition(const Eigen::MatrixXcd& V, const std::vector<size_t>& qubits, IsoScheme scheme);

} // namespace Tavrin3
