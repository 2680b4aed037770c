#pragma once
/// The result of running a program: shots, run qubits, final amplitudes,
/// classical-bit values and counts, with probability views.

#include <complex>
#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "Core/QuantumMachine/SharedAmplitudes.h"

namespace Tavrin3 {

class QResult {
public:
    QResult();

    /// Adds one shot: the key is one character per classical bit that has a
    /// value, highest bit leftmost.
    void update_counts();

    /// Outcome probabilities keyed by their binary text (first listed qubit
    /// rightmost); from the counts when there are any, else from the amplitudes.
    std::map<std::string, double> get_prob_dict(const std::vector<uint64_t>& qubits) const;

    /// Outcome probabilities indexed by outcome number (first listed qubit is
    /// bit 0); from the counts when there are any, else from the amplitudes.
    std::vector<double> get_prob_list(const std::vector<uint64_t>& qubits) const;

    /// Whether get_prob_list(qubits) has one entry per amplitude: no counts,
    /// and `qubits` lists every qubit of the amplitudes exactly once (in any
    /// order). outcome_probability then stands in for the list.
    bool outcomes_are_amplitudes(const std::vector<uint64_t>& qubits) const;
    /// Entry r of get_prob_list(qubits), the same value, read from the one
    /// amplitude of outcome r without building the list. Only when
    /// outcomes_are_amplitudes(qubits) and r is below the amplitude count.
    double outcome_probability(const std::vector<uint64_t>& qubits, uint64_t r) const;

    /// The count key the current classical-bit values give.
    std::string count_key() const;

    uint64_t m_shots = 0;
    std::vector<uint64_t> m_qubits;
    /// Shared with the machine state the run left (see SharedAmplitudes), so a
    /// copy of the result costs no copy of the amplitudes.
    SharedAmplitudes m_amplitudes;
    std::map<uint64_t, bool> m_cbit_values;
    std::unordered_map<std::string, uint64_t> m_counts;
};

} // namespace Tavrin3
