/*
 * Tests the failure-reporting helpers. `report_failure` writes one line of bare file name, line,
 * function and message to standard error, or to a replaced sink, then throws a runtime_error that
 * carries only the message. `run_guarded` turns standard exceptions into such failures, and
 * `failure_message` joins stream forms. The checked lookups throw out_of_range with fixed texts.
 * The sink test installs a global sink and must restore the previous one before it ends.
 */
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Utils/CheckedLookup.h"
#include "Utils/Failure.h"

using namespace Tavrin3;

TEST(FailureLine, FileNameTakesTextAfterLastSeparator)
{
    // Any '/' wins: "a/b\\c" keeps "b\\c" because only the text after the last '/' is taken.
    // Backslashes split only paths that have no '/'. A trailing separator or an empty path gives
    // an empty name.
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/c.cpp", "c.cpp"}, {"a\\b\\c.h", "c.h"}, {"a/b\\c", "b\\c"},
        {"a\\b/c", "c"},        {"plain.cpp", "plain.cpp"}, {"dir/", ""},
        {"", ""},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(get_file_name(path), expected) << path;
}

TEST(FailureLine, WritesLineAndThrowsMessageAlone)
{
    // Capture starts before the call because the line is written before the exception leaves.
    testing::internal::CaptureStderr();
    try {
        report_failure("src/Some/Where/Raiser.cpp", 42, "raise_it", "x");
        FAIL() << "report_failure returned";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "x");
    }
    // Only the file name survives from the path, followed by single-spaced fields and one newline.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Raiser.cpp 42 raise_it x\n");
}

TEST(FailureLine, GuardTurnsAnyStandardExceptionIntoRuntimeError)
{
    testing::internal::CaptureStderr();
    try {
        // The lambda returns int, like the later call that returns 5. Its out_of_range must come
        // out as a runtime_error with the same what() text.
        run_guarded(FailurePlace{"inc/Guard.h", 7, "guarded"}, []() -> int { throw std::out_of_range("oops"); });
        FAIL();
    } catch (const std::out_of_range&) {
        FAIL() << "the guard must rethrow as runtime_error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "oops");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Guard.h 7 guarded oops\n");
    // Without a throw, the callable's value passes straight through.
    EXPECT_EQ(run_guarded(FailurePlace{"g", 1, "f"}, [] { return 5; }), 5);
}

namespace {
// Set only while collect is the installed sink, since collect dereferences it without a check.
std::vector<std::string>* g_collected = nullptr;
void collect(const std::string& line) { g_collected->push_back(line); }
} // namespace

// The macro names the raising statement's own file and line; a fixed place
// names its table entry; a replaced sink receives the lines instead of
// standard error until the default is restored.
TEST(FailureLine, PlacesAndReplaceableSink)
{
    std::vector<std::string> lines;
    g_collected = &lines;
    // The previous sink is kept so that it can be put back before the test ends.
    const FailureSink previous = set_failure_sink(&collect);
    testing::internal::CaptureStderr();
    int raised_at = 0;
    try {
        // This names the TAVRIN_FAIL line so the expected text can contain it.
        raised_at = __LINE__ + 1;
        TAVRIN_FAIL("raiser", failure_message("bad ", 3));
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "bad 3");
    }
    // Fixed places carry their own file, line and function, such as "QStateMPS 342 init_state".
    EXPECT_THROW(report_failure(FailurePlaces::kMPSInitState, "state error"), std::runtime_error);
    // Writes the line without throwing.
    write_failure_line(FailurePlaces::kPictureFileWrite, "w");
    EXPECT_EQ(set_failure_sink(previous), &collect);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "the replaced sink took every line";
    g_collected = nullptr;
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "FailureTest.cpp " + std::to_string(raised_at) + " raiser bad 3\n");
    EXPECT_EQ(lines[1], "QStateMPS 342 init_state state error\n");
    EXPECT_EQ(lines[2], "DrawText 58 write w\n");

    // With the previous sink restored, lines reach standard error again.
    testing::internal::CaptureStderr();
    EXPECT_THROW(report_failure(FailurePlaces::kProgRemapCBits, "x"), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QProg 1018 remap x\n");
    EXPECT_EQ(set_failure_sink(nullptr), previous) << "nullptr restores standard error";
}

TEST(FailureLine, MessageUsesStreamForms)
{
    EXPECT_EQ(failure_message("qubit ", uint64_t{12}, " of ", 3), "qubit 12 of 3");
}

TEST(CheckedLookup, RefusalsCarryFixedTexts)
{
    std::map<int, int> m{{1, 2}};
    std::unordered_map<int, int> u{{1, 2}};
    std::vector<int> v{1};
    EXPECT_EQ(Utils::map_at(m, 1), 2);
    EXPECT_EQ(Utils::unordered_map_at(u, 1), 2);
    EXPECT_EQ(Utils::vector_at(v, 0), 1);
    auto text_of = [](auto&& f) {
        try {
            f();
        } catch (const std::out_of_range& e) {
            return std::string(e.what());
        }
        return std::string("no throw");
    };
    // The texts are compared whole, spacing included.
    EXPECT_EQ(text_of([&] { Utils::map_at(m, 3); }), "map::at:  key not found");
    EXPECT_EQ(text_of([&] { Utils::unordered_map_at(u, 3); }), "unordered_map::at: key not found");
    EXPECT_EQ(text_of([&] { Utils::vector_at(v, 1); }), "vector");
}
