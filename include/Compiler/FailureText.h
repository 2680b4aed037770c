#pragma once
/// Texts of the compiler's refusals: every refusal starts with the place of
/// the offending text, "Error at line L, column C: ".

#include <cstdint>
#include <string>

namespace CompilerParser {

/// "Error at line L, column C: ".
std::string position_prefix(uint64_t line, uint64_t column);

/// Whether a failure text already starts with a position prefix, so that an
/// enclosing statement does not place it a second time.
bool is_positioned(const char* text);

/// Some compiler checks throw a plain C string. This keeps a text built at
/// run time for such a throw and returns it; it stays valid until the next
/// call on the same thread, so a catcher must copy it before compiling again.
const char* kept_failure_text(std::string text);

} // namespace CompilerParser
