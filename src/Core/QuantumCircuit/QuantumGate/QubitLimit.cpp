/*
 * Range checks for qubit and classical bit indices against kMaxQubitIndex and kMaxCBitIndex,
 * failing through TAVRIN_FAIL under the caller's function name. The *_count_through helpers turn a
 * highest index into a count.
 */
#include "Core/QuantumCircuit/QuantumGate/QubitLimit.h"

#include "Utils/Failure.h"

namespace Tavrin3 {

void check_qubit_index(uint64_t qubit, const char* function)
{
    // The limit is inclusive: an index equal to kMaxQubitIndex passes.
    if (qubit > kMaxQubitIndex)
        TAVRIN_FAIL(function,
                    failure_message("qubit index ", qubit, " exceeds the largest qubit index ", kMaxQubitIndex, "."));
}

void check_qubit_indices(const std::vector<uint64_t>& qubits, const char* function)
{
    for (const uint64_t q : qubits)
        check_qubit_index(q, function);
}

void check_cbit_index(uint64_t cbit, const char* function)
{
    if (cbit > kMaxCBitIndex)
        TAVRIN_FAIL(function, failure_message("classical bit index ", cbit,
                                              " exceeds the largest classical bit index ", kMaxCBitIndex, "."));
}

// Checks the index before adding one. With highest 4 the result is 5 qubits, indices 0 through 4.
uint64_t qubit_count_through(uint64_t highest, const char* function)
{
    check_qubit_index(highest, function);
    return highest + 1;
}

// Same as qubit_count_through, checked against the classical bit limit instead.
uint64_t cbit_count_through(uint64_t highest, const char* function)
{
    check_cbit_index(highest, function);
    return highest + 1;
}

} // namespace Tavrin3
