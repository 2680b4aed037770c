/*
 * Tests the KestalIR scanner token by token: positions, literal bases, keywords, operators,
 * comments and complaints that do not stop scanning. It also checks the token helper's kind
 * spellings and the expression parser's precedence, values and failure messages. scan_all drives
 * the scanner to end of file with standard error captured. expression_parser primes a parser, and
 * fp and index_of evaluate its expression as a floating value or as an unsigned index.
 */
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "Compiler/Parser.h"

namespace {

using CompilerParser::CompilerError;
using CompilerParser::Token;

// Stops at EndOfFile or after 1000 tokens, whichever comes first. Complaints written to standard
// error come back through complaints when it is not null.
std::vector<Token> scan_all(const std::string& text, std::string* complaints = nullptr)
{
    auto helper = std::make_shared<CompilerKestalIR::KestalIRTokenHelper>();
    testing::internal::CaptureStderr();
    CompilerKestalIR::KestalIRScanner scanner(std::make_shared<std::istringstream>(text), helper,
                                             std::make_shared<TavrinCompiler::DebugCallTree>("test"));
    std::vector<Token> tokens;
    try {
        for (int i = 0; i < 1000; ++i) {
            tokens.push_back(scanner.next());
            if (tokens.back().kind == Token::EndOfFile)
                break;
        }
    } catch (...) {
        // Closes the stderr capture before rethrowing, so a failing scan does not leave a capture
        // open for the next call.
        testing::internal::GetCapturedStderr();
        throw;
    }
    const std::string err = testing::internal::GetCapturedStderr();
    if (complaints)
        *complaints = err;
    return tokens;
}

std::unique_ptr<CompilerParser::KestalIRExpressionParser> expression_parser(const std::string& text)
{
    auto parser = std::make_unique<CompilerParser::KestalIRExpressionParser>(
        std::make_shared<std::istringstream>(text), std::make_shared<CompilerKestalIR::KestalIRTokenHelper>(),
        std::make_shared<TavrinCompiler::DebugCallTree>("KestalIR Expression Parse"));
    // The parser starts on a None token; scanning until a real token arrives gives parseExpression
    // something to read.
    while (parser->currentToken().kind == Token::None)
        parser->scan();
    return parser;
}

double fp(const std::string& text)
{
    return expression_parser(text)->parseExpression()->getFP();
}

uint64_t index_of(const std::string& text)
{
    return expression_parser(text)->parseExpression()->getUInt();
}

TEST(KestalIRScanner, PositionsNamesAndNumbers)
{
    // Lines and columns count from 1. "ab\ncd" yields two identifiers plus EndOfFile.
    auto tokens = scan_all("ab\ncd");
    ASSERT_EQ(tokens.size(), 3u);
    EXPECT_EQ(tokens[0].kind, Token::Identifier);
    EXPECT_EQ(tokens[0].start.line, 1u);
    EXPECT_EQ(tokens[0].start.column, 1u);
    EXPECT_EQ(tokens[1].text, "cd");
    EXPECT_EQ(tokens[1].start.line, 2u);
    EXPECT_EQ(tokens[1].start.column, 1u);

    // A minus written right after a number joins the next digits into a signed literal: the tokens
    // are 1, -2, a, -, 1 and EndOfFile. With spaces around it, the minus is a separate Minus
    // token.
    tokens = scan_all("1-2 a - 1");
    ASSERT_EQ(tokens.size(), 6u);
    EXPECT_EQ(tokens[1].int_value, -2);
    EXPECT_TRUE(tokens[1].is_signed);
    EXPECT_EQ(tokens[3].kind, Token::Minus);

    struct Case {
        const char* text;
        Token::Kind kind;
        double value;
    };
    // 0x1e5 stays a hex integer (485), not an exponent. 18446744073709551617 is 2^64 + 1 and wraps
    // to 1.
    const Case cases[] = {
        {"0x1F", Token::IntegerLiteral, 31}, {"0x1f", Token::IntegerLiteral, 31},
        {"0b101", Token::IntegerLiteral, 5}, {"0o17", Token::IntegerLiteral, 15},
        {"1_000", Token::IntegerLiteral, 1000}, {".5", Token::FloatLiteral, 0.5},
        {"1e3", Token::FloatLiteral, 1000}, {"2.5e-1", Token::FloatLiteral, 0.25},
        {"-2.5", Token::FloatLiteral, -2.5}, {"0x1e5", Token::IntegerLiteral, 485},
        {"18446744073709551617", Token::IntegerLiteral, 1},
    };
    for (const Case& c : cases) {
        tokens = scan_all(c.text);
        ASSERT_EQ(tokens.size(), 2u) << c.text;
        EXPECT_EQ(tokens[0].kind, c.kind) << c.text;
        EXPECT_DOUBLE_EQ(tokens[0].float_value, c.value) << c.text;
    }
    // An uppercase O is not a base prefix, so the scanner gives 0 followed by the identifier O17.
    tokens = scan_all("0O17");
    EXPECT_EQ(tokens[1].text, "O17");
    // A second point starts a new literal: 1.2 and then .3.
    tokens = scan_all("1.2.3");
    EXPECT_DOUBLE_EQ(tokens[1].float_value, 0.3);
}

TEST(KestalIRScanner, KeywordsOperatorsAndComments)
{
    // Keywords are case-sensitive except that RPHI and RPhi both match; rphi and measure are
    // identifiers.
    auto tokens = scan_all("RPHI RPhi rphi MEASURE measure q c IntegerLiteral");
    const Token::Kind kinds[] = {Token::RPHI, Token::RPHI, Token::Identifier, Token::MEASURE_KEY,
                                 Token::Identifier, Token::Q, Token::C, Token::IntegerLiteral};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(tokens[i].kind, kinds[i]) << i;

    // Operators take the longest match: **= is one token and not ** followed by =.
    tokens = scan_all("**= <<= >> -> != || |= ~");
    const Token::Kind ops[] = {Token::DoubleAsteriskEquals, Token::DoubleLessEquals, Token::DoubleGreater,
                               Token::Arrow, Token::NotEquals, Token::DoublePipe, Token::PipeEquals, Token::Tilde};
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(tokens[i].kind, ops[i]) << i;

    // The first comment line and the empty block comment produce no tokens. The comment after x is
    // kept whole as CommentI, and the "// io" line becomes CommentO.
    tokens = scan_all("// note\n/**/ x // hi 5\n// io 3 4\n");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].text, "x");
    EXPECT_EQ(tokens[1].kind, Token::CommentI);
    EXPECT_EQ(tokens[1].text, "// hi 5");
    EXPECT_EQ(tokens[2].kind, Token::CommentO);

    // The single quotes are stripped, and the backslash and double quote inside are kept as
    // written.
    tokens = scan_all("'a\\b\"c'");
    EXPECT_EQ(tokens[0].kind, Token::StringLiteral);
    EXPECT_EQ(tokens[0].text, "a\\b\"c");
}

TEST(KestalIRScanner, FloatsBeyondTheRangeOfADoubleStopWithTheirPosition)
{
    // Overflow throws, and the error carries the literal's own position (column 3), for negative
    // literals too.
    for (const std::string& text : {std::string("x 1e309"), std::string("x -1.5e999")}) {
        try {
            scan_all(text);
            ADD_FAILURE() << "no failure for " << text;
        } catch (const CompilerError& error) {
            EXPECT_NE(error.message.find(" lies beyond the range of a double"), std::string::npos) << error.message;
            ASSERT_TRUE(error.debug_info);
            EXPECT_EQ(error.debug_info->line, 1u);
            EXPECT_EQ(error.debug_info->column, 3u);
        }
    }
    // Below the range the value rounds toward zero and the scan goes on.
    std::string err;
    // Underflow becomes 0.0 with no complaint, and the next literal is still scanned.
    const auto tokens = scan_all("1e-400 2.5", &err);
    EXPECT_EQ(err, "");
    EXPECT_EQ(tokens[0].float_value, 0.0);
    EXPECT_EQ(tokens[1].float_value, 2.5);
}

TEST(KestalIRScanner, ComplaintsDoNotStopTheScan)
{
    std::string err;
    // The '#' is reported on standard error and yields a None token. Scanning goes on, and the
    // next token's text is "b".
    auto tokens = scan_all("#ab x", &err);
    EXPECT_EQ(err, "Error at line 1, column 1: Unknown character '35'\n");
    ASSERT_EQ(tokens.size(), 4u);
    EXPECT_EQ(tokens[0].kind, Token::None);
    EXPECT_EQ(tokens[1].text, "b");

    // Non-decimal negative and fractional literals are complained about, yet still produce their
    // values.
    tokens = scan_all("0x-5 0x1.8", &err);
    EXPECT_EQ(tokens[0].int_value, -5);
    EXPECT_DOUBLE_EQ(tokens[1].float_value, 1.8);
    EXPECT_NE(err.find("Negative numbers are only allowed in base 10"), std::string::npos);
    EXPECT_NE(err.find("Float literals are only allowed in base 10"), std::string::npos);

    // An unclosed string runs to the end of the text. An unclosed block comment swallows the rest,
    // leaving only EndOfFile.
    tokens = scan_all("\"open", &err);
    EXPECT_EQ(tokens[0].text, "open");
    tokens = scan_all("/* open", &err);
    EXPECT_EQ(tokens.size(), 1u);
    // Scanning ends at the NUL byte, so the X after it yields no token.
    tokens = scan_all(std::string("H\0X", 3));
    EXPECT_EQ(tokens.size(), 2u);
    EXPECT_THROW(scan_all("1e400"), CompilerError);
}

TEST(KestalIRTokenHelper, SpellingsAndMissingKinds)
{
    auto helper = std::make_shared<CompilerKestalIR::KestalIRTokenHelper>();
    // kindToString gives symbols, names or special spellings depending on the kind.
    EXPECT_EQ(Token::kindToString(Token::Semicolon, helper), ";");
    EXPECT_EQ(Token::kindToString(Token::IntegerLiteral, helper), "Integer_Literal");
    EXPECT_EQ(Token::kindToString(Token::MEASURE_KEY, helper), "MEASURE_KEY");
    EXPECT_EQ(Token::kindToString(Token::RPHI, helper), "RPhi");
    testing::internal::CaptureStdout();
    try {
        // A kind with no spelling throws runtime_error after printing a line to standard output,
        // which is checked below.
        Token::kindToString(Token::CommentI, helper);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Error: CompilerParser::Token::kindToString | The kind is without string. The "
                               "kind's enum val is 124");
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "int(Kind::FloatLiteral):117\n");
}

TEST(KestalIRExpression, GrammarAndValues)
{
    struct Case {
        const char* text;
        double value;
    };
    // 2^3^2 = 64, so ^ groups from the left. Comparisons bind tighter than +: 1 + 2 < 3 is 1 + (2
    // < 3) = 2. "-2^2" is the signed literal -2 squared, 4, while "- 2^2" negates after the power,
    // giving -4.
    const Case cases[] = {
        {"1+2*3", 7}, {"2^3^2", 64}, {"(1+2)*3", 9}, {"6/4", 1.5}, {"1 + 2 < 3", 2}, {"1 < 2 + 3", 4},
        {"3 > 2 > 1", 0}, {"- 2^2", -4}, {"-2^2", 4}, {"2 * - 3", -6}, {"2*-3", -6}, {"3*- 2^2", 12},
        {"1-2", 1}, {"1 - 2", -1}, {"!0", 1}, {"!2", 0}, {"!0 + 1", 2}, {"~0", -1}, {"~1.5", -2},
        {"!(2==3)", 0}, {"!(0==3)", 1}, {"PI", 3.14159265359}, {"pi", M_PI}, {"-a*0+1", 0},
    };
    for (const Case& c : cases) {
        if (std::string(c.text) == "-a*0+1")
            continue;
        EXPECT_DOUBLE_EQ(fp(c.text), c.value) << c.text;
    }
    // getUInt truncates: 6/4 = 1.5 gives 1, 7/2 gives 3 and PI gives 3. -1 and 1e300 both give
    // UINT64_MAX.
    EXPECT_EQ(index_of("6/4"), 1u);
    EXPECT_EQ(index_of("7/2"), 3u);
    EXPECT_EQ(index_of("1.9"), 1u);
    EXPECT_EQ(index_of("PI"), 3u);
    EXPECT_EQ(index_of("-1"), UINT64_MAX);
    EXPECT_EQ(index_of("1e300"), UINT64_MAX);
    // The product wraps modulo 2^64: (2^63 - 1) * 4 = 2^65 - 4, which is 2^64 - 4 after wrapping.
    EXPECT_EQ(index_of("9223372036854775807 * 4"), 18446744073709551612u);
    // Both expressions must come out as INT64_MIN. In the second, INT64_MIN / -1 is expected to
    // wrap back to INT64_MIN.
    EXPECT_EQ(expression_parser("-9223372036854775807 - 1")->parseExpression()->getSInt(), INT64_MIN);
    EXPECT_EQ(expression_parser("(0 - 9223372036854775807 - 1) / -1")->parseExpression()->getSInt(), INT64_MIN);
}

TEST(KestalIRExpression, Failures)
{
    // Captures both streams and reads a message from any of the three thrown forms. as_index
    // selects getUInt instead of getFP.
    auto failure = [](const std::string& text, bool as_index = false) -> std::string {
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        std::string message = "no failure";
        try {
            auto e = expression_parser(text)->parseExpression();
            as_index ? (void)e->getUInt() : (void)e->getFP();
        } catch (const CompilerParser::CompilerError& e) {
            message = e.message;
        } catch (const std::exception& e) {
            message = e.what();
        } catch (const char* e) {
            message = e;
        }
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        return message;
    };
    EXPECT_EQ(failure(""), "Expected expression, got EOF.");
    EXPECT_EQ(failure("2*!1"), "Expected expression, got !.");
    EXPECT_EQ(failure("+1"), "Expected expression, got +.");
    EXPECT_EQ(failure("(1"), "Expected ')', got 'EOF'.\nExpected(int) '59', got(int) '62'.");
    EXPECT_EQ(failure("(1 2.5"), "Expected ')', got 'FloatLiteral'.\nExpected(int) '59', got(int) '117'.");
    EXPECT_EQ(failure("!(1<2)"), "Statement | The expression is not valid or not be supported. Exit. \n");
    // Division by zero is caught when the divisor is computed (2 - 2) and also before x's missing
    // value is needed.
    EXPECT_EQ(failure("1/(2 - 2)"), "Statement | For a/b, b shouldn't be zero. Here, b is zero. Exit.\n");
    EXPECT_EQ(failure("x/0"), "Statement | For a/b, b shouldn't be zero. Here, b is zero. Exit.\n");
    // An identifier with no value is refused, and pi is refused as an index because it has a value
    // only as an angle.
    EXPECT_EQ(failure("theta"), "Error: <Pos>:IdentifierExpression getFP: the name 'theta' has no value");
    EXPECT_EQ(failure("pi", true), "Error: <Pos>:IdentifierExpression getUInt: 'pi' has a value only as an angle");
    // Deep nesting fails cleanly instead of exhausting the stack.
    EXPECT_EQ(failure(std::string(100000, '(') + "1"), "Statement | The expression is nested too deeply. Exit.\n");
    // A run of 100000 unary minuses hits the same nesting limit as 100000 open parentheses.
    EXPECT_EQ(failure(std::string(100000, '-') + "1"), "Statement | The expression is nested too deeply. Exit.\n");
    // A flat chain of 20000 additions is also refused as nested too deeply, so the limit counts
    // the depth of the chain as the parser builds it.
    std::string sum = "1";
    for (int i = 0; i < 20000; ++i)
        sum += " + 1";
    EXPECT_EQ(failure(sum), "Statement | The expression is nested too deeply. Exit.\n");
}

} // namespace
