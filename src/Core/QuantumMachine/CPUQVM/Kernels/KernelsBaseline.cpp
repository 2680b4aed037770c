// The kernels for the x86-64 baseline (SSE2): they run on every processor.

#include "KernelPrelude.h"

namespace Tavrin3::Kernels::Baseline {

constexpr std::size_t kVectorBytes = 16;

#include "KernelVariant.inc"

} // namespace Tavrin3::Kernels::Baseline
