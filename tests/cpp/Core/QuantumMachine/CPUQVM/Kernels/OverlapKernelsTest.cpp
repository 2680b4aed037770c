/*
 * Checks the overlap kernels against dense linear algebra. For each case, the expected value is
 * <bra| Pc · P_q |ket>. Pc is a diagonal projector that keeps only the basis states whose control
 * bits are all 1, and P_q is the Pauli embedded on qubit q. The test compares pauli_matrix_element
 * with this value in double and float, and inner_product with Eigen's dot in double. Eigen's
 * complex dot conjugates its left operand, so bra is the conjugated side on both paths.
 */
#include "Core/QuantumMachine/CPUQVM/Kernels/OverlapKernels.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "support/DenseReference.h"

namespace Tavrin3 {
namespace {

using TestSupport::Mat;
using TestSupport::Vec;

// Copies an Eigen vector into the raw complex<T> layout the kernels take by pointer, narrowing
// each part to T.
template <class T>
std::vector<std::complex<T>> as_state(const Vec& v)
{
    std::vector<std::complex<T>> s(static_cast<std::size_t>(v.size()));
    for (Eigen::Index i = 0; i < v.size(); ++i)
        s[static_cast<std::size_t>(i)] = std::complex<T>(static_cast<T>(v[i].real()), static_cast<T>(v[i].imag()));
    return s;
}

// Random (unnormalised) states against the dense <bra|Pc (x) P_q|ket>, in
// both precisions.
TEST(OverlapKernelsTest, PauliMatrixElementsMatchDenseReference)
{
    std::mt19937_64 rng(404);
    const int n = 5;
    struct Case {
        Kernels::Pauli pauli;
        uint64_t q;
        std::vector<uint64_t> controls;
    };
    const Case cases[] = {{Kernels::Pauli::X, 0, {}},     {Kernels::Pauli::Y, 4, {}},
                          {Kernels::Pauli::Z, 2, {}},     {Kernels::Pauli::X, 3, {0}},
                          {Kernels::Pauli::Y, 1, {4, 2}}, {Kernels::Pauli::Z, 0, {1, 2, 3}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "qubit " << k.q << ", " << k.controls.size() << " controls");
        // The 1.7 and 0.6 scalings make both states unnormalised, so a kernel that assumed unit
        // norm would fail.
        const Vec bra = TestSupport::random_state(n, rng) * 1.7;
        const Vec ket = TestSupport::random_state(n, rng) * 0.6;
        const Mat p = k.pauli == Kernels::Pauli::X   ? TestSupport::pauli_x()
                      : k.pauli == Kernels::Pauli::Y ? TestSupport::pauli_y()
                                                     : TestSupport::pauli_z();
        // Sets one bit per control; for example, controls {4, 2} give 0b10100 = 20.
        uint64_t mask = 0;
        for (auto c : k.controls)
            mask |= uint64_t{1} << c;
        // The projector onto control bits all 1 commutes with P on its own qubit.
        Mat projector = Mat::Zero(32, 32);
        // 32 = 2^n for n = 5.
        for (uint64_t i = 0; i < 32; ++i)
            if ((i & mask) == mask)
                projector(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i)) = 1.0;
        const Mat reference = projector * TestSupport::embed(p, {k.q}, n);
        const std::complex<double> expected = bra.dot(reference * ket);
        const auto bd = as_state<double>(bra), kd = as_state<double>(ket);
        const auto got = Kernels::pauli_matrix_element<double>(bd.data(), kd.data(), n, k.q, k.pauli, mask);
        EXPECT_NEAR(std::abs(got - expected), 0.0, 1e-12);
        const auto bf = as_state<float>(bra), kf = as_state<float>(ket);
        const auto got_f = Kernels::pauli_matrix_element<float>(bf.data(), kf.data(), n, k.q, k.pauli, mask);
        // Float is compared against the double reference, so its tolerance is much looser than the
        // 1e-12 used for double.
        EXPECT_NEAR(std::abs(got_f - expected), 0.0, 1e-5);
        EXPECT_NEAR(std::abs(Kernels::inner_product<double>(bd.data(), kd.data(), n) - bra.dot(ket)), 0.0, 1e-12);
    }
}

} // namespace
} // namespace Tavrin3
