// DAGGER, CONTROL, QIF and QWHILE blocks of the KestalIR statement parser.

#include <stdexcept>

#include "Compiler/IRQProgNodeCollectorParser.h"

namespace CompilerKestalIR {

using CompilerParser::Token;

// Parses statements until the current token is one that closes a block; the closing token itself
// is left for the caller to check and consume.
void IRQProgNodeCollectorParser::run_body()
{
    while (!is_closing(currentKind()))
        parseStatement();
}

// QIF and QWHILE open no builder block: each body statement adds its nodes to
// the current list, and exactly those nodes move into the branch body.
void IRQProgNodeCollectorParser::run_branch_body(std::vector<Tavrin3::QProgNode>& body)
{
    while (!is_closing(currentKind())) {
        // Length of the collector's list before this statement, so the nodes it adds can be told
        // from older ones.
        const size_t before = collector.get_nodes().size();
        parseStatement();
        auto& nodes = collector.get_nodes();
        // Moves only the entries this one statement added, in order, into the branch body.
        for (size_t i = before; i < nodes.size(); ++i)
            body.push_back(std::move(nodes[i]));
        // The moved-from entries are popped until the list is back at its earlier length; left in
        // place, they would also land in the enclosing program.
        while (nodes.size() > before)
            collector.pop_nodes();
    }
}

// Accepts either "DAGGER { ... }" or "DAGGER ... ENDDAGGER"; the body's nodes are gathered in a
// builder block closed with no controls and true, where CONTROL passes its controls and false.
bool IRQProgNodeCollectorParser::parse_dagger_statement()
{
    expect(Token::DAGGER);
    collector.start_add_block_qprog_nodes();
    if (currentKind() == Token::LBrace) {
        scan();
        run_body();
        expect(Token::RBrace);
    } else {
        run_body();
        // Checked by hand rather than with expect so the report names the token that actually
        // ended the body.
        if (currentKind() != Token::ENDDAGGER)
            refuse_at(currentToken(), "Error: IRQProgNodeCollectorParser::parse_dagger_statement.",
                      "the block ends at " + CompilerParser::describe_token(currentToken(), token_helper) +
                          ", not at ENDDAGGER");
        scan();
    }
    collector.end_add_block_qprog_nodes({}, true);
    return true;
}

bool IRQProgNodeCollectorParser::parse_control_statement()
{
    expect(Token::CONTROL);
    // The controls are read before the block opens, and the whole body is closed with them.
    const std::vector<uint64_t> controls = parse_controlbit_list();
    collector.start_add_block_qprog_nodes();
    if (currentKind() == Token::LBrace) {
        scan();
        run_body();
        expect(Token::RBrace);
    } else {
        run_body();
        expect(Token::ENDCONTROL);
    }
    collector.end_add_block_qprog_nodes(controls, false);
    return true;
}

// Reads at least one item, then one more per comma; an item starting with Q is read as a qubit
// index, anything else as an expression taken as an unsigned integer.
std::vector<uint64_t> IRQProgNodeCollectorParser::parse_controlbit_list()
{
    std::vector<uint64_t> controls;
    auto read_item = [&] {
        if (currentKind() == Token::Q)
            controls.push_back(parse_qbit_index());
        else
            controls.push_back(parseExpression()->getUInt());
    };
    read_item();
    while (currentKind() == Token::Comma) {
        scan();
        read_item();
    }
    return controls;
}

// The string argument is unused. A bare "c" yields an empty list; otherwise each "c[i]" adds its
// index, and a "c" without a bracket after a comma adds nothing, so "c[0], c, c[2]" gives two
// entries.
std::vector<uint64_t> IRQProgNodeCollectorParser::parse_condition_expression(const std::string&)
{
    std::vector<uint64_t> bits;
    expect(Token::C);
    if (currentKind() != Token::LBracket)
        return bits;
    bits.push_back(parse_index());
    while (currentKind() == Token::Comma) {
        scan();
        expect(Token::C);
        if (currentKind() == Token::LBracket)
            bits.push_back(parse_index());
    }
    return bits;
}

bool IRQProgNodeCollectorParser::parse_qwhile_statement()
{
    const Token keyword = expect(Token::QWHILE);
    Tavrin3::QWhileNode node;
    node.m_cbits = parse_condition_expression(CompilerParser::describe_token(keyword, token_helper));
    run_branch_body(node.m_body);
    expect(Token::QENDWHILE);
    collector.add_qwhile_literal(node);
    return true;
}

// Fills the QIF's own body until QELSEIF, QELSE, QENDIF or another closing token; each QELSEIF
// adds an else-if branch with its own condition, and QELSE adds a last branch with no condition
// and ends the loop, so QENDIF must follow it.
bool IRQProgNodeCollectorParser::parse_qif_statement()
{
    const Token keyword = expect(Token::QIF);
    Tavrin3::QIFNode node;
    node.m_node_kind = Tavrin3::QIFNode::kIf;
    node.m_cbits = parse_condition_expression(CompilerParser::describe_token(keyword, token_helper));
    for (;;) {
        const Token::Kind kind = currentKind();
        if (kind == Token::QENDIF)
            break;
        if (kind == Token::QELSEIF) {
            const Token branch_keyword = expect(Token::QELSEIF);
            Tavrin3::QIFNode branch;
            branch.m_node_kind = Tavrin3::QIFNode::kElseIf;
            branch.m_cbits =
                parse_condition_expression(CompilerParser::describe_token(branch_keyword, token_helper));
            run_branch_body(branch.m_body);
            node.m_branches.push_back(std::move(branch));
            continue;
        }
        if (kind == Token::QELSE) {
            expect(Token::QELSE);
            Tavrin3::QIFNode branch;
            branch.m_node_kind = Tavrin3::QIFNode::kElse;
            run_branch_body(branch.m_body);
            node.m_branches.push_back(std::move(branch));
            break;
        }
        if (is_closing(kind))
            break;
        run_branch_body(node.m_body);
    }
    expect(Token::QENDIF);
    collector.add_qif_literal(node);
    return true;
}

// Closing tokens met where a statement starts are refused; the four block keywords go to their
// parsers, and any other token returns true without consuming anything.
bool IRQProgNodeCollectorParser::try_parse_block_statement()
{
    const Token token = currentToken();
    switch (token.kind) {
    case Token::ENDDAGGER:
    case Token::ENDCONTROL:
    case Token::QENDIF:
    case Token::QENDWHILE:
    case Token::RBrace:
    case Token::EndOfFile:
        refuse_at(token, "Error: Now, don't supprot:" + CompilerParser::describe_token(token, token_helper) +
                             " Exit.\n");
    case Token::DAGGER:
        return parse_dagger_statement();
    case Token::CONTROL:
        return parse_control_statement();
    case Token::QIF:
        return parse_qif_statement();
    case Token::QWHILE:
        return parse_qwhile_statement();
    default:
        return true;
    }
}

} // namespace CompilerKestalIR
