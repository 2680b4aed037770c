/*
 * Keeps a noise model made of Pauli or Kraus errors registered per gate type and qubit, plus
 * read-out tables per qubit, and answers lookups for a gate about to run. add_quantum_error checks
 * an error against the gate kind and records the type's qubit list in m_single_gate_qubits or
 * m_double_gate_qubits. It then hands the list to set_single_gate_error or set_double_gate_error,
 * which expand it into entries and append the error through update_error_tuple. check answers from
 * the qubit lists and get_quantum_error from the entry vectors; both treat an empty list or a -1
 * qubit as every qubit. Lookups take the first fitting entry in insertion order, so the order of
 * registration decides which errors a gate gets.
 */
#include "Core/Noise/NoiseModel.h"

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>
#include <utility>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Utils/Failure.h"
#include "Utils/ReadOutTable.h"

namespace Tavrin3 {

namespace {

// The failure lines of the model name this source and fixed line numbers.
constexpr const char* kSetQubitsError = "set qubits error";
constexpr const char* kUpdateTupleError = "update quantum error tuple error";
constexpr const char* kLookupQubitsError = "noise model lookup needs the gate's qubits.";

constexpr uint64_t kLargestQubit = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

/// Entries store qubits as 32-bit numbers, where -1 means any qubit: a larger
/// number would be cut and could even turn into -1.
void check_qubit_range(const Qubits& qubits, const char* function)
{
    for (auto q : qubits)
        if (q > kLargestQubit)
            TAVRIN_FAIL(function,
                           failure_message("qubit ", q, " is too large for a noise model (at most ",
                                           kLargestQubit, ")."));
}

/// Whether an entry's qubit (-1 for any) names the given gate qubit.
bool names_qubit(int32_t entry_qubit, uint64_t qubit)
{
    // A -1 entry never matches here, and callers test it separately. The non-negative test comes
    // first so the cast to uint64_t cannot turn -1 into a huge qubit.
    return entry_qubit >= 0 && static_cast<uint64_t>(entry_qubit) == qubit;
}

// Linear search over the registered list.
bool contains(const Qubits& list, uint64_t qubit)
{
    return std::find(list.begin(), list.end(), qubit) != list.end();
}

} // namespace

// The table is built once, on the first call. If a type is listed twice it keeps its first name,
// because emplace leaves an existing key alone.
const std::map<NoiseOpType, std::string>& noise_op_type_names()
{
    static const std::map<NoiseOpType, std::string> names = [] {
        std::map<NoiseOpType, std::string> m;
        for (const auto& entry : kNoiseOpNameTable)
            m.emplace(entry.type, entry.name);
        return m;
    }();
    return names;
}

// A double gate given one qubit throws. Given no qubits it becomes an all-pair error, and given
// two or more qubits every pair of them is registered.
void NoiseModel::add_quantum_error(const QuantumError& error, GateType type, Qubits qubits)
{
    const bool single = is_single_gate(type);
    if (!single && !is_double_gate(type))
        report_failure(FailurePlaces::kNoiseModelGateType, "add_quantum_error gate type error.");
    if (!single && qubits.size() == 1)
        throw std::runtime_error("double gate error at least 2 qubits.");
    // A Kraus error acts on exactly the gate's qubits; a one-qubit Pauli error
    // on a two-qubit gate is drawn for each qubit independently.
    const bool fits = single ? error.qubit_num() == 1
                             : (error.qubit_num() == 2 ||
                                (error.qubit_num() == 1 && error.error_type() == PAULI_OPS));
    if (!fits)
        TAVRIN_FAIL("add_quantum_error",
                       failure_message("a ", error.qubit_num(), "-qubit ",
                                       error.error_type() == PAULI_OPS ? "Pauli" : "Kraus",
                                       " error does not fit gate type ", gate_type_name(type), "."));
    check_qubit_range(qubits, "add_quantum_error");

    // operator[] creates an empty list for a type seen for the first time, and check() reads an
    // empty list as every qubit.
    auto& kind_qubits = single ? m_single_gate_qubits[type] : m_double_gate_qubits[type];
    // An all-pair double-gate error drops the type's earlier qubit list, so check() accepts any
    // pair from then on.
    if (!single && qubits.empty()) {
        kind_qubits.clear();
        set_double_gate_error(type, error, kind_qubits);
        return;
    }
    // The new qubits are merged with those already registered for the type, then sorted and
    // deduplicated, and the error is set on the whole merged list. For example, {0} registered
    // before and {1} now gives {0, 1}, so qubit 0's entry receives this error as well.
    qubits.insert(qubits.end(), kind_qubits.begin(), kind_qubits.end());
    NoiseUtils::unique_vector(qubits);
    kind_qubits = qubits;
    if (single)
        set_single_gate_error(type, error, kind_qubits);
    else
        set_double_gate_error(type, error, kind_qubits);
}

// Registers the same error for each listed type in turn, so the checks and the qubit merge run
// separately per type.
void NoiseModel::add_quantum_error(const QuantumError& error, std::vector<GateType> types,
                                   Qubits qubits)
{
    for (auto type : types)
        add_quantum_error(error, type, qubits);
}

// For a double gate the empty list always means every pair. For a single gate it means every qubit
// only when no qubits were registered for the type before, since the empty list merges with any
// earlier ones.
void NoiseModel::add_all_qubit_quantum_error(const QuantumError& error, GateType type)
{
    add_quantum_error(error, type, Qubits{});
}

void NoiseModel::add_all_qubit_quantum_error(const QuantumError& error,
                                             std::vector<GateType> types)
{
    for (auto type : types)
        add_quantum_error(error, type, Qubits{});
}

// Any qubit from -1 up is accepted, and a later table for the same qubit replaces the earlier one.
void NoiseModel::add_read_out_error(const ReadOutTable& table, int32_t qubit)
{
    if (qubit < -1)
        TAVRIN_FAIL("add_read_out_error",
                       "read out qubit must be -1 (every qubit) or a qubit number.");
    switch (Utils::read_out_table_fault(table)) {
    case Utils::ReadOutTableFault::RowCount:
        report_failure(FailurePlaces::kNoiseModelReadOutArgs, "add_read_out_error arg error.");
    case Utils::ReadOutTableFault::Row:
        report_failure(FailurePlaces::kNoiseModelReadOutQubit, "single qubit read out arg error.");
    case Utils::ReadOutTableFault::None:
        break;
    }
    m_read_out_errors[qubit] = table;
}

void NoiseModel::add_all_qubit_read_out_error(const ReadOutTable& table)
{
    add_read_out_error(table, -1);
}

// The model counts as enabled once any gate error entry or read-out table exists.
bool NoiseModel::is_enabled() const
{
    return !m_single_gate_errors.empty() || !m_double_gate_errors.empty() ||
           !m_read_out_errors.empty();
}

// An unregistered type gives false and an empty list gives true without reading qubits. Only a
// restricted list needs the gate's qubits: at least one for a single gate, at least two for a
// double gate, where both must be in the list in either order.
bool NoiseModel::check(GateType type, Qubits qubits) const
{
    if (is_single_gate(type)) {
        auto it = m_single_gate_qubits.find(type);
        if (it == m_single_gate_qubits.end())
            return false;
        if (it->second.empty())
            return true;
        if (qubits.empty())
            throw std::runtime_error(kLookupQubitsError);
        return contains(it->second, qubits[0]);
    }
    auto it = m_double_gate_qubits.find(type);
    if (it == m_double_gate_qubits.end())
        return false;
    if (it->second.empty())
        return true;
    if (qubits.size() < 2)
        throw std::runtime_error(kLookupQubitsError);
    return contains(it->second, qubits[0]) && contains(it->second, qubits[1]);
}

// A single gate matches an entry of its type whose qubit is -1 or equals qubits[0]. A double gate
// sorts its two qubits because set_double_gate_error stores each pair smaller first, so CNOT on
// (3, 1) finds the (1, 3) entry. The first match in insertion order wins, so an all-qubit entry
// added before a specific one hides it. No match throws.
std::vector<QuantumError> NoiseModel::get_quantum_error(GateType type, const Qubits& qubits) const
{
    if (is_single_gate(type)) {
        if (qubits.empty())
            throw std::runtime_error(kLookupQubitsError);
        for (const auto& [kind, qubit, errors] : m_single_gate_errors)
            if (kind == type && (qubit == -1 || names_qubit(qubit, qubits[0])))
                return errors;
    } else {
        if (qubits.size() < 2)
            throw std::runtime_error(kLookupQubitsError);
        const uint64_t low = std::min(qubits[0], qubits[1]);
        const uint64_t high = std::max(qubits[0], qubits[1]);
        for (const auto& [kind, first, second, errors] : m_double_gate_errors)
            if (kind == type && ((first == -1 && second == -1) ||
                                 (names_qubit(first, low) && names_qubit(second, high))))
                return errors;
    }
    throw std::runtime_error("get_quantum_error");
}

const ReadOutTable* NoiseModel::find_read_out_error(uint64_t qubit) const
{
    // A qubit above INT32_MAX cannot be a key, and casting it could wrap onto another key, so it
    // goes straight to the -1 fallback. A table for the specific qubit wins over the every-qubit
    // table, and nullptr means there is no read-out error.
    if (qubit <= kLargestQubit) {
        auto it = m_read_out_errors.find(static_cast<int32_t>(qubit));
        if (it != m_read_out_errors.end())
            return &it->second;
    }
    auto it = m_read_out_errors.find(-1);
    return it == m_read_out_errors.end() ? nullptr : &it->second;
}

void NoiseModel::set_single_gate_error(GateType type, const QuantumError& error,
                                       const Qubits& qubits)
{
    if (!is_single_gate(type))
        throw std::runtime_error(kSetQubitsError);
    check_qubit_range(qubits, "set_single_gate_error");
    // No qubits means a single -1 entry for the type.
    if (qubits.empty()) {
        update_error_tuple(type, -1, error);
        return;
    }
    for (auto q : qubits)
        update_error_tuple(type, static_cast<int32_t>(q), error);
}

void NoiseModel::set_double_gate_error(GateType type, const QuantumError& error,
                                       const Qubits& qubits)
{
    if (is_single_gate(type))
        throw std::runtime_error(kSetQubitsError);
    check_qubit_range(qubits, "set_double_gate_error");
    if (qubits.empty()) {
        update_error_tuple(type, -1, -1, error);
        return;
    }
    // Every unordered pair of the listed qubits gets an entry, stored smaller first and
    // deduplicated by the set. For example, {2, 0, 1} gives (0, 1), (0, 2) and (1, 2), so the gate
    // on any two of those qubits finds the error.
    std::set<std::pair<int32_t, int32_t>> pairs;
    for (size_t i = 0; i < qubits.size(); ++i)
        for (size_t j = i + 1; j < qubits.size(); ++j) {
            const auto a = static_cast<int32_t>(qubits[i]);
            const auto b = static_cast<int32_t>(qubits[j]);
            pairs.emplace(std::min(a, b), std::max(a, b));
        }
    for (const auto& [first, second] : pairs)
        update_error_tuple(type, first, second, error);
}

// With qubit -1 the error goes to the first entry of this type, whatever its qubit, and a new -1
// entry is made only when the type has none. A specific qubit appends to that qubit's entry or
// starts a new one.
void NoiseModel::update_error_tuple(GateType type, int32_t qubit, const QuantumError& error)
{
    if (!is_single_gate(type))
        throw std::runtime_error(kUpdateTupleError);
    for (auto& [kind, entry_qubit, errors] : m_single_gate_errors)
        if (kind == type && (qubit == -1 || entry_qubit == qubit)) {
            errors.push_back(error);
            return;
        }
    m_single_gate_errors.emplace_back(type, qubit, std::vector<QuantumError>{error});
}

void NoiseModel::update_error_tuple(GateType type, int32_t first, int32_t second,
                                    const QuantumError& error)
{
    if (is_single_gate(type))
        throw std::runtime_error(kUpdateTupleError);
    // An all-pair error is appended to every entry of this type up to and including an existing
    // all-pair entry, then stops. Without such an entry it reaches all of them and adds the (-1,
    // -1) entry at the end. For example, entries (0, 1) and (1, 2) each get the error and a new
    // (-1, -1) entry follows.
    if (first == -1 && second == -1) {
        for (auto& [kind, entry_first, entry_second, errors] : m_double_gate_errors) {
            if (kind != type)
                continue;
            errors.push_back(error);
            if (entry_first == -1 && entry_second == -1)
                return;
        }
        m_double_gate_errors.emplace_back(type, -1, -1, std::vector<QuantumError>{error});
        return;
    }
    for (auto& [kind, entry_first, entry_second, errors] : m_double_gate_errors)
        if (kind == type && entry_first == first && entry_second == second) {
            errors.push_back(error);
            return;
        }
    m_double_gate_errors.emplace_back(type, first, second, std::vector<QuantumError>{error});
}

} // namespace Tavrin3
