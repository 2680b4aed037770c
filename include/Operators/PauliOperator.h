#pragma once
/// The Pauli sum: terms with complex coefficients, no two sharing a key,
/// numbered by ids that order them everywhere.

#include <complex>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Operators/PauliTerm.h"
#include "Operators/SequenceTree.h"

namespace Tavrin3 {

/// A sum of Pauli terms. Terms with equal keys merge; a term whose
/// coefficient becomes exactly zero leaves and its id is reused first.
/// Ascending term id is the term order of every operation.
class PauliOperator {
public:
    using PauliTerm = HamiltonianPauli::PauliTerm;
    using cd = std::complex<double>;
    using LetterTuple = std::tuple<std::string, std::vector<uint64_t>, cd>;

    /// The empty operator.
    PauliOperator() = default;
    /// One letter "I", "X", "Y" or "Z" on qubit 0.
    explicit PauliOperator(const std::string& letter);
    /// One term per entry: "X0 Z1" text and its coefficient.
    explicit PauliOperator(const std::unordered_map<std::string, cd>& terms);
    /// Text i with coefficient i; lists of different lengths are refused.
    PauliOperator(const std::vector<std::string>& texts, const std::vector<cd>& coefs);
    /// Letter strings (character j on qubit j, reversed first when `reverse`) with
    /// coefficients; lists of different lengths are refused.
    PauliOperator(const std::vector<std::string>& letters, const std::vector<cd>& coefs, bool reverse);
    /// Per tuple: letters, the qubit of each letter, coefficient.
    explicit PauliOperator(const std::vector<LetterTuple>& tuples);
    /// The one term.
    explicit PauliOperator(const PauliTerm& term);
    /// The operator of a real 2^n x 2^n matrix M: it maps |c> to sum_r M(c, r) |r>.
    explicit PauliOperator(const Eigen::MatrixXd& matrix);

    /// Adds one term, merging with a term of the same key.
    void push_back(const PauliTerm& term);
    /// Sets the span and raises every term's span to it.
    void set_max_qbit_idx(uint64_t n);
    uint64_t max_qbit_idx() const { return m_max_qbit_idx; }
    uint64_t last_id() const { return m_last_id; }
    const std::deque<uint64_t>& free_ids() const { return m_free_ids; }
    const std::map<uint64_t, PauliTerm>& term_map() const { return m_term_map; }
    std::size_t size() const { return m_term_map.size(); }
    bool empty() const { return m_term_map.empty(); }

    PauliOperator operator+(const PauliTerm& term) const;
    PauliOperator& update_by_add(const PauliTerm& term);
    PauliOperator operator-(const PauliTerm& term) const;
    PauliOperator& update_by_sub(const PauliTerm& term);
    PauliOperator operator+(const PauliOperator& other) const;
    PauliOperator& update_by_add(const PauliOperator& other);
    PauliOperator& operator+=(const PauliOperator& other) { return update_by_add(other); }
    PauliOperator operator-(const PauliOperator& other) const;
    PauliOperator& update_by_sub(const PauliOperator& other);
    PauliOperator& operator-=(const PauliOperator& other) { return update_by_sub(other); }
    PauliOperator operator*(cd c) const;
    PauliOperator& update_by_multiply(cd c);
    PauliOperator& operator*=(cd c) { return update_by_multiply(c); }
    /// Division multiplies by 1/c; zero is refused before anything changes.
    PauliOperator operator/(cd c) const;
    PauliOperator& update_by_divide(cd c);
    /// Product of every pair of terms.
    PauliOperator operator*(const PauliOperator& other) const;
    PauliOperator& operator*=(const PauliOperator& other);
    /// Tensor product: the other's qubit r moves to max_qbit_idx() + 1 + r.
    /// Also raises this operator's terms' spans to its own.
    PauliOperator operator^(const PauliOperator& other);
    PauliOperator& operator^=(const PauliOperator& other);
    /// Tensor power: n copies side by side.
    PauliOperator operator^(uint64_t n) const;
    PauliOperator& operator^=(uint64_t n);

    /// Same span, same number of terms, and every term of other found here
    /// with coefficients within 1e-4 in each part.
    bool is_equal_with(const PauliOperator& other) const;
    bool operator==(const PauliOperator& other) const { return is_equal_with(other); }

    /// "{ qbit_totql = .., paulis = [ .. ], coefs = [ .. ] }" with I letters.
    std::string to_string_with_I(bool reverse) const;
    /// "{ qbit_total = .., pauli_with_coef_s = { .. } }" without I letters.
    std::string to_string_without_I(bool reverse) const;
    /// Per term: a letter for every qubit 0 .. max_qbit_idx() ('I' where none), and the coefficient.
    std::vector<std::pair<std::map<uint64_t, char>, cd>> tavrin2_QHamiltonian() const;
    /// Per term: its circuit of one gate per qubit, and the coefficient.
    std::vector<std::pair<QCircuit, cd>> to_qcircuits() const;
    /// Copies of the terms.
    std::vector<PauliTerm> terms() const;

    /// Groups of pairwise commuting terms (qubit by qubit when `qubit_wise`).
    std::vector<PauliOperator> group_commuting(bool qubit_wise) const;

private:
    void spread();

    // Lookups record their result in the index, so const comparisons use it too.
    mutable HamiltonianPauli::SequenceTree m_term_index;
    uint64_t m_max_qbit_idx = 0;
    uint64_t m_last_id = 0;
    std::deque<uint64_t> m_free_ids;
    std::map<uint64_t, PauliTerm> m_term_map;
};

/// c times the operator.
PauliOperator operator*(std::complex<double> c, const PauliOperator& op);

/// Writes the operator's text without I letters.
std::ostream& operator<<(std::ostream& out, const PauliOperator& op);

} // namespace Tavrin3
