/*
 * Builds a classical-bit condition whose key hashes its bit indices after sorting, so the same
 * bits listed in any order share a key; an else condition has no bits and is marked by its flag.
 */
#include "Core/QuantumCircuit/CBitConditionExpression.h"

#include <algorithm>
#include <functional>
#include <string>

namespace Tavrin3 {

namespace {

uint64_t condition_key(std::vector<uint64_t> cbits)
{
    std::sort(cbits.begin(), cbits.end());
    std::string text;
    // Each index ends with a comma, so {1,2} gives "1,2," but {12} gives "12,"; duplicates are
    // kept, so {1,1} and {1} get different text.
    for (auto b : cbits)
        text += std::to_string(b) + ",";
    return std::hash<std::string>{}(text);
}

} // namespace

CBitConditionExpression::CBitConditionExpression(const std::vector<uint64_t>& cbits)
    : m_cbits(cbits), m_is_else(false), m_key(condition_key(cbits))
{
}

CBitConditionExpression CBitConditionExpression::else_condition()
{
    CBitConditionExpression condition;
    condition.m_is_else = true;
    // This is the key of a condition built from an empty list, so only m_is_else tells the two
    // apart.
    condition.m_key = condition_key({});
    return condition;
}

} // namespace Tavrin3
