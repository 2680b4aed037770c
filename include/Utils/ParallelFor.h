#pragma once
/// The library's one worker pool: a loop over independent items spread over
/// a bounded number of threads, the calling thread among them.

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>

namespace Tavrin3 {

/// The number of workers parallel_for uses: `requested` (0 asks for the
/// hardware's concurrency), never more than the hardware's concurrency nor
/// than `items`, and at least 1.
size_t parallel_worker_count(size_t requested, size_t items);

namespace ParallelDetail {

/// Runs body(w) for every w in [1, workers) on a new thread each and body(0)
/// on the calling thread, and returns once every started thread has joined.
/// A thread that cannot be started is skipped: its worker number never runs,
/// so `body` must share its items through a common counter. `body` must not
/// throw.
void run_workers(size_t workers, const std::function<void(size_t)>& body);

/// Test hook: from now on only `starts` more worker threads start, each later
/// start fails as if the system refused it. Process-wide; ~size_t(0) (the
/// default) removes the limit. Never set outside tests.
void set_thread_start_limit(size_t starts) noexcept;

} // namespace ParallelDetail

/// Runs work(i, w) for every item i in [0, n), items handed out one at a time
/// in increasing order to parallel_worker_count(max_workers, n) workers; w is
/// the worker's number, below that count, so a caller may keep state per
/// worker. `work` is called on several threads at once and must be safe for
/// that; item i should write only state of its own or of its worker. Once an
/// item has failed no further item is started; after every worker has
/// joined, the exception of the first failing item (in item order) is
/// rethrown, the same whatever the pool size.
template <class Work>
void parallel_for(size_t n, size_t max_workers, const Work& work)
{
    if (n == 0)
        return;
    const size_t workers = parallel_worker_count(max_workers, n);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::mutex failure_mutex;
    size_t failed_item = n;
    std::exception_ptr failure;
    ParallelDetail::run_workers(workers, [&](size_t w) {
        // An item once taken always runs: the items run are a prefix of
        // [0, n), so the lowest failing item among them is the first of all.
        while (!failed.load()) {
            const size_t i = next++;
            if (i >= n)
                break;
            try {
                work(i, w);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failure_mutex);
                if (i < failed_item) {
                    failed_item = i;
                    failure = std::current_exception();
                }
                failed = true;
            }
        }
    });
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace Tavrin3
