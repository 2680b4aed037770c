/*
 * Holds a sum of Pauli terms keyed by their letter pattern, with arithmetic, tensor products and
 * comparison. Terms live in an ordered map from numeric id to term, and a hash index maps each
 * term's key to its id, so push_back finds a stored term with the same letters and adds
 * coefficients instead of keeping a duplicate. Ids of erased terms go to a free list and are
 * reused before a new id is drawn. push_back leaves each term's span alone; spread then sets every
 * stored term's largest qubit index to the operator's, so text and circuit forms of all terms
 * cover the same qubits.
 */
#include "Operators/PauliOperator.h"

#include <algorithm>
#include <ostream>
#include <stdexcept>

#include "Utils/Failure.h"
#include "Utils/Tolerances.h"

namespace Tavrin3 {

namespace {

using cd = std::complex<double>;

const cd kMinusOne{-1.0, 0.0};

bool is_zero(const cd& c)
{
    // Only an exact zero counts, so tiny nonzero coefficients are kept.
    return c.real() == 0.0 && c.imag() == 0.0;
}

// Every term needs its coefficient: a text or a coefficient without its
// partner would otherwise be dropped without a word.
void refuse_unpaired(std::size_t terms, std::size_t coefs)
{
    if (terms != coefs)
        TAVRIN_FAIL("PauliOperator", failure_message("got ", terms, " terms and ", coefs,
                                                     " coefficients; each term needs exactly one coefficient"));
}

} // namespace

PauliOperator::PauliOperator(const std::string& letter)
{
    push_back(PauliTerm(letter));
    spread();
}

PauliOperator::PauliOperator(const std::unordered_map<std::string, cd>& terms)
{
    // Texts with equal letters merge in push_back, so the operator can hold fewer terms than the
    // map.
    for (const auto& [text, coef] : terms)
        push_back(PauliTerm(text, coef));
    spread();
}

PauliOperator::PauliOperator(const std::vector<std::string>& texts, const std::vector<cd>& coefs)
{
    refuse_unpaired(texts.size(), coefs.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        push_back(PauliTerm(texts[i], coefs[i]));
    spread();
}

PauliOperator::PauliOperator(const std::vector<std::string>& letters, const std::vector<cd>& coefs, bool reverse)
{
    refuse_unpaired(letters.size(), coefs.size());
    for (std::size_t i = 0; i < letters.size(); ++i) {
        // Letter j of the text, reversed when asked, goes to qubit j, and spaces or commas use up
        // a position without adding a letter: "XZ" reversed gives Z on 0 and X on 1, and "X Z"
        // gives X on 0 and Z on 2.
        std::string s = letters[i];
        if (reverse)
            std::reverse(s.begin(), s.end());
        PauliTerm term(coefs[i]);
        for (std::size_t j = 0; j < s.size(); ++j)
            term.push_back(s[j], j);
        push_back(term);
    }
    spread();
}

PauliOperator::PauliOperator(const std::vector<LetterTuple>& tuples)
{
    for (const auto& [letters, qubits, coef] : tuples) {
        // Qubits beyond the letters are ignored, while too few throw before this tuple's term is
        // built.
        if (qubits.size() < letters.size())
            throw std::out_of_range("PauliOperator: the term \"" + letters + "\" has " +
                                    std::to_string(letters.size()) + " letter(s) but " +
                                    std::to_string(qubits.size()) + " qubit(s); give one qubit per letter");
        PauliTerm term(coef);
        for (std::size_t i = 0; i < letters.size(); ++i)
            term.push_back(letters[i], qubits[i]);
        push_back(term);
    }
    spread();
}

PauliOperator::PauliOperator(const PauliTerm& term)
{
    push_back(term);
}

void PauliOperator::push_back(const PauliTerm& term)
{
    // Zero terms are never stored, so every stored term has a nonzero coefficient.
    if (is_zero(term.coef()))
        return;
    // A known key means the same letters: the coefficients add, and an exact zero sum removes the
    // term, frees its id and deletes its key.
    if (m_term_index.find_or_insert_hash_key_without_val(term.key())) {
        const uint64_t id = m_term_index.get_result();
        PauliTerm& stored = m_term_map.at(id);
        const cd sum(stored.coef().real() + term.coef().real(), stored.coef().imag() + term.coef().imag());
        if (is_zero(sum)) {
            m_term_map.erase(id);
            m_free_ids.push_back(id);
            m_term_index.delete_hash_key_without_free_node(term.key());
        } else {
            stored.set_coef(sum);
        }
        return;
    }
    uint64_t id;
    if (!m_free_ids.empty()) {
        id = m_free_ids.back();
        m_free_ids.pop_back();
    } else {
        // A recycled id is taken before a new one is drawn from m_last_id.
        id = ++m_last_id;
    }
    m_term_map.emplace(id, term);
    m_term_index.set_data(id);
    // The span only grows; removing a term never lowers m_max_qbit_idx.
    m_max_qbit_idx = std::max(m_max_qbit_idx, term.get_max_qbit_idx());
}

void PauliOperator::spread()
{
    const uint64_t n = m_max_qbit_idx;
    // A term's set_max_qbit_idx throws below its own span, which push_back's running maximum rules
    // out here.
    for (auto& entry : m_term_map)
        entry.second.set_max_qbit_idx(n);
}

void PauliOperator::set_max_qbit_idx(uint64_t n)
{
    // Text forms and matrices walk every qubit of the span, so it is bounded like a letter's qubit.
    if (n > HamiltonianPauli::kMaxPauliQubit)
        TAVRIN_FAIL("set_max_qbit_idx",
                       failure_message("qubit index ", n, " exceeds the largest Pauli qubit index ",
                                       HamiltonianPauli::kMaxPauliQubit, "."));
    m_max_qbit_idx = n;
    spread();
}

PauliOperator PauliOperator::operator+(const PauliTerm& term) const
{
    PauliOperator r(*this);
    r.push_back(term);
    return r;
}

PauliOperator& PauliOperator::update_by_add(const PauliTerm& term)
{
    push_back(term);
    return *this;
}

PauliOperator PauliOperator::operator-(const PauliTerm& term) const
{
    PauliOperator r(*this);
    // Subtraction adds the term times -1, so a term equal to a stored one cancels it.
    r.push_back(term * kMinusOne);
    return r;
}

PauliOperator& PauliOperator::update_by_sub(const PauliTerm& term)
{
    push_back(term * kMinusOne);
    return *this;
}

PauliOperator PauliOperator::operator+(const PauliOperator& other) const
{
    PauliOperator r(*this);
    r.update_by_add(other);
    return r;
}

PauliOperator& PauliOperator::update_by_add(const PauliOperator& other)
{
    // Walks a copy: the argument may be this operator.
    const std::map<uint64_t, PauliTerm> terms = other.m_term_map;
    for (const auto& entry : terms)
        push_back(entry.second);
    spread();
    return *this;
}

PauliOperator PauliOperator::operator-(const PauliOperator& other) const
{
    PauliOperator r(*this);
    r.update_by_sub(other);
    return r;
}

PauliOperator& PauliOperator::update_by_sub(const PauliOperator& other)
{
    PauliOperator negated(other);
    // Negating a copy leaves other untouched, even when other is this operator.
    negated.update_by_multiply(kMinusOne);
    for (const auto& entry : negated.m_term_map)
        push_back(entry.second);
    spread();
    return *this;
}

PauliOperator PauliOperator::operator*(cd c) const
{
    PauliOperator r(*this);
    r.update_by_multiply(c);
    return r;
}

PauliOperator& PauliOperator::update_by_multiply(cd c)
{
    std::vector<uint64_t> vanished;
    // A coefficient can reach zero when c is zero or the product underflows; such terms lose their
    // key and their id.
    for (auto& entry : m_term_map)
        entry.second.update_by_multiply(c);
    for (const auto& [id, term] : m_term_map)
        if (is_zero(term.coef())) {
            m_term_index.delete_hash_key_without_free_node(term.key());
            m_free_ids.push_back(id);
            vanished.push_back(id);
        }
    // Erasing waits until the walk over m_term_map ends, as erasing inside the range-for would
    // break its iterator.
    for (uint64_t id : vanished)
        m_term_map.erase(id);
    spread();
    return *this;
}

PauliOperator PauliOperator::operator/(cd c) const
{
    PauliOperator r(*this);
    r.update_by_divide(c);
    return r;
}

PauliOperator& PauliOperator::update_by_divide(cd c)
{
    // Only an exact zero is refused; dividing is done as multiplying by 1/c.
    if (is_zero(c))
        throw std::runtime_error(std::string("\nError: ") + "\t<Code Pos> : PauliOperator::update_by_divide\n" +
                                 "\t<Requirement>: Can't divide 0. The scalar must be no zero.\n" +
                                 "\t<Problem>:Here, The scalar equals 0.\n");
    const cd r = cd(1.0, 0.0) / c;
    return update_by_multiply(r);
}

PauliOperator PauliOperator::operator*(const PauliOperator& other) const
{
    // Each pair of terms is multiplied letter by letter and the products merged by key; X times Z,
    // for instance, gives Y with coefficient -i from BasePauli's table.
    PauliOperator r;
    for (const auto& a : m_term_map)
        for (const auto& b : other.m_term_map)
            r.push_back(a.second * b.second);
    return r;
}

PauliOperator& PauliOperator::operator*=(const PauliOperator& other)
{
    PauliOperator r = *this * other;
    *this = std::move(r);
    return *this;
}

PauliOperator PauliOperator::operator^(const PauliOperator& other)
{
    // Pads its own terms to the operator's span before pairing, so a right-hand letter at qubit q
    // lands on qubit m+1+q: with m=1, X on qubit 0 of other becomes X on qubit 2.
    const uint64_t m = m_max_qbit_idx;
    // Copied first because other may be this operator, whose terms the loop below modifies.
    const std::map<uint64_t, PauliTerm> right = other.m_term_map;
    for (auto& entry : m_term_map)
        entry.second.set_max_qbit_idx(m);
    PauliOperator r;
    for (const auto& a : m_term_map)
        for (const auto& b : right)
            r.push_back(a.second ^ b.second);
    r.spread();
    return r;
}

PauliOperator& PauliOperator::operator^=(const PauliOperator& other)
{
    PauliOperator r = *this ^ other;
    *this = std::move(r);
    return *this;
}

PauliOperator PauliOperator::operator^(uint64_t n) const
{
    const uint64_t width = m_max_qbit_idx + 1;
    // Keeps n copies of width qubits within kMaxPauliQubit+1 qubits; n of 0 or 1 skips the check.
    if (n > 1 && !empty() && n > (HamiltonianPauli::kMaxPauliQubit + 1) / width)
        TAVRIN_FAIL("operator^",
                       failure_message("tensor power ", n, " of an operator of ", width,
                                       " qubits exceeds the largest Pauli qubit index ",
                                       HamiltonianPauli::kMaxPauliQubit, "."));
    // n-1 tensor steps give n copies, so an operator on 2 qubits raised to 3 spans 6; n of 0 or 1
    // returns a copy.
    PauliOperator r(*this);
    PauliOperator self(*this);
    // An empty result stays empty, so a huge power of the empty operator ends at once.
    for (uint64_t i = 1; i < n && !r.empty(); ++i)
        r = r ^ self;
    r.spread();
    return r;
}

PauliOperator& PauliOperator::operator^=(uint64_t n)
{
    PauliOperator r = *this ^ n;
    *this = std::move(r);
    return *this;
}

bool PauliOperator::is_equal_with(const PauliOperator& other) const
{
    // Span and term count must match; then each of other's terms is looked up by key, and its
    // coefficient is compared within kPauliCoefficient on the real and imaginary parts.
    if (m_max_qbit_idx != other.m_max_qbit_idx || m_term_map.size() != other.m_term_map.size())
        return false;
    for (const auto& [id, b] : other.m_term_map) {
        (void)id;
        if (!m_term_index.find(b.key()))
            return false;
        const PauliTerm& a = m_term_map.at(m_term_index.get_result());
        if (!(std::abs(a.coef().real() - b.coef().real()) < Tolerances::kPauliCoefficient &&
              std::abs(a.coef().imag() - b.coef().imag()) < Tolerances::kPauliCoefficient))
            return false;
        if (!a.key().is_equal_with(b.key()))
            return false;
    }
    return true;
}

std::vector<PauliOperator::PauliTerm> PauliOperator::terms() const
{
    std::vector<PauliTerm> out;
    // Terms come out in id order, which follows insertion order only while no id has been
    // recycled.
    out.reserve(m_term_map.size());
    for (const auto& entry : m_term_map)
        out.push_back(entry.second);
    return out;
}

PauliOperator operator*(std::complex<double> c, const PauliOperator& op)
{
    // A scalar on the left gives the same result as on the right.
    return op * c;
}

} // namespace Tavrin3
