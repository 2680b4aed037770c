#pragma once
/// Texts of the compiler's refusals. A syntax failure carries its place in
/// front, "Error at line L, column C: "; every other refusal keeps its own
/// text first and gives the place after it, "At line L, column C", with a
/// hint where one is known.

#include <cstdint>
#include <string>

namespace CompilerParser {

/// "Error at line L, column C: ".
std::string position_prefix(uint64_t line, uint64_t column);

/// `text`, then on a line of its own "At line L, column C", followed by
/// ": " and `detail` when a detail is given.
std::string place_after(const std::string& text, uint64_t line, uint64_t column, const std::string& detail = "");

/// Some compiler checks throw a plain C string. This keeps a text built at
/// run time for such a throw and returns it; it stays valid until the next
/// call on the same thread, so a catcher must copy it before compiling again.
const char* kept_failure_text(std::string text);

} // namespace CompilerParser
