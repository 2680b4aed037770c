#pragma once
/// Expression trees of the KestalIR compiler and their evaluation.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace CompilerParser {

/// Deepest expression tree the parsers build; deeper text is refused so that
/// evaluation and destruction stay within the stack.
constexpr size_t kMaxExpressionDepth = 512;

/// An expression node. Every getter evaluates the whole subtree.
class Expression {
public:
    virtual ~Expression() = default;
    virtual std::string toString() const = 0;
    virtual double getFP() const = 0;
    virtual bool getBool() const = 0;
    virtual int64_t getSInt() const = 0;
    virtual uint64_t getUInt() const = 0;

    /// Levels of the tree below and including this node.
    size_t depth() const { return m_depth; }

protected:
    explicit Expression(size_t depth = 1) : m_depth(depth) {}

private:
    size_t m_depth;
};

/// Operator codes of expression nodes; the numbers are the nodes' `op` values.
namespace ExpressionOp {
/// Prefix operators.
enum Unary : int32_t { BitNot = 0, LogicalNot = 1, Negate = 2 };
/// Two-operand operators; the comparisons are Less .. NotEqual.
enum Binary : int32_t {
    Power = 0,
    Plus = 1,
    Minus = 2,
    Times = 3,
    Divide = 4,
    Less = 8,
    LessEqual = 9,
    Greater = 10,
    GreaterEqual = 11,
    Equal = 12,
    NotEqual = 13,
};
} // namespace ExpressionOp

/// Prefix operator: an ExpressionOp::Unary code, "~", "!" or "-".
class UnaryExpression : public Expression, public std::enable_shared_from_this<UnaryExpression> {
public:
    UnaryExpression(std::shared_ptr<Expression> operand, int32_t op);
    std::string toString() const override { return "UnaryExpr"; }
    double getFP() const override;
    bool getBool() const override;
    int64_t getSInt() const override;
    uint64_t getUInt() const override;

    std::shared_ptr<Expression> operand;
    int32_t op;
};

/// Two-operand operator: an ExpressionOp::Binary code, "^", "+", "-", "*",
/// "/", "<", "<=", ">", ">=", "==" or "!=".
class BinaryExpression : public Expression, public std::enable_shared_from_this<BinaryExpression> {
public:
    BinaryExpression(int32_t op, std::shared_ptr<Expression> left, std::shared_ptr<Expression> right);
    std::string toString() const override { return "BinaryExpr"; }
    double getFP() const override;
    bool getBool() const override;
    int64_t getSInt() const override;
    uint64_t getUInt() const override;

    int32_t op;
    std::shared_ptr<Expression> left;
    std::shared_ptr<Expression> right;
};

/// A literal number.
class Constant : public Expression {
public:
    Constant(int64_t value, bool is_signed);
    explicit Constant(double value);
    std::string toString() const override { return "Constant"; }
    double getFP() const override;
    bool getBool() const override;
    int64_t getSInt() const override;
    uint64_t getUInt() const override;
    virtual double getNumber() const;

    std::variant<int64_t, double, bool> value;
    bool is_signed = false;
    bool is_floating = false;
    bool is_bool = false;
};

/// A name; only "pi" and "PI" have a value, and only as a double.
class IdentifierExpression : public Expression, public std::enable_shared_from_this<IdentifierExpression> {
public:
    explicit IdentifierExpression(std::string name) : name(std::move(name)) {}
    std::string toString() const override { return "IdentifierExpr (" + name + ")"; }
    double getFP() const override;
    bool getBool() const override;
    int64_t getSInt() const override;
    uint64_t getUInt() const override;

    std::string name;
};

/// A list of names; it has no value.
class IdentifierList : public Expression, public std::enable_shared_from_this<IdentifierList> {
public:
    explicit IdentifierList(std::vector<std::shared_ptr<IdentifierExpression>> items)
        : items(std::move(items))
    {
    }
    std::string toString() const override { return "IdentifierList"; }
    double getFP() const override;
    bool getBool() const override;
    int64_t getSInt() const override;
    uint64_t getUInt() const override;

    std::vector<std::shared_ptr<IdentifierExpression>> items;
};

} // namespace CompilerParser
