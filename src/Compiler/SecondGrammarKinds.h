#pragma once
// Token kinds read by the parser's second statement grammar and its version
// declaration, which Token::Kind leaves unnamed. The values appear in failure
// texts and must not change.

#include <cstdint>

#include "Compiler/Token.h"

namespace CompilerKestalIR::SecondGrammarKinds {

using CompilerParser::Token;

constexpr auto kVersion = static_cast<Token::Kind>(1);
constexpr auto kGate = static_cast<Token::Kind>(7);
constexpr auto kOpaque = static_cast<Token::Kind>(8);
constexpr auto kIf = static_cast<Token::Kind>(14);
constexpr auto kElse = static_cast<Token::Kind>(15);
constexpr int32_t kGphase = 41;
constexpr int32_t kInv = 42;
constexpr int32_t kPow = 43;
constexpr int32_t kCtrl = 44;
constexpr int32_t kNegCtrl = 45;
constexpr auto kReset = static_cast<Token::Kind>(49);
constexpr auto kMeasure = static_cast<Token::Kind>(50);
constexpr auto kBarrier = static_cast<Token::Kind>(51);
constexpr int32_t kS = 109;

/// The kinds that open a gate call: the modifiers, gphase and s.
constexpr bool opens_gate_call(int32_t kind) { return (kind >= kGphase && kind <= kNegCtrl) || kind == kS; }

} // namespace CompilerKestalIR::SecondGrammarKinds
