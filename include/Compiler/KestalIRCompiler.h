#pragma once
/// Entry of the KestalIR compiler used by the program constructor from text.

#include <istream>
#include <memory>
#include <vector>

#include "Compiler/DebugCallTree.h"
#include "Core/QuantumCircuit/QProgNode.h"

namespace CompilerKestalIR {
class KestalIRTokenHelper;
class KestalIRScanner;
class IRQProgNodeCollectorParser;
} // namespace CompilerKestalIR

namespace TavrinCompiler {

/// Compiles one KestalIR input: constructing it reads and parses the whole
/// stream; any failure propagates as an exception.
class KestalIRCompiler {
public:
    KestalIRCompiler(std::shared_ptr<std::istream> input, std::shared_ptr<DebugCallTree> call_tree);
    ~KestalIRCompiler();

    /// The top-level nodes of the whole input, in text order.
    std::vector<Tavrin3::QProgNode>& get_nodes();

    std::shared_ptr<CompilerKestalIR::KestalIRTokenHelper> token_helper;
    std::shared_ptr<CompilerKestalIR::KestalIRScanner> scanner;
    std::shared_ptr<CompilerKestalIR::IRQProgNodeCollectorParser> parser;
    std::shared_ptr<DebugCallTree> call_tree;
};

} // namespace TavrinCompiler
