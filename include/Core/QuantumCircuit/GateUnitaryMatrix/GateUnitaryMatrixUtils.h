#pragma once
/// Controlled forms of gate matrices, their flat row-major lists, and the
/// small one- and two-qubit matrix helpers every module shares.

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

namespace Tavrin3::GateUnitaryMatrixUtils {

/// [[I, 0], [0, U]]: U acts on the low bit when the high bit (the control) is 1.
Eigen::Matrix4cd get_controlled_unitary(const Eigen::Matrix2cd& U);

/// U acts on the high bit when the low bit (the control) is 1.
Eigen::Matrix4cd get_inverse_controlled_unitary(const Eigen::Matrix2cd& U);

/// Matrix over all control and target qubits in library order (bit j of an
/// index is the j-th smallest of those qubits): the identity, except that U
/// acts on the targets when every control is 1. U is in library order over
/// the targets alone.
///
/// Refuses a non-square U, a U whose size is not 2^t x 2^t for t targets, a
/// qubit that appears twice in or across the two lists, and more than 30
/// qubits in all.
Eigen::MatrixXcd get_multi_controlled_unitary(const Eigen::MatrixXcd& U,
                                              const std::vector<uint64_t>& controls,
                                              const std::vector<uint64_t>& targets);
/// As above; without controls, U itself is handed back instead of a copy.
Eigen::MatrixXcd get_multi_controlled_unitary(Eigen::MatrixXcd&& U, const std::vector<uint64_t>& controls,
                                              const std::vector<uint64_t>& targets);

/// The entries of m row by row: element (r, c) at position r * cols + c, the
/// layout the state kernels, Kraus operators and quantum errors take.
std::vector<std::complex<double>> row_major(const Eigen::MatrixXcd& m);

/// Parameters (alpha, beta, gamma, delta) of the U4 gate
/// e^{i alpha} RZ(beta) RY(gamma) RZ(delta) that equals the 2 x 2 unitary U,
/// global phase included. U must be unitary; for other matrices the result
/// has no meaning.
std::vector<double> u4_parameters(const Eigen::Matrix2cd& U);

/// high (x) low: `high` acts on the high bit of the 4 x 4 index.
Eigen::Matrix4cd kron(const Eigen::Matrix2cd& high, const Eigen::Matrix2cd& low);

/// True when the 2 x 2 matrix is the identity up to a global phase:
/// |1 - |tr|/2| and every entry of m - (tr/2) I below 1e-12.
bool is_identity_up_to_phase(const Eigen::Matrix2cd& m);

} // namespace Tavrin3::GateUnitaryMatrixUtils

/// Every text obtained from `key` by giving each '0' position the value '0'
/// or '1' ('1' positions kept), the first '0' position changing slowest.
std::vector<std::string> generateBinarySeries(const std::string& key);

/// Appends to `out` every completion of `text` over positions[depth..], '0'
/// before '1' at each position.
void generateCombinations(const std::string& text, const std::vector<int32_t>& positions,
                          int32_t depth, std::vector<std::string>& out);
