/*
 * Computes overlap sums between two state vectors of equal length, always accumulating in double
 * even for float states. inner_product adds conj(bra[i])·ket[i] over all 2^qubits entries.
 * one_qubit_matrix_element applies the 2x2 matrix to each target pair of ket on the fly and adds
 * that pair's overlap with bra, so no transformed copy of ket is ever made. Both read 2^qubits
 * entries from each array.
 */
#include "Core/QuantumMachine/CPUQVM/OverlapKernels.h"

#include "BlockLoop.h"

namespace Tavrin3::Kernels {

namespace {

using Detail::for_each_run;
using Detail::mul;
using Detail::Product;

// conj(a) * (br + i bi) accumulated into (re, im) in double. Products are
// written out, as in the gate kernels, so no recovery branch for infinities
// sits in the loop.
template <class T>
inline void add_conj_product(const std::complex<T>& a, double br, double bi, double& re, double& im) noexcept
{
    const double ar = static_cast<double>(a.real()), ai = static_cast<double>(a.imag());
    // conj(a)·b = (ar − i·ai)(br + i·bi) = (ar·br + ai·bi) + i(ar·bi − ai·br).
    re += ar * br + ai * bi;
    im += ar * bi - ai * br;
}

} // namespace

template <class T>
std::complex<double> inner_product(const std::complex<T>* bra, const std::complex<T>* ket, uint64_t qubits) noexcept
{
    // 2^qubits entries; qubits = 0 gives a single product.
    const uint64_t size = uint64_t{1} << qubits;
    double re = 0.0, im = 0.0;
    for (uint64_t i = 0; i < size; ++i)
        add_conj_product(bra[i], static_cast<double>(ket[i].real()), static_cast<double>(ket[i].imag()), re, im);
    return {re, im};
}

template <class T>
std::complex<double> one_qubit_matrix_element(const std::complex<T>* bra, const std::complex<T>* ket,
                                              uint64_t qubits, uint64_t q, const std::complex<double>* m,
                                              uint64_t controls) noexcept
{
    // Here the offset counts std::complex elements, not T values as in the gate kernels, so q = 2
    // puts the partner 4 entries on.
    const uint64_t offset = uint64_t{1} << q;
    const double m0r = m[0].real(), m0i = m[0].imag(), m1r = m[1].real(), m1i = m[1].imag();
    const double m2r = m[2].real(), m2i = m[2].imag(), m3r = m[3].real(), m3i = m[3].imag();
    double re = 0.0, im = 0.0;
    // Visits each base i0 with target bit 0 and every control bit 1. Only these pairs and their
    // partners enter the sum.
    for_each_run(qubits, controls | offset, controls, [&](uint64_t base, uint64_t len, auto step) {
        for (uint64_t j = 0; j < len; ++j) {
            const uint64_t i0 = base + step.value * j;
            const double k0r = static_cast<double>(ket[i0].real()), k0i = static_cast<double>(ket[i0].imag());
            const double k1r = static_cast<double>(ket[i0 + offset].real());
            const double k1i = static_cast<double>(ket[i0 + offset].imag());
            // Row-major product, in the same layout MatrixOp uses: the new i0 entry is m0·k0 +
            // m1·k1 and the partner's is m2·k0 + m3·k1.
            const Product<double> p00 = mul(m0r, m0i, k0r, k0i), p01 = mul(m1r, m1i, k1r, k1i);
            const Product<double> p10 = mul(m2r, m2i, k0r, k0i), p11 = mul(m3r, m3i, k1r, k1i);
            add_conj_product(bra[i0], p00.re + p01.re, p00.im + p01.im, re, im);
            add_conj_product(bra[i0 + offset], p10.re + p11.re, p10.im + p11.im, re, im);
        }
    });
    return {re, im};
}

#define TAVRIN_OVERLAP_KERNELS(T)                                                                                  \
    template std::complex<double> inner_product<T>(const std::complex<T>*, const std::complex<T>*, uint64_t) noexcept; \
    template std::complex<double> one_qubit_matrix_element<T>(const std::complex<T>*, const std::complex<T>*,       \
                                                              uint64_t, uint64_t, const std::complex<double>*,      \
                                                              uint64_t) noexcept;

TAVRIN_OVERLAP_KERNELS(double)
TAVRIN_OVERLAP_KERNELS(float)
#undef TAVRIN_OVERLAP_KERNELS

} // namespace Tavrin3::Kernels
