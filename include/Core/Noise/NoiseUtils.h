#pragma once
/// Arithmetic of flat Kraus matrices and Pauli-probability maps shared by the
/// quantum errors and the noise model.
///
/// A matrix is a flat list of complex doubles in row-major order: element
/// (r, c) of a d x d matrix lies at r * d + c. Rows and columns are basis
/// states of the qubits the matrix acts on, the first of them being the most
/// significant index bit.

#include <complex>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/QuantumCircuit/Karus.h"
#include "Core/QuantumCircuit/QuantumGate/GateType.h"

namespace Tavrin3 {

/// One Kraus operator (or any square matrix), flat and row-major.
using KarusMatrix = KarusMatrices::value_type;
/// Pauli string (one letter of "XYZI" per qubit) to probability.
using PauliProbabilities = std::unordered_map<std::string, double>;

namespace NoiseUtils {

/// Tolerance of every comparison here: 2^-23.
inline constexpr double kKarusTolerance = 0x1.0p-23;

/// Refuses a list whose sum differs from 1 by more than the tolerance
/// ("The sum of probabilities is not equal to 1"); an empty list sums to 0.
void assert_probs_equal_to_one(const std::vector<double>& probs);

/// Same length and, entry by entry, real and imaginary parts within the tolerance.
bool matrix_equal(const KarusMatrix& a, const KarusMatrix& b);

/// Sorts ascending and removes duplicates.
void unique_vector(std::vector<uint64_t>& values);

/// Drops zero matrices and merges matrices that are positive multiples of one
/// another; the channel described stays the same. Always returns true.
bool optimize_karus_matrices(KarusMatrices& matrices);

/// Keys joined (a's key first), probabilities multiplied.
PauliProbabilities tensor_map(const PauliProbabilities& a, const PauliProbabilities& b);

/// Kronecker product a (x) b: a's index forms the high-order half.
/// Both lengths must be perfect squares.
KarusMatrix tensor(const KarusMatrix& a, const KarusMatrix& b);

/// Every a (x) b of two one-qubit Kraus lists (a outer), optimised.
KarusMatrices get_tensor_matrices(const KarusMatrices& a, const KarusMatrices& b);

/// Number of qubits a Kraus list acts on: 1 for 2 x 2 matrices, 2 for 4 x 4.
/// Refuses an empty list, matrices of unequal sizes and any other size.
uint64_t get_karus_error_qubit_num(const KarusMatrices& matrices);

/// Outer product of two probability lists of equal length, each summing to 1.
std::vector<double> get_tensor_probs(const std::vector<double>& p, const std::vector<double>& q);

/// Matrix product a * b of two square matrices of the same size.
KarusMatrix operator*(const KarusMatrix& a, const KarusMatrix& b);

/// Kraus list of the channel "b, then a": every a_i * b_j (a outer), optimised.
/// An empty side gives a copy of the other.
KarusMatrices get_compose_karus_matrices(const KarusMatrices& a, const KarusMatrices& b);

/// True for RX, RY, RZ and CP.
bool is_rotation_gate(GateType type);

} // namespace NoiseUtils
} // namespace Tavrin3
