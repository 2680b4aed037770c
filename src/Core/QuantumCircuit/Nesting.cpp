/*
 * Measures how deeply circuits and programs sit inside one another, counting the outermost as
 * level 1, using an explicit stack rather than recursion. refuse_deep_nesting uses such a depth to
 * refuse nesting an operand one level further when that would exceed kMaxNestingDepth.
 */
#include "Core/QuantumCircuit/Nesting.h"

#include <algorithm>
#include <utility>
#include <variant>
#include <vector>

#include "Core/QuantumCircuit/QProg.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

// One entry per circuit or program still to be looked into, with its level.
using Pending = std::vector<std::pair<const std::vector<CircuitOperation>*, std::size_t>>;
using PendingProgs = std::vector<std::pair<const std::vector<ProgOperation>*, std::size_t>>;

// Pending programs are drained before circuits because programs can hold both circuits and
// programs. Circuits are only searched for nested circuits. The result is the largest level
// popped, for example 2 for a program holding one circuit with plain gates.
std::size_t deepest(Pending circuits, PendingProgs progs)
{
    std::size_t depth = 0;
    while (!circuits.empty() || !progs.empty()) {
        if (!progs.empty()) {
            const auto [ops, level] = progs.back();
            progs.pop_back();
            depth = std::max(depth, level);
            for (const auto& op : *ops) {
                if (const auto* circuit = std::get_if<QCircuit>(&op))
                    circuits.emplace_back(&circuit->m_operations, level + 1);
                else if (const auto* prog = std::get_if<QProg>(&op))
                    progs.emplace_back(&prog->m_operations, level + 1);
            }
            continue;
        }
        const auto [ops, level] = circuits.back();
        circuits.pop_back();
        depth = std::max(depth, level);
        for (const auto& op : *ops)
            if (const auto* circuit = std::get_if<QCircuit>(&op))
                circuits.emplace_back(&circuit->m_operations, level + 1);
    }
    return depth;
}

} // namespace

std::size_t nesting_depth(const QCircuit& circuit)
{
    return deepest({{&circuit.m_operations, 1}}, {});
}

std::size_t nesting_depth(const QProg& prog)
{
    return deepest({}, {{&prog.m_operations, 1}});
}

void refuse_deep_nesting(std::size_t operand_depth, const char* function)
{
    // The operand gains one level by being nested. With a limit of L, an operand already L deep is
    // refused, and one L-1 deep is accepted.
    if (operand_depth + 1 > kMaxNestingDepth)
        TAVRIN_FAIL(function, failure_message("nesting a circuit or program of ", operand_depth,
                                              " levels would pass the limit of ", kMaxNestingDepth,
                                              " levels of circuits and programs inside one another"));
}

} // namespace Tavrin3
