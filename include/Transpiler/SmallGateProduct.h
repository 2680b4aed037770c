#pragma once
/// The product of a short list of one- and two-qubit gates over one or two qubits.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include <Eigen/Core>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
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
        // The gate's qubits (controls, then targets) sorted, read in place; a
        // gate on more than two never matches.
        const size_t count = g.qubits_num();
        if (count > 2)
            return false;
        uint64_t q[2];
        size_t k = 0;
        for (const uint64_t c : g.m_controls)
            q[k++] = c;
        for (const uint64_t t : g.m_targets)
            q[k++] = t;
        if (count == 2 && q[1] < q[0])
            std::swap(q[0], q[1]);
        if (count == ascending.size() && std::equal(q, q + count, ascending.begin())) {
            if constexpr (std::is_same_v<Matrix, Eigen::Matrix4cd>)
                out = two_qubit_unitary(g) * out;
            else
                out = Matrix(g.matrix(true)) * out;
        } else if (count == 1 && ascending.size() == 2 && (q[0] == ascending[0] || q[0] == ascending[1])) {
            const Eigen::Matrix2cd m = one_qubit_unitary(g);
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
