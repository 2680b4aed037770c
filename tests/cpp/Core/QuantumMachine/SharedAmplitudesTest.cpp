// One amplitude buffer shared by a machine's state, its results and the
// copies of a state: whatever was handed out keeps its values while the
// machine goes on, and nothing is copied where nothing else refers to it.

#include <functional>
#include <random>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "Core/Noise/QuantumError.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/QuantumMachine/MachineTestSupport.h"
#include "Utils/RandomEngine.h"
#include "support/DenseReference.h"

namespace Tavrin3 {
namespace {

using TestSupport::as_vec;
using TestSupport::cd;
using TestSupport::Mat;
using TestSupport::Vec;

constexpr int kQubits = 4;

Vec basis(int n, Eigen::Index k)
{
    Vec v = Vec::Zero(Eigen::Index(1) << n);
    v[k] = 1;
    return v;
}

template <class T>
double tolerance()
{
    return std::is_same_v<T, float> ? 1e-5 : 1e-12;
}

template <class T>
class SharedAmplitudesTest : public testing::Test {
protected:
    void SetUp() override { Utils::seed_random_engines(7031); }
    void TearDown() override { Utils::unseed_random_engines(); }
};
using Precisions = testing::Types<double, float>;
TYPED_TEST_SUITE(SharedAmplitudesTest, Precisions);

// A result taken after a run keeps the run's amplitudes, bit for bit, through
// everything the machine may do next; the machine meanwhile computes right.
TYPED_TEST(SharedAmplitudesTest, HeldResultKeepsItsAmplitudesWhileTheMachineGoesOn)
{
    using T = TypeParam;
    using Machine = CPUQVM<T>;
    std::mt19937_64 rng(11);
    const auto first = TestSupport::random_circuit(rng, kQubits, 12, 1);
    const auto second = TestSupport::random_circuit(rng, kQubits, 12, 1);
    const Vec first_state = first.unitary * basis(kQubits, 0);
    const Vec second_state = second.unitary * basis(kQubits, 0);
    const Vec start = TestSupport::random_state(kQubits, rng);
    const std::vector<cd> start_list(start.data(), start.data() + start.size());
    const std::vector<std::complex<T>> start_list_t(start_list.begin(), start_list.end());

    QProg second_measured = QProg(second.circuit);
    second_measured << QMeasure(0, 0) << X(0); // the per-shot road
    NoiseModel flips;
    flips.add_all_qubit_quantum_error(pauli_x_error(0.5), X_GATE);

    // Each follow-up, with what the machine's state must hold afterwards
    // (empty when the outcome is random).
    struct FollowUp {
        std::string name;
        std::function<void(Machine&)> act;
        Vec expected;
    };
    const std::vector<FollowUp> follow_ups = {
        {"run again", [&](Machine& m) { m.run(QProg(second.circuit), 1); }, second_state},
        {"run the same program", [&](Machine& m) { m.run(QProg(first.circuit), 3); }, first_state},
        {"evolve", [&](Machine& m) { m.evolve(second.circuit); }, second.unitary * first_state},
        {"evolve from given amplitudes", [&](Machine& m) { m.evolve(second.circuit, start_list_t); },
         second.unitary * start},
        {"write through current_state",
         [&](Machine& m) {
             for (auto& a : m.current_state())
                 a = std::complex<T>(0);
             m.current_state()[3] = std::complex<T>(1);
         },
         basis(kQubits, 3)},
        {"init_state, then run",
         [&](Machine& m) {
             m.init_state(start_list);
             m.run(QProg(second.circuit), 1);
         },
         second.unitary * start},
        {"run shot by shot", [&](Machine& m) { m.run(second_measured, 20); }, Vec()},
        {"run with noise", [&](Machine& m) { m.run(QProg(second.circuit) << X(1), 20, flips); }, Vec()},
    };
    for (const auto& step : follow_ups) {
        SCOPED_TRACE(step.name);
        Machine qvm;
        qvm.run(QProg(first.circuit), 1);
        const QResult held = qvm.result();
        const std::vector<cd> snapshot = held.m_amplitudes;
        ASSERT_TRUE(as_vec(snapshot).isApprox(first_state, tolerance<T>()));

        step.act(qvm);
        if (step.expected.size() > 0) {
            EXPECT_TRUE(as_vec(std::as_const(qvm).state().current_state()).isApprox(step.expected, tolerance<T>()));
        }
        EXPECT_EQ(held.m_amplitudes.get(), snapshot);
        // evolve and writes leave the machine's own result as the run left it.
        if (step.name == "evolve" || step.name == "evolve from given amplitudes" ||
            step.name == "write through current_state") {
            EXPECT_EQ(qvm.result().m_amplitudes.get(), snapshot);
        }
    }
}

// The per-shot road hands the last shot's amplitudes over once; a run of no
// shots on it leaves the previous amplitudes in the result.
TYPED_TEST(SharedAmplitudesTest, PerShotRoadKeepsTheLastShotsAmplitudes)
{
    using T = TypeParam;
    CPUQVM<T> qvm;
    QProg prog;
    prog << H(0) << H(1) << QMeasure(0, 0) << X(0); // qubit 0 ends opposite to its outcome
    for (int run = 0; run < 5; ++run) {
        qvm.run(prog, 30);
        const QResult r = qvm.result();
        ASSERT_EQ(r.m_shots, 30u);
        const Eigen::Index flipped = r.m_cbit_values.at(0) ? 0 : 1;
        const double h = 1 / std::sqrt(2.0);
        EXPECT_TRUE(as_vec(r.m_amplitudes.get()).isApprox(h * (basis(2, flipped) + basis(2, flipped + 2)),
                                                          tolerance<T>()));
        EXPECT_EQ(r.m_amplitudes.get(), std::as_const(qvm).state().get_state_vector());
    }
    const std::vector<cd> before = qvm.result().m_amplitudes;
    QProg other;
    other << X(1) << QMeasure(1, 0) << X(1);
    qvm.run(other, 0);
    EXPECT_EQ(qvm.result().m_shots, 0u);
    EXPECT_EQ(qvm.result().m_amplitudes.get(), before);
}

// No second copy of the state: a result refers to the state's own buffer, a
// machine whose result nobody else holds restarts in that same buffer, and
// only a held result makes the next run take a new one.
TEST(SharedAmplitudesBuffer, ResultSharesTheStateAndRunsReuseIt)
{
    std::mt19937_64 rng(3);
    const auto circuit = TestSupport::random_circuit(rng, 5, 15, 0).circuit;
    CPUQVM<double> qvm;
    const auto& machine = std::as_const(qvm);
    qvm.run(QProg(circuit), 1);
    const cd* buffer = machine.state().current_state().data();
    EXPECT_EQ(qvm.result().m_amplitudes.data(), buffer);
    EXPECT_EQ(machine.m_result.m_amplitudes.data(), buffer);

    qvm.run(QProg(circuit), 1);
    EXPECT_EQ(machine.state().current_state().data(), buffer);

    {
        const QResult held = qvm.result();
        qvm.run(QProg(circuit), 1);
        EXPECT_EQ(held.m_amplitudes.data(), buffer);
        EXPECT_NE(machine.state().current_state().data(), buffer);
        buffer = machine.state().current_state().data();
    }
    // The held result is gone: the next run is back to one buffer.
    qvm.run(QProg(circuit), 1);
    EXPECT_EQ(machine.state().current_state().data(), buffer);
    EXPECT_EQ(machine.m_result.m_amplitudes.data(), buffer);
}

// In float a result holds a widened copy of the state. A run whose previous
// result nobody else holds writes its copy into that result's buffer; a held
// result keeps its own, and the machine's copies of itself never share one
// they would both write.
TEST(SharedAmplitudesBuffer, FloatRunsRewriteTheWidenedCopyOnlyWhenNothingHoldsIt)
{
    std::mt19937_64 rng(5);
    const auto first = TestSupport::random_circuit(rng, 5, 15, 0);
    const auto second = TestSupport::random_circuit(rng, 5, 15, 0);
    const Vec first_state = first.unitary * basis(5, 0);
    const Vec second_state = second.unitary * basis(5, 0);
    CPUQVM<float> qvm;
    qvm.run(QProg(first.circuit), 1);
    const cd* buffer = qvm.result().m_amplitudes.data();
    qvm.run(QProg(second.circuit), 1);
    EXPECT_EQ(qvm.result().m_amplitudes.data(), buffer);
    EXPECT_TRUE(as_vec(qvm.result().m_amplitudes.get()).isApprox(second_state, tolerance<float>()));

    const QResult held = qvm.result();
    CPUQVM<float> copy = qvm;
    qvm.run(QProg(first.circuit), 1);
    copy.run(QProg(first.circuit), 1);
    EXPECT_EQ(held.m_amplitudes.data(), buffer);
    EXPECT_TRUE(as_vec(held.m_amplitudes.get()).isApprox(second_state, tolerance<float>()));
    EXPECT_NE(qvm.result().m_amplitudes.data(), buffer);
    EXPECT_NE(copy.result().m_amplitudes.data(), qvm.result().m_amplitudes.data());
    EXPECT_TRUE(as_vec(qvm.result().m_amplitudes.get()).isApprox(first_state, tolerance<float>()));
    EXPECT_TRUE(as_vec(copy.result().m_amplitudes.get()).isApprox(first_state, tolerance<float>()));
}

// Copies of a state and amplitudes shared from it are independent values:
// a gate on one leaves the others as they were.
TYPED_TEST(SharedAmplitudesTest, StateCopiesAndSharedAmplitudesAreIndependent)
{
    using T = TypeParam;
    using Matrix = std::vector<cd>;
    std::mt19937_64 rng(19);
    const Vec start = TestSupport::random_state(3, rng);
    QStateCPU<T> a;
    a.init_state(3, std::vector<cd>(start.data(), start.data() + start.size()));
    const auto shared = a.share_state_vector();
    const std::vector<cd> shared_before = *shared;
    QStateCPU<T> b = a;

    Matrix hadamard = {cd(1 / std::sqrt(2.0)), cd(1 / std::sqrt(2.0)), cd(1 / std::sqrt(2.0)),
                       cd(-1 / std::sqrt(2.0))};
    b.apply_single_gate(1, hadamard, false, H_GATE);
    Matrix x = {cd(0), cd(1), cd(1), cd(0)};
    a.apply_single_gate(2, x, false, X_GATE);

    EXPECT_TRUE(as_vec(b.current_state()).isApprox(TestSupport::embed(TestSupport::hadamard(), {1}, 3) * start,
                                                   tolerance<T>()));
    EXPECT_TRUE(
        as_vec(a.current_state()).isApprox(TestSupport::embed(TestSupport::pauli_x(), {2}, 3) * start, tolerance<T>()));
    EXPECT_EQ(*shared, shared_before);
    EXPECT_TRUE(as_vec(*shared).isApprox(start, tolerance<T>()));

    // A measurement and a restart take their own buffer too.
    const auto before_measure = b.share_state_vector();
    const std::vector<cd> kept = *before_measure;
    b.apply_measure(0);
    b.init_state();
    EXPECT_EQ(*before_measure, kept);
}

} // namespace
} // namespace Tavrin3
