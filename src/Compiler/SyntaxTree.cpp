/*
 * Gives syntax-tree nodes their values and their visitor dispatch. DeclarationExpression passes
 * each numeric query on to the expression it wraps. MeasureExpression answers the same queries
 * from the index expression of the measured operand, and throws when the operand or its index is
 * absent. Each statement's accept gives the visitor a shared pointer to the node itself, matched
 * to that node's visit method.
 */
#include "Compiler/SyntaxTree.h"

#include <stdexcept>

namespace CompilerParser {

namespace {

// Used by MeasureExpression's numeric getters: a null operand and an operand with no index both
// raise the same runtime_error, so a whole-register measure such as 'measure q' cannot be asked
// for a number.
const Expression& index_of(const std::shared_ptr<GateOperand>& operand)
{
    if (!operand || !operand->index)
        throw std::runtime_error("MeasureExpression: the measured operand has no index.");
    return *operand->index;
}

} // namespace

// Each getter forwards to the wrapped expression unchanged, so a declaration's value is exactly
// that of the expression inside it.
double DeclarationExpression::getFP() const { return expression->getFP(); }
bool DeclarationExpression::getBool() const { return expression->getBool(); }
int64_t DeclarationExpression::getSInt() const { return expression->getSInt(); }
uint64_t DeclarationExpression::getUInt() const { return expression->getUInt(); }

// Only the operand name is returned, without its index, and an empty string when there is no
// operand.
std::string MeasureExpression::toString() const { return operand ? operand->name : std::string(); }
// For 'measure q[2]' these return the value of the index expression, here 2, and not a measured
// result.
double MeasureExpression::getFP() const { return index_of(operand).getFP(); }
int64_t MeasureExpression::getSInt() const { return index_of(operand).getSInt(); }
uint64_t MeasureExpression::getUInt() const { return index_of(operand).getUInt(); }

// shared_from_this of the node's own class: a node no shared pointer owns
// raises std::bad_weak_ptr before any visitor operation runs.
void VersionDeclaration::accept(StatementVisitor& visitor)
{
    visitor.visitVersionDeclaration(std::enable_shared_from_this<VersionDeclaration>::shared_from_this());
}
void AssignmentStatement::accept(StatementVisitor& visitor)
{
    visitor.visitAssignmentStatement(std::enable_shared_from_this<AssignmentStatement>::shared_from_this());
}
void ResetStatement::accept(StatementVisitor& visitor)
{
    visitor.visitResetStatement(std::enable_shared_from_this<ResetStatement>::shared_from_this());
}
void BarrierStatement::accept(StatementVisitor& visitor)
{
    visitor.visitBarrierStatement(std::enable_shared_from_this<BarrierStatement>::shared_from_this());
}
void IfStatement::accept(StatementVisitor& visitor)
{
    visitor.visitIfStatement(std::enable_shared_from_this<IfStatement>::shared_from_this());
}
void GateCallStatement::accept(StatementVisitor& visitor)
{
    visitor.visitGateCallStatement(std::enable_shared_from_this<GateCallStatement>::shared_from_this());
}
void GateDeclaration::accept(StatementVisitor& visitor)
{
    visitor.visitGateDeclaration(std::enable_shared_from_this<GateDeclaration>::shared_from_this());
}

} // namespace CompilerParser
