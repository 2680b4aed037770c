#include "Core/QuantumCircuit/QMeasure.h"

namespace Tavrin3 {

QMeasure::QMeasure(Qubit qubit, CBit cbit) : m_qubit(qubit), m_cbit(cbit)
{
    m_node_kind = 1;
}

void QMeasure::set_read_out_error(const ReadOutTable& probs)
{
    if (&probs != &m_read_out_probs)
        m_read_out_probs = probs;
}

} // namespace Tavrin3
