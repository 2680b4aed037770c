#pragma once
// Checks a failure report: the std::runtime_error's text and the failure line
// "<file> <line> <function> <message>" written to standard error.

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace Tavrin3::TestSupport {

/// Runs `work`, which must throw std::runtime_error(message) after writing the
/// failure line `<file> <line> <function> <message>`. An empty `place` only
/// checks that the line ends in the message.
template <class Work>
void expect_failure(Work&& work, const std::string& message, const std::string& place = "")
{
    testing::internal::CaptureStderr();
    try {
        work();
        testing::internal::GetCapturedStderr();
        ADD_FAILURE() << "no failure; expected: " << message;
        return;
    } catch (const std::runtime_error& e) {
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(e.what(), message);
        if (!place.empty()) {
            EXPECT_EQ(err, place + " " + message + "\n");
        } else {
            const std::string tail = " " + message + "\n";
            EXPECT_TRUE(err.size() >= tail.size() &&
                        err.compare(err.size() - tail.size(), tail.size(), tail) == 0)
                << err;
        }
    }
}

} // namespace Tavrin3::TestSupport
