/*
 * Implements single Pauli letters, a compact key for a letter pattern, and Pauli terms, which are
 * products of letters on distinct qubits with a complex coefficient. BasePauli multiplies letters
 * through two 4x4 tables, one giving the resulting letter and one its phase. A PauliTerm keeps its
 * non-identity letters in a map from qubit to letter, mirrors every letter in a KeyType packing
 * two bits per qubit, and tracks the largest qubit touched. push_back updates all three together,
 * folding a second letter on a qubit into the first and its phase into the coefficient, and the
 * products, text and circuit forms build on it.
 */
#include "Operators/PauliTerm.h"

#include <sstream>
#include <stdexcept>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Utils/Failure.h"
#include "Utils/Tolerances.h"

namespace Tavrin3::HamiltonianPauli {

namespace {

using cd = std::complex<double>;

constexpr cd kOne{1.0, 0.0};

void check_qubit_index(uint64_t q, const char* function)
{
    // Every qubit index and span passes this bound before it is stored.
    if (q > kMaxPauliQubit)
        TAVRIN_FAIL(function,
                       failure_message("qubit index ", q, " exceeds the largest Pauli qubit index ",
                                       kMaxPauliQubit, "."));
}

std::string base_pauli_message(const std::string& text)
{
    return std::string("\nError.\n") + "\t<Code Pos>BasePauli\n" +
           "\t<Request>pauli char must be \"X\" or \"Y\" or \"Z\" or \"I\"\n" + "\t<Problem>Here,the char is " +
           text + "\n";
}

} // namespace

const std::array<std::string, 4> BasePauli::name{"I", "X", "Y", "Z"};

// Letters are coded I=0, X=1, Y=2, Z=3, and the product letter of a and b is a XOR b: X·Y gives
// 1^2 = 3, Z.
const int BasePauli::m_mul_type_result_table[4][4] = {
    {0, 1, 2, 3},
    {1, 0, 3, 2},
    {2, 3, 0, 1},
    {3, 2, 1, 0},
};

// The row is the left letter and the column the right: X·Y has phase i, so XY = iZ, while Y·X has
// -i.
const std::complex<double> BasePauli::m_mul_coef_result_table[4][4] = {
    {{1, 0}, {1, 0}, {1, 0}, {1, 0}},
    {{1, 0}, {1, 0}, {0, 1}, {0, -1}},
    {{1, 0}, {0, -1}, {1, 0}, {0, 1}},
    {{1, 0}, {0, 1}, {0, -1}, {1, 0}},
};

BasePauli::BasePauli(int t)
{
    if (t < 0 || t > 3)
        TAVRIN_FAIL("BasePauli",
                       failure_message("pauli type must be 0 to 3, not ", t, "."));
    type = static_cast<Type>(t);
}

BasePauli::BasePauli(const std::string& text)
{
    for (int t = 0; t < 4; ++t)
        if (text == name[static_cast<std::size_t>(t)]) {
            type = static_cast<Type>(t);
            return;
        }
    throw std::runtime_error(base_pauli_message(text));
}

BasePauli BasePauli::multiply(const BasePauli& b, std::complex<double>& c) const
{
    // The phase multiplies c in place, so a chain of products gathers its phase in one
    // coefficient.
    c *= m_mul_coef_result_table[type][b.type];
    return BasePauli(m_mul_type_result_table[type][b.type]);
}

BasePauli& BasePauli::update_by_multiply(const BasePauli& b, std::complex<double>& c)
{
    const BasePauli product = multiply(b, c);
    type = product.type;
    return *this;
}

void KeyType::insert(uint64_t pos, int type)
{
    max_pos = std::max(max_pos, pos);
    // Two bits per qubit, 32 qubits per 64-bit word: pos 37 lands in word 1 at shift 10.
    const uint64_t w = pos >> 5;
    const uint64_t s = 2 * (pos & 31U);
    const uint64_t bits = static_cast<uint64_t>(type & 3);
    // An existing word has its two bits cleared before the new code goes in, so a letter can be
    // replaced.
    if (w < word_count) {
        words[w] = (words[w] & ~(uint64_t{3} << s)) | (bits << s);
        return;
    }
    // New words start at zero, so OR-ing the code in is enough.
    words.resize(w + 1, 0);
    word_count = w + 1;
    words[w] |= bits << s;
}

std::vector<std::string> KeyType::to_pauli_strs() const
{
    std::vector<std::string> out;
    if (words.empty())
        return out;
    // Gives one digit per position from 0 to max_pos, the letter's code: X on 0 and Z on 2 give
    // {"1","0","3"}.
    for (uint64_t p = 0; p <= max_pos && (p >> 5) < words.size(); ++p)
        out.push_back(std::to_string((words[p >> 5] >> (2 * (p & 31U))) & 3U));
    return out;
}

QGate PauliWithQbit::to_qgate() const
{
    static constexpr GateType kGates[4] = {I_GATE, X_GATE, Y_GATE, Z_GATE};
    // Codes index the gate table directly, so the range check guards that lookup.
    if (pauli.type < 0 || pauli.type > 3)
        throw std::runtime_error("Error in PauliTerm::to_qgate");
    return QGateImplementation::getInstance().implement(kGates[pauli.type], {qbit}, {}, {});
}

PauliTerm::PauliTerm() : PauliTerm(kOne) {}

PauliTerm::PauliTerm(std::complex<double> c) : m_coef(c)
{
    m_key.insert(0, 0);
}

PauliTerm::PauliTerm(EmptyKey, std::complex<double> c) : m_coef(c) {}

PauliTerm::PauliTerm(int t, uint64_t q, std::complex<double> c) : PauliTerm(c)
{
    push_back(q, BasePauli(t), kOne);
}

PauliTerm::PauliTerm(const std::string& letter) : PauliTerm(EmptyKey{}, kOne)
{
    if (letter.size() != 1)
        throw std::runtime_error(std::string("\nError.\n") + "\t<Code Pos>PauliTerm\n" +
                                 "\t<Request>input must be \"X\" or \"Y\" or \"Z\" or \"I\"\n" +
                                 "\t<Problem>Here,the input contains more than a char\n");
    const char ch = letter[0];
    if (ch != 'I' && ch != 'X' && ch != 'Y' && ch != 'Z')
        throw std::runtime_error(std::string("\nError.\n") + "\t<Code Pos>PauliOperator\n" +
                                 "\t<Request>input must be \"X\" or \"Y\" or \"Z\" or \"I\"\n" +
                                 "\t<Problem>Here,the input contains the invalid char:" + ch + "\n");
    // The single letter goes on qubit 0.
    push_back(ch, 0);
}

PauliTerm::PauliTerm(const std::string& text, std::complex<double> c) : PauliTerm(EmptyKey{}, c)
{
    std::size_t i = 0;
    // Parses space-separated tokens, each a letter followed by decimal digits: "X0 Z12" puts X on
    // 0 and Z on 12. A letter with no digits goes on qubit 0, and a non-digit right after the
    // digits, as in "X0Z1", throws.
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        const std::string letter(1, text[i]);
        ++i;
        uint64_t index = 0;
        for (; i < text.size() && text[i] != ' '; ++i) {
            const char ch = text[i];
            if (ch < '0' || ch > '9')
                throw std::runtime_error(
                    std::string("\nError:\n") + "\t<Code Pos>PauliOperator.h/cpp PauliTerm\n" +
                    "\t<Requstment>tavrin2 style construst function request that there must be integer chars as "
                    "pauli's qbit idx in input string.Like \"X0 Z1\" \n" +
                    "\t<Problem>Here,some pauli without their qbit idx.\n");
            // Bounded before it can overflow: the bound is far below 2^64 / 10.
            index = index * 10 + static_cast<uint64_t>(ch - '0');
            check_qubit_index(index, "PauliTerm");
        }
        // BasePauli rejects letters other than I, X, Y and Z, and a repeated qubit multiplies into
        // the letter already there.
        push_back(index, BasePauli(letter), kOne);
    }
}

void PauliTerm::push_back(uint64_t q, const BasePauli& p, std::complex<double> factor)
{
    check_qubit_index(q, "push_back");
    if (q > m_max_qbit_idx)
        m_max_qbit_idx = q;
    BasePauli now = p;
    auto it = m_pauli_map.find(q);
    if (it != m_pauli_map.end()) {
        // The stored letter is multiplied on the right by p, with the phase going into m_coef: Z
        // then X gives Y and multiplies the coefficient by i.
        it->second.update_by_multiply(p, m_coef);
        now = it->second;
    } else if (!p.is_I()) {
        it = m_pauli_map.emplace(q, p).first;
    }
    m_coef *= factor;
    // A product that reduces to I, such as X then X, removes the qubit from the map, so the map
    // holds only non-identity letters.
    if (now.is_I()) {
        if (it != m_pauli_map.end())
            m_pauli_map.erase(it);
        m_key.insert(q, 0);
    } else {
        m_key.insert(q, now.type);
    }
}

void PauliTerm::push_back(char letter, uint64_t q)
{
    switch (letter) {
    case ' ':
    // Spaces and commas are separators and add nothing.
    case ',':
        return;
    case 'I':
    case 'X':
    case 'Y':
    case 'Z':
        push_back(q, BasePauli(std::string(1, letter)), kOne);
        return;
    default:
        throw std::runtime_error(
            std::string("\nError: ") + "\t<Code Pos> : PauliOperator.h PauliOperator\n" +
            "\t<Requirement>:Valid pauli char are 'X' 'Y' 'Z' 'I',and the char ' 'and ',' will ignore.\n" +
            "\t<Problem>:Here, exist invalid char:" + letter + "\n");
    }
}

void PauliTerm::set_max_qbit_idx(uint64_t n)
{
    check_qubit_index(n, "set_max_qbit_idx");
    // The span can only grow; an equal value is accepted.
    if (n < m_max_qbit_idx)
        throw std::runtime_error(std::string("\nError: ") +
                                 "\t<Code Pos> PauliOperator.cpp PauliTerm::set_max_qbit_idx\n" +
                                 "\t<Requestment>new max_qbit_idx must larger than old.\n" +
                                 "\t<Problem> Here new max_qbit_idx small than old.\n");
    m_max_qbit_idx = n;
}

PauliTerm PauliTerm::operator*(const PauliTerm& other) const
{
    PauliTerm r(*this);
    r.update_by_multiply(other);
    return r;
}

PauliTerm& PauliTerm::update_by_multiply(const PauliTerm& other)
{
    // Works on a copy: the argument may be this term, and a failure leaves the term unchanged.
    const PauliTerm o(other);
    PauliTerm r(*this);
    r.m_coef *= o.m_coef;
    // Letters multiply qubit by qubit with this term's letter on the left, so X0 times Z0 gives Y0
    // with coefficient -i.
    for (const auto& [q, letter] : o.m_pauli_map)
        r.push_back(q, letter, kOne);
    *this = std::move(r);
    return *this;
}

PauliTerm PauliTerm::operator*(std::complex<double> c) const
{
    PauliTerm r(*this);
    r.update_by_multiply(c);
    return r;
}

PauliTerm& PauliTerm::update_by_multiply(std::complex<double> c)
{
    m_coef *= c;
    return *this;
}

PauliTerm PauliTerm::operator^(const PauliTerm& other) const
{
    PauliTerm r(*this);
    r.update_by_tensor(other);
    return r;
}

PauliTerm& PauliTerm::update_by_tensor(const PauliTerm& other)
{
    const PauliTerm o(other);
    PauliTerm r(*this);
    r.m_coef *= o.m_coef;
    // Other's qubit q moves to b+1+q, and identity letters are pushed too so the result spans both
    // full widths: X0 (span 0) tensor I0 Z1 gives X0 Z2 with span 2.
    const uint64_t b = r.m_max_qbit_idx;
    // Checked before any letter is pushed, so an oversized product throws with this term
    // unchanged.
    check_qubit_index(b + 1 + o.m_max_qbit_idx, "update_by_tensor");
    for (uint64_t q = 0; q <= o.m_max_qbit_idx; ++q) {
        const auto it = o.m_pauli_map.find(q);
        r.push_back(b + 1 + q, it == o.m_pauli_map.end() ? BasePauli() : it->second, kOne);
    }
    *this = std::move(r);
    return *this;
}

PauliTerm PauliTerm::operator^(uint64_t n) const
{
    PauliTerm r(*this);
    r.update_by_tensor(n);
    return r;
}

PauliTerm& PauliTerm::update_by_tensor(uint64_t n)
{
    // After n passes the term holds 2^n copies of itself: n=2 on a one-qubit term spans 4 qubits,
    // and n=0 leaves it as it is.
    PauliTerm r(*this);
    // Each pass doubles the span, so the qubit bound stops a large n after a few passes.
    for (uint64_t pass = 0; pass < n; ++pass)
        r.update_by_tensor(PauliTerm(r));
    *this = std::move(r);
    return *this;
}

std::string PauliTerm::coef_str(const std::string& prefix) const
{
    std::ostringstream ss;
    ss << prefix << m_coef.real();
    // Prints the real part, then the signed imaginary part with a j: 1+2i gives "1 + 2j" and 1-2i
    // gives "1 -2j".
    if (m_coef.imag() >= 0)
        ss << " +";
    ss << " " << m_coef.imag() << "j";
    return ss.str();
}

std::string PauliTerm::paulis_str(const std::string& prefix, bool with_I, bool reverse) const
{
    std::string out = prefix;
    for (uint64_t k = 0; k <= m_max_qbit_idx; ++k) {
        // reverse walks down from the largest qubit. With X on 0, Z on 2 and span 2, with_I gives
        // "XIZ", or "ZIX" reversed, and without gives "X0 Z2 ".
        const uint64_t q = reverse ? m_max_qbit_idx - k : k;
        const auto it = m_pauli_map.find(q);
        if (with_I) {
            out += it == m_pauli_map.end() ? std::string("I") : it->second.to_string();
        } else if (it != m_pauli_map.end()) {
            out += it->second.to_string() + std::to_string(q) + " ";
        }
    }
    return out;
}

std::string PauliTerm::to_string_with_I(bool reverse) const
{
    return coef_str("coef = ") + ", " + "order = " + (reverse ? "AB_is_A1_B0" : "AB_is_A0_B1") + ", " +
           paulis_str(" paulis = ", true, reverse) + "\n";
}

std::string PauliTerm::to_string_without_I(bool reverse) const
{
    return coef_str("coef = ") + ", " + paulis_str(" paulis = ", false, reverse) + "\n";
}

QCircuit PauliTerm::to_qcircuit() const
{
    QCircuit circuit;
    // Each qubit up to the span gets a gate, identity gates included, so the circuit width matches
    // the term's span.
    for (uint64_t q = 0; q <= m_max_qbit_idx; ++q) {
        const auto it = m_pauli_map.find(q);
        PauliWithQbit letter{it == m_pauli_map.end() ? BasePauli() : it->second, q};
        circuit << letter.to_qgate();
    }
    return circuit;
}

std::pair<QCircuit, std::complex<double>> PauliTerm::to_qcircuit_with_coef() const
{
    return {to_qcircuit(), m_coef};
}

bool PauliTerm::is_equal_with(const PauliTerm& other) const
{
    // Coefficients match within kPauliCoefficient per component, and letters must match exactly
    // through the keys.
    return std::abs(m_coef.real() - other.m_coef.real()) < Tolerances::kPauliCoefficient &&
           std::abs(m_coef.imag() - other.m_coef.imag()) < Tolerances::kPauliCoefficient &&
           m_key.is_equal_with(other.m_key);
}

std::vector<PauliWithQbit> PauliTerm::paulis() const
{
    std::vector<PauliWithQbit> out;
    out.reserve(m_pauli_map.size());
    // Only non-identity letters appear, since the map holds no I.
    for (const auto& [q, letter] : m_pauli_map)
        out.push_back({letter, q});
    return out;
}

} // namespace Tavrin3::HamiltonianPauli
