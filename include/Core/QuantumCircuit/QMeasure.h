#pragma once
/// Measurement of one qubit into one classical bit, with a read-out table.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3 {

/// Number of a qubit.
using Qubit = uint64_t;
/// Number of a classical bit.
using CBit = uint64_t;

/// Read-out probabilities: row r holds the probabilities of reporting 0 and 1
/// when the measured outcome is r.
using ReadOutTable = std::vector<std::vector<double>>;

/// Measurement of one qubit into one classical bit. The read-out table
/// defaults to the identity; the simulators draw the reported bit from the row
/// of the measured outcome.
class QMeasure : public QOperationBase {
public:
    QMeasure(Qubit qubit, CBit cbit);

    /// The measured qubit, as a one-element list.
    Qubits qubits() const { return {m_qubit}; }
    Qubit get_qubit() const { return m_qubit; }
    CBit get_cbit() const { return m_cbit; }
    const ReadOutTable& get_read_out_probs() const { return m_read_out_probs; }
    /// Replaces the table; refuses one that is not 2 x 2 with entries in [0, 1]
    /// and rows summing to 1 within 1e-6.
    void set_read_out_error(const ReadOutTable& probs);
    /// KestalIR line "MEASURE q[i],c[j]"; raises max_qubit and max_cbit to i and j.
    std::string ir_str(uint64_t& max_qubit, uint64_t& max_cbit) const;

    Qubit m_qubit;
    CBit m_cbit;
    ReadOutTable m_read_out_probs{{1.0, 0.0}, {0.0, 1.0}};
};

} // namespace Tavrin3
