// The kernels for AVX-512 processors (F, VL, DQ and BW): 512-bit vectors for
// the kernels whose arithmetic is written with explicit vector types and real
// products, taken from the AVX2 variant for every other entry.
//
// Every variant must give the baseline's amplitudes bit for bit, so no
// product may be fused with a sum: a fused multiply-add rounds once where
// the baseline rounds twice. AVX-512 brings its own encoding of the fused
// instructions, and GCC 12 emits `vfmaddsub`/`vfmsubadd` for products of
// std::complex values in code compiled for it, -ffp-contract=off
// notwithstanding (its vectoriser's complex-multiply pattern). The one- and
// two-qubit kernels are built on such products, so they stay in the AVX2
// table; the kernels compiled here carry their products as separate real
// vector operations, and `objdump -d` of this object shows no `vfm*`
// instruction: check it again when adding a kernel here.
//
// A kernel of BlockKernels.inc or another .inc joins the variant by
// including its file after DenseKernels.inc below and setting its entry in
// table() (see the marked line).

#include "KernelPrelude.h"

#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512dq,avx512bw")

namespace Tavrin3::Kernels::Avx512 {

constexpr std::size_t kVectorBytes = 64;

namespace Impl {
}
using namespace Impl;

#include "DenseKernels.inc"

} // namespace Tavrin3::Kernels::Avx512

#pragma GCC pop_options

namespace Tavrin3::Kernels::Avx512 {

// Compiled for the baseline: it only gathers function addresses. It calls the
// AVX2 variant's table(), so it runs only on a processor that runs both.
template <class T>
KernelTable<T> table()
{
    KernelTable<T> t = Avx2::table<T>();
    t.dense_matrix = &dense_matrix<T>;
    // Entries widened later go here, e.g. t.gate_sequence = &gate_sequence<T>;
    return t;
}

template KernelTable<float> table<float>();
template KernelTable<double> table<double>();

} // namespace Tavrin3::Kernels::Avx512
