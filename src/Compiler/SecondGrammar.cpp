// The parser's second statement grammar: builds syntax-tree nodes and hands
// nothing to the program builder. Only the include line is reachable from
// KestalIR text.

#include "Compiler/IRQProgNodeCollectorParser.h"
#include "SecondGrammarKinds.h"

namespace CompilerKestalIR {

using namespace CompilerParser;

namespace Kinds = SecondGrammarKinds;

// The include line names a file, but no file is read: the text is skipped.
void IRQProgNodeCollectorParser::parseInclude()
{
    // After the keyword and the string literal, the final scan steps over one more token without
    // checking its kind, so parsing resumes after it.
    expect(Token::INCLUDE);
    expect(Token::StringLiteral);
    scan();
}

std::shared_ptr<Statement> IRQProgNodeCollectorParser::parseAssignmentStatement()
{
    // Reads a target, an optional bracketed index, an assignment operator and a right side. The
    // target token also gives the node its debug position.
    const Token target_token = expect(Token::Identifier);
    auto target = std::make_shared<IdentifierExpression>(target_token.text);
    std::shared_ptr<Expression> index;
    if (currentKind() == Token::LBracket) {
        scan();
        index = parseExpression();
        expect(Token::RBracket);
    }
    // Only one index is read, so a second bracket straight after the first index is refused
    // instead of being read as another dimension.
    if (currentKind() == Token::LBracket)
        raiseError(currentToken(), "Multidimensional indexing not supported yet.");
    const int32_t kind = currentKind();
    int32_t op = 0;
    // op encodes the operator: plain '=' is 0, and a compound kind is its distance from PlusEquals
    // plus one. PlusEquals gives 1, the next kind in Token's numbering gives 2, and so on up to
    // DoubleAsteriskEquals, so the mapping depends on that enum order.
    if (kind == Token::Equals)
        op = 0;
    else if (kind >= Token::PlusEquals && kind <= Token::DoubleAsteriskEquals)
        op = kind - Token::PlusEquals + 1;
    else
        raiseError(currentToken(), "Expected assignment operator");
    scan();
    // The right side goes through parseDeclarationExpression, so 'c = measure q[0];' is read here
    // as well as plain expressions.
    auto value = parseDeclarationExpression();
    expect(Token::Semicolon);
    return std::make_shared<AssignmentStatement>(op, target, index, value, makeDebugInfo(target_token));
}

std::shared_ptr<Statement> IRQProgNodeCollectorParser::parseMeasureStatement()
{
    // Reads 'measure operand -> target[index];' and returns an ordinary AssignmentStatement, so
    // later stages see the same shape as 'target[index] = measure operand;'.
    const Token first = expect(Kinds::kMeasure);
    auto operand = parseGateOperand();
    expect(Token::Arrow);
    auto target = std::make_shared<IdentifierExpression>(expect(Token::Identifier).text);
    std::shared_ptr<Expression> index;
    if (currentKind() == Token::LBracket) {
        scan();
        index = parseExpression();
        expect(Token::RBracket);
    }
    expect(Token::Semicolon);
    // Wrapping the MeasureExpression in a DeclarationExpression with op 0 matches what
    // parseAssignmentStatement builds for a plain '=' with a measure on the right. The debug
    // position comes from the measure keyword, not the target.
    auto value = std::make_shared<DeclarationExpression>(std::make_shared<MeasureExpression>(operand));
    return std::make_shared<AssignmentStatement>(0, target, index, value, makeDebugInfo(first));
}

std::shared_ptr<Statement> IRQProgNodeCollectorParser::parseResetStatement()
{
    const Token first = expect(Kinds::kReset);
    // Exactly one operand is read before the semicolon is required, so 'reset q, r;' fails at the
    // expect.
    auto operand = parseGateOperand();
    expect(Token::Semicolon);
    return std::make_shared<ResetStatement>(operand, makeDebugInfo(first));
}

std::shared_ptr<Statement> IRQProgNodeCollectorParser::parseBarrierStatement()
{
    const Token first = expect(Kinds::kBarrier);
    std::vector<std::shared_ptr<GateOperand>> operands;
    // Operands and commas alternate until a semicolon. A semicolon straight after the keyword
    // gives a barrier with an empty operand list.
    for (;;) {
        if (currentKind() == Token::Semicolon) {
            expect(Token::Semicolon);
            return std::make_shared<BarrierStatement>(operands, makeDebugInfo(first));
        }
        operands.push_back(parseGateOperand());
        if (currentKind() != Token::Semicolon)
            expect(Token::Comma);
    }
}

std::shared_ptr<Statement> IRQProgNodeCollectorParser::parseIfStatement()
{
    const Token first = expect(Kinds::kIf);
    expect(Token::LParen, std::string("after if keyword."));
    auto condition = parseExpression();
    expect(Token::RParen, std::string("after if condition."));
    auto then_body = parseBlockOrStatement();
    std::vector<std::shared_ptr<Statement>> else_body;
    // The else is checked right after the then body. With nested ifs that have no braces, the
    // inner if's parse takes the else first, so the else belongs to the innermost if.
    if (currentKind() == Kinds::kElse) {
        expect(Kinds::kElse);
        else_body = parseBlockOrStatement();
    }
    return std::make_shared<IfStatement>(condition, then_body, else_body, makeDebugInfo(first));
}

// Both branches return a list, so parseIfStatement stores a single unbraced statement the same way
// as a braced block.
std::vector<std::shared_ptr<Statement>> IRQProgNodeCollectorParser::parseBlockOrStatement()
{
    std::vector<std::shared_ptr<Statement>> statements;
    if (currentKind() == Token::LBrace) {
        scan();
        // A closing keyword of another block is left unread by parseStatement:
        // stop there and let the missing "}" be reported.
        while (!atEnd() && currentKind() != Token::RBrace && !is_closing(currentKind()))
            statements.push_back(parseStatement());
        expect(Token::RBrace);
    } else {
        statements.push_back(parseStatement());
    }
    return statements;
}

std::shared_ptr<Statement> IRQProgNodeCollectorParser::parseGateCallStatement()
{
    // The first token is taken before any modifiers are read, so the debug position points at the
    // first modifier when there is one.
    const Token first = currentToken();
    std::vector<std::shared_ptr<GateModifier>> modifiers;
    // Every modifier from kInv through kNegCtrl must be followed by '@'; 'ctrl @ inv @ x q;'
    // collects two modifiers before the name. kGphase lies outside this range and is read below as
    // a name.
    for (int32_t kind = currentKind(); kind >= Kinds::kInv && kind <= Kinds::kNegCtrl; kind = currentKind()) {
        modifiers.push_back(parseGateModifier());
        expect(Token::At);
    }
    const int32_t name_kind = currentKind();
    std::string name;
    // gphase and s come as their own token kinds, not Identifier, so they are given fixed names
    // here; any other gate name must be an Identifier.
    if (name_kind == Kinds::kGphase) {
        scan();
        name = "gphase";
    } else if (name_kind == Kinds::kS) {
        scan();
        name = "s";
    } else {
        name = expect(Token::Identifier).text;
    }
    std::vector<std::shared_ptr<Expression>> params;
    // Parameters are comma-separated expressions inside optional parentheses; 'rx(pi/2) q;' gives
    // one parameter.
    if (currentKind() == Token::LParen) {
        scan();
        while (currentKind() != Token::RParen) {
            params.push_back(parseExpression());
            if (currentKind() != Token::RParen)
                expect(Token::Comma);
        }
        expect(Token::RParen);
    }
    // A bracket after the name or parameters is refused before any operands are read.
    if (currentKind() == Token::LBracket)
        raiseError(currentToken(), "Designator not yet supported for gate call statements");
    std::vector<std::shared_ptr<GateOperand>> operands;
    for (;;) {
        if (currentKind() == Token::Semicolon) {
            // Only gphase may end with no operands; every other gate needs at least one.
            if (name_kind != Kinds::kGphase && operands.empty())
                raiseError(currentToken(), "Expected gate operands");
            expect(Token::Semicolon);
            return std::make_shared<GateCallStatement>(name, modifiers, params, operands, makeDebugInfo(first));
        }
        operands.push_back(parseGateOperand());
        if (currentKind() != Token::Semicolon)
            expect(Token::Comma);
    }
}

std::shared_ptr<GateModifier> IRQProgNodeCollectorParser::parseGateModifier()
{
    // Each branch consumes its keyword. pow needs an exponent in parentheses, while ctrl and
    // negctrl take an optional argument in parentheses that stays null when absent.
    const int32_t kind = currentKind();
    if (kind == Kinds::kInv) {
        scan();
        return std::make_shared<InvGateModifier>();
    }
    if (kind == Kinds::kPow) {
        scan();
        expect(Token::LParen);
        auto exponent = parseExpression();
        expect(Token::RParen);
        return std::make_shared<PowGateModifier>(exponent);
    }
    if (kind == Kinds::kCtrl || kind == Kinds::kNegCtrl) {
        scan();
        std::shared_ptr<Expression> argument;
        if (currentKind() == Token::LParen) {
            scan();
            argument = parseExpression();
            expect(Token::RParen);
        }
        // The flag is true for ctrl and false for negctrl, so one node type covers both.
        return std::make_shared<CtrlGateModifier>(kind == Kinds::kCtrl, argument);
    }
    raiseError(currentToken(), "Expected gate modifier");
}

std::shared_ptr<GateOperand> IRQProgNodeCollectorParser::parseGateOperand()
{
    // An operand is an identifier with at most one bracketed index; the index stays null for a
    // whole register such as 'q'.
    const std::string name = expect(Token::Identifier).text;
    std::shared_ptr<Expression> index;
    if (currentKind() == Token::LBracket) {
        scan();
        index = parseExpression();
        expect(Token::RBracket);
    }
    return std::make_shared<GateOperand>(name, index);
}

std::shared_ptr<Statement> IRQProgNodeCollectorParser::parseDeclaration(bool)
{
    return nullptr;
}

std::shared_ptr<Statement> IRQProgNodeCollectorParser::parseGateDefinition()
{
    // Reads 'gate name(params) qubits { body }'. The body holds only what parseQuantumStatement
    // returns, and the false flag marks the gate as not opaque.
    const Token first = expect(Kinds::kGate);
    const std::string name = expect(Token::Identifier).text;
    std::shared_ptr<IdentifierList> params;
    if (currentKind() == Token::LParen) {
        scan();
        params = parseIdentifierList();
        expect(Token::RParen);
    } else {
        // Without parentheses params is an empty list rather than null, as in
        // parseOpaqueGateDefinition.
        params = std::make_shared<IdentifierList>(std::vector<std::shared_ptr<IdentifierExpression>>{});
    }
    // Qubit arguments use parseIdentifierList, which needs at least one name.
    auto qubits = parseIdentifierList();
    expect(Token::LBrace);
    std::vector<std::shared_ptr<QuantumStatement>> body;
    for (;;) {
        if (currentKind() == Token::RBrace) {
            expect(Token::RBrace);
            return std::make_shared<GateDeclaration>(name, params, qubits, body, false, makeDebugInfo(first));
        }
        auto statement = parseQuantumStatement();
        // No quantum statement starts here (the end of input included): the body
        // must close instead, or the loop would never end.
        if (!statement)
            expect(Token::RBrace);
        body.push_back(std::dynamic_pointer_cast<QuantumStatement>(statement));
    }
}

std::shared_ptr<Statement> IRQProgNodeCollectorParser::parseOpaqueGateDefinition()
{
    const Token first = expect(Kinds::kOpaque);
    const std::string name = expect(Token::Identifier).text;
    std::shared_ptr<IdentifierList> params;
    if (currentKind() == Token::LParen) {
        scan();
        params = parseIdentifierList();
        expect(Token::RParen);
    } else {
        params = std::make_shared<IdentifierList>(std::vector<std::shared_ptr<IdentifierExpression>>{});
    }
    auto qubits = parseIdentifierList();
    expect(Token::Semicolon);
    // An opaque gate has an empty body and the true flag, and it ends with a semicolon instead of
    // a braced body.
    return std::make_shared<GateDeclaration>(name, params, qubits, std::vector<std::shared_ptr<QuantumStatement>>{},
                                             true, makeDebugInfo(first));
}

std::shared_ptr<DeclarationExpression> IRQProgNodeCollectorParser::parseDeclarationExpression()
{
    std::shared_ptr<Expression> expression;
    // measure is recognised only as the whole right side. A leading bracket is refused, and
    // anything else is read as a general expression.
    if (currentKind() == Kinds::kMeasure)
        expression = parseMeasureExpression();
    else if (currentKind() == Token::LBracket)
        raiseError(currentToken(), "Array expressions not supported yet");
    else
        expression = parseExpression();
    return std::make_shared<DeclarationExpression>(expression);
}

std::shared_ptr<MeasureExpression> IRQProgNodeCollectorParser::parseMeasureExpression()
{
    expect(Kinds::kMeasure);
    return std::make_shared<MeasureExpression>(parseGateOperand());
}

std::shared_ptr<IdentifierList> IRQProgNodeCollectorParser::parseIdentifierList()
{
    std::vector<std::shared_ptr<IdentifierExpression>> items;
    // The first identifier is required, so an empty list cannot be parsed. Each further identifier
    // must follow a comma, so 'a, b, c' gives three items.
    items.push_back(std::make_shared<IdentifierExpression>(expect(Token::Identifier).text));
    while (currentKind() == Token::Comma) {
        scan();
        items.push_back(std::make_shared<IdentifierExpression>(expect(Token::Identifier).text));
    }
    return std::make_shared<IdentifierList>(std::move(items));
}

std::shared_ptr<Expression> IRQProgNodeCollectorParser::parseTypeDesignator()
{
    // Only the expression inside the brackets is returned; the brackets leave nothing in the tree.
    expect(Token::LBracket);
    auto expression = parseExpression();
    expect(Token::RBracket);
    return expression;
}

} // namespace CompilerKestalIR
