/*
 * Measurement node that reads one qubit into one classical bit. Both indices are checked on
 * construction, and an optional read-out error table is validated before it is stored.
 */
#include "Core/QuantumCircuit/QMeasure.h"

#include "Core/QuantumCircuit/QuantumGate/QubitLimit.h"
#include "Utils/Failure.h"
#include "Utils/ReadOutTable.h"

namespace Tavrin3 {

QMeasure::QMeasure(Qubit qubit, CBit cbit) : m_qubit(qubit), m_cbit(cbit)
{
    m_node_kind = 1;
    check_qubit_index(qubit, "QMeasure");
    check_cbit_index(cbit, "QMeasure");
}

void QMeasure::set_read_out_error(const ReadOutTable& probs)
{
    // The simulators draw the reported bit from a row of this table.
    if (Utils::read_out_table_fault(probs) != Utils::ReadOutTableFault::None)
        TAVRIN_FAIL("set_read_out_error",
                       "read out table must be 2 x 2 with entries in [0, 1] and rows summing to 1.");
    // Skips the copy when the node's own table is passed back in.
    if (&probs != &m_read_out_probs)
        m_read_out_probs = probs;
}

} // namespace Tavrin3
