#pragma once
/// The largest qubit and classical-bit index the library accepts, and counts
/// derived from a highest index without wrapping.

#include <cstdint>
#include <vector>

namespace Tavrin3 {

/// Largest qubit index a gate, measurement, Kraus operation or circuit
/// control may name. Far above any register a machine or a dense per-qubit
/// table can hold, and far below 2^64, so that a count (index + 1) and sizes
/// derived from it cannot wrap.
constexpr uint64_t kMaxQubitIndex = (uint64_t{1} << 48) - 1;
/// Largest classical-bit index a measurement or condition may name; the same bound.
constexpr uint64_t kMaxCBitIndex = kMaxQubitIndex;

/// Refuses a qubit above kMaxQubitIndex with std::runtime_error; `function`
/// names the caller in the failure line.
void check_qubit_index(uint64_t qubit, const char* function);
/// check_qubit_index for every entry.
void check_qubit_indices(const std::vector<uint64_t>& qubits, const char* function);
/// Refuses a classical bit above kMaxCBitIndex the same way.
void check_cbit_index(uint64_t cbit, const char* function);

/// The number of qubits 0 .. highest (highest + 1); an index above
/// kMaxQubitIndex is refused as check_qubit_index does.
uint64_t qubit_count_through(uint64_t highest, const char* function);
/// The number of classical bits 0 .. highest, refused as check_cbit_index does.
uint64_t cbit_count_through(uint64_t highest, const char* function);

} // namespace Tavrin3
