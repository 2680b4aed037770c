// The kernels for AVX-512 processors (F, VL, DQ and BW): 512-bit vectors for
// the kernels whose arithmetic is written with explicit vector types and real
// products, taken from the AVX2 variant for the sequences whose groups it gathers
// one amplitude at a time.
//
// Every variant must give the baseline's amplitudes bit for bit, so no
// product may be fused with a sum: a fused multiply-add rounds once where
// the baseline rounds twice. AVX-512 brings its own encoding of the fused
// instructions, and GCC 12 emits `vfmaddsub`/`vfmsubadd` for products of
// std::complex values (or of scalars written as one) that its vectoriser
// turns into vector code compiled for it, -ffp-contract=off notwithstanding
// (its complex-multiply pattern). The kernels compiled here leave nothing to
// the vectoriser: their products are separate real vector operations, and
// `objdump -d` of this object shows no `vfm*` instruction. Check it again
// when a kernel's avx512 column in KernelList.h names its own build.

#include "KernelPrelude.h"

#pragma GCC push_options
#pragma GCC target("avx512f,avx512vl,avx512dq,avx512bw")

namespace Tavrin3::Kernels::Avx512 {

constexpr std::size_t kVectorBytes = 64;

namespace Impl {
}
using namespace Impl;

#include "VectorLanes.inc"
#include "OneQubitKernels.inc"
#include "TwoQubitKernels.inc"
#include "DenseKernels.inc"
#include "BlockKernels.inc"
#include "AdjointKernels.inc"

} // namespace Tavrin3::Kernels::Avx512

#pragma GCC pop_options

namespace Tavrin3::Kernels::Avx512 {

namespace {

// gate_sequence moves the groups of a block with a qubit among a vector's
// lanes whole vectors at a time where the state leaves its qubits partners
// (see tile_partners), and there 512-bit vectors are the quicker. Elsewhere
// (a control among the lanes, a state of a few qubits) it
// gathers them one amplitude at a time, and the AVX2 kernel, whose narrower
// vectors take fewer qubits in, keeps them.
template <class T>
void gate_sequence_or_narrower(StateView<T> s, const uint64_t* qubits, std::size_t m, const LocalOp* ops,
                               std::size_t count, uint64_t controls)
{
    constexpr uint64_t kTileBits = sizeof(T) == sizeof(double) ? 4 : 5;
    uint64_t low = controls;
    for (std::size_t k = 0; k < m; ++k)
        low |= uint64_t{1} << qubits[k];
    if ((low & ((uint64_t{1} << kTileBits) - 1)) != 0 && !tile_partners(s, qubits, m, controls).usable) {
        static const KernelTable<T> narrower = Avx2::table<T>();
        return narrower.gate_sequence(s, qubits, m, ops, count, controls);
    }
    Avx512::gate_sequence<T>(s, qubits, m, ops, count, controls);
}

} // namespace

// Compiled for the baseline: it only gathers function addresses, as the
// avx512 column of KernelList.h says. A FromAvx2 entry calls the AVX2
// variant's table(), which runs wherever this one is gathered: a processor
// counts as running AVX-512 only when it also runs AVX2.
#define TAVRIN_AVX512_Own(T, name) &name<T>
#define TAVRIN_AVX512_FromAvx2(T, name) Avx2::table<T>().name
#define TAVRIN_AVX512_OwnOrAvx2(T, name) &name##_or_narrower<T>
#define TAVRIN_AVX512_KERNEL(T, name, avx512, parameters, arguments) TAVRIN_AVX512_##avx512(T, name),
template <class T>
KernelTable<T> table()
{
    return {TAVRIN_STATE_KERNELS(TAVRIN_AVX512_KERNEL, T)};
}
#undef TAVRIN_AVX512_KERNEL
#undef TAVRIN_AVX512_OwnOrAvx2
#undef TAVRIN_AVX512_FromAvx2
#undef TAVRIN_AVX512_Own

template KernelTable<float> table<float>();
template KernelTable<double> table<double>();

} // namespace Tavrin3::Kernels::Avx512
