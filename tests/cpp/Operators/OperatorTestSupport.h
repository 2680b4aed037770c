#pragma once
// Dense matrices of Pauli terms and operators built from Kronecker products
// of textbook Pauli matrices (bit q of a basis index is qubit q).

#include "Operators/PauliOperator.h"
#include "support/DenseReference.h"

namespace Tavrin3::TestSupport {

inline Mat letter_matrix(int type)
{
    switch (type) {
    case 1: return pauli_x();
    case 2: return pauli_y();
    case 3: return pauli_z();
    default: return pauli_i();
    }
}

inline Mat dense_term(const HamiltonianPauli::PauliTerm& t, int n)
{
    Mat m = Mat::Identity(1, 1);
    for (int q = n - 1; q >= 0; --q) {
        const auto it = t.pauli_map().find(static_cast<uint64_t>(q));
        m = kron(m, letter_matrix(it == t.pauli_map().end() ? 0 : it->second.type));
    }
    return t.coef() * m;
}

inline Mat dense_operator(const PauliOperator& op, int n)
{
    const Eigen::Index dim = Eigen::Index(1) << n;
    Mat m = Mat::Zero(dim, dim);
    for (const auto& term : op.terms())
        m += dense_term(term, n);
    return m;
}

} // namespace Tavrin3::TestSupport
