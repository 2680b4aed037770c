// The worker pool: every item exactly once, worker numbers within the pool,
// the pool bounded by the hardware, refused thread starts tolerated, and the
// lowest failing item's exception after every worker has joined.

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Utils/ParallelFor.h"

namespace Tavrin3 {
namespace {

size_t hardware()
{
    const unsigned hw = std::thread::hardware_concurrency();
    return hw == 0 ? 1 : hw;
}

/// Limits thread starts for one scope.
struct StartLimit {
    explicit StartLimit(size_t starts) { ParallelDetail::set_thread_start_limit(starts); }
    ~StartLimit() { ParallelDetail::set_thread_start_limit(~size_t(0)); }
};

// Runs n items and checks each ran once on a worker below the pool size.
void expect_each_item_once(size_t n, size_t max_workers)
{
    std::vector<std::atomic<int>> runs(n);
    std::vector<size_t> worker_of(n, 0);
    parallel_for(n, max_workers, [&](size_t i, size_t w) {
        ++runs[i];
        worker_of[i] = w;
    });
    const size_t pool = parallel_worker_count(max_workers, n);
    for (size_t i = 0; i < n; ++i) {
        EXPECT_EQ(runs[i].load(), 1) << "item " << i;
        EXPECT_LT(worker_of[i], pool) << "item " << i;
    }
}

TEST(ParallelFor, PoolSizeIsBoundedByHardwareAndItems)
{
    const struct {
        size_t requested, items, expected;
    } cases[] = {
        {0, 1000, hardware()},         {1, 1000, 1},
        {2, 1000, std::min<size_t>(2, hardware())},
        {100000, 1000, hardware()},    {4, 1, 1},
        {0, 0, 1},                     {3, 2, std::min<size_t>(2, hardware())},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parallel_worker_count(c.requested, c.items), c.expected)
            << c.requested << " requested, " << c.items << " items";
}

TEST(ParallelFor, EveryItemRunsOnceOnAWorkerOfThePool)
{
    for (const size_t n : {0u, 1u, 7u, 1000u})
        for (const size_t workers : {0u, 1u, 3u, 64u}) {
            SCOPED_TRACE(testing::Message() << n << " items, " << workers << " workers");
            expect_each_item_once(n, workers);
        }
}

TEST(ParallelFor, RefusedThreadStartsLeaveTheWorkToThoseThatStarted)
{
    for (const size_t starts : {0u, 1u}) {
        SCOPED_TRACE(testing::Message() << starts << " starts allowed");
        const StartLimit limit(starts);
        expect_each_item_once(500, 0);
    }
    // With no start allowed the caller does every item itself.
    const StartLimit limit(0);
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> elsewhere{0};
    parallel_for(100, 0, [&](size_t, size_t) { elsewhere += std::this_thread::get_id() != caller ? 1 : 0; });
    EXPECT_EQ(elsewhere.load(), 0);
}

TEST(ParallelFor, LowestFailingItemIsRethrownAfterAllJoined)
{
    for (const size_t starts : {size_t{0}, size_t{1}, ~size_t(0)}) {
        SCOPED_TRACE(testing::Message() << starts << " starts allowed");
        const StartLimit limit(starts);
        std::atomic<int> running{0};
        try {
            parallel_for(1000, 0, [&](size_t i, size_t) {
                ++running;
                const bool fails = i == 40 || i == 41 || i == 600;
                --running;
                if (fails)
                    throw std::runtime_error("item " + std::to_string(i));
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            // Item 40 is handed out before 41 and 600, and no item after a
            // failure is started, so item 40 is always the lowest that failed.
            EXPECT_STREQ(e.what(), "item 40");
        }
        EXPECT_EQ(running.load(), 0);
    }
}

} // namespace
} // namespace Tavrin3
