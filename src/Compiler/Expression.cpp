#include "Compiler/Expression.h"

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

size_t checked_depth(size_t depth)
{
    if (depth > kMaxExpressionDepth)
        throw std::runtime_error("Statement | The expression is nested too deeply. Exit.\n");
    return depth;
}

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
    if (value < 0.0)
        return static_cast<uint64_t>(to_sint(value));
    if (value >= 18446744073709551615.0)
        return std::numeric_limits<uint64_t>::max();
    return static_cast<uint64_t>(value);
}

int64_t wrap(uint64_t value)
{
    return static_cast<int64_t>(value);
}

} // namespace

UnaryExpression::UnaryExpression(std::shared_ptr<Expression> operand_, int32_t op_)
    : Expression(checked_depth(depth_of(operand_) + 1)), operand(std::move(operand_)), op(op_)
{
}

double UnaryExpression::getFP() const
{
    switch (op) {
    case 0:
        return static_cast<double>(~operand_of(operand).getSInt());
    case 1:
        return operand_of(operand).getBool() ? 0.0 : 1.0;
    case 2:
        return 0.0 - operand_of(operand).getFP();
    default:
        throw std::runtime_error(kNotValid);
    }
}

bool UnaryExpression::getBool() const
{
    if (op == 1)
        return !operand_of(operand).getBool();
    return getFP() != 0.0;
}

int64_t UnaryExpression::getSInt() const
{
    switch (op) {
    case 0:
        return ~operand_of(operand).getSInt();
    case 1:
        return operand_of(operand).getBool() ? 0 : 1;
    case 2:
        return wrap(0 - static_cast<uint64_t>(operand_of(operand).getSInt()));
    default:
        throw std::runtime_error(kNotValid);
    }
}

uint64_t UnaryExpression::getUInt() const
{
    switch (op) {
    case 0:
        return ~operand_of(operand).getUInt();
    case 1:
        return operand_of(operand).getBool() ? 0 : 1;
    case 2:
        return 0 - operand_of(operand).getUInt();
    default:
        throw std::runtime_error(kNotValid);
    }
}

BinaryExpression::BinaryExpression(int32_t op_, std::shared_ptr<Expression> left_,
                                   std::shared_ptr<Expression> right_)
    : Expression(checked_depth(std::max(depth_of(left_), depth_of(right_)) + 1)), op(op_),
      left(std::move(left_)), right(std::move(right_))
{
}

double BinaryExpression::getFP() const
{
    const Expression& l = operand_of(left);
    const Expression& r = operand_of(right);
    if (op == 4) {
        const double divisor = r.getFP();
        if (divisor == 0.0)
            throw std::runtime_error(std::string(kDivisionByZero) + "\n");
        return l.getFP() / divisor;
    }
    const double a = l.getFP();
    const double b = r.getFP();
    switch (op) {
    case 0: return std::pow(a, b);
    case 1: return a + b;
    case 2: return a - b;
    case 3: return a * b;
    case 8: return a < b ? 1.0 : 0.0;
    case 9: return a <= b ? 1.0 : 0.0;
    case 10: return a > b ? 1.0 : 0.0;
    case 11: return a >= b ? 1.0 : 0.0;
    case 12: return a == b ? 1.0 : 0.0;
    case 13: return a != b ? 1.0 : 0.0;
    default: throw std::runtime_error(kNotValid);
    }
}

bool BinaryExpression::getBool() const
{
    if (op == 12)
        return operand_of(left).getBool() == operand_of(right).getBool();
    if (op == 13)
        return operand_of(left).getBool() != operand_of(right).getBool();
    throw std::runtime_error(kNotValid);
}

int64_t BinaryExpression::getSInt() const
{
    const Expression& l = operand_of(left);
    const Expression& r = operand_of(right);
    if (op == 4) {
        const int64_t divisor = r.getSInt();
        if (divisor == 0)
            throw std::runtime_error(kDivisionByZero);
        const int64_t dividend = l.getSInt();
        if (divisor == -1)
            return wrap(0 - static_cast<uint64_t>(dividend));
        return dividend / divisor;
    }
    const int64_t a = l.getSInt();
    const int64_t b = r.getSInt();
    const uint64_t ua = static_cast<uint64_t>(a);
    const uint64_t ub = static_cast<uint64_t>(b);
    switch (op) {
    case 0: return to_sint(std::pow(static_cast<double>(a), static_cast<double>(b)));
    case 1: return wrap(ua + ub);
    case 2: return wrap(ua - ub);
    case 3: return wrap(ua * ub);
    case 8: return a < b;
    case 9: return a <= b;
    case 10: return a > b;
    case 11: return a >= b;
    case 12: return a == b;
    case 13: return a != b;
    default: throw std::runtime_error(kNotValid);
    }
}

uint64_t BinaryExpression::getUInt() const
{
    const Expression& l = operand_of(left);
    const Expression& r = operand_of(right);
    if (op == 4) {
        const uint64_t divisor = r.getUInt();
        if (divisor == 0)
            throw std::runtime_error(std::string(kDivisionByZero) + "\n");
        return l.getUInt() / divisor;
    }
    const uint64_t a = l.getUInt();
    const uint64_t b = r.getUInt();
    switch (op) {
    case 0: return to_uint(std::pow(static_cast<double>(a), static_cast<double>(b)));
    case 1: return a + b;
    case 2: return a - b;
    case 3: return a * b;
    case 8: return a < b;
    case 9: return a <= b;
    case 10: return a > b;
    case 11: return a >= b;
    case 12: return a == b;
    case 13: return a != b;
    default: throw std::runtime_error(kNotValid);
    }
}

Constant::Constant(int64_t value_, bool is_signed_) : value(value_), is_signed(is_signed_) {}

Constant::Constant(double value_) : value(value_), is_signed(true), is_floating(true) {}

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
    if (const auto* i = std::get_if<int64_t>(&value))
        return static_cast<uint64_t>(*i);
    return std::get<bool>(value) ? 1 : 0;
}

double Constant::getNumber() const
{
    if (is_floating)
        return getFP();
    if (is_signed)
        return static_cast<double>(getSInt());
    return static_cast<double>(getUInt());
}

namespace {

[[noreturn]] void identifier_failure(const std::string& name, const char* getter, const char* thrown)
{
    std::cout << "current identifier:" << name << "\n";
    std::cout << "Error: <Pos>:Statement >IdentifierExpression > " << getter << "\n";
    throw thrown;
}

[[noreturn]] void list_failure(const char* getter, const char* thrown)
{
    std::cout << "Error: <Pos>:Statement >IdentifierList > " << getter << "\n";
    throw thrown;
}

} // namespace

double IdentifierExpression::getFP() const
{
    if (name == "pi" || name == "PI")
        return 3.141592653589793;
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
