#pragma once
// Independent dense reference for tests: textbook matrices, Kronecker
// products, and the full 2^n operator of a matrix acting on chosen qubits.
//
// Convention checked everywhere: amplitude index bit k is qubit k. A k-qubit
// matrix given with a qubit list `qubits` acts so that bit j of its row and
// column index is qubit qubits[j].

#include <complex>
#include <cstdint>
#include <random>
#include <vector>

#include <Eigen/Core>

namespace Tavrin3::TestSupport {

using cd = std::complex<double>;
using Mat = Eigen::MatrixXcd;
using Vec = Eigen::VectorXcd;

inline const cd kI1{0.0, 1.0};

inline Mat mat2(cd a, cd b, cd c, cd d)
{
    Mat m(2, 2);
    m << a, b, c, d;
    return m;
}

inline Mat pauli_i() { return Mat::Identity(2, 2); }
inline Mat pauli_x() { return mat2(0, 1, 1, 0); }
inline Mat pauli_y() { return mat2(0, -kI1, kI1, 0); }
inline Mat pauli_z() { return mat2(1, 0, 0, -1); }
inline Mat hadamard() { return mat2(1, 1, 1, -1) / std::sqrt(2.0); }
inline Mat phase_s() { return mat2(1, 0, 0, kI1); }
inline Mat phase_t() { return mat2(1, 0, 0, std::exp(kI1 * (M_PI / 4))); }

/// exp(-i theta/2 P) for a Pauli matrix P (P^2 = I).
Mat pauli_rotation(const Mat& pauli, double theta);
inline Mat rx(double t) { return pauli_rotation(pauli_x(), t); }
inline Mat ry(double t) { return pauli_rotation(pauli_y(), t); }
inline Mat rz(double t) { return pauli_rotation(pauli_z(), t); }

/// Kronecker product a (x) b: b's index is the low part of the result's index.
Mat kron(const Mat& a, const Mat& b);

/// Block-diagonal controlled form: identity except the last block, which is m
/// (the controls are the high bits of the result's index).
Mat controlled(const Mat& m, int controls);

/// The 2^n x 2^n operator of matrix m acting on `qubits` (bit j of m's index
/// is qubit qubits[j]), identity elsewhere. Built entry by entry from the
/// definition, independent of any library code.
Mat embed(const Mat& m, const std::vector<uint64_t>& qubits, int n);

/// Operator of m on `targets`, applied only where every control qubit is 1.
Mat embed_controlled(const Mat& m, const std::vector<uint64_t>& targets,
                     const std::vector<uint64_t>& controls, int n);

/// Normalised random state with a seeded engine.
Vec random_state(int n, std::mt19937_64& rng);

/// Haar-like random unitary (QR of a Gaussian matrix) with a seeded engine.
Mat random_unitary(int dim, std::mt19937_64& rng);

/// True when a equals b up to a global phase, entry by entry within tol.
bool equal_up_to_phase(const Mat& a, const Mat& b, double tol = 1e-9);

} // namespace Tavrin3::TestSupport
