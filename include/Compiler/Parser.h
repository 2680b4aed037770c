#pragma once
/// Parser base of the KestalIR compiler: token access, failures and the
/// expression grammar shared by every parser.

#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Compiler/DebugCallTree.h"
#include "Compiler/Expression.h"
#include "Compiler/Scanner.h"
#include "Compiler/SyntaxTree.h"
#include "Compiler/Token.h"

namespace CompilerParser {

/// Position of a parsed item.
struct DebugInfo {
    uint64_t line = 0;
    uint64_t column = 0;
    std::string source;
    std::shared_ptr<DebugInfo> parent;
};

/// Syntax failure. The message has already been written to standard error
/// with its position; `what` is the base class's and does not return it.
class CompilerError : public std::exception {
public:
    CompilerError(std::string message, std::shared_ptr<DebugInfo> debug_info)
        : message(std::move(message)), debug_info(std::move(debug_info))
    {
    }
    ~CompilerError() override = default;

    std::string message;
    std::shared_ptr<DebugInfo> debug_info;
};

/// One entry of a parser's scanner stack.
struct ScannerFrame {
    std::shared_ptr<CompilerKestalIR::KestalIRTokenHelper> token_helper;
    Token previous;
    Token current;
    Token next;
    std::shared_ptr<Scanner> scanner;
    std::optional<std::string> source;
};

/// The text naming a token in messages: its kind's spelling, with the value
/// of an identifier, comment, string or number in parentheses. A kind without
/// spelling (a line comment read as a token) fails in Token::kindToString.
std::string describe_token(const Token& token,
                           const std::shared_ptr<CompilerKestalIR::KestalIRTokenHelper>& helper);

/// Abstract parser: the scanner stack, token access, the failure steps, the
/// expression grammar and the slots of both statement grammars.
class Parser {
public:
    Parser(std::shared_ptr<CompilerKestalIR::KestalIRTokenHelper> token_helper,
           std::shared_ptr<TavrinCompiler::DebugCallTree> call_tree);
    virtual ~Parser() = default;

    virtual std::shared_ptr<Statement> parseVersionDeclaration() = 0;
    virtual std::vector<std::shared_ptr<Statement>> parseProgram() = 0;
    virtual std::shared_ptr<Statement> parseStatement() = 0;
    virtual std::shared_ptr<Statement> parseQuantumStatement() = 0;
    virtual void parseInclude() = 0;
    virtual std::shared_ptr<Statement> parseAssignmentStatement() = 0;
    virtual std::shared_ptr<Statement> parseMeasureStatement() = 0;
    virtual std::shared_ptr<Statement> parseResetStatement() = 0;
    virtual std::shared_ptr<Statement> parseBarrierStatement() = 0;
    virtual std::shared_ptr<Statement> parseDeclaration(bool) = 0;
    virtual std::shared_ptr<Statement> parseGateDefinition() = 0;
    virtual std::shared_ptr<Statement> parseOpaqueGateDefinition() = 0;
    virtual std::shared_ptr<Statement> parseGateCallStatement() = 0;
    virtual std::shared_ptr<GateModifier> parseGateModifier() = 0;
    virtual std::shared_ptr<GateOperand> parseGateOperand() = 0;
    virtual std::shared_ptr<DeclarationExpression> parseDeclarationExpression() { return nullptr; }
    virtual std::shared_ptr<MeasureExpression> parseMeasureExpression() { return nullptr; }
    virtual std::shared_ptr<IdentifierList> parseIdentifierList() = 0;
    virtual std::shared_ptr<Expression> parseTypeDesignator() = 0;
    virtual std::shared_ptr<Statement> parseIfStatement() = 0;
    virtual std::vector<std::shared_ptr<Statement>> parseBlockOrStatement() = 0;

    Token currentToken() const;
    bool atEnd() const;
    /// Consumes the current token when it has `kind` and returns it; else raises the mismatch failure.
    Token expect(Token::Kind kind, const std::optional<std::string>& note = std::nullopt);
    /// Writes "Error at line L, column C: message" to standard error and throws CompilerError.
    [[noreturn]] void raiseError(const Token& token, const std::string& message);
    /// Throws std::runtime_error with `message`, then the token's place and
    /// `detail` after it (place_after), for the checks that refuse with that
    /// type; the refusal counts as placed.
    [[noreturn]] void refuse_at(const Token& token, const std::string& message, const std::string& detail = "");
    std::shared_ptr<DebugInfo> makeDebugInfo(const Token& token) const;
    void scan();
    void pushScanner(std::shared_ptr<Scanner> scanner);

    std::shared_ptr<Expression> parseExpression();
    std::shared_ptr<Expression> comparison();
    std::shared_ptr<Expression> term();
    std::shared_ptr<Expression> factor();
    std::shared_ptr<Expression> exponentiation();

protected:
    ScannerFrame& activeFrame();
    const ScannerFrame& activeFrame() const;
    Token::Kind currentKind() const { return currentToken().kind; }

    std::deque<ScannerFrame> frames;
    std::shared_ptr<DebugInfo> include_chain;
    std::shared_ptr<CompilerKestalIR::KestalIRTokenHelper> token_helper;
    std::shared_ptr<TavrinCompiler::DebugCallTree> call_tree;
    /// Set once a refusal carries its place, so that the statements around
    /// the one that failed do not place it again.
    bool m_failure_placed = false;

private:
    /// Depth of the grammar's own recursion, bounded so deep text fails cleanly.
    size_t m_expression_nesting = 0;
};

/// Parser of one expression text, used for the parameters of custom gate calls.
class KestalIRExpressionParser : public Parser {
public:
    KestalIRExpressionParser(std::shared_ptr<std::istream> stream,
                             std::shared_ptr<CompilerKestalIR::KestalIRTokenHelper> token_helper,
                             std::shared_ptr<TavrinCompiler::DebugCallTree> call_tree);

    std::shared_ptr<Statement> parseVersionDeclaration() override { return nullptr; }
    std::vector<std::shared_ptr<Statement>> parseProgram() override { return {}; }
    std::shared_ptr<Statement> parseStatement() override { return nullptr; }
    std::shared_ptr<Statement> parseQuantumStatement() override { return nullptr; }
    void parseInclude() override {}
    std::shared_ptr<Statement> parseAssignmentStatement() override { return nullptr; }
    std::shared_ptr<Statement> parseMeasureStatement() override { return nullptr; }
    std::shared_ptr<Statement> parseResetStatement() override { return nullptr; }
    std::shared_ptr<Statement> parseBarrierStatement() override { return nullptr; }
    std::shared_ptr<Statement> parseDeclaration(bool) override { return nullptr; }
    std::shared_ptr<Statement> parseGateDefinition() override { return nullptr; }
    std::shared_ptr<Statement> parseOpaqueGateDefinition() override { return nullptr; }
    std::shared_ptr<Statement> parseGateCallStatement() override { return nullptr; }
    std::shared_ptr<GateModifier> parseGateModifier() override { return nullptr; }
    std::shared_ptr<GateOperand> parseGateOperand() override { return nullptr; }
    std::shared_ptr<IdentifierList> parseIdentifierList() override { return nullptr; }
    std::shared_ptr<Expression> parseTypeDesignator() override { return nullptr; }
    std::shared_ptr<Statement> parseIfStatement() override { return nullptr; }
    std::vector<std::shared_ptr<Statement>> parseBlockOrStatement() override { return {}; }

private:
    std::shared_ptr<CompilerKestalIR::KestalIRScanner> m_scanner;
};

} // namespace CompilerParser
