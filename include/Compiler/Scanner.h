#pragma once
/// Scanners: characters of one input stream to tokens.

#include <istream>
#include <memory>
#include <string>
#include <unordered_map>

#include "Compiler/DebugCallTree.h"
#include "Compiler/Token.h"

namespace CompilerParser {

/// Reading machinery shared by scanners. Complaints about the text go to
/// standard error with their position; a scanner never throws for bad text.
class Scanner {
public:
    Scanner(std::shared_ptr<std::istream> stream,
            std::shared_ptr<CompilerKestalIR::KestalIRTokenHelper> token_helper,
            std::shared_ptr<TavrinCompiler::DebugCallTree> call_tree);
    virtual ~Scanner() = default;

    /// The next token; the base gives a default token of kind None.
    virtual Token next();

    void nextCh();
    /// The character after `ch`, or 0 when there is none.
    char peek();
    static char readUtf8Codepoint(std::istream& stream);
    bool isValidDigit(int base, char c) const;
    std::string consumeNumberLiteral(int base);
    static uint64_t parseIntegerLiteral(const std::string& digits, int base);
    void expectChar(char expected);

    uint64_t current_line() const { return line; }
    uint64_t current_column() const { return column; }

protected:
    /// Skips whitespace and comments; true with `comment` filled for a marked line comment.
    bool consumeWhitespaceAndComments(Token& comment);
    Token consumeName();
    Token consumeNumberLiteral();
    Token consumeString();
    Token consumeSpecialChars();
    void complain(const std::string& text) const;
    /// Writes "Error at line L, column C: text" at the token's start to
    /// standard error and throws CompilerError, for input with no value to go on with.
    [[noreturn]] void refuse(const Token& token, const std::string& text) const;
    Token startToken() const;
    void finishToken(Token& token) const;

    std::shared_ptr<TavrinCompiler::DebugCallTree> call_tree;
    std::shared_ptr<std::istream> stream;
    std::shared_ptr<CompilerKestalIR::KestalIRTokenHelper> token_helper;
    char ch = 0;
    uint64_t line = 1;
    uint64_t column = 0;
    std::unordered_map<std::string, Token::Kind> keywords;

private:
    bool m_at_end = false;
};

} // namespace CompilerParser

namespace CompilerKestalIR {

/// The KestalIR scanner: keyword table and token dispatch.
class KestalIRScanner : public CompilerParser::Scanner {
public:
    KestalIRScanner(std::shared_ptr<std::istream> stream,
                    std::shared_ptr<KestalIRTokenHelper> token_helper,
                    std::shared_ptr<TavrinCompiler::DebugCallTree> call_tree);

    CompilerParser::Token next() override;

private:
    void prepare_scanner_class();

    std::shared_ptr<KestalIRTokenHelper> token_helper;
    std::shared_ptr<TavrinCompiler::DebugCallTree> call_tree;
};

} // namespace CompilerKestalIR
