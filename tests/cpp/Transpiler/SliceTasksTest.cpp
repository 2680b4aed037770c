/*
 * Checks that slice_bounds splits n items into contiguous slices of ceiling length with the
 * remainder last, that run_slice_tasks hands each item to exactly one slice, and how a task's
 * failure reaches the caller.
 */
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Transpiler/SliceTasks.h"

namespace Tavrin3 {
namespace {

TEST(SliceTasks, BoundsAreContiguousCeilingSlicesWithTheRestLast)
{
    struct Case {
        size_t n, count, length, last;
    };
    // Length is ceil(n / count) and the last slice takes the rest: for 2001 over 10, 201 each and
    // 2001 - 9 * 201 = 192 last.
    for (const Case& c : {Case{2001, 10, 201, 192}, Case{2010, 10, 201, 201}, Case{20001, 20, 1001, 982},
                          Case{2001, 20, 101, 82}, Case{20001, 4, 5001, 4998}}) {
        size_t expected_begin = 0;
        for (size_t i = 0; i < c.count; ++i) {
            const SliceBounds b = slice_bounds(c.n, c.count, i);
            EXPECT_EQ(b.begin, expected_begin) << c.n << " slice " << i;
            EXPECT_EQ(b.end - b.begin, i + 1 == c.count ? c.last : c.length) << c.n << " slice " << i;
            expected_begin = b.end;
        }
        EXPECT_EQ(expected_begin, c.n);
    }
    // Fewer items than slices: the slices past the end are empty.
    EXPECT_EQ(slice_bounds(3, 10, 2).end, 3u);
    // With 3 items over 10 slices the length is 1, so slice 5 starts and ends at 3.
    EXPECT_EQ(slice_bounds(3, 10, 5).begin, 3u);
    EXPECT_EQ(slice_bounds(3, 10, 5).end, 3u);
}

TEST(SliceTasks, EveryItemIsWorkedOnceInItsOwnSlice)
{
    const size_t n = 2001;
    std::vector<int> owner(n, -1);
    std::vector<int> visits(n, 0);
    run_slice_tasks(n, 10, [&](size_t slice, size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            owner[i] = int(slice);
            ++visits[i];
        }
    });
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(visits[i], 1);
        // Each slice holds 201 items, so item i belongs to slice i / 201.
        EXPECT_EQ(owner[i], int(i / 201));
    }
}

TEST(SliceTasks, FirstFailureInSliceOrderReachesTheCallerAfterEveryTaskEnded)
{
    std::atomic<int> finished{0};
    try {
        run_slice_tasks(100, 10, [&](size_t slice, size_t, size_t) {
            struct Count {
                std::atomic<int>& f;
                // The destructor runs even when the task throws, so every ended task is counted.
                ~Count() { ++f; }
            } count{finished};
            if (slice == 7 || slice == 3)
                throw std::runtime_error("slice " + std::to_string(slice));
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        // Slices 3 and 7 both throw; slice 3's error is the one the caller gets.
        EXPECT_EQ(std::string(e.what()), "slice 3");
    }
    EXPECT_EQ(finished.load(), 10);
}

} // namespace
} // namespace Tavrin3
