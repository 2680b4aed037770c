#pragma once
/// Entry of the KestalIR compiler used by the program constructor from text.

#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QProgNode.h"

namespace TavrinCompiler {

/// Call-tree record of one compilation, labelled by its caller.
class DebugCallTree {
public:
    explicit DebugCallTree(std::string label) : m_label(std::move(label)) {}
    const std::string& label() const { return m_label; }

private:
    std::string m_label;
};

/// Compiles one KestalIR input: constructing it reads and parses the whole
/// stream (positioned at its start); any failure propagates as an exception.
class KestalIRCompiler {
public:
    KestalIRCompiler(std::shared_ptr<std::istream> input, std::shared_ptr<DebugCallTree> call_tree);

    /// The top-level nodes of the whole input, in text order.
    std::vector<Tavrin3::QProgNode>& get_nodes();

private:
    std::shared_ptr<std::istream> m_input;
    std::shared_ptr<DebugCallTree> m_call_tree;
    std::vector<Tavrin3::QProgNode> m_nodes;
};

} // namespace TavrinCompiler
