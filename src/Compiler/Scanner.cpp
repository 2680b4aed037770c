/*
 * Turns a byte stream into tokens one byte at a time: ch holds the current byte, peek looks one
 * byte ahead without consuming it, and line and column follow each read. KestalIRScanner fills the
 * keyword table, and its next() picks a sub-scanner from the first byte: whitespace and comment
 * skipping, names and keywords, numbers, quoted strings, or operators. Line comments carrying an i
 * or o marker come back as tokens, and other comments are dropped. Most lexical errors are printed
 * to stderr and scanning goes on, but a float literal beyond double range throws CompilerError.
 */
#include "Compiler/Scanner.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <utility>

#include "Compiler/Parser.h"

namespace CompilerParser {

namespace {

// ASCII classification of bytes, independent of the locale and of the sign of char.
bool is_letter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_whitespace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A line comment is marked when it holds `letter`, a blank and a digit: the
// whole of what "letter (\d+ )*(\d+)" needs to match somewhere in the text.
bool holds_marker(const std::string& text, char letter)
{
    // The bound i + 2 < size keeps text[i + 2] in range. "// i 3" matches at index 3, and so does
    // any word ending in the letter, as in "hi 2"; text shorter than three bytes never matches.
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        if (text[i] == letter && text[i + 1] == ' ' && is_digit(text[i + 2]))
            return true;
    }
    return false;
}

} // namespace

Scanner::Scanner(std::shared_ptr<std::istream> stream_,
                 std::shared_ptr<CompilerKestalIR::KestalIRTokenHelper> token_helper_,
                 std::shared_ptr<TavrinCompiler::DebugCallTree> call_tree_)
    : call_tree(std::move(call_tree_)), stream(std::move(stream_)), token_helper(std::move(token_helper_))
{
    keywords.max_load_factor(1.0f);
    // Reads the first byte so that ch is valid before the first token is asked for.
    nextCh();
}

Token Scanner::next()
{
    // Reads nothing from the stream and returns a default token; KestalIRScanner defines its own
    // next.
    return Token{};
}

char Scanner::readUtf8Codepoint(std::istream& in)
{
    // Reads a single byte despite the name. End of input becomes 0, so a NUL byte in the input
    // also looks like the end to every loop that stops on ch == 0.
    const int c = in.get();
    return c == std::char_traits<char>::eof() ? 0 : static_cast<char>(c);
}

void Scanner::nextCh()
{
    // Once the end has been seen, ch stays 0 on every later call.
    if (m_at_end || !stream || !*stream) {
        m_at_end = true;
        ch = 0;
        return;
    }
    // The column is raised before the read, so the first byte of a line is column 1. A newline
    // moves to the next line with column 0, which makes the byte after it column 1 again.
    ++column;
    ch = readUtf8Codepoint(*stream);
    if (!*stream)
        m_at_end = true;
    if (ch == '\n') {
        ++line;
        column = 0;
    }
}

char Scanner::peek()
{
    if (m_at_end || !stream || !*stream)
        return 0;
    const int c = stream->peek();
    if (c == std::char_traits<char>::eof()) {
        // peek at the end sets eofbit; clearing it leaves the end to be detected by the next get
        // in nextCh.
        stream->clear();
        return 0;
    }
    return static_cast<char>(c);
}

bool Scanner::isValidDigit(int base, char c) const
{
    switch (base) {
    case 2:
        return c == '0' || c == '1';
    case 8:
        return c >= '0' && c <= '7';
    case 10:
        return is_digit(c);
    case 16:
        return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    default:
        return false;
    }
}

// Keeps digits valid for the base and skips underscores, stopping at any other byte: "1_000"
// yields "1000". In base 16 'e' is a digit, so "0x1e" never takes the float path.
std::string Scanner::consumeNumberLiteral(int base)
{
    std::string digits;
    while (ch != 0) {
        if (isValidDigit(base, ch))
            digits += ch;
        else if (ch != '_')
            break;
        nextCh();
    }
    return digits;
}

uint64_t Scanner::parseIntegerLiteral(const std::string& digits, int base)
{
    uint64_t value = 0;
    for (char c : digits) {
        uint64_t d = 0;
        if (is_digit(c))
            d = static_cast<uint64_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<uint64_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint64_t>(c - 'A' + 10);
        // Wraps modulo 2^64 on overflow. "ff" in base 16 gives 15*16+15 = 255, and an empty string
        // gives 0.
        value = value * static_cast<uint64_t>(base) + d;
    }
    return value;
}

void Scanner::complain(const std::string& text) const
{
    // Reports at the current position and returns, so scanning carries on.
    std::cerr << "Error at line " << line << ", column " << column << ": " << text << "\n";
}

void Scanner::refuse(const Token& token, const std::string& text) const
{
    // Unlike complain, this throws, naming the token's start position and the source "<input>".
    std::cerr << "Error at line " << token.start.line << ", column " << token.start.column << ": " << text << "\n";
    auto info = std::make_shared<DebugInfo>();
    info->line = token.start.line;
    info->column = token.start.column;
    info->source = "<input>";
    throw CompilerError(text, info);
}

void Scanner::expectChar(char expected)
{
    if (ch == expected) {
        nextCh();
        return;
    }
    complain(std::string("Expected '") + expected + "', got '" + ch + "'");
}

Token Scanner::startToken() const
{
    Token token;
    token.start = {line, column};
    return token;
}

void Scanner::finishToken(Token& token) const
{
    // Start is taken before the token's first byte is consumed and end after its last, so end
    // points at the byte that follows the token.
    token.end = {line, column};
}

bool Scanner::consumeWhitespaceAndComments(Token& comment)
{
    // Loops until ch is neither blank nor the start of a comment, and returns true only when a
    // marked line comment was filled into comment.
    for (;;) {
        if (ch != 0 && is_whitespace(ch)) {
            nextCh();
            continue;
        }
        if (ch == '/' && peek() == '/') {
            Token token = startToken();
            std::string text;
            // The comment text keeps its leading "//" but not the newline.
            while (ch != 0 && ch != '\n') {
                text += ch;
                nextCh();
            }
            if (ch == '\n')
                nextCh();
            Token::Kind kind = Token::None;
            // i is tested first, so a comment holding both markers becomes CommentI.
            if (holds_marker(text, 'i'))
                kind = Token::CommentI;
            else if (holds_marker(text, 'o'))
                kind = Token::CommentO;
            if (kind != Token::None) {
                token.kind = kind;
                token.text = std::move(text);
                finishToken(token);
                comment = std::move(token);
                return true;
            }
            continue;
        }
        if (ch == '/' && peek() == '*') {
            nextCh();
            do {
                nextCh();
            } while (!(ch == 0 || (ch == '*' && peek() == '/')));
            expectChar('*');
            expectChar('/');
            continue;
        }
        return false;
    }
}

Token Scanner::consumeName()
{
    Token token = startToken();
    // Takes letters, digits and underscores. The keyword lookup is case-sensitive, so "RX" gives
    // Token::RX while "rx" stays an Identifier, and a lone "q" becomes the keyword Q.
    while (ch != 0 && (is_letter(ch) || is_digit(ch) || ch == '_')) {
        token.text += ch;
        nextCh();
    }
    auto found = keywords.find(token.text);
    token.kind = found != keywords.end() ? found->second : Token::Identifier;
    finishToken(token);
    return token;
}

Token Scanner::consumeNumberLiteral()
{
    Token token = startToken();
    int base = 10;
    bool minus = false;
    // A leading minus bypasses prefix detection, so only unsigned literals can start with 0x, 0b
    // or 0o; only a lowercase o is accepted for octal.
    if (ch == '-') {
        minus = true;
        nextCh();
    } else if (ch == '0' && !m_at_end) {
        const char after = peek();
        if (after == 'x' || after == 'X')
            base = 16;
        else if (after == 'b' || after == 'B')
            base = 2;
        else if (after == 'o')
            base = 8;
        if (base != 10) {
            nextCh();
            nextCh();
            if (ch == '-') {
                complain("Negative numbers are only allowed in base 10");
                nextCh();
                minus = true;
            }
        }
    }
    const std::string digits = consumeNumberLiteral(base);
    // Any '.', 'e' or 'E' left after the digits switches the literal to a float.
    if (ch == '.' || ch == 'e' || ch == 'E') {
        if (base != 10)
            complain("Float literals are only allowed in base 10");
        std::string text = digits;
        if (ch == '.') {
            text += ch;
            nextCh();
            text += consumeNumberLiteral(base);
        }
        if (ch == 'e' || ch == 'E') {
            text += ch;
            nextCh();
            if (ch == '+' || ch == '-') {
                text += ch;
                nextCh();
            }
            text += consumeNumberLiteral(base);
        }
        errno = 0;
        char* end = nullptr;
        // The sign is applied after conversion: "-1_0.5e3" is assembled as "10.5e3", converted to
        // 10500, and then negated.
        double value = std::strtod(text.c_str(), &end);
        if (end == text.c_str()) {
            complain("Unable to parse float literal");
            value = 0.0;
        } else if (errno == ERANGE && std::isinf(value)) {
            // Underflow rounds toward zero and is kept; overflow has no value to go on with.
            refuse(token, "Float literal " + text + " lies beyond the range of a double");
        }
        token.kind = Token::FloatLiteral;
        token.float_value = minus ? -value : value;
    } else {
        uint64_t value = parseIntegerLiteral(digits, base);
        if (minus) {
            // Negation wraps in uint64_t and the cast recovers the signed value: "-5" becomes
            // 2^64-5, which reads back as int64_t -5.
            value = 0 - value;
            token.is_signed = true;
        }
        token.kind = Token::IntegerLiteral;
        token.int_value = static_cast<int64_t>(value);
        token.float_value = static_cast<double>(token.int_value);
    }
    finishToken(token);
    return token;
}

Token Scanner::consumeString()
{
    Token token = startToken();
    // Either quote may open a string, and only the same quote closes it. No escapes are processed
    // and the quotes are not kept; an unterminated string is complained about but still returned.
    const char quote = ch;
    nextCh();
    while (ch != 0 && ch != quote) {
        token.text += ch;
        nextCh();
    }
    token.kind = Token::StringLiteral;
    expectChar(quote);
    finishToken(token);
    return token;
}

Token Scanner::consumeSpecialChars()
{
    Token token = startToken();
    // End of input, or a NUL byte, yields EndOfFile.
    if (ch == 0) {
        token.kind = Token::EndOfFile;
        finishToken(token);
        return token;
    }
    const char first = ch;
    const char second = peek();
    // Consumes length bytes starting at the current one and sets the kind.
    auto take = [&](Token::Kind kind, int length) {
        for (int i = 0; i < length; ++i)
            nextCh();
        token.kind = kind;
    };
    switch (first) {
    case '!': second == '=' ? take(Token::NotEquals, 2) : take(Token::ExclamationPoint, 1); break;
    case '%': second == '=' ? take(Token::PercentEquals, 2) : take(Token::Percent, 1); break;
    case '&':
        if (second == '&')
            take(Token::DoubleAmpersand, 2);
        else
            second == '=' ? take(Token::AmpersandEquals, 2) : take(Token::Ampersand, 1);
        break;
    case '(': take(Token::LParen, 1); break;
    case ')': take(Token::RParen, 1); break;
    case '*':
        // For "**=" the first '*' is consumed here, so peek sees the '=' and take consumes the
        // remaining two bytes; "<<=" and ">>=" work the same way.
        if (second == '*') {
            nextCh();
            peek() == '=' ? take(Token::DoubleAsteriskEquals, 2) : take(Token::DoubleAsterisk, 1);
        } else {
            second == '=' ? take(Token::AsteriskEquals, 2) : take(Token::Asterisk, 1);
        }
        break;
    case '+':
        if (second == '+')
            take(Token::DoublePlus, 2);
        else
            second == '=' ? take(Token::PlusEquals, 2) : take(Token::Plus, 1);
        break;
    case ',': take(Token::Comma, 1); break;
    case '-':
        if (second == '>')
            take(Token::Arrow, 2);
        else
            second == '=' ? take(Token::MinusEquals, 2) : take(Token::Minus, 1);
        break;
    case '.': take(Token::Dot, 1); break;
    case '/': second == '=' ? take(Token::SlashEquals, 2) : take(Token::Slash, 1); break;
    case ':': take(Token::Colon, 1); break;
    case ';': take(Token::Semicolon, 1); break;
    case '<':
        if (second == '<') {
            nextCh();
            peek() == '=' ? take(Token::DoubleLessEquals, 2) : take(Token::DoubleLess, 1);
        } else {
            second == '=' ? take(Token::LessThanEquals, 2) : take(Token::LessThan, 1);
        }
        break;
    case '=': second == '=' ? take(Token::EqualsEquals, 2) : take(Token::Equals, 1); break;
    case '>':
        if (second == '>') {
            nextCh();
            peek() == '=' ? take(Token::DoubleGreaterEquals, 2) : take(Token::DoubleGreater, 1);
        } else {
            second == '=' ? take(Token::GreaterThanEquals, 2) : take(Token::GreaterThan, 1);
        }
        break;
    case '@': take(Token::At, 1); break;
    case '[': take(Token::LBracket, 1); break;
    case ']': take(Token::RBracket, 1); break;
    case '^': second == '=' ? take(Token::CaretEquals, 2) : take(Token::Caret, 1); break;
    case '{': take(Token::LBrace, 1); break;
    case '|':
        if (second == '|')
            take(Token::DoublePipe, 2);
        else
            second == '=' ? take(Token::PipeEquals, 2) : take(Token::Pipe, 1);
        break;
    case '}': take(Token::RBrace, 1); break;
    case '~': second == '=' ? take(Token::TildeEquals, 2) : take(Token::Tilde, 1); break;
    default:
        // The byte is printed as a signed number, and scanning advances past it and the byte after
        // it, returning kind None.
        complain("Unknown character '" + std::to_string(static_cast<int>(static_cast<signed char>(first))) +
                 "'");
        nextCh();
        nextCh();
        token.kind = Token::None;
        break;
    }
    finishToken(token);
    return token;
}

} // namespace CompilerParser

namespace CompilerKestalIR {

using CompilerParser::Token;

KestalIRScanner::KestalIRScanner(std::shared_ptr<std::istream> stream_,
                                 std::shared_ptr<KestalIRTokenHelper> token_helper_,
                                 std::shared_ptr<TavrinCompiler::DebugCallTree> call_tree_)
    : Scanner(std::move(stream_), token_helper_, call_tree_), token_helper(std::move(token_helper_)),
      call_tree(std::move(call_tree_))
{
    // The base constructor has already read the first byte, so this only fills the keyword map.
    prepare_scanner_class();
}

void KestalIRScanner::prepare_scanner_class()
{
    static const std::pair<const char*, Token::Kind> kKeywords[] = {
        {"kestalir", Token::KESTALIR}, {"include", Token::INCLUDE}, {"PI", Token::PI},
        {"QINIT", Token::QINIT}, {"CREG", Token::CREG}, {"q", Token::Q}, {"c", Token::C},
        {"BARRIER", Token::BARRIER}, {"QGATE", Token::QGATE}, {"ENDQGATE", Token::ENDQGATE},
        {"ECHO", Token::ECHO}, {"H", Token::H}, {"X", Token::X}, {"NOT", Token::NOT}, {"P", Token::P},
        {"T", Token::T}, {"S", Token::S}, {"Y", Token::Y}, {"Z", Token::Z}, {"X1", Token::X1},
        {"Y1", Token::Y1}, {"Z1", Token::Z1}, {"I", Token::I}, {"U2", Token::U2}, {"RPhi", Token::RPHI},
        {"RPHI", Token::RPHI}, {"U3", Token::U3}, {"U4", Token::U4}, {"RX", Token::RX},
        {"RY", Token::RY}, {"RZ", Token::RZ}, {"CRX", Token::CRX}, {"CRY", Token::CRY},
        {"CRZ", Token::CRZ}, {"U1", Token::U1}, {"CNOT", Token::CNOT}, {"CZ", Token::CZ},
        {"CU", Token::CU}, {"ISWAP", Token::ISWAP}, {"SQISWAP", Token::SQISWAP}, {"SWAP", Token::SWAP},
        {"ISWAPTHETA", Token::ISWAPTHETA}, {"CR", Token::CR}, {"CP", Token::CP}, {"RXX", Token::RXX},
        {"RYY", Token::RYY}, {"RZZ", Token::RZZ}, {"RZX", Token::RZX}, {"IDLE", Token::IDLE},
        {"TOFFOLI", Token::TOFFOLI}, {"DAGGER", Token::DAGGER}, {"ENDDAGGER", Token::ENDDAGGER},
        {"CONTROL", Token::CONTROL}, {"ENDCONTROL", Token::ENDCONTROL}, {"QIF", Token::QIF},
        {"QELSEIF", Token::QELSEIF}, {"QELSE", Token::QELSE}, {"QENDIF", Token::QENDIF},
        {"QWHILE", Token::QWHILE}, {"QENDWHILE", Token::QENDWHILE}, {"MEASURE", Token::MEASURE_KEY},
        {"RESET", Token::RESET}, {"IntegerLiteral", Token::IntegerLiteral},
        {"FloatLiteral", Token::FloatLiteral}, {"REALEXP", Token::REALEXP}, {"//", Token::LINE_COMMENT},
        {"/*", Token::BLOCK_COMMENT_BEGIN}, {"*/", Token::BLOCK_COMMENT_END},
    };
    for (const auto& [spelling, kind] : kKeywords)
        keywords[spelling] = kind;
}

Token KestalIRScanner::next()
{
    Token comment;
    // A marked comment is returned as its own token before anything else is scanned.
    if (consumeWhitespaceAndComments(comment))
        return comment;
    if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_')
        return consumeName();
    const char after = peek();
    // A number starts with a digit, a '.' before a digit, or a '-' before a digit. In the last
    // case the minus is folded into the literal, so "-3" becomes one IntegerLiteral, and ".5"
    // gives 0.5.
    if ((ch >= '0' && ch <= '9') || (ch == '.' && after >= '0' && after <= '9') ||
        (ch == '-' && after >= '0' && after <= '9'))
        return consumeNumberLiteral();
    if (ch == '"' || ch == '\'')
        return consumeString();
    return consumeSpecialChars();
}

} // namespace CompilerKestalIR
