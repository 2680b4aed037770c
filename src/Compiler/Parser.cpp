/*
 * Implements the shared part of a recursive-descent parser: a stack of scanner frames, each
 * sliding a previous/current/next token window, plus helpers that match tokens and raise errors
 * carrying line, column and source. Expressions descend parseExpression → comparison → term →
 * factor → exponentiation, one level per precedence, and each level builds a left-leaning
 * BinaryExpression tree. NestingGuard counts recursion in m_expression_nesting and throws once it
 * passes kMaxExpressionDepth. KestalIRExpressionParser pushes one frame over its own KestalIR
 * scanner.
 */
#include "Compiler/Parser.h"

#include "Compiler/FailureText.h"

#include <iostream>
#include <sstream>
#include <stdexcept>

namespace CompilerParser {

namespace {

constexpr const char* kNoScanner = "No scanner available";

/// Bounds the grammar's recursion (parentheses and prefix minus signs).
class NestingGuard {
public:
    // The increment is undone before throwing because a constructor that throws never runs its
    // destructor; without this the counter would stay one too high.
    explicit NestingGuard(size_t& depth) : m_depth(depth)
    {
        if (++m_depth > kMaxExpressionDepth) {
            --m_depth;
            throw std::runtime_error("Statement | The expression is nested too deeply. Exit.\n");
        }
    }
    ~NestingGuard() { --m_depth; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;

private:
    size_t& m_depth;
};

} // namespace

std::string describe_token(const Token& token, const std::shared_ptr<CompilerKestalIR::KestalIRTokenHelper>& helper)
{
    // Starts from the kind's name and appends the payload for kinds that carry one, e.g. an
    // integer literal 42 gives its kind name followed by " (42)".
    std::string text = Token::kindToString(token.kind, helper);
    switch (token.kind) {
    case Token::Identifier:
    case Token::CommentI:
    case Token::CommentO:
        text += " (" + token.text + ")";
        break;
    case Token::StringLiteral:
        text += " (\"" + token.text + "\")";
        break;
    case Token::IntegerLiteral:
        text += " (" + std::to_string(token.int_value) + ")";
        break;
    case Token::FloatLiteral: {
        std::ostringstream out;
        out << token.float_value;
        text += " (" + out.str() + ")";
        break;
    }
    default:
        break;
    }
    return text;
}

Parser::Parser(std::shared_ptr<CompilerKestalIR::KestalIRTokenHelper> token_helper_,
               std::shared_ptr<TavrinCompiler::DebugCallTree> call_tree_)
    : token_helper(std::move(token_helper_)), call_tree(std::move(call_tree_))
{
}

ScannerFrame& Parser::activeFrame()
{
    // Every token access goes through the innermost frame, so pushScanner must run before any scan
    // or lookup.
    if (frames.empty())
        throw std::runtime_error(kNoScanner);
    return frames.back();
}

const ScannerFrame& Parser::activeFrame() const
{
    if (frames.empty())
        throw std::runtime_error(kNoScanner);
    return frames.back();
}

Token Parser::currentToken() const
{
    return activeFrame().current;
}

bool Parser::atEnd() const
{
    return currentToken().kind == Token::EndOfFile;
}

void Parser::scan()
{
    ScannerFrame& frame = activeFrame();
    // Shifts the window by one token. A freshly pushed frame holds default tokens, so the
    // scanner's first token reaches current only on the second scan call; a frame without a
    // scanner keeps receiving default tokens.
    frame.previous = std::move(frame.current);
    frame.current = std::move(frame.next);
    frame.next = frame.scanner ? frame.scanner->next() : Token{};
}

void Parser::pushScanner(std::shared_ptr<Scanner> scanner)
{
    ScannerFrame frame;
    frame.token_helper = token_helper;
    frame.scanner = std::move(scanner);
    frames.push_back(std::move(frame));
}

std::shared_ptr<DebugInfo> Parser::makeDebugInfo(const Token& token) const
{
    auto info = std::make_shared<DebugInfo>();
    info->line = token.start.line;
    info->column = token.start.column;
    const auto& source = frames.empty() ? std::nullopt : frames.back().source;
    info->source = source ? *source : "<input>";
    info->parent = include_chain;
    return info;
}

void Parser::raiseError(const Token& token, const std::string& message)
{
    // Never returns, which is why expect and exponentiation can end in this call without a return
    // statement.
    std::cerr << position_prefix(token.start.line, token.start.column) << message << "\n";
    throw CompilerError(message, makeDebugInfo(token));
}

void Parser::refuse_at(const Token& token, const std::string& message, const std::string& detail)
{
    // The flag is set before throwing, so whoever catches the runtime_error can tell that its
    // message was built with the token's position.
    m_failure_placed = true;
    throw std::runtime_error(place_after(message, token.start.line, token.start.column, detail));
}

Token Parser::expect(Token::Kind kind, const std::optional<std::string>& note)
{
    Token token = currentToken();
    // On a match the matched token is returned, not the one that scan moves to.
    if (token.kind == kind) {
        scan();
        return token;
    }
    std::string message = "Expected '" + Token::kindToString(kind, token_helper) + "', got '" +
                          Token::kindToString(token.kind, token_helper) + "'.";
    if (note)
        message += " " + *note;
    message += "\nExpected(int) '" + std::to_string(static_cast<int32_t>(kind)) + "', got(int) '" +
               std::to_string(static_cast<int32_t>(token.kind)) + "'.";
    raiseError(token, message);
}

std::shared_ptr<Expression> Parser::parseExpression()
{
    // Both this level and exponentiation take a guard, so each parenthesis costs two depth units:
    // from depth 0, "((1))" reaches depth 6 at the literal (parseExpression 1, exponentiation 2,
    // then 3 and 4, then 5 and 6).
    NestingGuard guard(m_expression_nesting);
    std::shared_ptr<Expression> tree;
    const Token::Kind kind = currentKind();
    // A prefix operator covers only the following term: "-a*b + c" becomes Negate(a*b) + c, and !
    // and ~ bind the same way.
    if (kind == Token::Minus || kind == Token::ExclamationPoint || kind == Token::Tilde) {
        scan();
        const int32_t code = kind == Token::Minus ? ExpressionOp::Negate
                             : (kind == Token::ExclamationPoint ? ExpressionOp::LogicalNot : ExpressionOp::BitNot);
        tree = std::make_shared<UnaryExpression>(term(), code);
    } else {
        tree = comparison();
    }
    // Plus and minus are the loosest operators and fold to the left, with comparisons as their
    // operands: "a - b - c" is (a-b)-c and "a + b < c" is a + (b<c).
    for (;;) {
        const Token::Kind op = currentKind();
        if (op != Token::Plus && op != Token::Minus)
            return tree;
        scan();
        tree = std::make_shared<BinaryExpression>(op == Token::Plus ? ExpressionOp::Plus : ExpressionOp::Minus, tree,
                                                  comparison());
    }
}

std::shared_ptr<Expression> Parser::comparison()
{
    auto tree = term();
    for (;;) {
        int32_t code = -1;
        // Comparisons also chain to the left, so "a < b < c" becomes (a<b)<c.
        switch (currentKind()) {
        case Token::EqualsEquals: code = ExpressionOp::Equal; break;
        case Token::NotEquals: code = ExpressionOp::NotEqual; break;
        case Token::LessThan: code = ExpressionOp::Less; break;
        case Token::GreaterThan: code = ExpressionOp::Greater; break;
        case Token::LessThanEquals: code = ExpressionOp::LessEqual; break;
        case Token::GreaterThanEquals: code = ExpressionOp::GreaterEqual; break;
        default: return tree;
        }
        scan();
        tree = std::make_shared<BinaryExpression>(code, tree, term());
    }
}

std::shared_ptr<Expression> Parser::term()
{
    auto tree = factor();
    for (;;) {
        const Token::Kind op = currentKind();
        // Times and divide fold to the left over factors: "a / b * c" is (a/b)*c.
        if (op != Token::Asterisk && op != Token::Slash)
            return tree;
        scan();
        tree = std::make_shared<BinaryExpression>(op == Token::Asterisk ? ExpressionOp::Times : ExpressionOp::Divide,
                                                  tree, factor());
    }
}

std::shared_ptr<Expression> Parser::factor()
{
    auto tree = exponentiation();
    // The loop makes power fold to the left as well: "2^3^2" becomes (2^3)^2.
    while (currentKind() == Token::Caret) {
        scan();
        tree = std::make_shared<BinaryExpression>(ExpressionOp::Power, tree, exponentiation());
    }
    return tree;
}

std::shared_ptr<Expression> Parser::exponentiation()
{
    NestingGuard guard(m_expression_nesting);
    const Token token = currentToken();
    switch (token.kind) {
    case Token::IntegerLiteral:
        scan();
        // is_signed comes from the scanner, which sets it when the literal had a leading minus.
        return std::make_shared<Constant>(token.int_value, token.is_signed);
    case Token::FloatLiteral:
        scan();
        return std::make_shared<Constant>(token.float_value);
    case Token::PI:
        scan();
        // The keyword stands for this shortened value, not the full-precision pi.
        return std::make_shared<Constant>(3.14159265359);
    case Token::Identifier:
        scan();
        return std::make_shared<IdentifierExpression>(token.text);
    case Token::LParen: {
        scan();
        // A parenthesis restarts at the loosest level, so any operator may appear inside it.
        auto inner = parseExpression();
        expect(Token::RParen);
        return inner;
    }
    // Reached by a minus after a binary operator or after another minus, e.g. "a * -b"; each
    // nested minus takes one depth unit. With the KestalIR scanner, a minus directly before a
    // digit is folded into the literal and never arrives here.
    case Token::Minus:
        scan();
        return std::make_shared<UnaryExpression>(exponentiation(), ExpressionOp::Negate);
    default:
        raiseError(token, "Expected expression, got " + describe_token(token, token_helper) + ".");
    }
}

KestalIRExpressionParser::KestalIRExpressionParser(
    std::shared_ptr<std::istream> stream, std::shared_ptr<CompilerKestalIR::KestalIRTokenHelper> token_helper_,
    std::shared_ptr<TavrinCompiler::DebugCallTree> call_tree_)
    : Parser(token_helper_, call_tree_),
      m_scanner(std::make_shared<CompilerKestalIR::KestalIRScanner>(std::move(stream), token_helper_, call_tree_))
{
    pushScanner(m_scanner);
}

} // namespace CompilerParser
