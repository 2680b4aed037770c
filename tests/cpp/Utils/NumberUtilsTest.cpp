/*
 * Tests base conversions and a saturating conversion from double to uint64_t, each against fixed
 * expected strings or values, including the out-of-range bases and inputs.
 */
#include <cmath>
#include <limits>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Utils/NumberUtils.h"

using namespace Tavrin3::Utils;

TEST(NumberUtils, NumberToBaseString)
{
    struct Case { uint64_t n, base; const char* text; };
    // Digits run to capital letters up to base 36. Zero gives an empty string, and bases 1 and 37
    // return the text "Invalid base" instead of throwing.
    const Case cases[] = {
        {255, 16, "FF"}, {35, 36, "Z"}, {36, 36, "10"}, {0, 10, ""}, {0, 2, ""},
        {5, 2, "101"},   {5, 1, "Invalid base"}, {5, 37, "Invalid base"},
        {UINT64_MAX, 16, "FFFFFFFFFFFFFFFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(number_to_base_string(c.n, c.base), c.text) << c.n << " base " << c.base;
}

TEST(NumberUtils, ConvertIntToStr)
{
    // Unlike `number_to_base_string`, zero gives "0" here.
    EXPECT_EQ(convert_int_to_str(0, 2), "0");
    EXPECT_EQ(convert_int_to_str(5, 2), "101");
    EXPECT_EQ(convert_int_to_str(255, 10), "255");
    EXPECT_EQ(convert_int_to_str(64, 8), "100");
    // Bases outside 2..10 throw invalid_argument, so 11 is refused even though
    // `number_to_base_string` accepts it.
    for (uint64_t bad : {0, 1, 11}) {
        try {
            convert_int_to_str(5, bad);
            FAIL() << bad;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Utils::convert_int_to_str base must be between 2 and 10.");
        }
    }
}

TEST(NumberUtils, ConvertUintegerToBinary)
{
    EXPECT_EQ(convert_uinteger_to_binary(5, 4), "0101");
    // A short width keeps only the low bits: 5 is 101, and two bits keep "01".
    EXPECT_EQ(convert_uinteger_to_binary(5, 2), "01");
    EXPECT_EQ(convert_uinteger_to_binary(12345, 0), "");
    // Widths beyond 64 pad with leading zeros.
    const std::string wide = convert_uinteger_to_binary(UINT64_MAX, 66);
    EXPECT_EQ(wide.substr(0, 2), "00");
    EXPECT_EQ(wide.substr(2), std::string(64, '1'));
}

TEST(NumberUtils, SaturatingConversion)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Negative values, NaN and -inf all give 0, and fractions are truncated.
    EXPECT_EQ(saturating_double_to_uint64(-3.7), 0u);
    EXPECT_EQ(saturating_double_to_uint64(nan), 0u);
    EXPECT_EQ(saturating_double_to_uint64(-inf), 0u);
    EXPECT_EQ(saturating_double_to_uint64(12.9), 12u);
    EXPECT_EQ(saturating_double_to_uint64(1e30), UINT64_MAX);
    EXPECT_EQ(saturating_double_to_uint64(inf), UINT64_MAX);
    // This is the largest double below 2^64, and it converts exactly instead of saturating.
    EXPECT_EQ(saturating_double_to_uint64(18446744073709549568.0), 18446744073709549568ULL);
}
