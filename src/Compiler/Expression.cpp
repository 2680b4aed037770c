/*
 * Evaluates the parser's expression trees: unary, binary, constant, identifier and identifier-list
 * nodes each answer as a double, a truth value, a signed or an unsigned 64-bit integer, and an
 * operator node asks its operands in the same form it was asked. Each node's depth is fixed and
 * capped at kMaxExpressionDepth when the node is built, so evaluation recursion stays bounded.
 * Integer arithmetic is done in uint64_t and wraps modulo 2^64, doubles become integers by
 * truncation with saturation, and a zero divisor or an unsupported operator throws. Names have no
 * value except pi or PI read as a double, lists never have one, and both report and throw.
 */
#include "Compiler/Expression.h"

#include "Compiler/FailureText.h"
#include "Utils/MathConstants.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>

namespace CompilerParser {

namespace {

constexpr const char* kDivisionByZero = "Statement | For a/b, b shouldn't be zero. Here, b is zero. Exit.";
constexpr const char* kNotValid = "Statement | The expression is not valid or not be supported. Exit. \n";

size_t depth_of(const std::shared_ptr<Expression>& node)
{
    return node ? node->depth() : 0;
}

// Thrown while the tree is built, so a too-deep expression is refused before any recursive
// evaluation.
size_t checked_depth(size_t depth)
{
    if (depth > kMaxExpressionDepth)
        throw std::runtime_error("Statement | The expression is nested too deeply. Exit.\n");
    return depth;
}

// A missing operand throws the invalid-expression message instead of being dereferenced.
const Expression& operand_of(const std::shared_ptr<Expression>& node)
{
    if (!node)
        throw std::runtime_error(kNotValid);
    return *node;
}

// Doubles to integers truncate toward zero; values past the range saturate,
// NaN gives 0, and negative values wrap as unsigned indices.
int64_t to_sint(double value)
{
    if (std::isnan(value))
        return 0;
    // 2^63 as a double; casting a value at or past it would be undefined, so 1e19 gives INT64_MAX,
    // while -2.7 truncates to -2.
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

uint64_t to_uint(double value)
{
    if (std::isnan(value))
        return 0;
    // Negatives go through the signed form and wrap: -1.0 gives 2^64 - 1.
    if (value < 0.0)
        return static_cast<uint64_t>(to_sint(value));
    // This literal rounds to 2^64 as a double, so the test catches every value the cast could not
    // hold.
    if (value >= 18446744073709551615.0)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(value);
}

// Arithmetic happens in uint64_t, where overflow is defined, and only the result is read as
// signed.
int64_t wrap(uint64_t value)
{
    return static_cast<int64_t>(value);
}

} // namespace

// A node is one deeper than its operand; a null operand counts as depth 0.
UnaryExpression::UnaryExpression(std::shared_ptr<Expression> operand_, int32_t op_)
    : Expression(checked_depth(depth_of(operand_) + 1)), operand(std::move(operand_)), op(op_)
{
}

double UnaryExpression::getFP() const
{
    switch (op) {
    case ExpressionOp::BitNot:
        // Bitwise not works on the signed integer form: ~5 is -6.
        return static_cast<double>(~operand_of(operand).getSInt());
    case ExpressionOp::LogicalNot:
        return operand_of(operand).getBool() ? 0.0 : 1.0;
    case ExpressionOp::Negate:
        return 0.0 - operand_of(operand).getFP();
    default:
        throw std::runtime_error(kNotValid);
    }
}

// Logical not is answered directly; every other operator reduces to its double value being
// nonzero.
bool UnaryExpression::getBool() const
{
    if (op == ExpressionOp::LogicalNot)
        return !operand_of(operand).getBool();
    return getFP() != 0.0;
}

int64_t UnaryExpression::getSInt() const
{
    switch (op) {
    case ExpressionOp::BitNot:
        return ~operand_of(operand).getSInt();
    case ExpressionOp::LogicalNot:
        return operand_of(operand).getBool() ? 0 : 1;
    case ExpressionOp::Negate:
        // Negating through uint64_t keeps INT64_MIN as INT64_MIN instead of overflowing.
        return wrap(0 - static_cast<uint64_t>(operand_of(operand).getSInt()));
    default:
        throw std::runtime_error(kNotValid);
    }
}

uint64_t UnaryExpression::getUInt() const
{
    switch (op) {
    case ExpressionOp::BitNot:
        return ~operand_of(operand).getUInt();
    case ExpressionOp::LogicalNot:
        return operand_of(operand).getBool() ? 0 : 1;
    case ExpressionOp::Negate:
        return 0 - operand_of(operand).getUInt();
    default:
        throw std::runtime_error(kNotValid);
    }
}

// Depth is one more than the deeper operand.
BinaryExpression::BinaryExpression(int32_t op_, std::shared_ptr<Expression> left_,
                                   std::shared_ptr<Expression> right_)
    : Expression(checked_depth(std::max(depth_of(left_), depth_of(right_)) + 1)), op(op_),
      left(std::move(left_)), right(std::move(right_))
{
}

namespace {

// Relies on Less through NotEqual being consecutive values of ExpressionOp.
bool is_comparison(int32_t op) { return op >= ExpressionOp::Less && op <= ExpressionOp::NotEqual; }

// The comparison `op` (one for which is_comparison holds) of a and b.
template <class T>
bool compare(int32_t op, T a, T b)
{
    switch (op) {
    case ExpressionOp::Less: return a < b;
    case ExpressionOp::LessEqual: return a <= b;
    case ExpressionOp::Greater: return a > b;
    case ExpressionOp::GreaterEqual: return a >= b;
    case ExpressionOp::Equal: return a == b;
    case ExpressionOp::NotEqual: return a != b;
    default: throw std::runtime_error(kNotValid);
    }
}

// "+", "-" and "*" of a and b: in doubles, or modulo 2^64 for the integer
// forms (the signed form reads the result back as two's complement).
template <class T>
T add_subtract_multiply(int32_t op, T a, T b)
{
    switch (op) {
    case ExpressionOp::Plus: return a + b;
    case ExpressionOp::Minus: return a - b;
    case ExpressionOp::Times: return a * b;
    default: throw std::runtime_error(kNotValid);
    }
}

} // namespace

double BinaryExpression::getFP() const
{
    const Expression& l = operand_of(left);
    const Expression& r = operand_of(right);
    // The divisor is evaluated first, and zero is refused even for doubles instead of giving an
    // infinity.
    if (op == ExpressionOp::Divide) {
        const double divisor = r.getFP();
        if (divisor == 0.0)
            throw std::runtime_error(std::string(kDivisionByZero) + "\n");
        return l.getFP() / divisor;
    }
    const double a = l.getFP();
    const double b = r.getFP();
    if (is_comparison(op))
        return compare(op, a, b) ? 1.0 : 0.0;
    if (op == ExpressionOp::Power)
        return std::pow(a, b);
    return add_subtract_multiply(op, a, b);
}

bool BinaryExpression::getBool() const
{
    // Only equality and inequality have a truth value here, and they compare the operands' truth
    // values, not their numbers; any other operator throws.
    if (op == ExpressionOp::Equal || op == ExpressionOp::NotEqual)
        return compare(op, operand_of(left).getBool(), operand_of(right).getBool());
    throw std::runtime_error(kNotValid);
}

int64_t BinaryExpression::getSInt() const
{
    const Expression& l = operand_of(left);
    const Expression& r = operand_of(right);
    if (op == ExpressionOp::Divide) {
        const int64_t divisor = r.getSInt();
        if (divisor == 0)
            throw std::runtime_error(kDivisionByZero);
        const int64_t dividend = l.getSInt();
        // INT64_MIN / -1 overflows, so a divisor of -1 is handled as a wrapping negation.
        if (divisor == -1)
            return wrap(0 - static_cast<uint64_t>(dividend));
        return dividend / divisor;
    }
    const int64_t a = l.getSInt();
    const int64_t b = r.getSInt();
    if (is_comparison(op))
        return compare(op, a, b);
    // Power is computed in double and saturated back: 2 to the 70 gives INT64_MAX.
    if (op == ExpressionOp::Power)
        return to_sint(std::pow(static_cast<double>(a), static_cast<double>(b)));
    return wrap(add_subtract_multiply(op, static_cast<uint64_t>(a), static_cast<uint64_t>(b)));
}

uint64_t BinaryExpression::getUInt() const
{
    const Expression& l = operand_of(left);
    const Expression& r = operand_of(right);
    if (op == ExpressionOp::Divide) {
        const uint64_t divisor = r.getUInt();
        if (divisor == 0)
            throw std::runtime_error(std::string(kDivisionByZero) + "\n");
        return l.getUInt() / divisor;
    }
    const uint64_t a = l.getUInt();
    const uint64_t b = r.getUInt();
    if (is_comparison(op))
        return compare(op, a, b);
    if (op == ExpressionOp::Power)
        return to_uint(std::pow(static_cast<double>(a), static_cast<double>(b)));
    return add_subtract_multiply(op, a, b);
}

Constant::Constant(int64_t value_, bool is_signed_) : value(value_), is_signed(is_signed_) {}

Constant::Constant(double value_) : value(value_), is_signed(true), is_floating(true) {}

// The constant holds a double, an int64_t or a bool, and each getter converts from whichever it
// holds.
double Constant::getFP() const
{
    if (const auto* d = std::get_if<double>(&value))
        return *d;
    if (const auto* i = std::get_if<int64_t>(&value))
        return static_cast<double>(*i);
    return std::get<bool>(value) ? 1.0 : 0.0;
}

bool Constant::getBool() const
{
    if (const auto* d = std::get_if<double>(&value))
        return *d != 0.0;
    if (const auto* i = std::get_if<int64_t>(&value))
        return *i != 0;
    return std::get<bool>(value);
}

int64_t Constant::getSInt() const
{
    if (const auto* d = std::get_if<double>(&value))
        return to_sint(*d);
    if (const auto* i = std::get_if<int64_t>(&value))
        return *i;
    return std::get<bool>(value) ? 1 : 0;
}

uint64_t Constant::getUInt() const
{
    if (const auto* d = std::get_if<double>(&value))
        return to_uint(*d);
    // A negative stored integer reads as its unsigned wrap.
    if (const auto* i = std::get_if<int64_t>(&value))
        return static_cast<uint64_t>(*i);
    return std::get<bool>(value) ? 1 : 0;
}

// Answers in the form the constant was made in, so an unsigned constant is read through getUInt
// and its stored bits are never taken as negative.
double Constant::getNumber() const
{
    if (is_floating)
        return getFP();
    if (is_signed)
        return static_cast<double>(getSInt());
    return static_cast<double>(getUInt());
}

namespace {

// The names that have a value (PI, pi and a custom gate's formal angles) are
// replaced before evaluation; any other name reaching it has none, and pi
// has one only as an angle.
[[noreturn]] void identifier_failure(const std::string& name, const char* getter, const char* thrown)
{
    // Prints the name and getter, then throws; pi and PI get their own reason because they do have
    // a value as a double.
    std::cout << "current identifier:" << name << "\n";
    std::cout << "Error: <Pos>:Statement >IdentifierExpression > " << getter << "\n";
    const bool pi = name == "pi" || name == "PI";
    const std::string why = pi ? "'" + name + "' has a value only as an angle" : "the name '" + name + "' has no value";
    throw kept_failure_text(std::string(thrown) + ": " + why);
}

[[noreturn]] void list_failure(const char* getter, const char* thrown)
{
    std::cout << "Error: <Pos>:Statement >IdentifierList > " << getter << "\n";
    // The thrown object is a const char*, not an exception class, so only a handler for that
    // pointer type catches it.
    throw thrown;
}

} // namespace

double IdentifierExpression::getFP() const
{
    // The only names with a value, and only in the double form.
    if (name == "pi" || name == "PI")
        return Tavrin3::MathConstants::kPi;
    identifier_failure(name, "getFP", "Error: <Pos>:IdentifierExpression getFP");
}

bool IdentifierExpression::getBool() const
{
    identifier_failure(name, "getBool", "Error: <Pos>:IdentifierExpression getBool");
}

int64_t IdentifierExpression::getSInt() const
{
    identifier_failure(name, "getSInt", "Error: <Pos>:IdentifierExpression getSInt");
}

uint64_t IdentifierExpression::getUInt() const
{
    identifier_failure(name, "getUInt", "Error: <Pos>:IdentifierExpression getUInt");
}

double IdentifierList::getFP() const
{
    list_failure("getFP", "Error: <Pos>:IdentifierList getFP");
}

bool IdentifierList::getBool() const
{
    list_failure("getBool", "Error: <Pos>:IdentifierList getBool");
}

int64_t IdentifierList::getSInt() const
{
    list_failure("getSInt", "Error: <Pos>:IdentifierList getSInt");
}

uint64_t IdentifierList::getUInt() const
{
    list_failure("getUInt", "Error: <Pos>:IdentifierList getUInt");
}

} // namespace CompilerParser
