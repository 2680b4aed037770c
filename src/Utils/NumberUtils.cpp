/*
 * Converts unsigned integers to digit strings in several bases and clamps doubles into the
 * uint64_t range.
 */
#include "Utils/NumberUtils.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace Tavrin3::Utils {

std::string number_to_base_string(uint64_t number, uint64_t base)
{
    static constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // A base outside 2 to 36 returns the text "Invalid base" instead of throwing. Zero returns an
    // empty string rather than "0".
    if (base < 2 || base > 36)
        return "Invalid base";
    std::string result;
    if (number == 0)
        return result;
    while (true) {
        // Digits are prepended least significant first: 255 in base 16 gives F, then F again, so
        // FF.
        result.insert(result.begin(), kDigits[number % base]);
        if (number < base)
            break;
        number /= base;
    }
    return result;
}

std::string convert_int_to_str(uint64_t number, uint64_t base)
{
    if (base < 2 || base > 10)
        throw std::invalid_argument("Utils::convert_int_to_str base must be between 2 and 10.");
    if (number < base)
        return std::to_string(number);
    // Recurses on the quotient and appends the last digit: 5 in base 2 gives "10" + "1" = "101".
    return convert_int_to_str(number / base, base) + std::to_string(number % base);
}

std::string convert_uinteger_to_binary(uint64_t number, uint64_t length)
{
    std::string result(length, '0');
    // Writes the low bits right-aligned into a string of length '0's. Higher bits of number are
    // dropped, and positions past 64 stay '0'.
    for (uint64_t i = 0; i < length && i < 64; ++i)
        result[length - 1 - i] = ((number >> i) & 1U) ? '1' : '0';
    return result;
}

uint64_t saturating_double_to_uint64(double value) noexcept
{
    if (std::isnan(value) || value <= 0.0)
        return 0;
    // 2^64 is exactly representable; anything at or above it saturates.
    constexpr double kTwoTo64 = 18446744073709551616.0;
    if (value >= kTwoTo64)
        return std::numeric_limits<uint64_t>::max();
    // Truncates toward zero, so 3.9 gives 3.
    return static_cast<uint64_t>(value);
}

} // namespace Tavrin3::Utils
