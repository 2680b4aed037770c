#pragma once
/// The library's one way of reporting a failed operation: a failure line
/// ("<file> <line> <function> <message>") written to the failure sink
/// (standard error unless replaced), then a std::runtime_error that carries
/// the message alone.
///
/// Raisers name their place in one of two ways:
///   TAVRIN_FAIL("function", message);                  // this statement's own file and line
///   report_failure(FailurePlaces::kSomePlace, message); // a place fixed by the system's texts
///
/// Not every refusal goes through here. These throw their fixed texts
/// directly and write no failure line: the KestalIR compiler's parse and
/// expansion errors (std::runtime_error), the checked lookups of
/// CheckedLookup.h (std::out_of_range), argument refusals of the
/// std::invalid_argument kind (for example the oracle-gate unitarity test and
/// the two-qubit synthesis' input checks), and the argument checks of the
/// noise model, the quantum errors, the Pauli operators and the circuit DAG
/// (std::runtime_error), the gate check that transpile and decompose run
/// before any pass (std::runtime_error), and a program file that cannot be
/// read (std::runtime_error). Every other failure goes through this header.

#include <exception>
#include <sstream>
#include <string>
#include <utility>

#include "Utils/FailurePlaces.h"

namespace Tavrin3 {

/// The last component of a source path: text after the last '/', else after
/// the last '\', else the whole path.
std::string get_file_name(const std::string& path);

/// Receives each complete failure line, newline included.
using FailureSink = void (*)(const std::string& line);

/// Replaces the sink that failure lines go to and returns the previous one;
/// nullptr restores the default, standard error (written and flushed).
/// The sink is process-wide: it is meant for the library's own use (a
/// caller that collects lines while it works), and every caller outside sees
/// standard error.
FailureSink set_failure_sink(FailureSink sink) noexcept;

/// Writes the failure line for (path, line, function, message) to the sink,
/// without throwing.
void write_failure_line(const std::string& path, int line, const std::string& function,
                        const std::string& message);
/// The same at a fixed place.
void write_failure_line(const FailurePlace& place, const std::string& message);

/// Writes the failure line and throws std::runtime_error(message).
[[noreturn]] void report_failure(const std::string& path, int line, const std::string& function,
                                 const std::string& message);
/// The same at a fixed place.
[[noreturn]] void report_failure(const FailurePlace& place, const std::string& message);

/// Builds a message from stream insertions, so numbers appear in the stream's
/// default form: failure_message("size ", n, " too large").
template <class... Args>
std::string failure_message(Args&&... args)
{
    std::ostringstream ss;
    (ss << ... << std::forward<Args>(args));
    return ss.str();
}

/// Guarded form: runs work(); any std::exception escaping it is reported at
/// the guard's place and rethrown as std::runtime_error with the same text.
template <class Work>
decltype(auto) run_guarded(const FailurePlace& place, Work&& work)
{
    try {
        return std::forward<Work>(work)();
    } catch (const std::exception& e) {
        report_failure(place, e.what());
    }
}

} // namespace Tavrin3

/// Reports a failure at the raising statement's own source file and line.
#define TAVRIN_FAIL(function, message) ::Tavrin3::report_failure(__FILE__, __LINE__, (function), (message))
