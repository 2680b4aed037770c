#pragma once
/// The dense matrix of a Pauli operator, and bit-reversed qubit order of matrices.

#include <Eigen/Core>

#include "Operators/PauliOperator.h"

namespace Tavrin3 {

/// Largest qubit span whose matrix is formed.
constexpr uint64_t kMaxMatrixQubits = 12;

/// Sum over terms of coefficient times the transpose of the term's Pauli
/// string over qubits 0 .. max_qbit_idx(): the matrix M an operator built
/// from M has. Spans above kMaxMatrixQubits qubits are refused.
Eigen::MatrixXcd transPauliOperatorToMatrix(const PauliOperator& op);

/// Entry (i, j) moves to (rev(i), rev(j)), rev reversing the N index bits;
/// the matrix must be 2^N x 2^N with 1 <= N <= 8.
Eigen::MatrixXcd reverse_qbit_order(const Eigen::MatrixXcd& src);
Eigen::MatrixXd reverse_qbit_order(const Eigen::MatrixXd& src);

} // namespace Tavrin3
