#pragma once
/// The named qubit list that caches the qubits of circuits and programs, and
/// the per-prefix counter that names circuits and programs.

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace Tavrin3 {

/// Unique object names: the prefix, "_" and a per-prefix number from 0.
class NameGenerator {
public:
    /// Draws the next number for `prefix`; safe to call from several threads.
    static std::string generate_name(const std::string& prefix);

    static std::map<std::string, int32_t> counter_;
    static std::mutex mutex_;
};

/// A named list of distinct qubits in first-added order; the qubit cache of
/// its owner. Its size never shrinks: it is at least the largest listed qubit + 1.
class QuantumRegister {
public:
    /// Size 0, generated name, empty list.
    QuantumRegister();
    /// A register of `size` qubits. An empty `qubits` list means 0 .. size-1;
    /// a non-empty list must have exactly `size` entries. An empty name draws
    /// "QuantumRegister<k>".
    explicit QuantumRegister(int32_t size, const std::string& name = "",
                             const std::vector<uint64_t>& qubits = {});

    /// Appends every qubit not yet listed, growing the size to cover it.
    void add_qubits(const std::vector<uint64_t>& qubits);
    void add_qubit(uint64_t qubit);
    /// Replaces the list by `qubits` (distinct); the size is left as it is.
    void assign_qubits(std::vector<uint64_t> qubits);

    /// Marks the cache stale and to be rescanned from the owner's first
    /// operation; the list itself is kept.
    void reset_cache()
    {
        m_cache_valid = false;
        m_scanned_count = 0;
    }

    /// Draws the number of the next unnamed register (0, 1, ...); thread-safe.
    static uint64_t next_instances_counter();

    std::string m_name;
    uint64_t m_size = 0;
    std::vector<uint64_t> m_qubits;
    bool m_cache_valid = false;   ///< true while m_qubits reflects the owner's operations
    uint64_t m_scanned_count = 0; ///< owner's operations already folded into m_qubits

private:
    /// Marks `qubit` as listed; false when it already was.
    bool insert_member(uint64_t qubit);

    // Membership of the listed qubits, kept once the list is long enough for
    // a linear search to cost more: a bitmap for small qubit numbers, a hash
    // set for the others. m_indexed counts the list entries folded in so far.
    // Write the list through add_qubit(s) and assign_qubits only.
    std::vector<bool> m_member_bits;
    std::unordered_set<uint64_t> m_member_set;
    std::size_t m_indexed = 0;
};

} // namespace Tavrin3
