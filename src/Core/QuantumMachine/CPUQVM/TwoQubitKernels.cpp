/*
 * Applies two-qubit gates to a state vector kept as two T values per amplitude, real then
 * imaginary. for_each_group gives for_each_run the mask of both targets and the controls, then
 * passes each group's four amplitudes A0 to A3 to a small operation struct. Each public kernel
 * only builds that struct from its Complex entries, while the general matrix goes to dense_matrix.
 * Targets 0 and 1 at a stride of 4 take a path whose offsets are fixed at compile time. Every
 * kernel is instantiated for float and double.
 */
#include "Core/QuantumMachine/CPUQVM/StateKernels.h"

#include "BlockLoop.h"

namespace Tavrin3::Kernels {

namespace {

using Detail::Entry;
using Detail::for_each_run;
using Detail::mul;

// Each operation works on one group of four amplitudes given as pointers to
// the (re, im) parts of A0, A1 (first qubit 1), A2 (second qubit 1) and A3.
// Operations never touch the amplitudes they leave unchanged.

template <class Step, class T, class Op>
inline void group_run(T* __restrict p0, T* __restrict p1, T* __restrict p2, T* __restrict p3,
                      uint64_t len, Step step, const Op& op)
{
    for (uint64_t j = 0; j < len; ++j) {
        // Group j starts step.value amplitudes after group j - 1, which is 2 * step.value values.
        const uint64_t k = 2 * step.value * j;
        op(p0 + k, p1 + k, p2 + k, p3 + k);
    }
}

// Targets 0 and 1: the group is four neighbouring amplitudes, addressed from
// one pointer with offsets known at compile time (A1 at 2*A1Offset values).
template <int A1Offset, class T, class Op>
inline void adjacent_group_run(T* __restrict p, uint64_t len, const Op& op)
{
    // With a == 0, A1 is amplitude 1 (2 values in) and A2 is amplitude 2 (4 values in); with b ==
    // 0 those offsets trade places. A3 is always amplitude 3, 6 values in.
    constexpr int a2 = 6 - A1Offset;
    // A group spans 8 values, and at a stride of 4 amplitudes one group follows directly after the
    // other.
    for (uint64_t j = 0; j < len; ++j)
        op(p + 8 * j, p + 8 * j + A1Offset, p + 8 * j + a2, p + 8 * j + 6);
}

template <class T, class Op>
void for_each_group(StateView<T> s, uint64_t a, uint64_t b, uint64_t controls, const Op& op)
{
    T* data = reinterpret_cast<T*>(s.data);
    // Value offsets of A1 and A2 from A0: setting bit q adds 2^q amplitudes, which is 2 << q
    // values, so a = 3 gives 16 values, or amplitude 8.
    const uint64_t oa = uint64_t{2} << a, ob = uint64_t{2} << b;
    const uint64_t fixed = controls | (uint64_t{1} << a) | (uint64_t{1} << b);
    // True when the targets are 0 and 1, in either order.
    const bool adjacent = (a | b) == 1;
    for_each_run(s.qubits, fixed, controls, [&](uint64_t base, uint64_t len, auto step) {
        T* p0 = data + 2 * base;
        // Only at a stride of 4 do the groups lie back to back; other runs keep the general loop
        // with four pointers.
        if (adjacent && step.value == 4) {
            if (a == 0)
                adjacent_group_run<2>(p0, len, op);
            else
                adjacent_group_run<4>(p0, len, op);
        } else {
            group_run(p0, p0 + oa, p0 + ob, p0 + oa + ob, len, step, op);
        }
    });
}

template <class T>
inline void store(T* p, T re, T im)
{
    p[0] = re;
    p[1] = im;
}

template <class T>
struct CnotOp {
    void operator()(T*, T* a1, T*, T* a3) const
    {
        // A1 is saved before it is overwritten, so CNOT exchanges A1 and A3: where a is 1, the two
        // values of b trade places.
        const T r = a1[0], i = a1[1];
        store(a1, a3[0], a3[1]);
        store(a3, r, i);
    }
};

template <class T>
struct CzOp {
    // Only A3, where both targets are 1, changes sign.
    void operator()(T*, T*, T*, T* a3) const { store(a3, -a3[0], -a3[1]); }
};

template <class T>
struct SwapOp {
    void operator()(T*, T* a1, T* a2, T*) const
    {
        const T r = a1[0], i = a1[1];
        store(a1, a2[0], a2[1]);
        store(a2, r, i);
    }
};

template <class T>
struct PhaseOp {
    Entry<T> ph;
    void operator()(T*, T*, T*, T* a3) const
    {
        const auto p = mul(a3[0], a3[1], ph.re, ph.im);
        store(a3, p.re, p.im);
    }
};

template <class T>
struct ControlledBlockOp {
    Entry<T> u00, u01, u10, u11;
    void operator()(T*, T* a1, T*, T* a3) const
    {
        // Both inputs are read before either store: A1 becomes u00*A1 + u01*A3 and A3 becomes
        // u10*A1 + u11*A3.
        const T r1 = a1[0], i1 = a1[1], r3 = a3[0], i3 = a3[1];
        const auto p00 = mul(u00.re, u00.im, r1, i1), p01 = mul(u01.re, u01.im, r3, i3);
        const auto p10 = mul(u10.re, u10.im, r1, i1), p11 = mul(u11.re, u11.im, r3, i3);
        store(a1, p00.re + p01.re, p00.im + p01.im);
        store(a3, p10.re + p11.re, p10.im + p11.im);
    }
};

template <class T>
struct ExchangeOp {
    Entry<T> e21, e12;
    void operator()(T*, T* a1, T* a2, T*) const
    {
        // Both products are formed before the stores overwrite their inputs: A2 becomes e21*A1 and
        // A1 becomes e12*A2.
        const auto n2 = mul(e21.re, e21.im, a1[0], a1[1]);
        const auto n1 = mul(e12.re, e12.im, a2[0], a2[1]);
        store(a2, n2.re, n2.im);
        store(a1, n1.re, n1.im);
    }
};

template <class T>
struct PartialExchangeOp {
    Entry<T> m5, m6, m9, m10;
    void operator()(T*, T* a1, T* a2, T*) const
    {
        // The results use the old values: A2 becomes m5*A2 + m6*A1 and A1 becomes m9*A2 + m10*A1.
        const T r1 = a1[0], i1 = a1[1], r2 = a2[0], i2 = a2[1];
        const auto p5 = mul(m5.re, m5.im, r2, i2), p6 = mul(m6.re, m6.im, r1, i1);
        const auto p9 = mul(m9.re, m9.im, r2, i2), p10 = mul(m10.re, m10.im, r1, i1);
        store(a2, p5.re + p6.re, p5.im + p6.im);
        store(a1, p9.re + p10.re, p9.im + p10.im);
    }
};

} // namespace

// The general matrix goes through the dense kernel of two qubits, whose
// per-row sums are those of the formula above.
template <class T>
void two_qubit_matrix(StateView<T> s, uint64_t a, uint64_t b, const Complex* m, uint64_t controls)
{
    const uint64_t qubits[2] = {a, b};
    dense_matrix(s, qubits, 2, m, false, controls);
}

template <class T>
void two_qubit_cnot(StateView<T> s, uint64_t a, uint64_t b, uint64_t controls)
{
    for_each_group(s, a, b, controls, CnotOp<T>{});
}

template <class T>
void two_qubit_cz(StateView<T> s, uint64_t a, uint64_t b, uint64_t controls)
{
    for_each_group(s, a, b, controls, CzOp<T>{});
}

template <class T>
void two_qubit_swap(StateView<T> s, uint64_t a, uint64_t b, uint64_t controls)
{
    for_each_group(s, a, b, controls, SwapOp<T>{});
}

template <class T>
void two_qubit_phase(StateView<T> s, uint64_t a, uint64_t b, Complex phase, uint64_t controls)
{
    // The phase becomes an Entry<T> once, before the loop over groups.
    for_each_group(s, a, b, controls, PhaseOp<T>{Entry<T>(phase)});
}

template <class T>
void two_qubit_controlled_block(StateView<T> s, uint64_t a, uint64_t b, const Complex* u,
                                uint64_t controls)
{
    for_each_group(s, a, b, controls,
                   ControlledBlockOp<T>{Entry<T>(u[0]), Entry<T>(u[1]), Entry<T>(u[2]), Entry<T>(u[3])});
}

template <class T>
void two_qubit_exchange(StateView<T> s, uint64_t a, uint64_t b, Complex e21, Complex e12,
                        uint64_t controls)
{
    for_each_group(s, a, b, controls, ExchangeOp<T>{Entry<T>(e21), Entry<T>(e12)});
}

template <class T>
void two_qubit_partial_exchange(StateView<T> s, uint64_t a, uint64_t b, Complex m5, Complex m6,
                                Complex m9, Complex m10, uint64_t controls)
{
    for_each_group(s, a, b, controls,
                   PartialExchangeOp<T>{Entry<T>(m5), Entry<T>(m6), Entry<T>(m9), Entry<T>(m10)});
}

// The definitions are in this file, so each kernel is instantiated here for both precisions.
#define TAVRIN_TWO_QUBIT_KERNELS(T)                                                                 \
    template void two_qubit_matrix<T>(StateView<T>, uint64_t, uint64_t, const Complex*, uint64_t);  \
    template void two_qubit_cnot<T>(StateView<T>, uint64_t, uint64_t, uint64_t);                    \
    template void two_qubit_cz<T>(StateView<T>, uint64_t, uint64_t, uint64_t);                      \
    template void two_qubit_swap<T>(StateView<T>, uint64_t, uint64_t, uint64_t);                    \
    template void two_qubit_phase<T>(StateView<T>, uint64_t, uint64_t, Complex, uint64_t);          \
    template void two_qubit_controlled_block<T>(StateView<T>, uint64_t, uint64_t, const Complex*,   \
                                                uint64_t);                                          \
    template void two_qubit_exchange<T>(StateView<T>, uint64_t, uint64_t, Complex, Complex,         \
                                        uint64_t);                                                  \
    template void two_qubit_partial_exchange<T>(StateView<T>, uint64_t, uint64_t, Complex, Complex, \
                                                Complex, Complex, uint64_t);

TAVRIN_TWO_QUBIT_KERNELS(float)
TAVRIN_TWO_QUBIT_KERNELS(double)
#undef TAVRIN_TWO_QUBIT_KERNELS

} // namespace Tavrin3::Kernels
