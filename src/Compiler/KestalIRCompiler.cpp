#include "Compiler/KestalIRCompiler.h"

#include <stdexcept>

namespace TavrinCompiler {

KestalIRCompiler::KestalIRCompiler(std::shared_ptr<std::istream> input,
                                   std::shared_ptr<DebugCallTree> call_tree)
    : m_input(std::move(input)), m_call_tree(std::move(call_tree))
{
    // The reader itself is not part of the library yet.
    throw std::runtime_error("Reading KestalIR is not available yet.");
}

std::vector<Tavrin3::QProgNode>& KestalIRCompiler::get_nodes()
{
    return m_nodes;
}

} // namespace TavrinCompiler
