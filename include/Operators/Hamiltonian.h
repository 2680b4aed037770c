/*
 * Gives a PauliOperator its own type. Each constructor passes its arguments to the matching
 * PauliOperator constructor. Binary operators compute on the held operators and wrap the result in
 * a new Hamiltonian, and compound forms change the held operator in place. Refusals, such as
 * unequal list lengths or division by zero, come from PauliOperator.
 */
#pragma once
/// A Hamiltonian: one Pauli operator under its own type, every operation forwarded.

#include <complex>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "Operators/PauliOperator.h"

namespace Tavrin3 {

/// Holds exactly one PauliOperator; adds no state, check or message.
class Hamiltonian {
public:
    using cd = std::complex<double>;

    // The empty operator, with no terms.
    Hamiltonian() = default;
    explicit Hamiltonian(const PauliOperator& op) : pauli_operator(op) {}
    explicit Hamiltonian(const std::string& letter) : pauli_operator(letter) {}
    explicit Hamiltonian(const std::unordered_map<std::string, cd>& terms) : pauli_operator(terms) {}
    // Not explicit, so a braced pair of texts and coefficients converts to a Hamiltonian
    // implicitly.
    Hamiltonian(const std::vector<std::string>& texts, const std::vector<cd>& coefs) : pauli_operator(texts, coefs) {}
    Hamiltonian(const std::vector<std::string>& letters, const std::vector<cd>& coefs, bool reverse)
        : pauli_operator(letters, coefs, reverse)
    {
    }
    explicit Hamiltonian(const std::vector<PauliOperator::LetterTuple>& tuples) : pauli_operator(tuples) {}
    // For a real 2^n x 2^n matrix M, the held operator maps |c> to sum_r M(c, r) |r>.
    explicit Hamiltonian(const Eigen::MatrixXd& matrix) : pauli_operator(matrix) {}

    /// The operator.
    const PauliOperator& paulis() const { return pauli_operator; }

    // Leaves both operands unchanged and wraps the result through the explicit PauliOperator
    // constructor.
    Hamiltonian operator+(const Hamiltonian& other) const { return Hamiltonian(pauli_operator + other.pauli_operator); }
    Hamiltonian operator-(const Hamiltonian& other) const { return Hamiltonian(pauli_operator - other.pauli_operator); }
    Hamiltonian operator*(const Hamiltonian& other) const { return Hamiltonian(pauli_operator * other.pauli_operator); }
    Hamiltonian operator*(cd c) const { return Hamiltonian(pauli_operator * c); }
    // A zero divisor is refused by PauliOperator before anything changes.
    Hamiltonian operator/(cd c) const { return Hamiltonian(pauli_operator / c); }
    /// Tensor product.
    Hamiltonian operator^(const Hamiltonian& other) { return Hamiltonian(pauli_operator ^ other.pauli_operator); }
    /// Tensor power.
    Hamiltonian operator^(uint64_t n) const { return Hamiltonian(pauli_operator ^ n); }

    // Each in-place form returns *this so calls chain, e.g.
    // h.update_by_add(a).update_by_multiply(2.0) adds a and then doubles every coefficient.
    Hamiltonian& update_by_add(const Hamiltonian& other) { pauli_operator.update_by_add(other.pauli_operator); return *this; }
    Hamiltonian& update_by_sub(const Hamiltonian& other) { pauli_operator.update_by_sub(other.pauli_operator); return *this; }
    Hamiltonian& update_by_multiply(cd c) { pauli_operator.update_by_multiply(c); return *this; }
    Hamiltonian& update_by_divide(cd c) { pauli_operator.update_by_divide(c); return *this; }
    Hamiltonian& operator+=(const Hamiltonian& other) { pauli_operator += other.pauli_operator; return *this; }
    Hamiltonian& operator-=(const Hamiltonian& other) { pauli_operator -= other.pauli_operator; return *this; }
    Hamiltonian& operator*=(const Hamiltonian& other) { pauli_operator *= other.pauli_operator; return *this; }
    Hamiltonian& operator*=(cd c) { pauli_operator *= c; return *this; }
    // The other's qubit r lands on this operator's max_qbit_idx() + 1 + r.
    Hamiltonian& operator^=(const Hamiltonian& other) { pauli_operator ^= other.pauli_operator; return *this; }
    Hamiltonian& operator^=(uint64_t n) { pauli_operator ^= n; return *this; }

    std::string to_string_with_I(bool reverse) const { return pauli_operator.to_string_with_I(reverse); }
    std::string to_string_without_I(bool reverse) const { return pauli_operator.to_string_without_I(reverse); }
    bool is_equal_with(const Hamiltonian& other) const { return pauli_operator.is_equal_with(other.pauli_operator); }
    // Coefficients may differ by up to 1e-4 in each part, so this is a tolerant comparison, not an
    // exact one.
    bool operator==(const Hamiltonian& other) const { return pauli_operator == other.pauli_operator; }
    // Per term, a letter for every qubit 0 .. max_qbit_idx(), with 'I' where there is none, paired
    // with the term's coefficient.
    std::vector<std::pair<std::map<uint64_t, char>, cd>> tavrin2_QHamiltonian() const
    {
        return pauli_operator.tavrin2_QHamiltonian();
    }

private:
    PauliOperator pauli_operator;
};

/// c times the Hamiltonian.
inline Hamiltonian operator*(std::complex<double> c, const Hamiltonian& h)
{
    // Reuses the member h * c, so c * h and h * c give the same operator.
    return h * c;
}

} // namespace Tavrin3
