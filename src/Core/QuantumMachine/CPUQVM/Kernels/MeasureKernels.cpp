/*
 * Computes probabilities of a state vector and collapses it after a measurement, summing in double
 * for float and double states alike. Each sum first runs with plain re*re + im*im. It is redone
 * with squared_magnitude only when it comes out NaN, which an amplitude with one infinite and one
 * NaN part causes: (inf, NaN) gives NaN plainly but infinity exactly. The image norms give the
 * total probability a one- or two-qubit matrix would leave, without writing the state. collapse
 * zeroes one branch and scales the other.
 */
#include "Core/QuantumMachine/CPUQVM/Kernels/StateKernels.h"

#include <cmath>
#include <limits>

#include "BlockLoop.h"

namespace Tavrin3::Kernels {

namespace {

using Detail::for_each_run;

// re*re + im*im: the squared magnitude of every amplitude that has no
// infinite part. Callers redo a sum with squared_magnitude when it comes out
// NaN, so the loops themselves stay free of tests.
template <class T>
inline T plain_norm(T re, T im) noexcept
{
    return re * re + im * im;
}

template <bool Exact, class T>
void branch_sums(StateView<T> s, uint64_t q, double& p0, double& p1) noexcept
{
    const T* data = reinterpret_cast<const T*>(s.data);
    // Offset in scalars: 2^q complex amplitudes are 2 << q real values, so hi is the partner of lo
    // with bit q set.
    const uint64_t offset = uint64_t{2} << q;
    double s0 = 0.0, s1 = 0.0;
    // for_each_run gets mask bit q and value 0, so base indexes amplitudes with bit q clear; k
    // advances 2 * step.value scalars per amplitude of a run.
    for_each_run(s.qubits, uint64_t{1} << q, 0, [&](uint64_t base, uint64_t len, auto step) {
        const T* lo = data + 2 * base;
        const T* hi = lo + offset;
        for (uint64_t j = 0; j < len; ++j) {
            const uint64_t k = 2 * step.value * j;
            if constexpr (Exact) {
                s0 += static_cast<double>(squared_magnitude(std::complex<T>(lo[k], lo[k + 1])));
                s1 += static_cast<double>(squared_magnitude(std::complex<T>(hi[k], hi[k + 1])));
            } else {
                s0 += static_cast<double>(plain_norm(lo[k], lo[k + 1]));
                s1 += static_cast<double>(plain_norm(hi[k], hi[k + 1]));
            }
        }
    });
    p0 = s0;
    p1 = s1;
}

template <class Step, class T>
inline void keep_and_clear(T* __restrict keep, T* __restrict clear, uint64_t len, Step step, T f) noexcept
{
    // keep and clear are the two disjoint halves of each pair, which is what the __restrict
    // qualifiers rely on.
    for (uint64_t j = 0; j < len; ++j) {
        const uint64_t k = 2 * step.value * j;
        keep[k] = keep[k] * f;
        keep[k + 1] = keep[k + 1] * f;
        clear[k] = T(0);
        clear[k + 1] = T(0);
    }
}

// Image amplitude of one row: the products in ascending column order, the
// first starting the sum, as the matrix kernels form it.
template <int Columns, class T>
inline void image_row(const Detail::Entry<T>* row, const T* re, const T* im, T& out_re, T& out_im) noexcept
{
    // The first product starts the sum rather than being added to zero, so the image matches the
    // matrix kernels' arithmetic.
    auto acc = Detail::mul(row[0].re, row[0].im, re[0], im[0]);
    for (int c = 1; c < Columns; ++c) {
        const auto p = Detail::mul(row[c].re, row[c].im, re[c], im[c]);
        acc.re = acc.re + p.re;
        acc.im = acc.im + p.im;
    }
    out_re = acc.re;
    out_im = acc.im;
}

template <bool Exact, class T>
inline double add_norm(double sum, T re, T im) noexcept
{
    if constexpr (Exact)
        return sum + static_cast<double>(squared_magnitude(std::complex<T>(re, im)));
    else
        return sum + static_cast<double>(plain_norm(re, im));
}

template <bool Exact, class T>
double one_qubit_image_sum(StateView<T> s, uint64_t q, const Detail::Entry<T>* m) noexcept
{
    const T* p = reinterpret_cast<const T*>(s.data);
    const uint64_t bit = uint64_t{1} << q;
    const uint64_t count = uint64_t{1} << s.qubits;
    double sum = 0.0;
    // Every index j is visited, so each pair is read twice: row is bit q of j, and lo, hi are the
    // two columns.
    for (uint64_t j = 0; j < count; ++j) {
        const uint64_t lo = j & ~bit, hi = lo | bit;
        const T re[2] = {p[2 * lo], p[2 * hi]};
        const T im[2] = {p[2 * lo + 1], p[2 * hi + 1]};
        T br, bi;
        image_row<2>(m + 2 * ((j >> q) & 1U), re, im, br, bi);
        sum = add_norm<Exact>(sum, br, bi);
    }
    return sum;
}

template <bool Exact, class T>
double two_qubit_image_sum(StateView<T> s, uint64_t a, uint64_t b, const Detail::Entry<T>* m) noexcept
{
    const T* p = reinterpret_cast<const T*>(s.data);
    const uint64_t ba = uint64_t{1} << a, bb = uint64_t{1} << b;
    const uint64_t count = uint64_t{1} << s.qubits;
    double sum = 0.0;
    for (uint64_t j = 0; j < count; ++j) {
        const uint64_t base = j & ~(ba | bb);
        // Column c takes bit 0 from qubit a and bit 1 from qubit b, the same order as row. For
        // example, j with bit a = 1 and bit b = 0 uses row 1.
        const uint64_t idx[4] = {base, base | ba, base | bb, base | ba | bb};
        T re[4], im[4];
        for (int c = 0; c < 4; ++c) {
            re[c] = p[2 * idx[c]];
            im[c] = p[2 * idx[c] + 1];
        }
        const uint64_t row = ((j >> a) & 1U) | (((j >> b) & 1U) << 1);
        T br, bi;
        image_row<4>(m + 4 * row, re, im, br, bi);
        sum = add_norm<Exact>(sum, br, bi);
    }
    return sum;
}

} // namespace

template <class T>
double one_qubit_image_norm(StateView<T> s, uint64_t q, const Complex* m) noexcept
{
    // The Complex entries are converted once to T, so the products run in the state's precision.
    Detail::Entry<T> e[4];
    for (int k = 0; k < 4; ++k)
        e[k] = Detail::Entry<T>(m[k]);
    const double sum = one_qubit_image_sum<false>(s, q, e);
    return std::isnan(sum) ? one_qubit_image_sum<true>(s, q, e) : sum;
}

template <class T>
double two_qubit_image_norm(StateView<T> s, uint64_t a, uint64_t b, const Complex* m) noexcept
{
    Detail::Entry<T> e[16];
    for (int k = 0; k < 16; ++k)
        e[k] = Detail::Entry<T>(m[k]);
    const double sum = two_qubit_image_sum<false>(s, a, b, e);
    return std::isnan(sum) ? two_qubit_image_sum<true>(s, a, b, e) : sum;
}

template <class T>
T squared_magnitude(const std::complex<T>& a) noexcept
{
    const T re = a.real(), im = a.imag();
    // Infinity wins over a NaN in the other part: (inf, NaN) gives infinity where re*re + im*im
    // gives NaN.
    if (std::isinf(re) || std::isinf(im))
        return std::numeric_limits<T>::infinity();
    return re * re + im * im;
}

template <class T>
double total_probability(const std::complex<T>* data, std::size_t count) noexcept
{
    const T* p = reinterpret_cast<const T*>(data);
    double sum = 0.0;
    for (std::size_t j = 0; j < count; ++j)
        sum += static_cast<double>(plain_norm(p[2 * j], p[2 * j + 1]));
    if (std::isnan(sum)) {
        sum = 0.0;
        for (std::size_t j = 0; j < count; ++j)
            sum += static_cast<double>(squared_magnitude(data[j]));
    }
    return sum;
}

template <class T>
void branch_probabilities(StateView<T> s, uint64_t q, double& p0, double& p1) noexcept
{
    branch_sums<false>(s, q, p0, p1);
    // A NaN in either sum reruns both, so p0 and p1 always come from the same method.
    if (std::isnan(p0) || std::isnan(p1))
        branch_sums<true>(s, q, p0, p1);
}

template <class T>
void collapse(StateView<T> s, uint64_t q, uint64_t outcome, double factor) noexcept
{
    T* data = reinterpret_cast<T*>(s.data);
    const uint64_t offset = uint64_t{2} << q;
    // factor is rounded to T once before the loop; any nonzero outcome keeps the bit-1 half.
    const T f = static_cast<T>(factor);
    for_each_run(s.qubits, uint64_t{1} << q, 0, [&](uint64_t base, uint64_t len, auto step) {
        T* lo = data + 2 * base;
        if (outcome == 0)
            keep_and_clear(lo, lo + offset, len, step, f);
        else
            keep_and_clear(lo + offset, lo, len, step, f);
    });
}

template <class T>
void add_marginals(StateView<T> s, const uint64_t* qubits, std::size_t k, double* probs) noexcept
{
    const uint64_t count = uint64_t{1} << s.qubits;
    const T* p = reinterpret_cast<const T*>(s.data);
    // probs must hold 2^k entries and is added to, not reset; with no qubits the total probability
    // goes to probs[0].
    if (k == 0) {
        probs[0] += total_probability(s.data, count);
        return;
    }
    for (uint64_t j = 0; j < count; ++j) {
        uint64_t r = 0;
        for (std::size_t t = 0; t < k; ++t)
            r |= ((j >> qubits[t]) & 1U) << t;
        const T re = p[2 * j], im = p[2 * j + 1];
        // The infinity test is inline here rather than done as a NaN rerun; since probs
        // accumulates, a rerun would add twice.
        const T norm = (std::isinf(re) || std::isinf(im)) ? std::numeric_limits<T>::infinity()
                                                          : plain_norm(re, im);
        probs[r] += static_cast<double>(norm);
    }
}

// Explicit instantiations of every measure kernel for float and double states.
#define TAVRIN_MEASURE_KERNELS(T)                                                                  \
    template T squared_magnitude<T>(const std::complex<T>&) noexcept;                              \
    template double total_probability<T>(const std::complex<T>*, std::size_t) noexcept;           \
    template void branch_probabilities<T>(StateView<T>, uint64_t, double&, double&) noexcept;      \
    template void collapse<T>(StateView<T>, uint64_t, uint64_t, double) noexcept;                  \
    template void add_marginals<T>(StateView<T>, const uint64_t*, std::size_t, double*) noexcept;     \
    template double one_qubit_image_norm<T>(StateView<T>, uint64_t, const Complex*) noexcept;          \
    template double two_qubit_image_norm<T>(StateView<T>, uint64_t, uint64_t, const Complex*) noexcept;

TAVRIN_MEASURE_KERNELS(float)
TAVRIN_MEASURE_KERNELS(double)
#undef TAVRIN_MEASURE_KERNELS

} // namespace Tavrin3::Kernels
