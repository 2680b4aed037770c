#pragma once
/// Call-tree record of one compilation.

#include <deque>
#include <string>

namespace TavrinCompiler {

/// Call-tree record of one compilation; the label only tells who made it.
class DebugCallTree {
public:
    explicit DebugCallTree(std::string label) : m_label(std::move(label)) {}
    const std::string& label() const { return m_label; }

    std::deque<int> call_ids{-1};
    std::deque<std::string> call_names;
    int current_call = -1;

private:
    std::string m_label;
};

} // namespace TavrinCompiler
