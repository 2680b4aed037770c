#pragma once
// Runs a call that could hang under a generous time limit, so that a hang
// fails instead of stalling the test run.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

namespace Tavrin3::TestSupport {

/// Runs work() on a thread of its own and returns its result, rethrowing what
/// it throws. A call still running after `limit` cannot be abandoned safely
/// (it refers to the caller's locals), so the test binary reports the hang
/// and exits with status 124 without joining the thread.
template <class Work>
auto within_time_limit(Work&& work, std::chrono::seconds limit = std::chrono::seconds(120))
{
    using Result = decltype(work());
    auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Work>(work));
    std::future<Result> result = task->get_future();
    std::thread worker([task] { (*task)(); });
    if (result.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "the call did not finish within " << limit.count() << " s";
        std::fprintf(stderr, "hang: the call did not finish within %lld s\n",
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::_Exit(124);
    }
    // Joined before the result is read, so the worker's copy of the task is
    // gone and the caller drops the last reference to a thrown exception.
    worker.join();
    return result.get();
}

} // namespace Tavrin3::TestSupport
