#pragma once
/// Dense numbers for the qubits a pass works on, kept in qubit order, so that
/// per-qubit tables follow the qubits in use rather than the largest index:
/// one gate on qubit 2^28 needs one slot, not 2^28.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Tavrin3 {

class QubitSlots {
public:
    /// Whether a table over 0 .. highest costs no more than a small multiple
    /// of the work: `occurrences` qubit entries of the gates that name them.
    static bool dense_enough(uint64_t highest, size_t occurrences)
    {
        return highest < 2 * uint64_t(occurrences) + 64;
    }

    /// Slot q for every qubit q in 0 .. highest.
    static QubitSlots dense(uint64_t highest)
    {
        QubitSlots s;
        s.m_count = size_t(highest) + 1;
        return s;
    }

    /// One slot per distinct entry of `qubits`, in ascending qubit order.
    static QubitSlots sparse(std::vector<uint64_t> qubits)
    {
        std::sort(qubits.begin(), qubits.end());
        qubits.erase(std::unique(qubits.begin(), qubits.end()), qubits.end());
        QubitSlots s;
        s.m_count = qubits.size();
        s.m_qubits = std::move(qubits);
        s.m_sparse = true;
        return s;
    }

    size_t size() const { return m_count; }

    /// The slot of `qubit`, which must be one of the slots' qubits.
    size_t slot(uint64_t qubit) const
    {
        if (!m_sparse)
            return size_t(qubit);
        return size_t(std::lower_bound(m_qubits.begin(), m_qubits.end(), qubit) - m_qubits.begin());
    }

    /// Whether `qubit` has a slot.
    bool contains(uint64_t qubit) const { return find(qubit) != m_count; }

    /// The slot of `qubit`, or size() when it has none.
    size_t find(uint64_t qubit) const
    {
        if (!m_sparse)
            return qubit < m_count ? size_t(qubit) : m_count;
        const auto it = std::lower_bound(m_qubits.begin(), m_qubits.end(), qubit);
        return it != m_qubits.end() && *it == qubit ? size_t(it - m_qubits.begin()) : m_count;
    }

    /// The qubit of `slot` (below size()).
    uint64_t qubit(size_t slot) const { return m_sparse ? m_qubits[slot] : uint64_t(slot); }

private:
    std::vector<uint64_t> m_qubits;
    size_t m_count = 0;
    bool m_sparse = false;
};

} // namespace Tavrin3
