/*
 * Declares the statement syntax tree that the parser builds, together with the visitor that walks
 * it. Each concrete statement overrides accept, so a StatementVisitor gets double dispatch: the
 * node's own class picks which visit method runs. Nodes are held through shared_ptr, so a subtree
 * can be shared between parents. Operands and gate modifiers are plain data hung under the
 * statements, and each statement carries the DebugInfo of its first token.
 */
#pragma once
/// Statement syntax tree built by the parser's second statement grammar.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Compiler/Expression.h"

namespace CompilerParser {

// Declared only: nodes hold DebugInfo through shared_ptr, so its full type is never needed here.
struct DebugInfo;
// Declared early because Statement::accept names it before its definition further down.
class StatementVisitor;

/// A statement node; `debugInfo` is the position of its first token.
class Statement {
public:
    // Takes the position by value and moves it in, so the caller's shared pointer is handed over
    // without a second reference-count step.
    explicit Statement(std::shared_ptr<DebugInfo> debugInfo) : debugInfo(std::move(debugInfo)) {}
    virtual ~Statement() = default;
    /// Hands the node to the visitor operation of its class.
    virtual void accept(StatementVisitor& visitor) = 0;

    std::shared_ptr<DebugInfo> debugInfo;
};

/// Base of the statements that act on qubits.
class QuantumStatement : public Statement {
public:
    using Statement::Statement;
};

/// An operand: a name with an optional index.
struct GateOperand {
    // Both arguments are taken by value and moved. A GateOperand can therefore be built from
    // temporaries without copying the name string.
    GateOperand(std::string name, std::shared_ptr<Expression> index)
        : name(std::move(name)), index(std::move(index))
    {
    }
    std::string name;
    std::shared_ptr<Expression> index;
};

/// The right side of an assignment.
class DeclarationExpression {
public:
    // The virtual destructor lets subclasses be owned and deleted through a DeclarationExpression
    // pointer. The four getters give the value of `expression` in each numeric form.
    explicit DeclarationExpression(std::shared_ptr<Expression> expression) : expression(std::move(expression)) {}
    virtual double getFP() const;
    virtual bool getBool() const;
    virtual int64_t getSInt() const;
    virtual uint64_t getUInt() const;
    virtual ~DeclarationExpression() = default;

    std::shared_ptr<Expression> expression;
};

/// A measurement used as a value; its numbers are those of the operand's index.
class MeasureExpression : public Expression, public std::enable_shared_from_this<MeasureExpression> {
public:
    explicit MeasureExpression(std::shared_ptr<GateOperand> operand) : operand(std::move(operand)) {}
    std::string toString() const override;
    double getFP() const override;
    // Returns false whatever the operand is, unlike the other getters, which come from the
    // operand's index.
    bool getBool() const override { return false; }
    int64_t getSInt() const override;
    uint64_t getUInt() const override;

    std::shared_ptr<GateOperand> operand;
};

class GateModifier : public std::enable_shared_from_this<GateModifier> {
public:
    virtual ~GateModifier() = default;
};

// Has no fields: its presence in a gate call's modifier list is the whole modifier.
class InvGateModifier : public GateModifier, public std::enable_shared_from_this<InvGateModifier> {};

class PowGateModifier : public GateModifier, public std::enable_shared_from_this<PowGateModifier> {
public:
    // The exponent is kept as an unevaluated expression tree.
    explicit PowGateModifier(std::shared_ptr<Expression> exponent) : exponent(std::move(exponent)) {}
    std::shared_ptr<Expression> exponent;
};

class CtrlGateModifier : public GateModifier, public std::enable_shared_from_this<CtrlGateModifier> {
public:
    // Stores both values as given; the constructor does not check `argument` against
    // `primaryForm`.
    CtrlGateModifier(bool primaryForm, std::shared_ptr<Expression> argument)
        : primaryForm(primaryForm), argument(std::move(argument))
    {
    }
    bool primaryForm;
    std::shared_ptr<Expression> argument;
};

class VersionDeclaration : public Statement, public std::enable_shared_from_this<VersionDeclaration> {
public:
    // The version number is stored as a double.
    VersionDeclaration(double version, std::shared_ptr<DebugInfo> info) : Statement(std::move(info)), version(version) {}
    void accept(StatementVisitor& visitor) override;
    double version;
};

class AssignmentStatement : public Statement, public std::enable_shared_from_this<AssignmentStatement> {
public:
    // `op` is kept as a plain int32_t rather than as a typed kind. `target` names the variable,
    // `index` selects an element of it, and `value` wraps the right-hand expression.
    AssignmentStatement(int32_t op, std::shared_ptr<IdentifierExpression> target, std::shared_ptr<Expression> index,
                        std::shared_ptr<DeclarationExpression> value, std::shared_ptr<DebugInfo> info)
        : Statement(std::move(info)), op(op), target(std::move(target)), index(std::move(index)),
          value(std::move(value))
    {
    }
    void accept(StatementVisitor& visitor) override;
    int32_t op;
    std::shared_ptr<IdentifierExpression> target;
    std::shared_ptr<Expression> index;
    std::shared_ptr<DeclarationExpression> value;
};

class ResetStatement : public QuantumStatement, public std::enable_shared_from_this<ResetStatement> {
public:
    ResetStatement(std::shared_ptr<GateOperand> operand, std::shared_ptr<DebugInfo> info)
        : QuantumStatement(std::move(info)), operand(std::move(operand))
    {
    }
    void accept(StatementVisitor& visitor) override;
    std::shared_ptr<GateOperand> operand;
};

class BarrierStatement : public QuantumStatement, public std::enable_shared_from_this<BarrierStatement> {
public:
    BarrierStatement(std::vector<std::shared_ptr<GateOperand>> operands, std::shared_ptr<DebugInfo> info)
        : QuantumStatement(std::move(info)), operands(std::move(operands))
    {
    }
    void accept(StatementVisitor& visitor) override;
    std::vector<std::shared_ptr<GateOperand>> operands;
};

class IfStatement : public Statement, public std::enable_shared_from_this<IfStatement> {
public:
    // Takes the then and else branches as separate lists. `statement` is not set here, so it stays
    // null unless something assigns it later.
    IfStatement(std::shared_ptr<Expression> condition, std::vector<std::shared_ptr<Statement>> thenBody,
                std::vector<std::shared_ptr<Statement>> elseBody, std::shared_ptr<DebugInfo> info)
        : Statement(std::move(info)), condition(std::move(condition)), thenBody(std::move(thenBody)),
          elseBody(std::move(elseBody))
    {
    }
    void accept(StatementVisitor& visitor) override;
    std::shared_ptr<Expression> condition;
    std::shared_ptr<Statement> statement;
    std::vector<std::shared_ptr<Statement>> thenBody;
    std::vector<std::shared_ptr<Statement>> elseBody;
};

class GateCallStatement : public QuantumStatement, public std::enable_shared_from_this<GateCallStatement> {
public:
    // Keeps the parts of a gate call in source order: the modifier list, then the classical
    // parameters, then the qubit operands.
    GateCallStatement(std::string name, std::vector<std::shared_ptr<GateModifier>> modifiers,
                      std::vector<std::shared_ptr<Expression>> params,
                      std::vector<std::shared_ptr<GateOperand>> operands, std::shared_ptr<DebugInfo> info)
        : QuantumStatement(std::move(info)), name(std::move(name)), modifiers(std::move(modifiers)),
          params(std::move(params)), operands(std::move(operands))
    {
    }
    void accept(StatementVisitor& visitor) override;
    std::string name;
    std::vector<std::shared_ptr<GateModifier>> modifiers;
    std::vector<std::shared_ptr<Expression>> params;
    std::vector<std::shared_ptr<GateOperand>> operands;
};

class GateDeclaration : public Statement, public std::enable_shared_from_this<GateDeclaration> {
public:
    // `body` holds QuantumStatement pointers, so only qubit-acting statements can sit inside a
    // gate definition. `opaque` marks a declaration that has no body of its own.
    GateDeclaration(std::string name, std::shared_ptr<IdentifierList> params, std::shared_ptr<IdentifierList> qubits,
                    std::vector<std::shared_ptr<QuantumStatement>> body, bool opaque, std::shared_ptr<DebugInfo> info)
        : Statement(std::move(info)), name(std::move(name)), params(std::move(params)), qubits(std::move(qubits)),
          body(std::move(body)), opaque(opaque)
    {
    }
    void accept(StatementVisitor& visitor) override;
    std::string name;
    std::shared_ptr<IdentifierList> params;
    std::shared_ptr<IdentifierList> qubits;
    std::vector<std::shared_ptr<QuantumStatement>> body;
    bool opaque;
};

/// Consumer of statement nodes.
class StatementVisitor {
public:
    virtual ~StatementVisitor() = default;
    virtual void visitGateDeclaration(std::shared_ptr<GateDeclaration> node) = 0;
    virtual void visitVersionDeclaration(std::shared_ptr<VersionDeclaration> node) = 0;
    // This visit, like the declaration and opaque visits below it, receives the base Statement
    // type, so an implementation has to find the concrete node itself.
    virtual void visitIncludeStatement(std::shared_ptr<Statement> node) = 0;
    virtual void visitDeclarationStatement(std::shared_ptr<Statement> node) = 0;
    virtual void visitOpaqueStatement(std::shared_ptr<Statement> node) = 0;
    virtual void visitGateCallStatement(std::shared_ptr<GateCallStatement> node) = 0;
    virtual void visitAssignmentStatement(std::shared_ptr<AssignmentStatement> node) = 0;
    virtual void visitBarrierStatement(std::shared_ptr<BarrierStatement> node) = 0;
    virtual void visitResetStatement(std::shared_ptr<ResetStatement> node) = 0;
    virtual void visitIfStatement(std::shared_ptr<IfStatement> node) = 0;
};

} // namespace CompilerParser
