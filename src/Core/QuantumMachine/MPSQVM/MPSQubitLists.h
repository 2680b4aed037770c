#pragma once
// Qubit and position lists shared by the QStateMPS members.

#include <cstdint>
#include <numeric>

#include "Core/QuantumMachine/MPSQVM/QStateMPS.h"

namespace Tavrin3::MPSQubitLists {

/// 0, 1, ..., n - 1.
inline QStateMPS::qubits_t iota(uint64_t n)
{
    QStateMPS::qubits_t v(n);
    std::iota(v.begin(), v.end(), uint64_t{0});
    return v;
}

/// Whether each entry is one more than the one before it.
inline bool consecutive_ascending(const QStateMPS::qubits_t& v)
{
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] != v[i - 1] + 1)
            return false;
    return true;
}

} // namespace Tavrin3::MPSQubitLists
