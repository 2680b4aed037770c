/*
 * Checks the adjoint walk kernel, which applies a run of local ops to two states, psi and lambda,
 * together and records one imaginary value per probe set between the ops. Random states, ops and
 * probes come from seeded generators, and each entry of kPlacements maps the local bits onto
 * different qubits of the state. The first test replays the ops one at a time with gate_sequence
 * and compares each probe with pauli_matrix_element at that point. The second test requires every
 * supported vector ISA's kernel table to match the baseline byte for byte.
 */
#include "Core/QuantumMachine/CPUQVM/Kernels/AdjointKernels.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumMachine/CPUQVM/Kernels/KernelVariants.h"
#include "Core/QuantumMachine/CPUQVM/StateTestSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;
using Kernels::AdjointProbe;
using Kernels::Complex;
using Kernels::LocalOp;
using Kernels::Pauli;
using Kernels::StateView;
using Kernels::VectorIsa;

template <class T>
std::vector<std::complex<T>> random_amplitudes(int n, std::mt19937_64& rng)
{
    // The draw is made in double and each amplitude is cast to complex<T>, so float runs start
    // from the rounded values of the same draw.
    const Vec v = random_state(n, rng);
    std::vector<std::complex<T>> a(static_cast<std::size_t>(v.size()));
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = std::complex<T>(static_cast<T>(v[static_cast<Eigen::Index>(i)].real()),
                               static_cast<T>(v[static_cast<Eigen::Index>(i)].imag()));
    return a;
}

// Random ops of every form the walk makes on m local bits: 2 x 2 (some
// real) and 4 x 4 matrices, controlled 2 x 2 blocks, and monomials (CNOT-like moves with
// phases, diagonals).
std::vector<LocalOp> random_ops(std::size_t m, std::size_t count, std::mt19937_64& rng)
{
    std::vector<LocalOp> ops;
    std::uniform_int_distribution<int> form(0, 3);
    for (std::size_t k = 0; k < count; ++k) {
        // Up to three distinct local bits are drawn; forms 1 and 2 read bits[1] and need m >= 2.
        const Qubits bits = pick_qubits(m >= 3 ? 3 : m, static_cast<int>(m), rng);
        LocalOp op;
        op.a = static_cast<uint8_t>(bits[0]);
        // With a single local bit, only one-bit forms can be built: even k gives a plain 2 x 2
        // matrix and odd k a one-bit monomial.
        const int f = m == 1 ? (k % 2 == 0 ? 0 : 3) : form(rng);
        if (f == 0 || f == 2) {
            const Matrix u = row_major(random_unitary(2, rng));
            std::copy(u.begin(), u.end(), op.m);
            if (k % 3 == 0) {
                // Real entries, as the inverse of RY has.
                const double t = std::arg(u[0]);
                op.m[0] = op.m[3] = std::cos(t);
                op.m[1] = -std::sin(t);
                op.m[2] = std::sin(t);
            }
            if (f == 2)
                op.control = static_cast<uint8_t>(1U << bits[1]);
        } else if (f == 1) {
            op.width = 2;
            op.b = static_cast<uint8_t>(bits[1]);
            const Matrix u = row_major(random_unitary(4, rng));
            std::copy(u.begin(), u.end(), op.m);
        } else {
            // Rows are moved by source and scaled by the entries of m, so no general matrix
            // product is needed.
            op.kind = LocalOp::Kind::Monomial;
            const Matrix u = row_major(random_unitary(2, rng));
            // Diagonals, X (rows moved only), CNOTs with and without a phase.
            if (m == 1 || k % 2 == 0) {
                // For k % 4 == 0 the first entry stays 1. Where k % 3 == 1 as well, for example k
                // = 4, the op becomes the pure swap set just below.
                op.m[0] = k % 4 == 0 ? Complex(1.0) : u[0];
                op.m[1] = u[1];
                if (k % 3 == 1) {
                    op.source[0] = 1;
                    op.source[1] = 0;
                    op.m[0] = op.m[1] = 1.0;
                }
            } else {
                op.width = 2;
                op.b = static_cast<uint8_t>(bits[1]);
                // Rows 1 and 3 swap while rows 0 and 2 stay, which is a CNOT on the two-bit local
                // index; m[3] puts a phase on one moved row unless k % 4 == 1.
                const uint8_t cnot[4] = {0, 3, 2, 1};
                std::copy(cnot, cnot + 4, op.source);
                op.m[0] = op.m[1] = op.m[2] = 1.0;
                op.m[3] = k % 4 == 1 ? Complex(1.0) : u[2];
            }
        }
        ops.push_back(op);
    }
    return ops;
}

// Random probes; every other one is the probe of a one-qubit op (its target
// and controls, read right before it), which the kernel reads with the op.
std::vector<AdjointProbe> random_probes(std::size_t m, std::size_t count, const std::vector<LocalOp>& ops,
                                        std::mt19937_64& rng)
{
    std::vector<AdjointProbe> probes;
    // The range includes ops.size(), so some probes read the states after the last op.
    std::uniform_int_distribution<std::size_t> before(0, ops.size());
    for (std::size_t j = 0; j < count; ++j) {
        const Qubits bits = pick_qubits(m >= 2 ? 2 : 1, static_cast<int>(m), rng);
        AdjointProbe p;
        p.before = before(rng);
        // Probes cycle through the first three Pauli values by j.
        p.pauli = static_cast<Pauli>(j % 3);
        p.target = static_cast<uint8_t>(bits[0]);
        p.control = (m >= 2 && j % 2 == 1) ? static_cast<uint8_t>(1U << bits[1]) : 0;
        // This copy happens only when the op at that slot is one bit wide; otherwise, or when
        // before == ops.size(), the probe keeps its random target and control.
        if (j % 2 == 0 && p.before < ops.size() && ops[p.before].width == 1) {
            p.target = ops[p.before].a;
            p.control = ops[p.before].control;
        }
        probes.push_back(p);
    }
    // A stable sort keeps the j order among probes with equal before. The kernel's output slots
    // and the reference loop's next index both follow this sorted order.
    std::stable_sort(probes.begin(), probes.end(),
                     [](const AdjointProbe& a, const AdjointProbe& b) { return a.before < b.before; });
    return probes;
}

// Gives n, the qubit count of the state, and, for each local bit in order, the state qubit it
// stands for.
struct Placement {
    int n;
    Qubits qubits;
};

// Lowest qubits (groups gathered one by one), highest (tiles of neighbouring
// groups), mixed, one qubit, and states with fewer groups than a tile.
const Placement kPlacements[] = {{9, {0, 1, 2, 3}}, {9, {8, 6, 5, 7}}, {9, {2, 7, 3, 5}}, {9, {1, 4}},
                                 {9, {0}},         {9, {8}},         {10, {6, 9, 2}},   {5, {4, 0, 2, 1}},
                                 {3, {0, 1, 2}},   {1, {0}},         {4, {3, 1}}};

// The kernel moves both states to the values gate_sequence gives each alone,
// op by op, and every probe equals the Pauli matrix element of the states as
// they then stand.
template <class T>
void expect_walk_matches_ops_one_by_one()
{
    // A fixed seed makes any failure repeatable.
    std::mt19937_64 rng(4242);
    // The probe tolerance depends on precision, while the states must still match exactly.
    const double tol = sizeof(T) == sizeof(double) ? 1e-12 : 1e-4;
    for (const auto& p : kPlacements) {
        SCOPED_TRACE(testing::Message() << p.n << " qubits, block from " << p.qubits[0]);
        const std::size_t m = p.qubits.size();
        const auto ops = random_ops(m, 9, rng);
        const auto probes = random_probes(m, 7, ops, rng);
        auto psi = random_amplitudes<T>(p.n, rng), lambda = random_amplitudes<T>(p.n, rng);
        auto psi_ref = psi, lambda_ref = lambda;
        const auto n = static_cast<uint64_t>(p.n);
        // Holds one value per probe, in sorted order.
        std::vector<double> imag(probes.size());
        Kernels::adjoint_sequence<T>({psi.data(), n}, {lambda.data(), n}, p.qubits.data(), m, ops.data(), ops.size(),
                                     probes.data(), probes.size(), imag.data());
        std::size_t next = 0;
        // The loop runs to ops.size() inclusive so probes placed after the last op are still
        // checked; the break then stops before indexing past ops.
        for (std::size_t k = 0; k <= ops.size(); ++k) {
            for (; next < probes.size() && probes[next].before == k; ++next) {
                const AdjointProbe& probe = probes[next];
                uint64_t controls = 0;
                // This maps the local control mask to state qubits: with qubits {8, 6, 5, 7}, mask
                // 0b0101 gives qubits 8 and 5, so controls is 0x120.
                for (std::size_t b = 0; b < m; ++b)
                    if ((probe.control >> b) & 1U)
                        controls |= uint64_t{1} << p.qubits[b];
                const auto w = Kernels::pauli_matrix_element<T>(lambda_ref.data(), psi_ref.data(), n,
                                                                p.qubits[probe.target], probe.pauli, controls);
                // Only the imaginary part of the element is compared with the kernel's output.
                EXPECT_NEAR(imag[next], w.imag(), tol) << "probe " << next;
            }
            if (k == ops.size())
                break;
            // One op at a time is the reference, so a probe can be checked between any two ops.
            Kernels::gate_sequence<T>({psi_ref.data(), n}, p.qubits.data(), m, &ops[k], 1, 0);
            Kernels::gate_sequence<T>({lambda_ref.data(), n}, p.qubits.data(), m, &ops[k], 1, 0);
        }
        // Exact equality requires the fused walk to round the same way as ops applied singly.
        EXPECT_EQ(psi, psi_ref);
        EXPECT_EQ(lambda, lambda_ref);
    }
}

TEST(AdjointKernels, WalkMatchesTheOpsOneByOneAndTheMatrixElements)
{
    expect_walk_matches_ops_one_by_one<double>();
    expect_walk_matches_ops_one_by_one<float>();
}

// Every variant the processor runs gives the baseline's states and sums bit
// for bit, whatever the width of its tiles.
template <class T>
void expect_variants_agree()
{
    std::mt19937_64 rng(2030);
    const auto& baseline = Kernels::kernel_table<T>(VectorIsa::Baseline);
    // Each supported ISA is compared with the baseline, including any that shares its table.
    for (VectorIsa isa : Kernels::supported_isas()) {
        const auto& variant = Kernels::kernel_table<T>(isa);
        for (const auto& p : kPlacements) {
            SCOPED_TRACE(testing::Message() << Kernels::isa_name(isa) << ", " << p.n << " qubits, block from "
                                            << p.qubits[0]);
            const std::size_t m = p.qubits.size();
            const auto ops = random_ops(m, 12, rng);
            const auto probes = random_probes(m, 10, ops, rng);
            const auto n = static_cast<uint64_t>(p.n);
            auto psi = random_amplitudes<T>(p.n, rng), lambda = random_amplitudes<T>(p.n, rng);
            auto psi2 = psi, lambda2 = lambda;
            std::vector<double> imag(probes.size()), imag2(probes.size());
            baseline.adjoint_sequence({psi.data(), n}, {lambda.data(), n}, p.qubits.data(), m, ops.data(), ops.size(),
                                      probes.data(), probes.size(), imag.data());
            variant.adjoint_sequence({psi2.data(), n}, {lambda2.data(), n}, p.qubits.data(), m, ops.data(),
                                     ops.size(), probes.data(), probes.size(), imag2.data());
            // memcmp compares raw bytes, so values such as -0.0 and +0.0 that compare equal under
            // == would still fail here.
            EXPECT_EQ(std::memcmp(psi.data(), psi2.data(), psi.size() * sizeof(psi[0])), 0);
            EXPECT_EQ(std::memcmp(lambda.data(), lambda2.data(), lambda.size() * sizeof(lambda[0])), 0);
            EXPECT_EQ(std::memcmp(imag.data(), imag2.data(), imag.size() * sizeof(double)), 0);
        }
    }
}

TEST(AdjointKernels, EveryVariantGivesTheBaselineBitForBit)
{
    // Both precisions are checked, since each has its own kernel table.
    expect_variants_agree<double>();
    expect_variants_agree<float>();
}

} // namespace
} // namespace Tavrin3
