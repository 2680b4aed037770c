// The kernels for AVX2 processors. The target names AVX2 alone, without FMA,
// so products and sums stay separately rounded and every amplitude comes out
// exactly as the baseline kernels give it.

#include "KernelPrelude.h"

#pragma GCC push_options
#pragma GCC target("avx2")

namespace Tavrin3::Kernels::Avx2 {

constexpr std::size_t kVectorBytes = 32;

#include "KernelVariant.inc"

} // namespace Tavrin3::Kernels::Avx2

#pragma GCC pop_options
