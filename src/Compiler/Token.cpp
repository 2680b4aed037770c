/*
 * Maps token kinds to display spellings for messages. KestalIRTokenHelper's constructor fills a
 * shared hash map from two static tables, punctuation first and then words. Token::kindToString
 * looks a kind up in a helper's map. It throws runtime_error naming the kind's number when the
 * helper is null, the map is null or the kind is not listed.
 */
#include "Compiler/Token.h"

#include <iostream>
#include <stdexcept>
#include <utility>

namespace CompilerParser {

std::string Token::kindToString(Kind kind,
                                const std::shared_ptr<CompilerKestalIR::KestalIRTokenHelper>& helper)
{
    // A null helper or a null map skips the lookup and falls through to the throw below, the same
    // as an unlisted kind.
    if (helper && helper->kind_spellings) {
        auto found = helper->kind_spellings->find(kind);
        if (found != helper->kind_spellings->end())
            return found->second;
    }
    std::cout << "int(Kind::FloatLiteral):" << static_cast<int32_t>(FloatLiteral) << "\n";
    // The message is kKindWithoutString followed by the kind's decimal number, so a kind numbered
    // 7 with no spelling ends in "7".
    throw std::runtime_error(kKindWithoutString + std::to_string(static_cast<int32_t>(kind)));
}

} // namespace CompilerParser

namespace CompilerKestalIR {

namespace {

using Kind = CompilerParser::Token::Kind;

// Symbol kinds with their source spellings; EndOfFile and Identifier are listed here too, under
// descriptive names instead of source text.
const std::pair<Kind, const char*> kPunctuation[] = {
    {Kind::LBracket, "["}, {Kind::RBracket, "]"}, {Kind::LBrace, "{"}, {Kind::RBrace, "}"},
    {Kind::LParen, "("}, {Kind::RParen, ")"}, {Kind::Colon, ":"}, {Kind::Semicolon, ";"},
    {Kind::Dot, "."}, {Kind::Comma, ","}, {Kind::Equals, "="}, {Kind::Arrow, "->"},
    {Kind::Plus, "+"}, {Kind::DoublePlus, "++"}, {Kind::Minus, "-"}, {Kind::Asterisk, "*"},
    {Kind::DoubleAsterisk, "**"}, {Kind::Slash, "/"}, {Kind::Percent, "%"}, {Kind::Pipe, "|"},
    {Kind::DoublePipe, "||"}, {Kind::Ampersand, "&"}, {Kind::DoubleAmpersand, "&&"},
    {Kind::Caret, "^"}, {Kind::At, "@"}, {Kind::Tilde, "~"}, {Kind::ExclamationPoint, "!"},
    {Kind::EqualsEquals, "=="}, {Kind::NotEquals, "!="}, {Kind::PlusEquals, "+="},
    {Kind::MinusEquals, "-="}, {Kind::AsteriskEquals, "*="}, {Kind::SlashEquals, "/="},
    {Kind::AmpersandEquals, "&="}, {Kind::PipeEquals, "|="}, {Kind::TildeEquals, "~="},
    {Kind::CaretEquals, "^="}, {Kind::DoubleLessEquals, "<<="}, {Kind::DoubleGreaterEquals, ">>="},
    {Kind::PercentEquals, "%="}, {Kind::DoubleAsteriskEquals, "**="}, {Kind::LessThan, "<"},
    {Kind::LessThanEquals, "<="}, {Kind::GreaterThan, ">"}, {Kind::GreaterThanEquals, ">="},
    {Kind::DoubleLess, "<<"}, {Kind::DoubleGreater, ">>"}, {Kind::DoubleQuote, "\""},
    {Kind::SingleQuote, "'"}, {Kind::Backslash, "\\"}, {Kind::EndOfFile, "EOF"},
    {Kind::Identifier, "Identifier"},
};

// Keyword kinds with their source spellings, plus comment markers and descriptive names for the
// literal kinds.
const std::pair<Kind, const char*> kWords[] = {
    {Kind::None, "None"}, {Kind::KESTALIR, "kestalir"}, {Kind::INCLUDE, "include"},
    {Kind::PI, "PI"}, {Kind::QINIT, "QINIT"}, {Kind::CREG, "CREG"}, {Kind::Q, "q"}, {Kind::C, "c"},
    {Kind::BARRIER, "BARRIER"}, {Kind::QGATE, "QGATE"}, {Kind::ENDQGATE, "ENDQGATE"},
    {Kind::ECHO, "ECHO"}, {Kind::H, "H"}, {Kind::X, "X"}, {Kind::NOT, "NOT"}, {Kind::P, "P"},
    {Kind::T, "T"}, {Kind::S, "S"}, {Kind::Y, "Y"}, {Kind::Z, "Z"}, {Kind::X1, "X1"},
    {Kind::Y1, "Y1"}, {Kind::Z1, "Z1"}, {Kind::I, "I"}, {Kind::U2, "U2"}, {Kind::RPHI, "RPhi"},
    {Kind::U3, "U3"}, {Kind::U4, "U4"}, {Kind::RX, "RX"}, {Kind::RY, "RY"}, {Kind::RZ, "RZ"},
    {Kind::CRX, "CRX"}, {Kind::CRY, "CRY"}, {Kind::CRZ, "CRZ"}, {Kind::U1, "U1"},
    {Kind::CNOT, "CNOT"}, {Kind::CZ, "CZ"}, {Kind::CU, "CU"}, {Kind::ISWAP, "ISWAP"},
    {Kind::SQISWAP, "SQISWAP"}, {Kind::SWAP, "SWAP"}, {Kind::ISWAPTHETA, "ISWAPTHETA"},
    {Kind::CR, "CR"}, {Kind::CP, "CP"}, {Kind::RXX, "RXX"}, {Kind::RYY, "RYY"}, {Kind::RZZ, "RZZ"},
    {Kind::RZX, "RZX"}, {Kind::IDLE, "IDLE"}, {Kind::TOFFOLI, "TOFFOLI"}, {Kind::DAGGER, "DAGGER"},
    {Kind::ENDDAGGER, "ENDDAGGER"}, {Kind::CONTROL, "CONTROL"}, {Kind::ENDCONTROL, "ENDCONTROL"},
    {Kind::QIF, "QIF"}, {Kind::QELSEIF, "QELSEIF"}, {Kind::QELSE, "QELSE"}, {Kind::QENDIF, "QENDIF"},
    {Kind::QWHILE, "QWHILE"}, {Kind::QENDWHILE, "QENDWHILE"}, {Kind::MEASURE_KEY, "MEASURE_KEY"},
    {Kind::RESET, "RESET"}, {Kind::REALEXP, "REALEXP"}, {Kind::LINE_COMMENT, "//"},
    {Kind::BLOCK_COMMENT_BEGIN, "/*"}, {Kind::BLOCK_COMMENT_END, "*/"},
    {Kind::FloatLiteral, "FloatLiteral"}, {Kind::StringLiteral, "StringLiteral"},
    {Kind::IntegerLiteral, "Integer_Literal"},
};

} // namespace

KestalIRTokenHelper::KestalIRTokenHelper()
    : kind_spellings(std::make_shared<std::unordered_map<Kind, std::string>>())
{
    // The map rehashes once its element count passes its bucket count, which keeps the average
    // bucket at one entry or fewer.
    kind_spellings->max_load_factor(1.0f);
    // operator[] inserts or overwrites, so a kind listed in both tables keeps its spelling from
    // kWords, which is loaded second.
    for (const auto& [kind, spelling] : kPunctuation)
        (*kind_spellings)[kind] = spelling;
    for (const auto& [kind, spelling] : kWords)
        (*kind_spellings)[kind] = spelling;
}

} // namespace CompilerKestalIR
