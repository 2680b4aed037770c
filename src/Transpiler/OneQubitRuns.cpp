/*
 * Accumulates, per qubit, the product of consecutive one-qubit unitaries waiting to be merged.
 * joins_one_qubit_run decides which gates may join a run, slots_of maps the qubits of a gate range
 * to slots, and absorb multiplies each new gate into its slot's product and marks the slot
 * pending.
 */
#include "Transpiler/OneQubitRuns.h"

#include <stdexcept>
#include <utility>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Transpiler/OptimizationPass.h"

namespace Tavrin3 {

bool joins_one_qubit_run(const QGate& gate)
{
    return gate.qubits_num() == 1 && !gate_traits(gate.gate_type()).directive && !acts_non_unitarily(gate);
}

// Every slot starts as the identity and not pending.
OneQubitRuns::OneQubitRuns(QubitSlots slots)
    : m_slots(std::move(slots)), m_products(m_slots.size(), Eigen::Matrix2cd::Identity()), m_pending(m_slots.size(), 0)
{
}

QubitSlots OneQubitRuns::slots_of(const QGate* begin, const QGate* end)
{
    Qubits qubits;
    for (const QGate* g = begin; g != end; ++g) {
        qubits.insert(qubits.end(), g->m_controls.begin(), g->m_controls.end());
        qubits.insert(qubits.end(), g->m_targets.begin(), g->m_targets.end());
    }
    return QubitSlots::sparse(std::move(qubits));
}

void OneQubitRuns::absorb(uint64_t q, const Eigen::Matrix2cd& gate)
{
    const size_t s = slot(q);
    // A qubit with no slot yields the slot count, which is reported as a logic error.
    if (s == m_slots.size())
        throw std::logic_error("merge: a one-qubit gate on a qubit outside its gate list");
    // The new gate is multiplied on the left because it acts after the gates already in the
    // product.
    m_products[s] = gate * m_products[s];
    m_pending[s] = 1;
}

} // namespace Tavrin3
