#pragma once
/// Pauli letters, the packed key of a letter string, and the Pauli term: a
/// product of letters on distinct qubits with a complex coefficient.

#include <array>
#include <complex>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3::HamiltonianPauli {

/// Largest qubit index a Pauli term accepts. Keys, texts and circuits grow
/// with the index, so an unbounded index would let one letter ask for
/// unbounded memory.
constexpr uint64_t kMaxPauliQubit = 65535;

/// A Pauli letter: I, X, Y or Z.
class BasePauli {
public:
    enum Type : int { I = 0, X = 1, Y = 2, Z = 3 };

    /// Letter names indexed by type.
    static const std::array<std::string, 4> name;

    BasePauli() = default;
    /// The letter of type value 0 to 3; any other value is refused.
    explicit BasePauli(int type);
    /// The letter named by the whole text "I", "X", "Y" or "Z".
    explicit BasePauli(const std::string& text);

    bool is_I() const { return type == I; }
    bool is_X() const { return type == X; }
    bool is_Y() const { return type == Y; }
    bool is_Z() const { return type == Z; }

    /// Product letter of this letter and b; c is multiplied by the product's phase.
    BasePauli multiply(const BasePauli& b, std::complex<double>& c) const;
    /// As multiply, but this letter becomes the product.
    BasePauli& update_by_multiply(const BasePauli& b, std::complex<double>& c);
    std::string to_string() const { return name[static_cast<std::size_t>(type)]; }

    Type type = I;

    static const int m_mul_type_result_table[4][4];
    static const std::complex<double> m_mul_coef_result_table[4][4];
};

/// Letters packed two bits per position, 32 positions per word; only grows.
struct KeyType {
    std::vector<uint64_t> words;
    uint64_t word_count = 0;
    uint64_t max_pos = 0;

    /// Writes type (0 to 3) at position pos, adding zero words as needed.
    void insert(uint64_t pos, int type);
    /// Decimal two-bit value of every position 0 .. max_pos (fewer when the words run out).
    std::vector<std::string> to_pauli_strs() const;
    /// Same words, trailing zero words included.
    bool is_equal_with(const KeyType& other) const { return words == other.words; }
};

/// A letter on a qubit.
struct PauliWithQbit {
    BasePauli pauli;
    uint64_t qbit = 0;

    bool is_I() const { return pauli.is_I(); }
    bool is_X() const { return pauli.is_X(); }
    bool is_Y() const { return pauli.is_Y(); }
    bool is_Z() const { return pauli.is_Z(); }
    char pauli_char() const { return pauli.to_string()[0]; }
    /// The I, X, Y or Z gate of the letter on its qubit.
    QGate to_qgate() const;
};

/// A product of Pauli letters on distinct qubits with a complex coefficient.
/// The letter map never holds I; the key mirrors every letter ever written.
class PauliTerm {
public:
    /// Coefficient 1, no letters, key of one zero word.
    PauliTerm();
    /// Coefficient c, no letters, key of one zero word.
    explicit PauliTerm(std::complex<double> c);
    /// Letter type t on qubit q with coefficient c.
    PauliTerm(int t, uint64_t q, std::complex<double> c);
    /// One letter "I", "X", "Y" or "Z" on qubit 0 with coefficient 1.
    explicit PauliTerm(const std::string& letter);
    /// Letters read from text of the form "X0 Z1", with coefficient c.
    PauliTerm(const std::string& text, std::complex<double> c);

    /// Multiplies letter p on qubit q into the term and the coefficient by factor.
    void push_back(uint64_t q, const BasePauli& p, std::complex<double> factor);
    /// ' ' and ',' are ignored; 'I', 'X', 'Y', 'Z' push that letter on q.
    void push_back(char letter, uint64_t q);

    uint64_t get_max_qbit_idx() const { return m_max_qbit_idx; }
    std::complex<double> coef() const { return m_coef; }
    /// Replaces the coefficient; letters, key and span stay.
    void set_coef(std::complex<double> c) { m_coef = c; }
    const KeyType& key() const { return m_key; }
    const std::map<uint64_t, BasePauli>& pauli_map() const { return m_pauli_map; }
    /// Raises the qubit span to n; a smaller n is refused.
    void set_max_qbit_idx(uint64_t n);

    PauliTerm operator*(const PauliTerm& other) const;
    PauliTerm& update_by_multiply(const PauliTerm& other);
    PauliTerm operator*(std::complex<double> c) const;
    PauliTerm& update_by_multiply(std::complex<double> c);
    /// Tensor product: other's qubit r lands on this term's span + 1 + r.
    PauliTerm operator^(const PauliTerm& other) const;
    PauliTerm& update_by_tensor(const PauliTerm& other);
    /// Tensor power: n doublings of the term.
    PauliTerm operator^(uint64_t n) const;
    PauliTerm& update_by_tensor(uint64_t n);

    /// prefix, real part, " +" unless the imaginary part is negative, " ", imaginary part, "j".
    std::string coef_str(const std::string& prefix) const;
    /// Letters over positions 0 .. span (reversed when asked), with or without I.
    std::string paulis_str(const std::string& prefix, bool with_I, bool reverse) const;
    std::string to_string_with_I(bool reverse) const;
    std::string to_string_without_I(bool reverse) const;

    /// One gate per qubit 0 .. span: I where there is no letter.
    QCircuit to_qcircuit() const;
    std::pair<QCircuit, std::complex<double>> to_qcircuit_with_coef() const;

    /// Coefficients within 1e-4 in each part and equal keys.
    bool is_equal_with(const PauliTerm& other) const;
    /// The letters in ascending qubit order.
    std::vector<PauliWithQbit> paulis() const;

private:
    struct EmptyKey {};
    PauliTerm(EmptyKey, std::complex<double> c);

    std::map<uint64_t, BasePauli> m_pauli_map;
    KeyType m_key;
    std::complex<double> m_coef{1.0, 0.0};
    uint64_t m_max_qbit_idx = 0;
};

} // namespace Tavrin3::HamiltonianPauli
