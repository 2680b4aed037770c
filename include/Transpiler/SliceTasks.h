#pragma once
/// Contiguous slices of a list worked on at once, one thread per slice.

#include <cstddef>
#include <exception>
#include <thread>
#include <vector>

namespace Tavrin3 {

/// The items [begin, end) of one slice.
struct SliceBounds {
    size_t begin;
    size_t end;
};

/// Slice i of `count` contiguous slices over n items: each holds
/// ceil(n / count) items, the last one the rest; a slice that would start
/// past the end is empty. Precondition: count > 0.
constexpr SliceBounds slice_bounds(size_t n, size_t count, size_t i)
{
    const size_t length = (n + count - 1) / count;
    const size_t begin = i * length < n ? i * length : n;
    const size_t end = i + 1 == count || (i + 1) * length > n ? n : (i + 1) * length;
    return {begin, end};
}

/// Runs work(i, begin, end) for each of the `count` slices of n items, each
/// on a thread of its own, and returns only when every started thread has
/// ended. `work` is called on all threads at once and must be safe for that;
/// slice i should write only state of its own. The first failure in slice
/// order is rethrown afterwards; a thread that cannot be started fails with
/// its std::system_error once the threads already started have ended.
template <class Work>
void run_slice_tasks(size_t n, size_t count, const Work& work)
{
    std::vector<std::exception_ptr> failures(count);
    std::vector<std::thread> threads;
    threads.reserve(count);
    std::exception_ptr start_failure;
    for (size_t i = 0; i < count; ++i) {
        const SliceBounds b = slice_bounds(n, count, i);
        try {
            threads.emplace_back([&work, &failures, i, b] {
                try {
                    work(i, b.begin, b.end);
                } catch (...) {
                    failures[i] = std::current_exception();
                }
            });
        } catch (...) {
            start_failure = std::current_exception();
            break;
        }
    }
    for (std::thread& t : threads)
        t.join();
    if (start_failure)
        std::rethrow_exception(start_failure);
    for (const std::exception_ptr& f : failures)
        if (f)
            std::rethrow_exception(f);
}

} // namespace Tavrin3
