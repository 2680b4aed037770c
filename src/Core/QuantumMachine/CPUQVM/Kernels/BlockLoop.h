#pragma once
// Traversal shared by the gate kernels: enumerates the base indices of the
// amplitude groups a gate mixes, as runs of evenly spaced indices so that the
// kernels' inner loops are branch-free and contiguous.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "Utils/BitIndex.h"

namespace Tavrin3::Kernels::Detail {

/// Step between consecutive group bases of a run, known only at run time.
struct RuntimeStep {
    uint64_t value;
};

/// How the indices whose bits at the positions of a mask are fixed fall into
/// runs of evenly spaced indices: `outer` runs of `len` indices 2^z apart, the
/// o-th starting at insert_zero_bits(o << shift, pos + z, count - z) with the
/// fixed bits set. A run spans the free bits below the lowest fixed position,
/// or, when the fixed positions start at bit 0, the free bits above the block
/// of z fixed low bits.
struct RunLayout {
    uint64_t pos[64];   ///< the fixed positions, ascending
    std::size_t count;  ///< how many
    std::size_t z;      ///< fixed positions 0, 1, ..., z-1 at the bottom
    uint64_t len, outer, shift;
};

/// The runs of an n-bit index with the bits of `fixed` fixed (fixed != 0).
inline RunLayout run_layout(uint64_t n, uint64_t fixed)
{
    RunLayout r;
    r.count = 0;
    for (uint64_t bits = fixed; bits != 0; bits &= bits - 1)
        r.pos[r.count++] = static_cast<uint64_t>(__builtin_ctzll(bits));
    r.z = 0;
    while (r.z < r.count && r.pos[r.z] == r.z)
        ++r.z;
    const uint64_t top = r.z < r.count ? r.pos[r.z] : n;
    const uint64_t run_bits = top - r.z;
    r.len = uint64_t{1} << run_bits;
    r.outer = uint64_t{1} << (n - r.count - run_bits);
    r.shift = r.z == 0 ? run_bits : top;
    return r;
}

/// Calls run(base, len, step) for every run of group bases: the indices
/// base + j*step.value, j < len, are all the indices whose bits at the
/// positions of `fixed` equal the bits of `set` (set is a subset of fixed),
/// laid out as run_layout says; `step` is a std::integral_constant (1, 2 or
/// 4) or a RuntimeStep, so the common strides compile to loops of known
/// stride.
template <class Run>
inline void for_each_run(uint64_t n, uint64_t fixed, uint64_t set, Run&& run)
{
    if (fixed == 0)
        return;
    const RunLayout r = run_layout(n, fixed);
    const uint64_t* rest = r.pos + r.z;
    const std::size_t rest_count = r.count - r.z;
    auto runs = [&](auto step) {
        for (uint64_t o = 0; o < r.outer; ++o)
            run(Utils::insert_zero_bits(o << r.shift, rest, rest_count) | set, r.len, step);
    };
    switch (r.z) {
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
        runs(RuntimeStep{uint64_t{1} << r.z});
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
