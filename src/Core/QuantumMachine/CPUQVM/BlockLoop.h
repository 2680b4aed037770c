#pragma once
// Traversal shared by the gate kernels: enumerates the base indices of the
// amplitude groups a gate mixes, as runs of evenly spaced indices so that the
// kernels' inner loops are branch-free and contiguous.

#include <complex>
#include <cstdint>
#include <type_traits>

#include "Utils/BitIndex.h"

namespace Tavrin3::Kernels::Detail {

/// Step between consecutive group bases of a run, known only at run time.
struct RuntimeStep {
    uint64_t value;
};

/// Calls run(base, len, step) for every run of group bases: the indices
/// base + j*step.value, j < len, are all the indices whose bits at the
/// positions of `fixed` equal the bits of `set` (set is a subset of fixed).
/// The run spans the free bits below the lowest fixed position, or, when the
/// fixed positions start at bit 0, the free bits above the block of z fixed
/// low bits; `step` is a std::integral_constant (1, 2 or 4) or a RuntimeStep,
/// so the common strides compile to loops of known stride.
template <class Run>
inline void for_each_run(uint64_t n, uint64_t fixed, uint64_t set, Run&& run)
{
    uint64_t pos[64];
    int count = 0;
    for (uint64_t bits = fixed; bits != 0; bits &= bits - 1)
        pos[count++] = static_cast<uint64_t>(__builtin_ctzll(bits));
    if (count == 0)
        return;

    // z fixed positions 0, 1, ..., z-1 at the bottom (z = 0 when bit 0 is free).
    int z = 0;
    while (z < count && pos[z] == static_cast<uint64_t>(z))
        ++z;
    const uint64_t top = z < count ? pos[z] : n;
    const uint64_t run_bits = top - static_cast<uint64_t>(z);
    const uint64_t len = uint64_t{1} << run_bits;
    const uint64_t outer = uint64_t{1} << (n - static_cast<uint64_t>(count) - run_bits);
    const uint64_t shift = z == 0 ? run_bits : top;
    const uint64_t* rest = pos + z;
    const int rest_count = count - z;
    auto runs = [&](auto step) {
        for (uint64_t o = 0; o < outer; ++o)
            run(Utils::insert_zero_bits(o << shift, rest, static_cast<std::size_t>(rest_count)) | set, len, step);
    };
    switch (z) {
    case 0:
        runs(std::integral_constant<uint64_t, 1>{});
        break;
    case 1:
        runs(std::integral_constant<uint64_t, 2>{});
        break;
    case 2:
        runs(std::integral_constant<uint64_t, 4>{});
        break;
    default:
        runs(RuntimeStep{uint64_t{1} << z});
        break;
    }
}

/// Complex product written out, (ar + i ai)(br + i bi), with the value the
/// standard library gives for finite operands but no recovery branch for
/// infinities.
template <class T>
struct Product {
    T re, im;
};

template <class T>
inline Product<T> mul(T ar, T ai, T br, T bi) noexcept
{
    return {ar * br - ai * bi, ar * bi + ai * br};
}

/// A matrix entry rounded to the working precision.
template <class T>
struct Entry {
    T re, im;
    Entry() = default;
    explicit Entry(std::complex<double> c) : re(static_cast<T>(c.real())), im(static_cast<T>(c.imag())) {}
};

} // namespace Tavrin3::Kernels::Detail
