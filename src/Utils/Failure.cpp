#include "Utils/Failure.h"

#include <iostream>
#include <stdexcept>

namespace Tavrin3 {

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

void write_failure_line(const std::string& path, int line, const std::string& function,
                        const std::string& message)
{
    std::cerr << get_file_name(path) << ' ' << line << ' ' << function << ' ' << message << '\n';
    std::cerr.flush();
}

void report_failure(const std::string& path, int line, const std::string& function,
                    const std::string& message)
{
    write_failure_line(path, line, function, message);
    throw std::runtime_error(message);
}

} // namespace Tavrin3
