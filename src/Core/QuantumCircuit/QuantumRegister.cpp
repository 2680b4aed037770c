/*
 * Names and tracks quantum registers. NameGenerator hands out numbered names per prefix under a
 * mutex, and an unnamed register takes a process-wide sequence number. A register keeps an ordered
 * qubit list without duplicates. Once the list reaches kLinearSearchLimit, add_qubit fills a
 * membership index lazily: a bitmap for small qubit numbers and a hash set for the rest. m_indexed
 * counts the list entries already in the index, so assign_qubits must clear the index and reset
 * that count together.
 */
#include "Core/QuantumCircuit/QuantumRegister.h"

#include <algorithm>
#include <atomic>

#include "Core/QuantumCircuit/QuantumGate/QubitLimit.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

std::map<std::string, int32_t> NameGenerator::counter_;
std::mutex NameGenerator::mutex_;

std::string NameGenerator::generate_name(const std::string& prefix)
{
    int32_t number = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A prefix's first use starts at 0, so "q" gives "q_0" and then "q_1".
        int32_t& next = counter_[prefix];
        number = next;
        ++next;
    }
    return prefix + "_" + std::to_string(number);
}

uint64_t QuantumRegister::next_instances_counter()
{
    static std::atomic<uint64_t> counter{0};
    // Relaxed ordering suffices, since only distinct numbers are needed, not ordering against
    // other memory.
    return counter.fetch_add(1, std::memory_order_relaxed);
}

QuantumRegister::QuantumRegister() : QuantumRegister(0) {}

QuantumRegister::QuantumRegister(int32_t size, const std::string& name,
                                 const std::vector<uint64_t>& qubits)
{
    // The size must match a given qubit list; size 3 with qubits {0, 5} is reported.
    if (!qubits.empty() && static_cast<int64_t>(size) != static_cast<int64_t>(qubits.size()))
        report_failure(FailurePlaces::kRegisterSize,
                       "error number of qubits provided.");
    m_name = name;
    // A negative size is clamped to zero.
    m_size = static_cast<uint64_t>(std::max<int32_t>(size, 0));
    if (m_name.empty())
        m_name = "QuantumRegister" + std::to_string(next_instances_counter());
    // Without an explicit list the register holds qubits 0 through size - 1.
    if (qubits.empty()) {
        m_qubits.reserve(m_size);
        for (uint64_t q = 0; q < m_size; ++q)
            m_qubits.push_back(q);
    } else {
        m_qubits = qubits;
    }
}

namespace {

// Lists up to this long are searched in place.
constexpr std::size_t kLinearSearchLimit = 32;
// Qubits below this number are marked in a bitmap (at most 2 MiB), the
// others in a hash set.
constexpr uint64_t kBitmapLimit = uint64_t{1} << 24;

} // namespace

// Returns true only when the qubit was not yet a member.
bool QuantumRegister::insert_member(uint64_t qubit)
{
    if (qubit >= kBitmapLimit)
        return m_member_set.insert(qubit).second;
    if (qubit >= m_member_bits.size())
        m_member_bits.resize(std::max<std::size_t>(qubit + 1, 2 * m_member_bits.size()), false);
    if (m_member_bits[qubit])
        return false;
    m_member_bits[qubit] = true;
    return true;
}

void QuantumRegister::add_qubit(uint64_t qubit)
{
    // Short lists are searched directly and the index is not built.
    if (m_qubits.size() < kLinearSearchLimit) {
        if (std::find(m_qubits.begin(), m_qubits.end(), qubit) != m_qubits.end())
            return;
    } else {
        // Catches up on entries added while the list was short, or since the last assign_qubits.
        for (; m_indexed < m_qubits.size(); ++m_indexed)
            insert_member(m_qubits[m_indexed]);
        if (!insert_member(qubit))
            return;
        // Counts the new qubit as indexed, since it was inserted before being appended.
        ++m_indexed;
    }
    m_qubits.push_back(qubit);
    // The size grows to cover the highest qubit: adding 7 to a size-3 register gives size 8.
    m_size = std::max(m_size, qubit_count_through(qubit, "QuantumRegister::add_qubit"));
}

void QuantumRegister::assign_qubits(std::vector<uint64_t> qubits)
{
    m_qubits = std::move(qubits);
    m_member_bits.clear();
    m_member_set.clear();
    m_indexed = 0;
}

void QuantumRegister::add_qubits(const std::vector<uint64_t>& qubits)
{
    for (auto q : qubits)
        add_qubit(q);
}

} // namespace Tavrin3
