#pragma once
/// Index arithmetic of amplitude vectors: inserting zero bits into a counter
/// to enumerate the base indices of the amplitude groups a gate mixes.

#include <cstddef>
#include <cstdint>

namespace Tavrin3::Utils {

/// i with a 0 bit inserted at position q (q < 64): the bits below q stay, the
/// others move up by one place.
constexpr uint64_t insert_zero_bit(uint64_t i, uint64_t q) noexcept
{
    const uint64_t low = (uint64_t{1} << q) - 1;
    return (i & low) | ((i & ~low) << 1);
}

/// i with a 0 bit inserted at each of the ascending positions pos[0..count).
constexpr uint64_t insert_zero_bits(uint64_t i, const uint64_t* pos, std::size_t count) noexcept
{
    for (std::size_t k = 0; k < count; ++k)
        i = insert_zero_bit(i, pos[k]);
    return i;
}

} // namespace Tavrin3::Utils
