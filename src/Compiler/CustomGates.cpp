// QGATE definitions and the expansion of custom gate calls.

#include <iostream>
#include <sstream>
#include <stdexcept>

#include "Compiler/GateNames.h"
#include "Compiler/IRQProgNodeCollectorParser.h"

namespace CompilerKestalIR {

using CompilerParser::IdentifierExpression;
using CompilerParser::IdentifierList;
using CompilerParser::Token;

namespace {


// Prefix of every message this file builds.
constexpr const char* kParser = "IRQProgNodeCollectorParser | ";

// Letters, digits and underscore; substitute_gate_params uses it to tell whole names from parts of
// longer ones.
bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// `what` is "Qubit" or "Gate", telling which count of the custom gate `name` did not match.
std::string count_mismatch(const char* operation, const char* what, const std::string& name)
{
    return std::string(kParser) + operation + " | " + what + " parameter count of " + name +
           " (i.e. Custom gate) mismatch.\n";
}

} // namespace

// Built from kBuiltInGateNames on the first call only, as a function-local static; repeated names
// in the array collapse into one entry.
const std::set<std::string>& built_in_gate_names()
{
    static const std::set<std::string> names(std::begin(TavrinCompiler::kBuiltInGateNames),
                                             std::end(TavrinCompiler::kBuiltInGateNames));
    return names;
}

// Resets everything read for one gate; built_in_gates is not touched.
void CustomGateDefinition::clear()
{
    name.clear();
    qubit_names.clear();
    param_names.clear();
    param_bindings.clear();
    qubit_bindings.clear();
    operations.clear();
}

// Decides by token kind which built-in gates may start an operation inside a QGATE body, while
// built_in_gate_names decides by text which names a QGATE may not take.
bool IRQProgNodeCollectorParser::is_gate_built_in(Token::Kind kind)
{
    switch (kind) {
    case Token::ECHO: case Token::H: case Token::X: case Token::P: case Token::T: case Token::S:
    case Token::Y: case Token::Z: case Token::X1: case Token::Y1: case Token::Z1: case Token::I:
    case Token::U2: case Token::RPHI: case Token::U3: case Token::U4: case Token::RX: case Token::RY:
    case Token::RZ: case Token::U1: case Token::CNOT: case Token::CZ: case Token::CU: case Token::ISWAP:
    case Token::SQISWAP: case Token::SWAP: case Token::ISWAPTHETA: case Token::CR: case Token::CP:
    case Token::RXX: case Token::RYY: case Token::RZZ: case Token::RZX: case Token::TOFFOLI:
        return true;
    default:
        return false;
    }
}

// One identifier is required, then one per comma; a comma followed by "(" ends the list with the
// comma consumed, so "a, b, (t)" reads a and b and leaves "(" for the caller.
std::shared_ptr<IdentifierList> IRQProgNodeCollectorParser::parse_identifier_list()
{
    std::vector<std::shared_ptr<IdentifierExpression>> items;
    items.push_back(std::make_shared<IdentifierExpression>(expect(Token::Identifier).text));
    while (currentKind() == Token::Comma) {
        scan();
        if (currentKind() == Token::LParen)
            break;
        items.push_back(std::make_shared<IdentifierExpression>(expect(Token::Identifier).text));
    }
    return std::make_shared<IdentifierList>(std::move(items));
}

// Gives back text the lexer can read again: names, strings and comments as written, integers in
// decimal, and other kinds through kindToString.
std::string IRQProgNodeCollectorParser::token_text(const Token& token,
                                                   const std::shared_ptr<KestalIRTokenHelper>& helper)
{
    switch (token.kind) {
    case Token::Identifier:
    case Token::StringLiteral:
    case Token::CommentI:
    case Token::CommentO:
        return token.text;
    case Token::IntegerLiteral:
        return std::to_string(token.int_value);
    case Token::FloatLiteral: {
        std::ostringstream out;
        // Default stream precision keeps six significant digits, so 0.1234567 written in a gate
        // body comes back as 0.123457.
        out << token.float_value;
        return out.str();
    }
    default:
        return Token::kindToString(token.kind, helper);
    }
}

// Token texts are joined with blanks so that reading them again gives the same
// tokens: "2 - t" must not turn into a negative literal once t is replaced.
std::shared_ptr<IdentifierList> IRQProgNodeCollectorParser::parse_identifier_list_of_gate_params()
{
    std::vector<std::shared_ptr<IdentifierExpression>> items;
    std::string text;
    for (;;) {
        const Token token = currentToken();
        // A comma ends one parameter text; ")" ends the last one and stays unconsumed for the
        // caller's expect. Example: "t * 2, pi)" gives "t * 2" and "pi", and "()" gives one empty
        // text.
        if (token.kind == Token::Comma) {
            items.push_back(std::make_shared<IdentifierExpression>(text));
            text.clear();
            scan();
        } else if (token.kind == Token::RParen) {
            items.push_back(std::make_shared<IdentifierExpression>(text));
            break;
        } else if (token.kind == Token::EndOfFile) {
            // An unclosed parameter list would otherwise read the end of input for ever.
            expect(Token::RParen);
        } else {
            if (!text.empty())
                text += ' ';
            text += token_text(token, token_helper);
            scan();
        }
    }
    return std::make_shared<IdentifierList>(std::move(items));
}

// Fills the shared `definition` member: formal qubits and angles are listed in order with
// placeholder bindings of 0, then operations are read until ENDQGATE. A name in the built-in set
// is refused first.
bool IRQProgNodeCollectorParser::parse_custom_gate_definition()
{
    expect(Token::QGATE);
    const Token name = expect(Token::Identifier);
    definition.name = name.text;
    if (definition.built_in_gates.count(definition.name) != 0)
        refuse_at(name,
                  std::string(kParser) + "parse_custom_gate_definition | " + definition.name +
                      " (i.e. Custom gate) conflict with built-in gates supported by KestalIR.\n");
    const auto qubit_list = parse_identifier_list();
    for (const auto& item : qubit_list->items) {
        definition.qubit_names.push_back(item->name);
        definition.qubit_bindings[item->name] = 0;
    }
    if (currentKind() == Token::LParen) {
        expect(Token::LParen);
        const auto param_list = parse_identifier_list();
        for (const auto& item : param_list->items) {
            definition.param_names.push_back(item->name);
            definition.param_bindings[item->name] = 0.0;
        }
        expect(Token::RParen);
    }
    // Any token that cannot start an operation, the end of input included, is refused inside
    // parse_custom_gate_operations.
    while (currentKind() != Token::ENDQGATE)
        parse_custom_gate_operations();
    expect(Token::ENDQGATE);
    return true;
}

// Each operation must name a built-in gate kind or a gate already in custom_gate_table. Its qubit
// names and angle texts are stored unresolved; resolve_custom_gate_operations turns them into
// values only when the enclosing gate is called.
void IRQProgNodeCollectorParser::parse_custom_gate_operations()
{
    const Token token = currentToken();
    if (!is_gate_built_in(token.kind) && custom_gate_table.count(token.text) == 0)
        refuse_at(token,
                  std::string(kParser) + "parse_custom_gate_operations | " + token.text +
                      " is not a built-in gate or an existed QGATE supported by KestalIR.\n",
                  token.kind == Token::EndOfFile ? "QGATE " + definition.name + " is not closed by ENDQGATE"
                                                 : failure_hint(token));
    CustomGateOperation operation;
    operation.name = token.text;
    scan();
    const auto qubit_list = parse_identifier_list();
    for (const auto& item : qubit_list->items)
        operation.qubit_names.push_back(item->name);
    if (currentKind() == Token::LParen) {
        expect(Token::LParen);
        const auto texts = parse_identifier_list_of_gate_params();
        for (const auto& item : texts->items)
            operation.param_texts.push_back(item->name);
        expect(Token::RParen);
    }
    definition.operations.push_back(std::move(operation));
}

// Qubits are "q[i]" or a bare "q", which stands for every qubit from 0 to get_qubits_size() - 1,
// so a bare q with 3 qubits gives 0, 1, 2. custom_gate_table.at throws std::out_of_range for an
// unknown name.
bool IRQProgNodeCollectorParser::parse_custom_gate_call_statement()
{
    const std::string name = currentToken().text;
    scan();
    std::vector<uint64_t> qubits;
    while (currentKind() == Token::Q) {
        expect(Token::Q);
        if (currentKind() == Token::LBracket) {
            qubits.push_back(parse_index());
        } else {
            const uint64_t total = collector.get_qubits_size();
            for (uint64_t i = 0; i < total; ++i)
                qubits.push_back(i);
        }
        if (currentKind() != Token::Comma)
            break;
        scan();
    }
    CustomGateDefinition& gate = custom_gate_table.at(name);
    if (qubits.size() != gate.qubit_names.size())
        throw std::runtime_error(count_mismatch("parse_custom_gate_call_statement", "Qubit", name));
    bind_qubits(gate, qubits);
    std::vector<double> values;
    bool has_list = false;
    if (currentKind() == Token::LParen) {
        has_list = true;
        expect(Token::LParen);
        // Each angle is evaluated as a double; after it, any token other than ")" is skipped as
        // its separator.
        for (;;) {
            values.push_back(parseExpression()->getFP());
            if (currentKind() == Token::RParen) {
                expect(Token::RParen);
                break;
            }
            scan();
        }
    }
    // A call without a parameter list is refused like a wrong count, rather than
    // reusing whatever its previous call bound.
    if ((has_list || !gate.param_names.empty()) && values.size() != gate.param_names.size())
        throw std::runtime_error(count_mismatch("parse_custom_gate_call_statement", "Gate", name));
    // Binding must come before resolving and expansion, since the operations read their qubits and
    // angles from the bindings just set.
    bind_params(gate, values);
    resolve_custom_gate_operations(gate, token_helper);
    expand_custom_gate(gate);
    return true;
}

// Works on a copy of the operations because a nested call of this same gate rebinds and
// re-resolves the table entry; the copy keeps this call's values. Each operation, emitted or
// nested, counts toward m_custom_expanded, capped at kMaxCustomExpansion.
void IRQProgNodeCollectorParser::expand_custom_gate(CustomGateDefinition& gate)
{
    const std::vector<CustomGateOperation> operations = gate.operations;
    for (auto& operation : gate.operations) {
        // The table entry's resolved values are cleared so they do not linger after this call.
        operation.resolved_qubits.clear();
        operation.resolved_params.clear();
    }
    for (const CustomGateOperation& operation : operations) {
        if (++m_custom_expanded > kMaxCustomExpansion)
            throw std::runtime_error(std::string(kParser) + "expand_custom_gate | " + gate.name +
                                     " (i.e. Custom gate) expands into more than " +
                                     std::to_string(kMaxCustomExpansion) + " operations.\n");
        if (custom_gate_table.count(operation.name) != 0)
            parse_custom_gate_call_nesting(operation.name, operation.resolved_qubits, operation.resolved_params);
        else
            collector.add_qgate(operation.name, operation.resolved_qubits, operation.resolved_params);
    }
}

// Unlike a top-level call, the angle count must match exactly even when no angles are given. The
// call is printed, then expanded one level deeper.
void IRQProgNodeCollectorParser::parse_custom_gate_call_nesting(const std::string& name,
                                                                const std::vector<uint64_t>& qubits,
                                                                const std::vector<double>& values)
{
    // A gate redefined in terms of itself, directly or through others, would expand without end.
    if (m_custom_depth >= kMaxNesting)
        throw std::runtime_error(std::string(kParser) + "parse_custom_gate_call_nesting | " + name +
                                 " (i.e. Custom gate) is nested too deeply.\n");
    CustomGateDefinition& gate = custom_gate_table.at(name);
    if (qubits.size() != gate.qubit_names.size())
        throw std::runtime_error(count_mismatch("parse_custom_gate_call_nesting", "Qubit", name));
    bind_qubits(gate, qubits);
    if (values.size() != gate.param_names.size())
        throw std::runtime_error(count_mismatch("parse_custom_gate_call_nesting", "Gate", name));
    bind_params(gate, values);
    resolve_custom_gate_operations(gate, token_helper);
    print_custom_gate_call(gate);
    ++m_custom_depth;
    try {
        expand_custom_gate(gate);
    } catch (...) {
        --m_custom_depth;
        throw;
    }
    --m_custom_depth;
}

// Pairs values with formal names by position, stopping at the shorter list; callers check that the
// counts agree first.
void IRQProgNodeCollectorParser::bind_qubits(CustomGateDefinition& gate, const std::vector<uint64_t>& qubits)
{
    for (size_t i = 0; i < qubits.size() && i < gate.qubit_names.size(); ++i)
        gate.qubit_bindings[gate.qubit_names[i]] = qubits[i];
}

void IRQProgNodeCollectorParser::bind_params(CustomGateDefinition& gate, const std::vector<double>& values)
{
    for (size_t i = 0; i < values.size() && i < gate.param_names.size(); ++i)
        gate.param_bindings[gate.param_names[i]] = values[i];
}

// Qubit names map through qubit_bindings, and each angle text is substituted and then parsed by a
// fresh expression parser; with t bound to 0.5, "t * 2" becomes "0.5 * 2" and gives 1.
void IRQProgNodeCollectorParser::resolve_custom_gate_operations(CustomGateDefinition& gate,
                                                                const std::shared_ptr<KestalIRTokenHelper>& helper)
{
    for (CustomGateOperation& operation : gate.operations) {
        operation.resolved_qubits.clear();
        operation.resolved_params.clear();
        for (const std::string& qubit : operation.qubit_names) {
            // A name that is no formal qubit would silently stand for qubit 0.
            auto found = gate.qubit_bindings.find(qubit);
            if (found == gate.qubit_bindings.end())
                throw std::runtime_error(std::string(kParser) + "resolve_custom_gate_operations | " + qubit +
                                         " is not a qubit of " + gate.name + " (i.e. Custom gate).\n");
            operation.resolved_qubits.push_back(found->second);
        }
        for (const std::string& text : operation.param_texts) {
            auto stream = std::make_shared<std::istringstream>(substitute_gate_params(gate, text));
            auto tree = std::make_shared<TavrinCompiler::DebugCallTree>("KestalIR Expression Parse");
            CompilerParser::KestalIRExpressionParser parser(stream, helper, tree);
            try {
                // Leading tokens of kind None are skipped before the expression starts.
                while (parser.currentToken().kind == Token::None)
                    parser.scan();
                operation.resolved_params.push_back(parser.parseExpression()->getFP());
            } catch (CompilerParser::CompilerError& error) {
                // Its position is one in the substituted angle text; the
                // statement that called the gate places it instead.
                error.message += "\nIn the angle (" + text + ") of " + operation.name + " in custom gate " + gate.name;
                error.debug_info = nullptr;
                throw;
            }
        }
    }
}

// Whole names only, and the search goes on after the inserted value, so a
// value's text never meets the names again.
std::string IRQProgNodeCollectorParser::substitute_gate_params(const CustomGateDefinition& gate, std::string text)
{
    for (const auto& [name, value] : gate.param_bindings) {
        if (name.empty())
            continue;
        std::ostringstream out;
        // 17 significant digits are enough for the text to read back as the same double.
        out.precision(17);
        out << value;
        const std::string replacement = out.str();
        size_t from = 0;
        for (;;) {
            const size_t at = text.find(name, from);
            if (at == std::string::npos)
                break;
            const size_t after = at + name.size();
            // A match counts only if no name character touches either end: for the name "t" in
            // "theta + t", the matches at 0 and 3 touch letters and are skipped, and the one at 8
            // is replaced.
            const bool whole = (at == 0 || !is_name_char(text[at - 1])) &&
                               (after >= text.size() || !is_name_char(text[after]));
            if (!whole) {
                from = at + 1;
                continue;
            }
            text.replace(at, name.size(), replacement);
            from = at + replacement.size();
        }
    }
    return text;
}

// Writes the bindings and each operation's resolved qubits and angles to standard output, on every
// nested call.
void IRQProgNodeCollectorParser::print_custom_gate_call(const CustomGateDefinition& gate)
{
    std::cout << "Custom Gate: " << gate.name << std::endl;
    for (const auto& [name, index] : gate.qubit_bindings)
        std::cout << "Qbit Params: " << name << "=" << index << std::endl;
    for (const auto& [name, value] : gate.param_bindings)
        std::cout << "Gate Params: " << name << "=" << value << std::endl;
    for (const CustomGateOperation& operation : gate.operations) {
        std::cout << "\nGate Operations: " << std::endl;
        std::cout << "\t" << operation.name << " ";
        for (uint64_t qubit : operation.resolved_qubits)
            std::cout << qubit << ",";
        for (double value : operation.resolved_params)
            std::cout << value << ",";
    }
    std::cout << std::endl;
}

} // namespace CompilerKestalIR
