#pragma once
/// The product of a short list of one- and two-qubit gates over one or two qubits.

#include <algorithm>

#include <Eigen/Core>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3 {

/// Sets `out` to the product of `gates` (any range of QGate, first gate acting
/// first; controls and adjoint marks applied) over `ascending`, one or two
/// qubits in ascending order, the lowest on bit 0; false when a gate reaches
/// beyond them. `Matrix` is Eigen::MatrixXcd, or Eigen::Matrix4cd for two
/// qubits: Eigen's fixed-size product can sign a zero unlike the dynamic
/// one, so each caller keeps the type it has always used.
template <class Matrix, class Gates> bool small_gate_product(const Gates& gates, const Qubits& ascending, Matrix& out)
{
    const Eigen::Index dim = Eigen::Index(1) << ascending.size();
    out = Matrix::Identity(dim, dim);
    const Eigen::Matrix2cd id = Eigen::Matrix2cd::Identity();
    for (const QGate& g : gates) {
        Qubits q = g.qubits();
        std::sort(q.begin(), q.end());
        if (q == ascending) {
            out = Matrix(g.matrix(true)) * out;
        } else if (q.size() == 1 && ascending.size() == 2 && (q[0] == ascending[0] || q[0] == ascending[1])) {
            const Eigen::Matrix2cd m = g.matrix(true);
            // Bit 0 is the lower qubit.
            const Eigen::Matrix4cd wide =
                q[0] == ascending[1] ? GateUnitaryMatrixUtils::kron(m, id) : GateUnitaryMatrixUtils::kron(id, m);
            out = Matrix(wide) * out;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace Tavrin3
