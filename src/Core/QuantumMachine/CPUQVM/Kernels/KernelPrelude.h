#pragma once
// Everything the kernel bodies use, included by each variant's source file
// before it selects its instruction set, so that no library code is compiled
// for a wider set than the baseline.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

#include "BlockLoop.h"
#include "AppliedMatrix.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/KernelVariants.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/StateKernels.h"

namespace Tavrin3::Kernels {

// Each variant's kernel table, defined in its own source file.
namespace Baseline {
template <class T>
KernelTable<T> table();
}
namespace Avx2 {
template <class T>
KernelTable<T> table();
}
namespace Avx512 {
template <class T>
KernelTable<T> table();
}

} // namespace Tavrin3::Kernels
