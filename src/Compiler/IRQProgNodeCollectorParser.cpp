/*
 * Reads KestalIR token by token and hands each statement straight to the collector member, so
 * parseProgram returns null statement pointers while the collector accumulates qubit and bit
 * totals, gates, measures, resets and barriers. dispatch_statement picks the statement by its
 * first token; gate keywords are grouped by the qubit and angle counts their gate traits give, and
 * custom gates are kept by name once defined. parseStatement wraps every statement and appends its
 * first token's position to a failure, with m_failure_placed keeping this to the innermost
 * statement. Nested blocks are counted in m_block_depth and capped at kMaxNesting.
 */
#include "Compiler/IRQProgNodeCollectorParser.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <limits>
#include <stdexcept>
#include <typeinfo>

#include "Compiler/FailureText.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "SecondGrammarKinds.h"

namespace CompilerKestalIR {

using CompilerParser::Statement;
using CompilerParser::Token;

namespace {

// Marks that a statement named the bare register instead of an index; the single gate forms then
// act on every qubit and the reset form passes it to the collector as is.
constexpr uint64_t kAbsentIndex = std::numeric_limits<uint64_t>::max();

} // namespace

// Parser, a base class, is built before the members, so it receives token_helper_ before the
// member token_helper moves from it.
IRQProgNodeCollectorParser::IRQProgNodeCollectorParser(std::shared_ptr<KestalIRScanner> scanner,
                                                       std::shared_ptr<KestalIRTokenHelper> token_helper_,
                                                       std::shared_ptr<TavrinCompiler::DebugCallTree> call_tree_)
    : Parser(token_helper_, call_tree_), call_tree(call_tree_), collector(call_tree_),
      token_helper(std::move(token_helper_))
{
    pushScanner(std::move(scanner));
}

// Tokens that end a block or the input; dispatch_statement leaves them unread for the parser of
// the enclosing block, or for parseProgram.
bool IRQProgNodeCollectorParser::is_closing(Token::Kind kind)
{
    switch (kind) {
    case Token::ENDQGATE:
    case Token::ENDDAGGER:
    case Token::ENDCONTROL:
    case Token::QELSEIF:
    case Token::QELSE:
    case Token::QENDIF:
    case Token::QENDWHILE:
    case Token::RBrace:
    case Token::EndOfFile:
        return true;
    default:
        return false;
    }
}

std::shared_ptr<Statement> IRQProgNodeCollectorParser::parseVersionDeclaration()
{
    // Unlike the collected statements, this builds a VersionDeclaration node holding the float
    // after the keyword.
    const Token first = expect(SecondGrammarKinds::kVersion);
    const double version = expect(Token::FloatLiteral).float_value;
    expect(Token::Semicolon);
    return std::make_shared<CompilerParser::VersionDeclaration>(version, makeDebugInfo(first));
}

std::vector<std::shared_ptr<Statement>> IRQProgNodeCollectorParser::parseProgram()
{
    // Skips tokens of kind None so that the loop starts at the first real token.
    while (currentKind() == Token::None)
        scan();
    std::vector<std::shared_ptr<Statement>> statements;
    while (!atEnd()) {
        // A closing keyword outside of any block would be left unread for ever.
        if (is_closing(currentKind()))
            statement_failure();
        // With this parser the pushed statement is null, since dispatch_statement returns nothing
        // else.
        statements.push_back(parseStatement());
    }
    return statements;
}

// The checks behind a statement (the program builder's, the evaluation of
// expressions, the expansion of custom gates) know no position. Their
// refusals keep their type and their text, and get the place of the
// statement's first token after the text; a line comment read as a token,
// which no statement takes, is placed itself, with what to write instead.
// A refusal placed already, by a syntax check or by a statement nested in
// this one, passes unchanged.
std::shared_ptr<Statement> IRQProgNodeCollectorParser::parseStatement()
{
    const Token first = currentToken();
    try {
        return dispatch_statement();
    } catch (CompilerParser::CompilerError& error) {
        // A CompilerError marks the failure placed and keeps any position it carries; only one
        // without debug_info gets this statement's first token.
        m_failure_placed = true;
        if (!error.debug_info)
            error.debug_info = makeDebugInfo(first);
        throw;
    } catch (const std::runtime_error& error) {
        // Derived types such as std::range_error, and refusals already placed deeper, are rethrown
        // untouched; only a plain std::runtime_error is rebuilt with its position.
        if (m_failure_placed || typeid(error) != typeid(std::runtime_error))
            throw;
        m_failure_placed = true;
        // When the check failed on a comment token, the comment's own position and the hint about
        // comment tokens are used instead of the statement start.
        if (comment_at_failure(error.what())) {
            const Token comment = currentToken();
            throw std::runtime_error(CompilerParser::place_after(error.what(), comment.start.line,
                                                                 comment.start.column, failure_hint(comment)));
        }
        throw std::runtime_error(CompilerParser::place_after(error.what(), first.start.line, first.start.column));
    } catch (const char* text) {
        if (m_failure_placed || text == nullptr)
            throw;
        m_failure_placed = true;
        // A thrown const char* must outlive the handler, so the placed text is kept per thread by
        // kept_failure_text rather than in a local string.
        throw CompilerParser::kept_failure_text(
            CompilerParser::place_after(text, first.start.line, first.start.column));
    }
}

// rfind at position 0 is a prefix test: true only when the message begins with kKindWithoutString
// and the current token is a comment token.
bool IRQProgNodeCollectorParser::comment_at_failure(const char* text) const
{
    const Token::Kind kind = currentKind();
    return (kind == Token::CommentI || kind == Token::CommentO) &&
           std::string(text).rfind(Token::kKindWithoutString, 0) == 0;
}

// Tries the statements in a fixed order: closing tokens return at once, then QINIT, then an
// INCLUDE whose following token is still checked for CREG and gate statements, then the switch on
// the kind read first; every path returns null.
std::shared_ptr<Statement> IRQProgNodeCollectorParser::dispatch_statement()
{
    const Token::Kind kind = currentKind();
    if (is_closing(kind))
        return nullptr;
    if (kind == Token::QINIT) {
        parse_declaration(false);
        return nullptr;
    }
    if (kind == Token::INCLUDE)
        parseInclude();
    // Uses currentKind rather than kind so that a CREG right after an include is found.
    if (currentKind() == Token::CREG) {
        parse_declaration(false);
        return nullptr;
    }
    // Gate keywords and defined custom gate names are consumed here; false leaves the token for
    // the switch.
    if (try_parse_quantum_gate_declaration())
        return nullptr;

    switch (kind) {
    case Token::C:
        parse_assign_statement();
        break;
    case Token::BARRIER:
        parse_barrier_statement();
        break;
    case Token::QGATE: {
        parse_custom_gate_definition();
        // parse_custom_gate_definition fills the member definition; storing it by name replaces
        // any earlier gate of that name, and clear readies the member for the next one.
        custom_gate_table[definition.name] = definition;
        definition.clear();
        break;
    }
    case Token::DAGGER:
    case Token::CONTROL:
    case Token::QIF:
    case Token::QWHILE: {
        // The depth is lowered on both the normal and the exception path, so a refused block
        // leaves the count as it was.
        if (m_block_depth >= kMaxNesting)
            throw std::runtime_error("IRQProgNodeCollectorParser | parseStatement | blocks are nested too deeply.\n");
        ++m_block_depth;
        try {
            if (kind == Token::DAGGER)
                parse_dagger_statement();
            else if (kind == Token::CONTROL)
                parse_control_statement();
            else if (kind == Token::QIF)
                parse_qif_statement();
            else
                parse_qwhile_statement();
        } catch (...) {
            --m_block_depth;
            throw;
        }
        --m_block_depth;
        break;
    }
    case Token::MEASURE_KEY:
        parse_measure_statement();
        break;
    case Token::RESET:
        parse_reset_statement();
        break;
    default:
        statement_failure();
    }
    return nullptr;
}

// Gate keywords of the base grammar or any identifier start a gate call; other kinds give null
// without reading a token.
std::shared_ptr<Statement> IRQProgNodeCollectorParser::parseQuantumStatement()
{
    const int32_t kind = currentKind();
    if (SecondGrammarKinds::opens_gate_call(kind) || kind == Token::Identifier)
        return parseGateCallStatement();
    if (kind == SecondGrammarKinds::kReset)
        return parseResetStatement();
    if (kind == SecondGrammarKinds::kBarrier)
        return parseBarrierStatement();
    return nullptr;
}

// ---- Declarations and gate statements ----

namespace {

/// The qubits and angles a gate statement of the keyword `kind` names, from
/// the gate-kind table; {0, 0} for a token that is no gate keyword.
struct KeywordArity {
    unsigned qubits;
    unsigned params;
};

// Looks the keyword's spelling up in kind_spellings and takes the counts from its gate traits; the
// static helper is built once, on first use.
KeywordArity keyword_arity(Token::Kind kind)
{
    // Keywords that name no kind of their own: CR writes CP, ISWAPTHETA an
    // exchange with an angle.
    if (kind == Token::CR || kind == Token::ISWAPTHETA)
        return {2, 1};
    static const KestalIRTokenHelper helper;
    const auto spelling = helper.kind_spellings->find(kind);
    if (spelling == helper.kind_spellings->end())
        return {0, 0};
    const Tavrin3::GateTraits* t = Tavrin3::gate_traits_by_keyword(spelling->second.c_str());
    return t ? KeywordArity{t->keyword_qubits, t->keyword_params} : KeywordArity{0, 0};
}

// Both counts must match exactly, e.g. CR with {2, 1} counts as a double gate with one parameter
// and as no other class.
bool has_arity(Token::Kind kind, unsigned qubits, unsigned params)
{
    const KeywordArity a = keyword_arity(kind);
    return a.qubits == qubits && a.params == params;
}

// The gate keyword that a name differs from in letter case only, or nothing.
std::string keyword_in_other_case(const Token& token, const KestalIRTokenHelper& helper)
{
    if (token.kind != Token::Identifier)
        return "";
    auto same_letters = [](const std::string& a, const std::string& b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
               });
    };
    for (const auto& [kind, spelling] : *helper.kind_spellings) {
        if (keyword_arity(kind).qubits != 0 && same_letters(spelling, token.text))
            return spelling;
    }
    return "";
}

} // namespace

// Gives the comment-token hint for CommentI or CommentO, a case hint when keyword_in_other_case
// finds a keyword, and an empty string otherwise.
std::string IRQProgNodeCollectorParser::failure_hint(const Token& token) const
{
    if (token.kind == Token::CommentI || token.kind == Token::CommentO)
        return "a line comment holding the letter 'i' or 'o', one blank and a number is read as a token; "
               "write the number after another letter, or use a block comment";
    const std::string keyword = keyword_in_other_case(token, *token_helper);
    return keyword.empty() ? "" : "gate names are case sensitive; write " + keyword;
}

// Writes the placed message to std::cerr as well as throwing it, and sets m_failure_placed so
// every enclosing parseStatement rethrows it unchanged.
void IRQProgNodeCollectorParser::statement_failure()
{
    const Token token = currentToken();
    const std::string message = CompilerParser::place_after(
        "Error:\n\t<Expected> KestalIR Statement\n"
        "\t<Problem> The string is invalid kestalir string.It's " +
            CompilerParser::describe_token(token, token_helper) + "\n\t<Result> Exit.\n",
        token.start.line, token.start.column, failure_hint(token));
    std::cerr << message << "\n";
    m_failure_placed = true;
    throw std::runtime_error(message);
}

// Each of these tests asks for one exact pair of counts, so a keyword falls in at most one class.
bool IRQProgNodeCollectorParser::is_single_gate_without_parameter(Token::Kind kind) { return has_arity(kind, 1, 0); }

bool IRQProgNodeCollectorParser::is_single_gate_with_one_parameter(Token::Kind kind) { return has_arity(kind, 1, 1); }

bool IRQProgNodeCollectorParser::is_single_gate_with_two_parameter(Token::Kind kind) { return has_arity(kind, 1, 2); }

bool IRQProgNodeCollectorParser::is_single_gate_with_three_parameter(Token::Kind kind)
{
    return has_arity(kind, 1, 3);
}

bool IRQProgNodeCollectorParser::is_single_gate_with_four_parameter(Token::Kind kind)
{
    return has_arity(kind, 1, 4);
}

bool IRQProgNodeCollectorParser::is_double_gate_without_parameter(Token::Kind kind) { return has_arity(kind, 2, 0); }

bool IRQProgNodeCollectorParser::is_double_gate_with_one_parameter(Token::Kind kind) { return has_arity(kind, 2, 1); }

bool IRQProgNodeCollectorParser::is_double_gate_with_four_parameter(Token::Kind kind) { return has_arity(kind, 2, 4); }

bool IRQProgNodeCollectorParser::is_triple_gate_without_parameter(Token::Kind kind) { return has_arity(kind, 3, 0); }

// A fixed list of token kinds, independent of the gate traits that the arity tests use.
bool IRQProgNodeCollectorParser::is_StandardGateType(Token::Kind kind)
{
    switch (kind) {
    case Token::ECHO: case Token::H: case Token::X: case Token::NOT: case Token::T: case Token::S:
    case Token::Y: case Token::Z: case Token::X1: case Token::Y1: case Token::Z1: case Token::I:
    case Token::U2: case Token::RPHI: case Token::U3: case Token::U4: case Token::RX: case Token::RY:
    case Token::RZ: case Token::U1: case Token::CNOT: case Token::CZ: case Token::CU: case Token::ISWAP:
    case Token::SQISWAP: case Token::SWAP: case Token::CR: case Token::CP: case Token::TOFFOLI:
        return true;
    default:
        return false;
    }
}

// The classes are tried in this order and the first match parses the statement; an identifier
// reaches the custom gate table by its text, and false means nothing was consumed.
bool IRQProgNodeCollectorParser::try_parse_quantum_gate_declaration()
{
    const Token token = currentToken();
    const Token::Kind kind = token.kind;
    if (is_single_gate_without_parameter(kind))
        return parse_single_gate_without_parameter();
    if (is_single_gate_with_one_parameter(kind))
        return parse_single_gate_with_one_parameter();
    if (is_single_gate_with_two_parameter(kind))
        return parse_single_gate_with_two_parameter();
    if (is_single_gate_with_three_parameter(kind))
        return parse_single_gate_with_three_parameter();
    if (is_single_gate_with_four_parameter(kind))
        return parse_single_gate_with_four_parameter();
    if (is_double_gate_without_parameter(kind))
        return parse_double_gate_without_parameter();
    if (is_double_gate_with_one_parameter(kind))
        return parse_double_gate_with_one_parameter();
    if (is_double_gate_with_four_parameter(kind))
        return parse_double_gate_with_four_parameter();
    if (is_triple_gate_without_parameter(kind))
        return parse_triple_gate_without_parameter();
    if (custom_gate_table.count(token.text) != 0)
        return parse_custom_gate_call_statement();
    return false;
}

// The index is any expression in brackets, converted by getUInt.
uint64_t IRQProgNodeCollectorParser::parse_index()
{
    expect(Token::LBracket);
    auto index = parseExpression();
    expect(Token::RBracket);
    return index->getUInt();
}

uint64_t IRQProgNodeCollectorParser::parse_qbit_index()
{
    expect(Token::Q);
    return parse_index();
}

// Accepts a bare q, a bracketed q[i] and comma lists mixing both; each bare q adds the gate on
// qubits 0 to total-1, e.g. with three qubits, q[2], q adds the gate on 2, then on 0, 1 and 2.
bool IRQProgNodeCollectorParser::parse_single_gate_without_parameter()
{
    const Token gate = currentToken();
    const std::string name = CompilerParser::describe_token(gate, token_helper);
    scan();
    expect(Token::Q);
    auto add_all = [&] {
        // The total is read when the bare q is met, so an earlier QINIT sets how many qubits get
        // the gate.
        const uint64_t total = collector.get_qubits_size();
        for (uint64_t i = 0; i < total; ++i)
            collector.add_qgate(name, {i}, {});
    };
    if (currentKind() != Token::LBracket) {
        add_all();
        return true;
    }
    collector.add_qgate(name, {parse_index()}, {});
    while (currentKind() == Token::Comma) {
        scan();
        expect(Token::Q);
        if (currentKind() == Token::LBracket)
            collector.add_qgate(name, {parse_index()}, {});
        else
            add_all();
    }
    return true;
}

// Reads exactly count comma-separated expressions inside parentheses, each converted by getFP; a
// count of 0 still needs the empty pair of parentheses.
std::vector<double> IRQProgNodeCollectorParser::parse_parameter_list(size_t count)
{
    expect(Token::LParen);
    std::vector<double> params;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            expect(Token::Comma);
        params.push_back(parseExpression()->getFP());
    }
    expect(Token::RParen);
    return params;
}

// The form is the gate, q or q[i], a comma, then the angle list; without an index the same angles
// go on every qubit.
bool IRQProgNodeCollectorParser::parse_single_gate_with_parameters(size_t count)
{
    const Token gate = currentToken();
    const std::string name = CompilerParser::describe_token(gate, token_helper);
    scan();
    expect(Token::Q);
    uint64_t index = kAbsentIndex;
    if (currentKind() == Token::LBracket)
        index = parse_index();
    expect(Token::Comma);
    const std::vector<double> params = parse_parameter_list(count);
    if (index == kAbsentIndex) {
        const uint64_t total = collector.get_qubits_size();
        for (uint64_t i = 0; i < total; ++i)
            collector.add_qgate(name, {i}, params);
    } else {
        collector.add_qgate(name, {index}, params);
    }
    return true;
}

// Both indices are compared before any angle is read; the forms with and without angles refuse a
// repeated index with messages that differ only in their prefix.
bool IRQProgNodeCollectorParser::parse_double_gate(size_t count)
{
    const Token gate = currentToken();
    const std::string name = CompilerParser::describe_token(gate, token_helper);
    scan();
    const uint64_t first = parse_qbit_index();
    expect(Token::Comma);
    const uint64_t second = parse_qbit_index();
    if (first == second) {
        if (count == 0)
            throw std::runtime_error("parse_double_gate_without_parameter: qbit idxs of double gate should be "
                                     "different. Here, there are same.Exit.");
        throw std::runtime_error("qbit idxs of double gate should be different. Here, there are same.Exit.");
    }
    std::vector<double> params;
    if (count > 0) {
        expect(Token::Comma);
        params = parse_parameter_list(count);
    }
    collector.add_qgate(name, {first, second}, params);
    return true;
}

bool IRQProgNodeCollectorParser::parse_triple_gate_without_parameter()
{
    const Token gate = currentToken();
    const std::string name = CompilerParser::describe_token(gate, token_helper);
    scan();
    const uint64_t first = parse_qbit_index();
    expect(Token::Comma);
    const uint64_t second = parse_qbit_index();
    expect(Token::Comma);
    const uint64_t third = parse_qbit_index();
    // All three pairs are checked, so any repeated index is refused.
    if (first == second || first == third || second == third)
        throw std::runtime_error("qbit idxs of triple gate should be different. Here, there are same.");
    collector.add_qgate(name, {first, second, third}, {});
    return true;
}

bool IRQProgNodeCollectorParser::parse_declaration(bool)
{
    if (currentKind() == Token::QINIT)
        return parse_qinit_declaration();
    if (currentKind() == Token::CREG)
        return parse_cinit_declaration();
    return false;
}

namespace {

// A negative or huge count would make the whole-register forms loop for ever.
uint64_t checked_register_size(const Token& count, const char* keyword)
{
    // Both ends are allowed, so 0 and kMaxRegisterSize pass while -1 is refused with its value in
    // the text.
    if (count.int_value < 0 || static_cast<uint64_t>(count.int_value) > kMaxRegisterSize)
        throw std::runtime_error(std::string(keyword) + ": the register size must lie between 0 and " +
                                 std::to_string(kMaxRegisterSize) + ". Here, it is " +
                                 std::to_string(count.int_value) + ".");
    return static_cast<uint64_t>(count.int_value);
}

} // namespace

// QINIT and CREG each take one integer literal, checked by checked_register_size before the
// collector's total is set.
bool IRQProgNodeCollectorParser::parse_qinit_declaration()
{
    expect(Token::QINIT);
    collector.set_qbit_total(checked_register_size(expect(Token::IntegerLiteral), "QINIT"));
    return true;
}

bool IRQProgNodeCollectorParser::parse_cinit_declaration()
{
    expect(Token::CREG);
    collector.set_cbit_total(checked_register_size(expect(Token::IntegerLiteral), "CREG"));
    return true;
}

// A bracketed form adds one measurement; the bare form pairs qubit i with bit i, e.g. three qubits
// and three bits give (0,0), (1,1), (2,2), and unequal totals are refused.
bool IRQProgNodeCollectorParser::parse_measure_statement()
{
    expect(Token::MEASURE_KEY);
    expect(Token::Q);
    if (currentKind() == Token::LBracket) {
        const uint64_t qubit = parse_index();
        expect(Token::Comma);
        expect(Token::C);
        const uint64_t bit = parse_index();
        collector.add_measure_literal(qubit, bit);
        return true;
    }
    expect(Token::Comma);
    expect(Token::C);
    const uint64_t total = collector.get_cbits_size();
    if (collector.get_qubits_size() != total)
        throw std::runtime_error("Error: For \"MEASURE q c\", qbits' total num should be same as cbits'. Here, "
                                 "they are different.");
    for (uint64_t i = 0; i < total; ++i)
        collector.add_measure_literal(i, i);
    return true;
}

bool IRQProgNodeCollectorParser::parse_reset_statement()
{
    expect(Token::RESET);
    expect(Token::Q);
    // Stays kAbsentIndex for the bare form, which add_reset_literal receives as is.
    uint64_t qubit = kAbsentIndex;
    if (currentKind() == Token::LBracket) {
        qubit = parse_index();
        while (currentKind() == Token::Comma) {
            scan();
            parse_qbit_index();
        }
    }
    collector.add_reset_literal(qubit);
}

// A bare q gives a barrier on all qubits; with bracketed indices the listed qubits are passed in
// the order written.
bool IRQProgNodeCollectorParser::parse_barrier_statement()
{
    expect(Token::BARRIER);
    expect(Token::Q);
    std::vector<uint64_t> qubits;
    if (currentKind() == Token::LBracket)
        qubits.push_back(parse_index());
    while (currentKind() == Token::Comma) {
        scan();
        qubits.push_back(parse_qbit_index());
    }
    if (qubits.empty())
        collector.add_barrier_all_qbit();
    else
        collector.add_barrier_literal(qubits);
    return true;
}

// Parses c[i] = expression and evaluates both, so a malformed statement is refused, but the
// collector is not called.
bool IRQProgNodeCollectorParser::parse_assign_statement()
{
    expect(Token::C);
    parse_index();
    expect(Token::Equals);
    parseExpression()->getFP();
    return true;
}

} // namespace CompilerKestalIR
