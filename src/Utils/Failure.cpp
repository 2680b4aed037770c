/*
 * Formats each failure as one line of file name, line number, function and message, and sends it
 * to a replaceable sink that writes to standard error by default. report_failure writes that line
 * and then throws std::runtime_error with the message. The sink is held in an atomic, so
 * set_failure_sink can swap it while other threads are reporting.
 */
#include "Utils/Failure.h"

#include <atomic>
#include <iostream>
#include <stdexcept>

namespace Tavrin3 {

namespace {

void write_to_standard_error(const std::string& line)
{
    std::cerr << line;
    // Flushing here keeps the line from staying buffered if the program stops soon after the throw
    // that follows.
    std::cerr.flush();
}

std::atomic<FailureSink> g_sink{&write_to_standard_error};

} // namespace

// Strips directories at the last '/' and only falls back to the last '\\' when there is no '/'.
// For a/b\\c this keeps b\\c, because '/' is tried first.
std::string get_file_name(const std::string& path)
{
    auto pos = path.find_last_of('/');
    if (pos != std::string::npos)
        return path.substr(pos + 1);
    pos = path.find_last_of('\\');
    if (pos != std::string::npos)
        return path.substr(pos + 1);
    return path;
}

FailureSink set_failure_sink(FailureSink sink) noexcept
{
    // A null sink restores the standard error writer, and the previous sink is returned either
    // way.
    return g_sink.exchange(sink != nullptr ? sink : &write_to_standard_error);
}

void write_failure_line(const std::string& path, int line, const std::string& function,
                        const std::string& message)
{
    // The sink is read once per line, so a sink set meanwhile takes effect from the next line on.
    g_sink.load()(get_file_name(path) + ' ' + std::to_string(line) + ' ' + function + ' ' + message + '\n');
}

void write_failure_line(const FailurePlace& place, const std::string& message)
{
    write_failure_line(place.path, place.line, place.function, message);
}

void report_failure(const std::string& path, int line, const std::string& function,
                    const std::string& message)
{
    write_failure_line(path, line, function, message);
    throw std::runtime_error(message);
}

void report_failure(const FailurePlace& place, const std::string& message)
{
    report_failure(place.path, place.line, place.function, message);
}

} // namespace Tavrin3
