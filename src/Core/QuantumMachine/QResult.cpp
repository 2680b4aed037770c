#include "Core/QuantumMachine/QResult.h"

#include <cmath>
#include <stdexcept>

#include "Utils/Failure.h"
#include "Utils/NumberUtils.h"

namespace Tavrin3 {

namespace {

// Longest count key a probability list may be built for (2^30 entries).
constexpr std::size_t kMaxListBits = 30;

// Number of qubits of an amplitude vector (0 when it is empty).
uint64_t amplitude_qubits(std::size_t size)
{
    if (size == 0)
        return 0;
    return static_cast<uint64_t>(std::log2(static_cast<double>(size)));
}

// Outcome number of amplitude index j over the listed qubits, first listed = bit 0.
uint64_t outcome_index(uint64_t j, const std::vector<uint64_t>& qubits)
{
    uint64_t idx = 0;
    for (std::size_t k = 0; k < qubits.size(); ++k)
        idx |= ((j >> qubits[k]) & 1U) << k;
    return idx;
}

double squared_magnitude(const std::complex<double>& a)
{
    return a.real() * a.real() + a.imag() * a.imag();
}

// A listed qubit must lie inside the amplitude vector.
void check_listed_qubits(const std::vector<uint64_t>& qubits, uint64_t n, const FailurePlace& place)
{
    for (auto q : qubits)
        if (q >= n)
            report_failure(place, "qubits_list arg error.");
}

} // namespace

QResult::QResult()
{
    m_counts.max_load_factor(1.0f);
}

std::string QResult::count_key() const
{
    std::string key;
    key.reserve(m_cbit_values.size());
    for (auto it = m_cbit_values.rbegin(); it != m_cbit_values.rend(); ++it)
        key.push_back(it->second ? '1' : '0');
    return key;
}

void QResult::update_counts()
{
    ++m_shots;
    ++m_counts[count_key()];
}

std::map<std::string, double> QResult::get_prob_dict(const std::vector<uint64_t>& qubits) const
{
    std::map<std::string, double> result;
    if (!m_counts.empty()) {
        for (const auto& [key, count] : m_counts)
            result[key] = static_cast<double>(count) / static_cast<double>(m_shots);
        return result;
    }
    if (!qubits.empty())
        check_listed_qubits(qubits, amplitude_qubits(m_amplitudes.size()), FailurePlaces::kResultProbDict);
    const std::vector<uint64_t>& used = qubits.empty() ? m_qubits : qubits;
    if (m_amplitudes.empty())
        return result;
    if (used.size() <= kMaxListBits) {
        // Accumulate by outcome number first: one map insertion per outcome, not per amplitude.
        std::vector<double> by_index(std::size_t{1} << used.size(), 0.0);
        std::vector<char> seen(by_index.size(), 0);
        for (std::size_t j = 0; j < m_amplitudes.size(); ++j) {
            const uint64_t idx = outcome_index(j, used);
            by_index[idx] += squared_magnitude(m_amplitudes[j]);
            seen[idx] = 1;
        }
        for (std::size_t idx = 0; idx < by_index.size(); ++idx)
            if (seen[idx])
                result[Utils::convert_uinteger_to_binary(idx, used.size())] = by_index[idx];
        return result;
    }
    for (std::size_t j = 0; j < m_amplitudes.size(); ++j)
        result[Utils::convert_uinteger_to_binary(outcome_index(j, used), used.size())] +=
            squared_magnitude(m_amplitudes[j]);
    return result;
}

bool QResult::outcomes_are_amplitudes(const std::vector<uint64_t>& qubits) const
{
    if (!m_counts.empty() || m_amplitudes.empty() || qubits.size() >= 64 ||
        m_amplitudes.size() != (std::size_t{1} << qubits.size()))
        return false;
    uint64_t seen = 0;
    for (auto q : qubits) {
        if (q >= qubits.size() || ((seen >> q) & 1U))
            return false;
        seen |= uint64_t{1} << q;
    }
    return true;
}

double QResult::outcome_probability(const std::vector<uint64_t>& qubits, uint64_t r) const
{
    // Bit k of the outcome number is the bit of the k-th listed qubit.
    uint64_t j = 0;
    for (std::size_t k = 0; k < qubits.size(); ++k)
        j |= ((r >> k) & 1U) << qubits[k];
    return squared_magnitude(m_amplitudes[j]);
}

std::vector<double> QResult::get_prob_list(const std::vector<uint64_t>& qubits) const
{
    if (!m_counts.empty()) {
        // Shots may have written different sets of classical bits: size the
        // list by the longest key so every count has its place.
        std::size_t bits = 0;
        for (const auto& entry : m_counts)
            bits = std::max(bits, entry.first.size());
        if (bits > kMaxListBits)
            TAVRIN_FAIL("get_prob_list",
                           failure_message("count keys of ", bits, " bits are too long for a probability list."));
        std::vector<double> list(std::size_t{1} << bits, 0.0);
        for (const auto& [key, count] : m_counts) {
            uint64_t index = 0;
            for (char c : key)
                index = (index << 1) | (c == '1' ? 1U : 0U);
            list[index] = static_cast<double>(count) / static_cast<double>(m_shots);
        }
        return list;
    }
    const uint64_t n = amplitude_qubits(m_amplitudes.size());
    std::vector<uint64_t> used = qubits;
    if (used.empty()) {
        for (uint64_t q = 0; q < n; ++q)
            used.push_back(q);
    } else {
        check_listed_qubits(used, n, FailurePlaces::kResultProbList);
    }
    // Repeated qubits can ask for a list far larger than the state itself.
    if (used.size() > 60 || (used.size() > kMaxListBits && used.size() > n))
        throw std::length_error("get_prob_list: too many qubits listed");
    std::vector<double> list(std::size_t{1} << used.size(), 0.0);
    for (std::size_t j = 0; j < m_amplitudes.size(); ++j)
        list[outcome_index(j, used)] += squared_magnitude(m_amplitudes[j]);
    return list;
}

} // namespace Tavrin3
