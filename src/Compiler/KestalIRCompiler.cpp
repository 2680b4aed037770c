/*
 * Builds one token helper that a KestalIR scanner over the input and a node-collecting parser
 * share, parses the whole program while constructing, and then exposes the collected program
 * nodes.
 */
#include "Compiler/KestalIRCompiler.h"

#include "Compiler/IRQProgNodeCollectorParser.h"

namespace TavrinCompiler {

KestalIRCompiler::KestalIRCompiler(std::shared_ptr<std::istream> input, std::shared_ptr<DebugCallTree> call_tree_)
    : call_tree(std::move(call_tree_))
{
    token_helper = std::make_shared<CompilerKestalIR::KestalIRTokenHelper>();
    scanner = std::make_shared<CompilerKestalIR::KestalIRScanner>(std::move(input), token_helper, call_tree);
    parser = std::make_shared<CompilerKestalIR::IRQProgNodeCollectorParser>(scanner, token_helper, call_tree);
    parser->parseProgram();
}

KestalIRCompiler::~KestalIRCompiler() = default;

std::vector<Tavrin3::QProgNode>& KestalIRCompiler::get_nodes()
{
    // Returns a reference into the parser's collector rather than a copy.
    return parser->get_collector().get_nodes();
}

} // namespace TavrinCompiler
