/*
 * Picks a worker count and runs a body on that many workers: the calling thread is worker 0 and
 * new threads take the rest, all joined before returning. A shared start limit, unlimited by
 * default, can be lowered with set_thread_start_limit so that thread starts fail.
 */
#include "Utils/ParallelFor.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace Tavrin3 {

namespace {

// All ones means no limit; any other value is the number of thread starts still allowed.
std::atomic<size_t> g_thread_start_limit{~size_t(0)};

/// Takes one start from the test limit; false when none is left.
bool take_thread_start()
{
    size_t left = g_thread_start_limit.load();
    // When compare_exchange_weak fails, spuriously or because another thread changed the count, it
    // reloads left and the loop retries. Seeing the unlimited value returns true.
    while (left != ~size_t(0)) {
        if (left == 0)
            return false;
        if (g_thread_start_limit.compare_exchange_weak(left, left - 1))
            return true;
    }
    return true;
}

} // namespace

size_t parallel_worker_count(size_t requested, size_t items)
{
    const unsigned hw = std::thread::hardware_concurrency();
    const size_t hardware = hw == 0 ? 1 : hw;
    const size_t workers = requested == 0 ? hardware : std::min(requested, hardware);
    // The result is at least one and at most the hardware threads (1 if unknown), the request (0
    // means all hardware) and the item count. For example, 8 cores, request 0 and 3 items give 3.
    return std::max<size_t>(1, std::min(workers, items));
}

namespace ParallelDetail {

void set_thread_start_limit(size_t starts) noexcept { g_thread_start_limit = starts; }

void run_workers(size_t workers, const std::function<void(size_t)>& body)
{
    std::vector<std::thread> threads;
    threads.reserve(workers > 0 ? workers - 1 : 0);
    for (size_t w = 1; w < workers; ++w) {
        try {
            // A refused start becomes the same system_error a failed std::thread start throws, so
            // both end the loop the same way.
            if (!take_thread_start())
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            threads.emplace_back(body, w);
        } catch (const std::system_error&) {
            // Fewer workers than asked for: those that started share the items.
            break;
        }
    }
    // Worker 0 runs on the calling thread, so the body runs at least once even when no thread
    // started.
    body(0);
    for (std::thread& t : threads)
        t.join();
}

} // namespace ParallelDetail

} // namespace Tavrin3
