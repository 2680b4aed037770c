#pragma once
// Bit masks of a Pauli term over basis-state indices.

#include <complex>
#include <cstdint>
#include <vector>

#include "Operators/PauliTerm.h"

namespace Tavrin3::HamiltonianPauli {

struct PauliMasks {
    uint64_t flip = 0;          ///< X and Y letters
    uint64_t sign = 0;          ///< Y and Z letters
    uint64_t highest_flip = 0;  ///< largest qubit with X or Y
    uint64_t y_count = 0;
    bool flip_beyond_64 = false; ///< an X or Y on a qubit of 64 or more
    bool any_letter = false;
};

inline PauliMasks pauli_masks(const PauliTerm& term)
{
    PauliMasks m;
    for (const auto& [q, letter] : term.pauli_map()) {
        if (letter.is_I())
            continue;
        m.any_letter = true;
        const bool flips = letter.is_X() || letter.is_Y();
        if (flips)
            m.highest_flip = q;
        if (letter.is_Y())
            ++m.y_count;
        if (q >= 64) {
            // Beyond any amplitude index: a Z there sees |0>, an X or Y leaves the space.
            m.flip_beyond_64 = m.flip_beyond_64 || flips;
            continue;
        }
        const uint64_t bit = uint64_t{1} << q;
        if (flips)
            m.flip |= bit;
        if (letter.is_Y() || letter.is_Z())
            m.sign |= bit;
    }
    return m;
}

/// c * (-i)^(n mod 4).
inline std::complex<double> times_minus_i_power(uint64_t n, std::complex<double> c)
{
    switch (n % 4) {
    case 1: return {c.imag(), -c.real()};
    case 2: return {-c.real(), -c.imag()};
    case 3: return {-c.imag(), c.real()};
    default: return c;
    }
}

/// Whether an amplitude vector of `size` entries holds the flip partner of every index.
inline bool flips_stay_inside(const PauliMasks& m, std::size_t size)
{
    if (m.flip_beyond_64)
        return false;
    return size >= 2 && (m.flip & ~(static_cast<uint64_t>(size) - 1)) == 0;
}

inline double index_sign(uint64_t k, uint64_t sign_mask)
{
    return (__builtin_popcountll(k & sign_mask) & 1) ? -1.0 : 1.0;
}

} // namespace Tavrin3::HamiltonianPauli
