#include "Compiler/FailureText.h"

#include <cstring>
#include <utility>

namespace CompilerParser {

namespace {

constexpr const char* kPositionStart = "Error at line ";

} // namespace

std::string position_prefix(uint64_t line, uint64_t column)
{
    return kPositionStart + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

bool is_positioned(const char* text)
{
    return text != nullptr && std::strncmp(text, kPositionStart, std::strlen(kPositionStart)) == 0;
}

const char* kept_failure_text(std::string text)
{
    thread_local std::string kept;
    kept = std::move(text);
    return kept.c_str();
}

} // namespace CompilerParser
