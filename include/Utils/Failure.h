#pragma once
/// The library's one way of reporting a failed operation: a failure line on
/// standard error ("<file> <line> <function> <message>"), then a
/// std::runtime_error that carries the message alone.

#include <exception>
#include <sstream>
#include <string>
#include <utility>

namespace Tavrin3 {

/// The last component of a source path: text after the last '/', else after
/// the last '\', else the whole path.
std::string get_file_name(const std::string& path);

/// Writes the failure line for (path, line, function, message) to standard
/// error and flushes it, without throwing.
void write_failure_line(const std::string& path, int line, const std::string& function,
                        const std::string& message);

/// Writes the failure line and throws std::runtime_error(message).
/// The path and line are passed explicitly by the raiser (usually its own
/// source path and the line of the raising statement).
[[noreturn]] void report_failure(const std::string& path, int line, const std::string& function,
                                 const std::string& message);

/// Builds a message from stream insertions, so numbers appear in the stream's
/// default form: failure_message("size ", n, " too large").
template <class... Args>
std::string failure_message(Args&&... args)
{
    std::ostringstream ss;
    (ss << ... << std::forward<Args>(args));
    return ss.str();
}

/// Guarded form: runs work(); any std::exception escaping it is reported with
/// the guard's own place and rethrown as std::runtime_error with the same text.
template <class Work>
decltype(auto) run_guarded(const std::string& path, int line, const std::string& function, Work&& work)
{
    try {
        return std::forward<Work>(work)();
    } catch (const std::exception& e) {
        report_failure(path, line, function, e.what());
    }
}

} // namespace Tavrin3
