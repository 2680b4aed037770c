#pragma once
// The one definition of the adjoint of a gate matrix given as a flat
// row-major list, shared by the gate members and the kernels.

#include <complex>
#include <cstddef>
#include <utility>

namespace Tavrin3::Kernels::Detail {

/// Entry (r, c) of the matrix a gate applies: of the row-major d x d matrix u
/// itself, or, with `adjoint`, of its conjugate transpose.
inline std::complex<double> applied_entry(const std::complex<double>* u, std::size_t d, std::size_t r,
                                          std::size_t c, bool adjoint) noexcept
{
    return adjoint ? std::conj(u[c * d + r]) : u[r * d + c];
}

/// Replaces the row-major d x d matrix u by its conjugate transpose.
inline void adjoint_in_place(std::complex<double>* u, std::size_t d) noexcept
{
    for (std::size_t r = 0; r < d; ++r)
        for (std::size_t c = r; c < d; ++c) {
            const std::complex<double> upper = applied_entry(u, d, r, c, true);
            const std::complex<double> lower = applied_entry(u, d, c, r, true);
            u[r * d + c] = upper;
            u[c * d + r] = lower;
        }
}

} // namespace Tavrin3::Kernels::Detail
