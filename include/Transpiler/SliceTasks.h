#pragma once
/// Contiguous slices of a list worked on at once by the worker pool.

#include <cstddef>
#include <exception>
#include <vector>

#include "Utils/ParallelFor.h"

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

/// Runs work(i, begin, end) for each of the `count` slices of n items on the
/// worker pool (at most `count` workers, never more than the hardware's
/// concurrency, the calling thread among them) and returns once every slice
/// has ended. `work` is called on several threads at once and must be safe
/// for that; slice i should write only state of its own. Every slice runs
/// even after another has failed; the first failure in slice order is
/// rethrown afterwards.
template <class Work>
void run_slice_tasks(size_t n, size_t count, const Work& work)
{
    std::vector<std::exception_ptr> failures(count);
    parallel_for(count, count, [&](size_t i, size_t) {
        const SliceBounds b = slice_bounds(n, count, i);
        try {
            work(i, b.begin, b.end);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    for (const std::exception_ptr& f : failures)
        if (f)
            std::rethrow_exception(f);
}

} // namespace Tavrin3
