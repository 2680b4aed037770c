#pragma once
/// Tokens of the KestalIR compiler and the table that names their kinds.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace CompilerKestalIR {
class KestalIRTokenHelper;
}

namespace CompilerParser {

/// Line and column of a character, both counted from 1.
struct Position {
    uint64_t line = 0;
    uint64_t column = 0;
};

/// One token read by a scanner.
struct Token {
    /// Token kinds; the numbers appear in failure texts and must not change.
    enum Kind : int32_t {
        None = 0,
        BoolTrue = 52,
        BoolFalse = 53,
        LBracket = 54,
        RBracket = 55,
        LBrace = 56,
        RBrace = 57,
        LParen = 58,
        RParen = 59,
        Colon = 60,
        Semicolon = 61,
        EndOfFile = 62,
        Dot = 63,
        Comma = 64,
        Equals = 65,
        Arrow = 66,
        Plus = 67,
        DoublePlus = 68,
        Minus = 69,
        Asterisk = 70,
        DoubleAsterisk = 71,
        Slash = 72,
        Percent = 73,
        Pipe = 74,
        DoublePipe = 75,
        Ampersand = 76,
        DoubleAmpersand = 77,
        Caret = 78,
        At = 79,
        Tilde = 80,
        ExclamationPoint = 81,
        EqualsEquals = 82,
        NotEquals = 83,
        PlusEquals = 84,
        MinusEquals = 85,
        AsteriskEquals = 86,
        SlashEquals = 87,
        AmpersandEquals = 88,
        PipeEquals = 89,
        TildeEquals = 90,
        CaretEquals = 91,
        DoubleLessEquals = 92,
        DoubleGreaterEquals = 93,
        PercentEquals = 94,
        DoubleAsteriskEquals = 95,
        LessThan = 96,
        LessThanEquals = 97,
        GreaterThan = 98,
        GreaterThanEquals = 99,
        DoubleLess = 100,
        DoubleGreater = 101,
        DoubleQuote = 110,
        SingleQuote = 111,
        Backslash = 112,
        Identifier = 113,
        StringLiteral = 115,
        IntegerLiteral = 116,
        FloatLiteral = 117,
        Sin = 118,
        Cos = 119,
        Tan = 120,
        Exp = 121,
        Ln = 122,
        Sqrt = 123,
        CommentI = 124,
        CommentO = 125,
        KESTALIR = 126,
        INCLUDE = 127,
        PI = 128,
        QINIT = 129,
        CREG = 130,
        Q = 131,
        C = 132,
        BARRIER = 133,
        QGATE = 134,
        ENDQGATE = 135,
        ECHO = 136,
        H = 137,
        X = 138,
        NOT = 139,
        P = 140,
        T = 141,
        S = 142,
        Y = 143,
        Z = 144,
        X1 = 145,
        Y1 = 146,
        Z1 = 147,
        I = 148,
        U2 = 149,
        RPHI = 150,
        U3 = 151,
        U4 = 152,
        RX = 153,
        RY = 154,
        RZ = 155,
        CRX = 156,
        CRY = 157,
        CRZ = 158,
        U1 = 159,
        CNOT = 160,
        CZ = 161,
        CU = 162,
        ISWAP = 163,
        SQISWAP = 164,
        SWAP = 165,
        ISWAPTHETA = 166,
        CR = 167,
        CP = 168,
        RXX = 169,
        RYY = 170,
        RZZ = 171,
        RZX = 172,
        IDLE = 173,
        TOFFOLI = 174,
        DAGGER = 175,
        ENDDAGGER = 176,
        CONTROL = 177,
        ENDCONTROL = 178,
        QIF = 179,
        QELSEIF = 180,
        QELSE = 181,
        QENDIF = 182,
        QWHILE = 183,
        QENDWHILE = 184,
        MEASURE_KEY = 185,
        RESET = 186,
        REALEXP = 189,
        LINE_COMMENT = 190,
        BLOCK_COMMENT_BEGIN = 191,
        BLOCK_COMMENT_END = 192,
    };

    Kind kind = None;
    Position start;
    Position end;
    int64_t int_value = 0;
    double float_value = 0.0;
    bool is_signed = false;
    std::string text;

    /// Start of the failure of kindToString, which the kind's number follows.
    static constexpr const char* kKindWithoutString =
        "Error: CompilerParser::Token::kindToString | The kind is without string. The kind's enum val is ";

    /// The spelling of `kind` in `helper`'s table; a kind without spelling
    /// writes a note to standard output and throws std::runtime_error.
    static std::string kindToString(Kind kind,
                                    const std::shared_ptr<CompilerKestalIR::KestalIRTokenHelper>& helper);
};

} // namespace CompilerParser

namespace CompilerKestalIR {

/// Kind-to-spelling table of one compilation, shared by its scanner and parsers.
class KestalIRTokenHelper {
public:
    KestalIRTokenHelper();

    std::shared_ptr<std::unordered_map<CompilerParser::Token::Kind, std::string>> kind_spellings;
};

} // namespace CompilerKestalIR
