#pragma once
/// Cartan (KAK) decomposition of a two-qubit unitary with its coordinates
/// folded into the Weyl chamber:
///   U = e^{i global_phase} (k1_left (x) k1_right) Ud(a, b, c) (k2_left (x) k2_right),
///   Ud(a, b, c) = exp(i (a XX + b YY + c ZZ)).
/// Every 4 x 4 matrix here is indexed by 2 h + l (h the high qubit, l the low
/// one); the `_left` factors act on the high qubit, the `_right` ones on the low.

#include <tuple>
#include <vector>

#include <Eigen/Core>

namespace Tavrin3 {

class TwoQubitWeylDecomposition {
public:
    /// Decomposes a 4 x 4 matrix (the caller guarantees the size). The
    /// tolerance is not read: the special families are recognised at the
    /// fixed fidelity 1 - 1e-9.
    TwoQubitWeylDecomposition(const Eigen::MatrixXcd& matrix, double tolerance = 1e-15);

    /// Computes every field from `matrix`; expects `flipped` to be false.
    void build(const Eigen::MatrixXcd& matrix, double tolerance);

    /// Diagonalises the complex symmetric M2 by a real orthogonal P (columns
    /// in increasing order of the eigenvalues of a random real combination of
    /// Re M2 and Im M2); D holds the diagonal of P^T M2 P. Fails
    /// (std::runtime_error) when none of its 100 attempts reproduces M2.
    static void decompose_matrix(const Eigen::Matrix4cd& M2, Eigen::Matrix4d& M2real, Eigen::Matrix4cd& P,
                                 Eigen::Vector4cd& D);

    /// 1.0 when the fidelity between (a, b, c) and the given point reaches 1 - 1e-9, else 0.0.
    double _is_close(double ap, double bp, double cp) const;
    /// The point x of the partial-SWAP family (x, x, x) closest to (a, b, c).
    static double _closest_partial_swap(double a, double b, double c);

    // Snap the coordinates onto one special family and rewrite the factors.
    void IdEquivSpecialize();
    void SWAPEquivSpecialize();
    void PartialSWAPEquivSpecialize();
    void PartialSWAPFlipEquivSpecialize();
    void ControlledEquivSpecialize();
    void MirrorControlledEquivSpecialize();
    void fSimaabEquivSpecialize();
    void fSimabbEquivSpecialize();
    void fSimabmbEquivSpecialize();
    void GeneralSpecialize() {}

    /// Reflects each coordinate whose remainder modulo pi/2 exceeds pi/4; d and P are not changed.
    static void reorder_to_weyl_chamber(Eigen::Vector3d& cs, Eigen::Vector4d& d, Eigen::Matrix4cd& P);

    double a = 0;
    double b = 0;
    double c = 0;
    double global_phase = 0;
    Eigen::MatrixXcd k1_left;
    Eigen::MatrixXcd k1_right;
    Eigen::MatrixXcd k2_left;
    Eigen::MatrixXcd k2_right;
    /// Set only by the SWAP family when the folded c is not positive.
    bool flipped = false;

private:
    void specialize();
};

/// fmod(x, m), plus m when negative.
double mod(double x, double m);
/// values_k - floor(values_k / m) m for every element.
std::vector<double> modArray(const std::vector<double>& values, double m);

/// Splits a tensor product K = e^{i phase} (L (x) R) of two one-qubit
/// unitaries into (L, R, phase); refuses matrices that are not such a product.
std::tuple<Eigen::Matrix2cd, Eigen::Matrix2cd, double> decompose_two_qubit_product_gate(const Eigen::Matrix4cd& K);

namespace WeylDetail {

/// Test hook: while set, every diagonalisation attempt counts as failed, so
/// the refusal after the last one can be observed. Process-wide; never set
/// outside tests.
void set_forced_diagonalisation_failure(bool forced) noexcept;

/// (theta, phi, lambda, p) with M = e^{ip} RZ(phi) RY(theta) RZ(lambda), M unitary.
struct EulerAngles {
    double theta, phi, lambda, phase;
};
EulerAngles zyz_angles(const Eigen::Matrix2cd& m);
/// (theta, phi, lambda, p) with M = e^{ip} RX(phi) RY(theta) RX(lambda).
EulerAngles xyx_angles(const Eigen::Matrix2cd& m);

/// The magic basis (unnormalised) and half its adjoint.
const Eigen::Matrix4cd& magic_basis();
const Eigen::Matrix4cd& magic_basis_half_adjoint();
const Eigen::Matrix2cd& iX();
const Eigen::Matrix2cd& iY();
const Eigen::Matrix2cd& iZ();

/// The Weyl-chamber fold of the coordinates of a unitary whose M2 eigenvalues
/// are D (steps shared by the decomposition and the coordinate-only query):
/// the half-angles of the first three eigenvalues, their sum, the chamber
/// coordinates and the sorting permutation (o1, o2, o0).
struct ChamberCoordinates {
    double delta[4];
    double cs[3];
    int order[3];
};
ChamberCoordinates chamber_coordinates(const Eigen::Vector4cd& D);

/// Local factors and global phase that follow the coordinates as they fold
/// (`phase` the global phase so far; each step adds to it).
struct WeylFactors {
    Eigen::Matrix2cd k1_left, k1_right, k2_left, k2_right;
    double phase;
};
/// Folds the chamber coordinates `cs` (changed in place) into the Weyl
/// chamber and returns (a, b, c); with `factors`, also moves each step's
/// Pauli products into the factors and its phase onto factors->phase, so
/// the decomposition stays equal to its input.
Eigen::Vector3d fold_into_chamber(double cs[3], WeylFactors* factors);

} // namespace WeylDetail

} // namespace Tavrin3
