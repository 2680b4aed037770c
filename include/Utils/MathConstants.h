#pragma once
/// Pi and the fractions of it the library uses, each the double nearest the
/// exact value (as double arithmetic on pi gives them). A file names the ones
/// it uses: `using MathConstants::kPi;`.

namespace Tavrin3::MathConstants {

inline constexpr double kPi = 3.141592653589793;
inline constexpr double kTwoPi = 2 * kPi;
inline constexpr double kHalfPi = kPi / 2;
inline constexpr double kQuarterPi = kPi / 4;
inline constexpr double kEighthPi = kPi / 8;

static_assert(kHalfPi == 1.5707963267948966 && kQuarterPi == 0.7853981633974483 &&
                  kEighthPi == 0.39269908169872414 && kTwoPi == 6.283185307179586,
              "fractions of pi by a power of two are exact");

} // namespace Tavrin3::MathConstants
