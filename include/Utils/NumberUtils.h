#pragma once
/// Small number-to-text utilities and explicit numeric conversions.

#include <cstdint>
#include <string>

namespace Tavrin3::Utils {

/// Digits of number in base 2..36 (upper-case letters), no leading zeros;
/// 0 gives the empty text; a base outside 2..36 gives "Invalid base".
std::string number_to_base_string(uint64_t number, uint64_t base);

/// Digits of number in base 2..10; other bases throw std::invalid_argument.
std::string convert_int_to_str(uint64_t number, uint64_t base);

/// Exactly `length` binary digits of number, bit 0 rightmost.
std::string convert_uinteger_to_binary(uint64_t number, uint64_t length);

/// Saturating double-to-uint64 conversion, truncating toward zero:
/// negative values and NaN give 0, values past the range give UINT64_MAX.
uint64_t saturating_double_to_uint64(double value) noexcept;

} // namespace Tavrin3::Utils
