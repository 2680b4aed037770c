#pragma once
/// Linear-depth decomposition of gates with extra control qubits into
/// controlled one-qubit gates (controlled RX and controlled U4).
///
/// Qubit lists q[0..n-1]: q[n-1] is the target, the others are controls.

#include <cstddef>
#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QCircuit.h"

namespace Tavrin3 {

/// U4 gate on `target` equal to the principal k-th root of U, controlled by `control`.
QGate root_matrix(size_t target, size_t control, const Eigen::Matrix2cd& U, int k);

class LinearDepthDecomposition {
public:
    /// Largest gate, counted in qubits (controls and targets), that decompose
    /// takes: a controlled step over n qubits flattens to 2 * 3^(n-2) - 1
    /// gates (4,373 at this cap, tripling with every qubit), and the kinds
    /// without a rule synthesise a 2^n x 2^n matrix.
    static constexpr size_t kMaxQubits = 8;

    /// Controlled RX(pi / 2^(n-1-i)) on q[n-1] from q[i], i = 1 .. n-2 (empty below three qubits).
    QCircuit PnRx(const std::vector<size_t>& q, const Eigen::Matrix2cd& U, bool inverse);
    /// Controlled 2^(n-1-i)-th roots of U on q[n-1] from q[i], i = 1 .. n-2.
    QCircuit PnU(const std::vector<size_t>& q, const Eigen::Matrix2cd& U, bool inverse);
    /// The carries: CnRx over the first m qubits for m = 2 .. n-1.
    QCircuit Qn(const std::vector<size_t>& q, const Eigen::Matrix2cd& U, bool inverse);
    /// RX(pi) on q[n-1] controlled by all the other qubits of the list.
    QCircuit CnRx(const std::vector<size_t>& q, const Eigen::Matrix2cd& U);
    /// U on q[n-1] controlled by all the other qubits, exact with its phase.
    QCircuit CnU(const std::vector<size_t>& q, const Eigen::Matrix2cd& U, bool inverse);

    /// The gate as a list of gates on at most two qubits with the same unitary
    /// (exactly for the controlled one-qubit forms, up to a global phase for
    /// kinds that go through the Shannon synthesis). A gate on fewer than two
    /// qubits comes back unchanged; one on more than kMaxQubits qubits is
    /// refused with std::runtime_error before any gate is made.
    std::vector<QGate> decompose(const QGate& gate);
};

} // namespace Tavrin3
