#pragma once
/// Synthesis of any two-qubit unitary as one-qubit U4 gates around at most
/// three CZ gates.

#include <complex>
#include <vector>

#include <Eigen/Core>
#include <Eigen/StdVector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "QuantumInformation/TwoQubitWeylDecomposition.h"

namespace Tavrin3 {

/// One-qubit matrices in circuit order: per CZ layer the low-qubit matrix,
/// then the high-qubit one, starting with the layer applied first.
using OneQubitMatrixList = std::vector<Eigen::Matrix2cd, Eigen::aligned_allocator<Eigen::Matrix2cd>>;

class TwoQubitBasisDecomposer {
public:
    /// The process-wide decomposer, built on first use (thread-safe) and
    /// handed out read-only, so concurrent callers share an unchanging basis.
    static const TwoQubitBasisDecomposer& getInstance();

    TwoQubitBasisDecomposer();

    /// Fills the fixed matrices of the two- and three-CZ forms from `basis`.
    void computeMatrices();

    /// Circuit of U4 and at most three CZ gates equal to `target` up to a
    /// global phase. `target` is indexed by 2 h + l, h the state of qubits[1]
    /// and l that of qubits[0]. Refuses (std::invalid_argument) a target that
    /// is not 4 x 4 or not unitary within 1e-6, and a qubit list without two
    /// distinct leading qubits.
    QCircuit decompose(const Eigen::MatrixXcd& target, const std::vector<uint64_t>& qubits) const;
    /// The same circuit; `dropped_phase` receives p with target equal to
    /// e^{ip} times the circuit's unitary (up to the synthesis's rounding).
    QCircuit decompose(const Eigen::MatrixXcd& target, const std::vector<uint64_t>& qubits,
                       double& dropped_phase) const;

    /// The number of CZ gates decompose would use for U.
    size_t num_basis_gates(const Eigen::Matrix4cd& U) const;
    /// The folded Weyl coordinates (a, b, c) of U, without factors or special families.
    Eigen::Vector3d weyl_coordinates(const Eigen::Matrix4cd& U) const;
    /// Expected traces of the best approximation with 0, 1, 2 and 3 CZ gates.
    std::vector<std::complex<double>> traces(const TwoQubitWeylDecomposition& target) const;

    OneQubitMatrixList decomp0(const TwoQubitWeylDecomposition& target, double unused = 0) const;
    OneQubitMatrixList decomp1(const TwoQubitWeylDecomposition& target) const;
    OneQubitMatrixList decomp2_supercontrolled(const TwoQubitWeylDecomposition& target) const;
    OneQubitMatrixList decomp3_supercontrolled(const TwoQubitWeylDecomposition& target) const;

    TwoQubitWeylDecomposition basis;
    Eigen::MatrixXcd p3_0l, p3_0r, p3_1l, p3_1r_outer, p3_1r_inner, p3_2l_outer, p3_2l_inner, p3_2r_outer,
        p3_2r_inner, p3_3l, p3_3r;
    Eigen::MatrixXcd p2_0l, p2_0r, p2_1l_outer, p2_1l_inner, p2_1r_outer, p2_1r_inner, p2_2l, p2_2r;
    /// Whether the basis gate is locally equivalent to CZ (not consulted: CZ always is).
    bool is_supercontrolled = false;

private:
    /// The count with the best expected fidelity (the smallest on ties).
    static size_t best_count(const std::vector<std::complex<double>>& traces);
    std::vector<std::complex<double>> traces(double a, double b, double c) const;
};

} // namespace Tavrin3
