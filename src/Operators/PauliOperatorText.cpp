/*
 * Renders a PauliOperator as text, as per-qubit letter maps and as gate circuits. Every form walks
 * m_term_map in id order, so the i-th letters and i-th coefficients of to_string_with_I belong to
 * the same term. The qubit total printed is the operator's largest qubit index plus one.
 */
#include <ostream>

#include "Operators/PauliOperator.h"

namespace Tavrin3 {

std::string PauliOperator::to_string_with_I(bool reverse) const
{
    std::string out = "{ qbit_totql = " + std::to_string(m_max_qbit_idx + 1) + ", paulis = [ ";
    for (const auto& entry : m_term_map)
        out += "'" + entry.second.paulis_str("", true, reverse) + "', ";
    out += "], coefs = [ ";
    for (const auto& entry : m_term_map)
        out += entry.second.coef_str("") + ", ";
    out += "] }";
    return out;
}

std::string PauliOperator::to_string_without_I(bool reverse) const
{
    std::string out = "{ qbit_total = " + std::to_string(m_max_qbit_idx + 1) + ", pauli_with_coef_s = { ";
    // Each entry lists only non-identity letters with their qubits, such as 'X0 Z2 ':1 + 0j.
    for (const auto& entry : m_term_map)
        out += "'" + entry.second.paulis_str("", false, reverse) + "':" + entry.second.coef_str("") + ", ";
    out += "} }";
    return out;
}

std::vector<std::pair<std::map<uint64_t, char>, std::complex<double>>> PauliOperator::tavrin2_QHamiltonian() const
{
    std::vector<std::pair<std::map<uint64_t, char>, std::complex<double>>> out;
    out.reserve(m_term_map.size());
    for (const auto& entry : m_term_map) {
        const auto& letters = entry.second.pauli_map();
        std::map<uint64_t, char> row;
        // Every qubit from 0 to the operator's largest index gets an entry, 'I' where the term has
        // none, so all rows have the same length.
        for (uint64_t q = 0; q <= m_max_qbit_idx; ++q) {
            const auto it = letters.find(q);
            row.emplace(q, it == letters.end() ? 'I' : it->second.to_string()[0]);
        }
        out.emplace_back(std::move(row), entry.second.coef());
    }
    return out;
}

std::vector<std::pair<QCircuit, std::complex<double>>> PauliOperator::to_qcircuits() const
{
    std::vector<std::pair<QCircuit, std::complex<double>>> out;
    out.reserve(m_term_map.size());
    for (const auto& entry : m_term_map)
        out.push_back(entry.second.to_qcircuit_with_coef());
    return out;
}

std::ostream& operator<<(std::ostream& out, const PauliOperator& op)
{
    return out << op.to_string_without_I(false);
}

} // namespace Tavrin3
