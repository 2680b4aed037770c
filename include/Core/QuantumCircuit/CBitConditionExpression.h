#pragma once
/// The condition of a QIF branch or a QWHILE loop on classical bits.

#include <cstdint>
#include <vector>

namespace Tavrin3 {

/// Holds when every listed classical bit reads 1; an else condition always holds.
struct CBitConditionExpression {
    /// Condition on the given bits, in the order given.
    explicit CBitConditionExpression(const std::vector<uint64_t>& cbits);
    /// The condition of an else branch: no bits, always holds.
    static CBitConditionExpression else_condition();

    std::vector<uint64_t> m_cbits;
    bool m_is_else = false;
    /// Identity of the bit set (order does not matter, repeats do); two
    /// branches of one QIF program may not share it.
    uint64_t m_key = 0;

private:
    CBitConditionExpression() = default;
};

} // namespace Tavrin3
