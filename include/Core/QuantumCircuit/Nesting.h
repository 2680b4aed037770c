#pragma once
/// How deeply circuits and programs are nested inside one another, and the
/// cap that appending enforces on it.
///
/// Every walk over a circuit or program (flattening, drawing, writing text,
/// running) descends one call per level, so an unbounded nesting depth would
/// overflow the stack. Appending refuses an operand that would take the
/// result past the cap; the cap leaves room for the deepest nesting the
/// KestalIR compiler builds.

#include <cstddef>

namespace Tavrin3 {

class QCircuit;
class QProg;

/// Most levels of circuits and programs inside one another: a circuit or
/// program that holds only gates is one level, each enclosing one adds one.
/// The program made from a circuit (`QProg(const QCircuit&)`) wraps it without
/// the check, so walks meet at most kMaxNestingDepth + 1 levels.
constexpr std::size_t kMaxNestingDepth = 1024;

/// Levels of the circuit: 1 for gates only, 1 + the deepest nested circuit
/// otherwise. Iterative, so it is safe on any depth.
std::size_t nesting_depth(const QCircuit& circuit);
/// Levels of the program, counting nested circuits and programs alike.
std::size_t nesting_depth(const QProg& prog);

/// Refuses, with a failure line, to nest an operand of `operand_depth` levels
/// one level down when that passes kMaxNestingDepth. `function` names the caller.
void refuse_deep_nesting(std::size_t operand_depth, const char* function);

} // namespace Tavrin3
