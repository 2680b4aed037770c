#include "Core/QuantumMachine/CPUQVM/Kernels/OverlapKernels.h"

#include "BlockLoop.h"

namespace Tavrin3::Kernels {

namespace {

using Detail::for_each_run;
using Detail::Product;

// Sums run in four independent lanes (element j goes to lane j mod 4), added
// together at the end: a single accumulator would chain every addition to
// the previous one and leave the loop waiting on the adder.
struct Lanes {
    double re[4] = {0, 0, 0, 0};
    double im[4] = {0, 0, 0, 0};
    std::complex<double> total() const { return {(re[0] + re[1]) + (re[2] + re[3]), (im[0] + im[1]) + (im[2] + im[3])}; }
};

// conj(a) * (br + i bi), products written out as in the gate kernels, so no
// recovery branch for infinities sits in the loop.
template <class T>
inline Product<double> conj_product(const std::complex<T>& a, double br, double bi) noexcept
{
    const double ar = static_cast<double>(a.real()), ai = static_cast<double>(a.imag());
    return {ar * br + ai * bi, ar * bi - ai * br};
}

// Calls add(j, lane) for j < len, lane = j mod 4, four at a time.
template <class Add>
inline void four_lanes(uint64_t len, Add&& add) noexcept
{
    uint64_t j = 0;
    for (; j + 4 <= len; j += 4) {
        add(j, 0);
        add(j + 1, 1);
        add(j + 2, 2);
        add(j + 3, 3);
    }
    for (; j < len; ++j)
        add(j, static_cast<int>(j & 3));
}

} // namespace

template <class T>
std::complex<double> inner_product(const std::complex<T>* bra, const std::complex<T>* ket, uint64_t qubits) noexcept
{
    Lanes sum;
    four_lanes(uint64_t{1} << qubits, [&](uint64_t i, int lane) {
        const Product<double> p =
            conj_product(bra[i], static_cast<double>(ket[i].real()), static_cast<double>(ket[i].imag()));
        sum.re[lane] += p.re;
        sum.im[lane] += p.im;
    });
    return sum.total();
}

template <class T>
std::complex<double> pauli_matrix_element(const std::complex<T>* bra, const std::complex<T>* ket, uint64_t qubits,
                                          uint64_t q, Pauli pauli, uint64_t controls) noexcept
{
    const uint64_t offset = uint64_t{1} << q;
    Lanes sum;
    // Per pair (i0, i1 = i0 + offset): X pairs bra[i0] with ket[i1] and bra[i1]
    // with ket[i0]; Y does the same with the factors -i and i; Z pairs each
    // index with itself, the 1 branch negated.
    auto pairs = [&](auto op) {
        for_each_run(qubits, controls | offset, controls, [&](uint64_t base, uint64_t len, auto step) {
            four_lanes(len, [&](uint64_t j, int lane) {
                const uint64_t i0 = base + step.value * j;
                const Product<double> p = op(i0, i0 + offset);
                sum.re[lane] += p.re;
                sum.im[lane] += p.im;
            });
        });
    };
    auto conj_at = [&](uint64_t b, uint64_t k) {
        return conj_product(bra[b], static_cast<double>(ket[k].real()), static_cast<double>(ket[k].imag()));
    };
    switch (pauli) {
    case Pauli::X:
        pairs([&](uint64_t i0, uint64_t i1) {
            const Product<double> a = conj_at(i0, i1), b = conj_at(i1, i0);
            return Product<double>{a.re + b.re, a.im + b.im};
        });
        break;
    case Pauli::Y:
        // conj(bra0) (-i ket1) + conj(bra1) (i ket0) = -i a + i b.
        pairs([&](uint64_t i0, uint64_t i1) {
            const Product<double> a = conj_at(i0, i1), b = conj_at(i1, i0);
            return Product<double>{a.im - b.im, b.re - a.re};
        });
        break;
    case Pauli::Z:
        pairs([&](uint64_t i0, uint64_t i1) {
            const Product<double> a = conj_at(i0, i0), b = conj_at(i1, i1);
            return Product<double>{a.re - b.re, a.im - b.im};
        });
        break;
    }
    return sum.total();
}

#define TAVRIN_OVERLAP_KERNELS(T)                                                                                  \
    template std::complex<double> inner_product<T>(const std::complex<T>*, const std::complex<T>*, uint64_t) noexcept; \
    template std::complex<double> pauli_matrix_element<T>(const std::complex<T>*, const std::complex<T>*, uint64_t, \
                                                          uint64_t, Pauli, uint64_t) noexcept;

TAVRIN_OVERLAP_KERNELS(double)
TAVRIN_OVERLAP_KERNELS(float)
#undef TAVRIN_OVERLAP_KERNELS

} // namespace Tavrin3::Kernels
