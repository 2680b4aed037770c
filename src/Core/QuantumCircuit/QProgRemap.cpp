// QProg::remap: renumbering a program's qubits and classical bits, its
// branch and loop conditions included.

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/OperationHandler.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QubitLimit.h"
#include "Utils/CheckedLookup.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

// Checks a remapping list: entries are non-negative and distinct.
void check_remap_list(const std::vector<int32_t>& values, const char* name)
{
    // Negatives are refused first; sorting a copy then puts duplicates next to each other, so [2,
    // 0, 2] is refused.
    if (std::any_of(values.begin(), values.end(), [](int32_t v) { return v < 0; }))
        throw std::invalid_argument(std::string(name) + " contains negative values.");
    std::vector<int32_t> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
        throw std::invalid_argument(std::string(name) + " contains duplicate values.");
}

// Maps the k-th smallest used number to values[k]; other numbers stay.
struct ListTable {
    std::vector<uint64_t> used; // ascending
    const std::vector<int32_t>& values;

    // With used {1, 4, 7} and values {10, 11, 12}, 4 maps to 11 and 5 stays 5.
    uint64_t operator()(uint64_t n) const
    {
        auto it = std::lower_bound(used.begin(), used.end(), n);
        if (it == used.end() || *it != n)
            return n;
        // Indexed by rank among the used numbers, so values must hold at least as many entries as
        // used.
        return static_cast<uint64_t>(values[static_cast<size_t>(it - used.begin())]);
    }
};

void check_map_values(const std::map<uint64_t, uint64_t>& map)
{
    std::set<uint64_t> seen;
    // Keys are distinct because they are map keys; values are checked here so that no two sources
    // map to one target.
    for (const auto& [key, value] : map)
        if (!seen.insert(value).second)
            throw std::invalid_argument("remap map contains duplicate bits: " + std::to_string(value));
}

// Rewrites the branch and loop conditions of a program through map_cbit.
template <class MapCBit>
void remap_conditions(QProg& prog, MapCBit& map_cbit)
{
    auto rewrite = [&map_cbit](CBitConditionExpression& condition) {
        // Else conditions have no bits to rewrite.
        if (condition.m_is_else)
            return;
        std::vector<uint64_t> bits = condition.m_cbits;
        for (auto& b : bits)
            b = map_cbit(b);
        // The condition is rebuilt from the mapped bits, so its key follows the new bits.
        condition = CBitConditionExpression(bits);
    };
    if (prog.m_if_data) {
        for (auto& condition : prog.m_if_data->m_branch_exps)
            rewrite(condition);
        // The set of used keys is rebuilt from the rewritten conditions.
        if (prog.m_if_data->m_used_keys) {
            prog.m_if_data->m_used_keys->clear();
            for (const auto& condition : prog.m_if_data->m_branch_exps)
                prog.m_if_data->m_used_keys->insert(condition.m_key);
        }
    }
    if (prog.m_while_condition)
        rewrite(*prog.m_while_condition);
}

} // namespace

QProg& QProg::remap(const std::vector<int32_t>& qubits, const std::vector<int32_t>& cbits)
{
    const uint64_t qubit_count = qubits_num();
    const uint64_t cbit_count = cbits_num();
    // Each table holds a copy of the program's qubit or cbit list, sorted in place below.
    ListTable qubit_table{m_register.m_qubits, qubits};
    ListTable cbit_table{m_cbits, cbits};
    std::sort(qubit_table.used.begin(), qubit_table.used.end());
    std::sort(cbit_table.used.begin(), cbit_table.used.end());
    // A list must cover every used number; entries beyond that count are never read.
    if (qubits.size() < qubit_table.used.size())
        report_failure(FailurePlaces::kProgRemapQubits, "remap qubits size error.");
    if (cbits.size() < cbit_table.used.size())
        report_failure(FailurePlaces::kProgRemapCBits, "remap cbits size error.");
    check_remap_list(qubits, "remap_qubits");
    check_remap_list(cbits, "remap_cbits");

    // A number the caches do not cover is refused before anything changes.
    auto check_qubit = [qubit_count](uint64_t q) {
        if (q >= qubit_count)
            throw std::out_of_range(Utils::kVectorOutOfRange);
    };
    auto check_cbit = [cbit_count](uint64_t b) {
        if (b >= cbit_count)
            throw std::out_of_range(Utils::kVectorOutOfRange);
    };
    // Every number is checked against the counts before any rewrite, so a failed check leaves the
    // program unchanged.
    OperationHandler::for_each_number(m_operations, check_qubit, check_cbit);

    // Nested programs keep their lists and rescan, as this one does.
    auto on_program = [&cbit_table](QProg& nested) {
        remap_conditions(nested, cbit_table);
        nested.m_register.reset_cache();
        nested.m_cbits_cache_valid = false;
    };
    OperationHandler::remap(m_operations, qubit_table, cbit_table, on_program);
    // This program's own conditions are rewritten after those of its nested programs.
    remap_conditions(*this, cbit_table);
    m_register.reset_cache();
    m_cbits_cache_valid = false;
    return *this;
}

QProg& QProg::remap(std::initializer_list<int32_t> qubits, std::initializer_list<int32_t> cbits)
{
    return remap(std::vector<int32_t>(qubits), std::vector<int32_t>(cbits));
}

QProg& QProg::remap(std::map<uint64_t, uint64_t> qubit_map, std::map<uint64_t, uint64_t> cbit_map)
{
    // All checks run before anything is rewritten.
    check_map_values(qubit_map);
    check_map_values(cbit_map);
    for (const auto& entry : qubit_map)
        check_qubit_index(entry.second, "QProg::remap");
    for (const auto& entry : cbit_map)
        check_cbit_index(entry.second, "QProg::remap");
    auto map_qubit = [&qubit_map](uint64_t q) {
        auto it = qubit_map.find(q);
        return it == qubit_map.end() ? q : it->second;
    };
    auto map_cbit = [&cbit_map](uint64_t b) {
        auto it = cbit_map.find(b);
        return it == cbit_map.end() ? b : it->second;
    };
    // Every program's lists are rewritten, sorted and rescanned.
    auto rewrite_caches = [&](QProg& prog) {
        remap_conditions(prog, map_cbit);
        Qubits qubits = prog.m_register.m_qubits;
        for (auto& q : qubits)
            q = map_qubit(q);
        std::sort(qubits.begin(), qubits.end());
        qubits.erase(std::unique(qubits.begin(), qubits.end()), qubits.end());
        prog.m_register.m_size = qubits.empty() ? 0 : qubit_count_through(qubits.back(), "QProg::remap");
        prog.m_register.assign_qubits(std::move(qubits));
        prog.m_register.reset_cache();
        CBits bits = prog.m_cbits;
        for (auto& b : bits)
            b = map_cbit(b);
        std::sort(bits.begin(), bits.end());
        bits.erase(std::unique(bits.begin(), bits.end()), bits.end());
        prog.m_cbits = std::move(bits);
        prog.m_cbits_cache_valid = false;
    };
    // Nested programs are rewritten before this one.
    OperationHandler::remap(m_operations, map_qubit, map_cbit, rewrite_caches);
    rewrite_caches(*this);
    return *this;
}

} // namespace Tavrin3
