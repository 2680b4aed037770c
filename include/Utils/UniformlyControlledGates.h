#pragma once
/// Uniformly controlled rotations, uniformly controlled one-qubit gates and
/// diagonal gates as circuits of one-qubit gates and CNOT gates.
///
/// Control-state convention (all builders but ucry_circuit): bit t of the
/// state b is the control at position t of the list as given, position 0
/// least significant; the list is never sorted.

#include <complex>
#include <cstddef>
#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QCircuit.h"

/// Gray code of order n: entry i is i ^ (i >> 1), 2^n entries.
std::vector<int> _gray_code(int n);
/// Entry (b, j) of the Gray-code transform: (-1)^popcount(b & gray(j)).
int _matrix_M_entry(int b, int j);
/// The rotation angles of the Gray-code circuit: theta = M^{-1} alpha.
std::vector<double> _compute_theta(std::vector<double> alpha);

/// Demultiplexes a uniformly controlled one-qubit gate: `gates` receives the
/// 2^k one-qubit matrices in circuit order (before the H / P H dressing the
/// circuit builder adds) and `diagonal` the 2^(k+1) phases left over, on the
/// qubits [target, controls...]. Expects 2^k unitary 2 x 2 matrices.
void _dec_uc_sqg(const std::vector<Eigen::MatrixXcd>& unitaries, std::vector<Eigen::MatrixXcd>& gates,
                 Eigen::VectorXcd& diagonal);

namespace Tavrin3 {

/// Uniformly controlled RY: angles[b] applies when the controls hold b. Gray-code
/// circuit of at most 2^k RY and exactly 2^k CNOT gates, exact with its phase.
QCircuit ucry_decomposition(std::vector<size_t> controls, size_t target, std::vector<double> angles);
/// Uniformly controlled RZ, same construction as ucry_decomposition.
QCircuit ucrz_decomposition(std::vector<size_t> controls, size_t target, std::vector<double> angles);
/// Uniformly controlled RY as one fully controlled RY per control state between
/// X flips. Here bit t of b is the t-th lowest-numbered control.
QCircuit ucry_circuit(std::vector<size_t> controls, size_t target, std::vector<double> angles);

/// The U4 gate on `qubit` reproducing the unitary 2 x 2 matrix u exactly, phase included.
QGate matrix_to_u4(size_t qubit, const Eigen::MatrixXcd& u);

/// Uniformly controlled one-qubit gate: 2^k U4 gates and 2^k - 1 CNOT gates,
/// then (unless omit_diagonal) the diagonal gate that completes it, up to a
/// global phase. Refuses lists that are not 2^(number of controls) unitary 2 x 2 matrices.
QCircuit uc_decomposition(std::vector<size_t> controls, size_t target, const std::vector<Eigen::MatrixXcd>& unitaries,
                          bool omit_diagonal);

/// Diagonal gate diag(d) on qubits[0..n-1] (qubits[0] least significant) as one
/// uniformly controlled RZ per qubit, up to a global phase. Refuses a length
/// that is not a power of two and entries whose modulus is not 1.
QCircuit diagonal_decomposition(std::vector<size_t> qubits, std::vector<std::complex<double>> diagonal);

} // namespace Tavrin3
