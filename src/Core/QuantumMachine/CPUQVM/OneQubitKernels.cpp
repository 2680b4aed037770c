/*
 * Single-qubit state-vector kernels. Each public function builds a small functor that rewrites one
 * amplitude pair, and for_each_pair hands it every pair whose control bits are all 1. The buffer
 * is viewed as interleaved T values (real, then imaginary), so amplitude index i starts at T
 * offset 2i. for_each_run supplies runs of pair bases with a stride. pair_run walks a general run,
 * and adjacent_pair_run serves target 0 at stride 2, where the pairs sit side by side.
 */
#include "Core/QuantumMachine/CPUQVM/StateKernels.h"

#include "BlockLoop.h"

namespace Tavrin3::Kernels {

namespace {

using Detail::Entry;
using Detail::for_each_run;
using Detail::mul;

// Each operation works on one amplitude pair given as pointers to the
// (re, im) parts of a0 (qubit 0) and a1 (qubit 1). Operations that leave an
// amplitude unchanged never read or write it.

template <class Step, class T, class Op>
inline void pair_run(T* __restrict lo, T* __restrict hi, uint64_t len, Step step, const Op& op)
{
    // step.value is counted in amplitudes, so doubling it converts the stride to T elements for
    // both streams.
    for (uint64_t j = 0; j < len; ++j)
        op(lo + 2 * step.value * j, hi + 2 * step.value * j);
}

// Target qubit 0: the pair is two neighbouring amplitudes, addressed from one
// pointer so the loop reads and writes one contiguous stream.
template <class T, class Op>
inline void adjacent_pair_run(T* __restrict p, uint64_t len, const Op& op)
{
    // Each pair is four T values wide, so pair j starts at p + 4j and its second amplitude sits 2
    // further on.
    for (uint64_t j = 0; j < len; ++j)
        op(p + 4 * j, p + 4 * j + 2);
}

template <class T, class Op>
void for_each_pair(StateView<T> s, uint64_t q, uint64_t controls, const Op& op)
{
    T* data = reinterpret_cast<T*>(s.data);
    // Distance from a0 to a1 in T elements: 2^q amplitudes of two values each, so q = 3 gives 16.
    const uint64_t offset = uint64_t{2} << q;
    // The target is in the mask but not in the required value, so only bases with target bit 0 are
    // visited, and each control bit must be 1.
    for_each_run(s.qubits, controls | (uint64_t{1} << q), controls,
                 [&](uint64_t base, uint64_t len, auto step) {
                     T* lo = data + 2 * base;
                     // Target 0 with stride 2 means consecutive pairs follow one another with no
                     // gap, so a single pointer covers both amplitudes.
                     if (q == 0 && step.value == 2)
                         adjacent_pair_run(lo, len, op);
                     else
                         pair_run(lo, lo + offset, len, step, op);
                 });
}

template <class T>
struct MatrixOp {
    Entry<T> m0, m1, m2, m3;
    void operator()(T* a0, T* a1) const
    {
        // All four inputs are read before any write, because both amplitudes are overwritten and
        // each new value needs both old ones.
        const T r0 = a0[0], i0 = a0[1], r1 = a1[0], i1 = a1[1];
        const auto p00 = mul(m0.re, m0.im, r0, i0), p01 = mul(m1.re, m1.im, r1, i1);
        const auto p10 = mul(m2.re, m2.im, r0, i0), p11 = mul(m3.re, m3.im, r1, i1);
        a0[0] = p00.re + p01.re;
        a0[1] = p00.im + p01.im;
        a1[0] = p10.re + p11.re;
        a1[1] = p10.im + p11.im;
    }
};

template <class T>
struct XOp {
    void operator()(T* a0, T* a1) const
    {
        const T r0 = a0[0], i0 = a0[1];
        a0[0] = a1[0];
        a0[1] = a1[1];
        a1[0] = r0;
        a1[1] = i0;
    }
};

template <class T>
struct YOp {
    void operator()(T* a0, T* a1) const
    {
        // Y as complex products: a0' = -i·a1 = (i1, -r1) and a1' = i·a0 = (-i0, r0).
        const T r0 = a0[0], i0 = a0[1], r1 = a1[0], i1 = a1[1];
        a0[0] = i1;
        a0[1] = -r1;
        a1[0] = -i0;
        a1[1] = r0;
    }
};

template <class T>
struct ZOp {
    void operator()(T*, T* a1) const
    {
        a1[0] = -a1[0];
        a1[1] = -a1[1];
    }
};

template <class T>
struct SOp {
    // Multiplying by i maps (r, i) to (-i, r); the target-0 amplitude is not touched.
    void operator()(T*, T* a1) const
    {
        const T r1 = a1[0], i1 = a1[1];
        a1[0] = -i1;
        a1[1] = r1;
    }
};

template <class T>
struct SAdjointOp {
    // Multiplying by -i maps (r, i) to (i, -r).
    void operator()(T*, T* a1) const
    {
        const T r1 = a1[0], i1 = a1[1];
        a1[0] = i1;
        a1[1] = -r1;
    }
};

template <class T>
struct PhaseOp {
    Entry<T> ph;
    void operator()(T*, T* a1) const
    {
        // Complex product a1·ph; a0 keeps its value.
        const auto p = mul(a1[0], a1[1], ph.re, ph.im);
        a1[0] = p.re;
        a1[1] = p.im;
    }
};

template <class T>
struct DiagonalOp {
    Entry<T> d0, d1;
    void operator()(T* a0, T* a1) const
    {
        const auto p0 = mul(a0[0], a0[1], d0.re, d0.im);
        const auto p1 = mul(a1[0], a1[1], d1.re, d1.im);
        a0[0] = p0.re;
        a0[1] = p0.im;
        a1[0] = p1.re;
        a1[1] = p1.im;
    }
};

// 1/√2 rounded to T; both outputs are scaled by it, so a normalised pair stays normalised.
template <class T>
constexpr T kHadamard = T(0.7071067811865476);

template <class T>
struct HadamardOp {
    void operator()(T* a0, T* a1) const
    {
        const T r0 = a0[0], i0 = a0[1], r1 = a1[0], i1 = a1[1];
        const T c = kHadamard<T>;
        a0[0] = (r0 + r1) * c;
        a0[1] = (i0 + i1) * c;
        a1[0] = (r0 - r1) * c;
        a1[1] = (i0 - i1) * c;
    }
};

} // namespace

template <class T>
void one_qubit_matrix(StateView<T> s, uint64_t q, const Complex* m, uint64_t controls)
{
    for_each_pair(s, q, controls, MatrixOp<T>{Entry<T>(m[0]), Entry<T>(m[1]), Entry<T>(m[2]), Entry<T>(m[3])});
}

template <class T>
void one_qubit_x(StateView<T> s, uint64_t q, uint64_t controls)
{
    for_each_pair(s, q, controls, XOp<T>{});
}

template <class T>
void one_qubit_y(StateView<T> s, uint64_t q, uint64_t controls)
{
    for_each_pair(s, q, controls, YOp<T>{});
}

template <class T>
void one_qubit_z(StateView<T> s, uint64_t q, uint64_t controls)
{
    for_each_pair(s, q, controls, ZOp<T>{});
}

template <class T>
void one_qubit_s(StateView<T> s, uint64_t q, bool adjoint, uint64_t controls)
{
    if (adjoint)
        for_each_pair(s, q, controls, SAdjointOp<T>{});
    else
        for_each_pair(s, q, controls, SOp<T>{});
}

template <class T>
void one_qubit_phase(StateView<T> s, uint64_t q, Complex phase, uint64_t controls)
{
    for_each_pair(s, q, controls, PhaseOp<T>{Entry<T>(phase)});
}

template <class T>
void one_qubit_diagonal(StateView<T> s, uint64_t q, Complex d0, Complex d1, uint64_t controls)
{
    for_each_pair(s, q, controls, DiagonalOp<T>{Entry<T>(d0), Entry<T>(d1)});
}

template <class T>
void one_qubit_hadamard(StateView<T> s, uint64_t q, uint64_t controls)
{
    for_each_pair(s, q, controls, HadamardOp<T>{});
}

#define TAVRIN_ONE_QUBIT_KERNELS(T)                                                                 \
    template void one_qubit_matrix<T>(StateView<T>, uint64_t, const Complex*, uint64_t);            \
    template void one_qubit_x<T>(StateView<T>, uint64_t, uint64_t);                                 \
    template void one_qubit_y<T>(StateView<T>, uint64_t, uint64_t);                                 \
    template void one_qubit_z<T>(StateView<T>, uint64_t, uint64_t);                                 \
    template void one_qubit_s<T>(StateView<T>, uint64_t, bool, uint64_t);                           \
    template void one_qubit_phase<T>(StateView<T>, uint64_t, Complex, uint64_t);                    \
    template void one_qubit_diagonal<T>(StateView<T>, uint64_t, Complex, Complex, uint64_t);        \
    template void one_qubit_hadamard<T>(StateView<T>, uint64_t, uint64_t);

TAVRIN_ONE_QUBIT_KERNELS(float)
TAVRIN_ONE_QUBIT_KERNELS(double)
#undef TAVRIN_ONE_QUBIT_KERNELS

} // namespace Tavrin3::Kernels
