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
// when adding a kernel here.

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
// (see tile_partners), and there 512-bit vectors are the quicker (16 qubits
// in float: four or eight 2 x 2 matrices on qubits 0-3 and 2-5 4-15 %
// quicker than on the AVX2 kernel). Elsewhere (a control among the lanes, a state of a few qubits) it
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

// Compiled for the baseline: it only gathers function addresses. It calls the
// AVX2 variant's table(), so it runs only on a processor that runs both.
template <class T>
KernelTable<T> table()
{
    KernelTable<T> t = Avx2::table<T>();
    t.dense_matrix = &dense_matrix<T>;
    t.gate_sequence = &gate_sequence_or_narrower<T>;
    t.diagonal_matrix = &diagonal_matrix<T>;
    t.monomial_matrix = &monomial_matrix<T>;
    t.one_qubit_matrix = &one_qubit_matrix<T>;
    t.one_qubit_x = &one_qubit_x<T>;
    t.one_qubit_y = &one_qubit_y<T>;
    t.one_qubit_z = &one_qubit_z<T>;
    t.one_qubit_s = &one_qubit_s<T>;
    t.one_qubit_phase = &one_qubit_phase<T>;
    t.one_qubit_diagonal = &one_qubit_diagonal<T>;
    t.one_qubit_hadamard = &one_qubit_hadamard<T>;
    t.two_qubit_matrix = &two_qubit_matrix<T>;
    t.two_qubit_cnot = &two_qubit_cnot<T>;
    t.two_qubit_cz = &two_qubit_cz<T>;
    t.two_qubit_swap = &two_qubit_swap<T>;
    t.two_qubit_phase = &two_qubit_phase<T>;
    t.two_qubit_controlled_block = &two_qubit_controlled_block<T>;
    t.two_qubit_exchange = &two_qubit_exchange<T>;
    t.two_qubit_partial_exchange = &two_qubit_partial_exchange<T>;
    t.adjoint_sequence = &adjoint_sequence<T>;
    return t;
}

template KernelTable<float> table<float>();
template KernelTable<double> table<double>();

} // namespace Tavrin3::Kernels::Avx512
