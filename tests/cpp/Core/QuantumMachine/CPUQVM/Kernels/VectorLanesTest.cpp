// The one- and two-qubit kernels on every placement class: targets and
// controls on the lane qubits (the lowest ones, whose amplitudes share a
// vector), just above them and on the highest qubit, controls at either end,
// and states smaller than a vector. Each variant the processor runs is checked
// against the dense reference and, bit for bit, against the baseline.

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumMachine/CPUQVM/Kernels/KernelVariants.h"
#include "Core/QuantumMachine/CPUQVM/StateTestSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;
using Kernels::KernelTable;
using Kernels::StateView;
using Kernels::VectorIsa;

// One kernel: its matrix on its targets (bit j of the index on targets[j])
// and the call that applies it.
template <class T>
struct KernelCase {
    std::string name;
    std::size_t targets;
    Mat matrix;
    std::function<void(const KernelTable<T>&, StateView<T>, const Qubits&, uint64_t)> apply;
    Matrix dense = {}; // when given, the kernel rounds as the dense kernel does with it
};

Mat diagonal4(cd d0, cd d1, cd d2, cd d3)
{
    return Eigen::Vector4cd(d0, d1, d2, d3).asDiagonal();
}

template <class T>
std::vector<KernelCase<T>> kernel_cases()
{
    std::mt19937_64 rng(4242);
    const Mat u2 = random_unitary(2, rng), u4 = random_unitary(4, rng);
    const Matrix f2 = row_major(u2), f4 = row_major(u4);
    const cd ph = std::exp(kI1 * 0.83), d0 = std::exp(kI1 * -0.4), d1 = std::exp(kI1 * 1.9);
    const cd e21 = std::exp(kI1 * 0.3), e12 = std::exp(kI1 * -2.2);
    using Table = KernelTable<T>;
    using View = StateView<T>;

    Mat cnot = Mat::Zero(4, 4); // control a (bit 0), target b: A1 and A3 exchanged
    cnot(0, 0) = cnot(2, 2) = cnot(1, 3) = cnot(3, 1) = 1.0;
    Mat swap = Mat::Zero(4, 4);
    swap(0, 0) = swap(3, 3) = swap(1, 2) = swap(2, 1) = 1.0;
    Mat block = Mat::Identity(4, 4); // u2 on (A1, A3)
    block(1, 1) = u2(0, 0);
    block(1, 3) = u2(0, 1);
    block(3, 1) = u2(1, 0);
    block(3, 3) = u2(1, 1);
    Mat exchange = Mat::Zero(4, 4);
    exchange(0, 0) = exchange(3, 3) = 1.0;
    exchange(2, 1) = e21;
    exchange(1, 2) = e12;
    Mat partial = Mat::Identity(4, 4); // A2' = m5 A2 + m6 A1, A1' = m9 A2 + m10 A1
    partial(2, 2) = u2(0, 0);
    partial(2, 1) = u2(0, 1);
    partial(1, 2) = u2(1, 0);
    partial(1, 1) = u2(1, 1);

    return {
        {"matrix", 1, u2, [f2](const Table& k, View s, const Qubits& q, uint64_t c) { k.one_qubit_matrix(s, q[0], f2.data(), c); }, f2},
        {"x", 1, pauli_x(), [](const Table& k, View s, const Qubits& q, uint64_t c) { k.one_qubit_x(s, q[0], c); }},
        {"y", 1, pauli_y(), [](const Table& k, View s, const Qubits& q, uint64_t c) { k.one_qubit_y(s, q[0], c); }},
        {"z", 1, pauli_z(), [](const Table& k, View s, const Qubits& q, uint64_t c) { k.one_qubit_z(s, q[0], c); }},
        {"s", 1, phase_s(), [](const Table& k, View s, const Qubits& q, uint64_t c) { k.one_qubit_s(s, q[0], false, c); }},
        {"s adjoint", 1, phase_s().adjoint(), [](const Table& k, View s, const Qubits& q, uint64_t c) { k.one_qubit_s(s, q[0], true, c); }},
        {"phase", 1, mat2(1, 0, 0, ph), [ph](const Table& k, View s, const Qubits& q, uint64_t c) { k.one_qubit_phase(s, q[0], ph, c); }},
        {"diagonal", 1, mat2(d0, 0, 0, d1), [d0, d1](const Table& k, View s, const Qubits& q, uint64_t c) { k.one_qubit_diagonal(s, q[0], d0, d1, c); }},
        {"hadamard", 1, hadamard(), [](const Table& k, View s, const Qubits& q, uint64_t c) { k.one_qubit_hadamard(s, q[0], c); }},
        {"matrix 4", 2, u4, [f4](const Table& k, View s, const Qubits& q, uint64_t c) { k.two_qubit_matrix(s, q[0], q[1], f4.data(), c); }, f4},
        {"cnot", 2, cnot, [](const Table& k, View s, const Qubits& q, uint64_t c) { k.two_qubit_cnot(s, q[0], q[1], c); }},
        {"cz", 2, diagonal4(1, 1, 1, -1), [](const Table& k, View s, const Qubits& q, uint64_t c) { k.two_qubit_cz(s, q[0], q[1], c); }},
        {"swap", 2, swap, [](const Table& k, View s, const Qubits& q, uint64_t c) { k.two_qubit_swap(s, q[0], q[1], c); }},
        {"controlled phase", 2, diagonal4(1, 1, 1, ph), [ph](const Table& k, View s, const Qubits& q, uint64_t c) { k.two_qubit_phase(s, q[0], q[1], ph, c); }},
        {"controlled block", 2, block, [f2](const Table& k, View s, const Qubits& q, uint64_t c) { k.two_qubit_controlled_block(s, q[0], q[1], f2.data(), c); }},
        {"exchange", 2, exchange, [e21, e12](const Table& k, View s, const Qubits& q, uint64_t c) { k.two_qubit_exchange(s, q[0], q[1], e21, e12, c); }},
        {"partial exchange", 2, partial, [f2](const Table& k, View s, const Qubits& q, uint64_t c) {
             k.two_qubit_partial_exchange(s, q[0], q[1], f2[0], f2[1], f2[2], f2[3], c);
         }},
    };
}

struct Placement {
    int qubits;
    Qubits targets;
    Qubits controls;
};

// Targets on every qubit (the lane qubits of every variant, those just
// above them, where the vector loops take runs of one, two and four vectors,
// and the highest), and pairs of them in both orders, each without controls
// and with controls at the low end, the high end and both; plus states of one
// and two qubits (smaller than a vector of floats).
std::vector<Placement> placements(std::size_t targets)
{
    constexpr int n = 7;
    const std::vector<Qubits> one = {{0}, {1}, {2}, {3}, {4}, {5}, {6}};
    const std::vector<Qubits> two = {{0, 1}, {1, 0}, {0, 2}, {2, 0}, {1, 2}, {2, 1}, {0, 6}, {6, 0}, {1, 5},
                                     {5, 1}, {3, 4}, {6, 4}, {2, 3}, {3, 2}, {3, 5}, {5, 4}, {4, 6}, {0, 3}};
    const std::vector<Qubits> controls = {{}, {0}, {1}, {2}, {0, 1}, {6}, {0, 6}, {2, 5}, {1, 5}, {4, 0}, {3}, {3, 4}};
    std::vector<Placement> all;
    for (const Qubits& t : targets == 1 ? one : two)
        for (const Qubits& c : controls) {
            bool apart = true;
            for (auto q : c)
                apart = apart && std::find(t.begin(), t.end(), q) == t.end();
            if (apart)
                all.push_back({n, t, c});
        }
    if (targets == 1) {
        all.push_back({1, {0}, {}});
        all.push_back({2, {1}, {0}});
        all.push_back({2, {0}, {}});
    } else {
        all.push_back({2, {0, 1}, {}});
        all.push_back({2, {1, 0}, {}});
        all.push_back({3, {2, 0}, {1}});
    }
    return all;
}

std::string describe(const Placement& p)
{
    std::string text = std::to_string(p.qubits) + " qubits, targets";
    for (auto q : p.targets)
        text += " " + std::to_string(q);
    text += ", controls";
    for (auto q : p.controls)
        text += " " + std::to_string(q);
    return text;
}

template <class T>
void expect_every_placement_matches()
{
    std::mt19937_64 rng(1729);
    const KernelTable<T>& baseline = Kernels::kernel_table<T>(VectorIsa::Baseline);
    for (const auto& kernel : kernel_cases<T>())
        for (const Placement& p : placements(kernel.targets)) {
            uint64_t mask = 0;
            for (auto q : p.controls)
                mask |= uint64_t{1} << q;
            const Vec psi = random_state(p.qubits, rng);
            const Vec expected = embed_controlled(kernel.matrix, p.targets, p.controls, p.qubits) * rounded<T>(psi);
            auto want = make_state<T>(psi, p.qubits);
            kernel.apply(baseline, {want.current_state().data(), static_cast<uint64_t>(p.qubits)}, p.targets, mask);
            if (!kernel.dense.empty()) {
                auto dense = make_state<T>(psi, p.qubits);
                baseline.dense_matrix({dense.current_state().data(), static_cast<uint64_t>(p.qubits)}, p.targets.data(),
                                      p.targets.size(), kernel.dense.data(), false, mask);
                EXPECT_EQ(std::memcmp(dense.current_state().data(), want.current_state().data(),
                                      dense.current_state().size() * sizeof(std::complex<T>)),
                          0)
                    << kernel.name << " against the dense kernel, " << describe(p);
            }
            for (VectorIsa isa : Kernels::supported_isas()) {
                auto s = make_state<T>(psi, p.qubits);
                kernel.apply(Kernels::kernel_table<T>(isa), {s.current_state().data(), static_cast<uint64_t>(p.qubits)},
                             p.targets, mask);
                EXPECT_LT(max_diff(amplitudes(s), expected), tolerance<T>())
                    << kernel.name << ", " << Kernels::isa_name(isa) << ", " << describe(p);
                EXPECT_EQ(std::memcmp(s.current_state().data(), want.current_state().data(),
                                      s.current_state().size() * sizeof(std::complex<T>)),
                          0)
                    << kernel.name << ", " << Kernels::isa_name(isa) << ", " << describe(p);
            }
        }
}

TEST(VectorLanes, OneAndTwoQubitKernelsOnEveryPlacementMatchTheReferenceAndTheBaseline)
{
    expect_every_placement_matches<double>();
    expect_every_placement_matches<float>();
}

} // namespace
} // namespace Tavrin3
