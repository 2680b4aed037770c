#pragma once
/// Pending runs of one-qubit gates, one 2x2 product per qubit, for the walks that merge them.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/QubitSlots.h"

namespace Tavrin3 {

/// Whether the gate joins a run of one-qubit gates: one qubit, not a
/// directive, and a unitary matrix (a projector ends the run instead).
bool joins_one_qubit_run(const QGate& gate);

/// Per qubit of the slots: the product of its run so far, later gates
/// multiplying from the left, and whether a run is pending. A qubit without a
/// slot has no run.
class OneQubitRuns {
public:
    explicit OneQubitRuns(QubitSlots slots);

    /// Slots for the distinct qubits of the gates.
    static QubitSlots slots_of(const QGate* begin, const QGate* end);

    /// Multiplies `gate` onto q's run from the left; q must have a slot.
    void absorb(uint64_t q, const Eigen::Matrix2cd& gate);

    bool pending(uint64_t q) const
    {
        const size_t s = slot(q);
        return s < m_slots.size() && m_pending[s] != 0;
    }
    /// The product of q's run; q must have a slot.
    const Eigen::Matrix2cd& product(uint64_t q) const { return m_products[slot(q)]; }

    /// Ends q's run: hands a pending product to `emit(q, product)`, then
    /// starts q afresh (nothing for a qubit without a slot).
    template <class Emit>
    void flush(uint64_t q, Emit&& emit)
    {
        const size_t s = slot(q);
        if (s != m_slots.size())
            flush_slot(s, q, emit);
    }

    /// flush for every slot, by increasing qubit.
    template <class Emit>
    void flush_all(Emit&& emit)
    {
        for (size_t s = 0; s < m_slots.size(); ++s)
            flush_slot(s, m_slots.qubit(s), emit);
    }

private:
    template <class Emit>
    void flush_slot(size_t s, uint64_t q, Emit& emit)
    {
        if (m_pending[s] != 0)
            emit(q, static_cast<const Eigen::Matrix2cd&>(m_products[s]));
        m_products[s].setIdentity();
        m_pending[s] = 0;
    }

    /// The slot of q, or the slot count when it has none.
    size_t slot(uint64_t q) const { return m_slots.find(q); }

    QubitSlots m_slots;
    std::vector<Eigen::Matrix2cd> m_products;
    std::vector<char> m_pending;
};

} // namespace Tavrin3
