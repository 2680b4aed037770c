/*
 * Builds compiler failure texts: a line-and-column prefix, a message with its position appended on
 * a line of its own, and a per-thread copy whose C string stays readable after the caller's string
 * is gone.
 */
#include "Compiler/FailureText.h"

#include <utility>

namespace CompilerParser {

std::string position_prefix(uint64_t line, uint64_t column)
{
    return "Error at line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

std::string place_after(const std::string& text, uint64_t line, uint64_t column, const std::string& detail)
{
    std::string placed = text;
    if (placed.empty() || placed.back() != '\n')
        placed += '\n';
    placed += "At line " + std::to_string(line) + ", column " + std::to_string(column);
    if (!detail.empty())
        placed += ": " + detail;
    return placed;
}

const char* kept_failure_text(std::string text)
{
    // Each call on the same thread overwrites this one text.
    thread_local std::string kept;
    kept = std::move(text);
    return kept.c_str();
}

} // namespace CompilerParser
