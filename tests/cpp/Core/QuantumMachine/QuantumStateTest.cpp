#include "Core/QuantumMachine/QuantumState.h"

#include <cmath>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "Core/QuantumMachine/MachineTestSupport.h"
#include "Utils/RandomEngine.h"
#include "support/DenseReference.h"
#include "support/ExpectFailure.h"

namespace Tavrin3 {
namespace {

using TestSupport::cd;
using TestSupport::Mat;
using TestSupport::Vec;
using Visitor = QuantumState<QStateCPU<double>>;

class QuantumStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        Utils::seed_random_engines(77);
        visitor.state().init_state(3, {});
    }
    void TearDown() override { Utils::unseed_random_engines(); }

    Vec amplitudes() const
    {
        const auto v = visitor.state().get_state_vector();
        return Eigen::Map<const Vec>(v.data(), Eigen::Index(v.size()));
    }

    Visitor visitor;
};

TEST_F(QuantumStateTest, RepeatedQubitsAreRefusedBeforeAnythingChanges)
{
    visitor.process_gate(H(0));
    const Vec before = amplitudes();
    const std::string place = "QuantumState 37 process_gate";
    // A target that is also a control, a target listed twice, and a target
    // that an enclosing circuit controls.
    // The machine's text names the gate: its kind, controls and targets.
    const std::string repeated = "Repeated qubit positions found. Gate ";
    TestSupport::expect_failure([&] { visitor.process_gate(QGate(X_GATE, {1}, {1}, {})); },
                                repeated + "X: qubit 1 appears more than once among its controls [1] and targets [1].",
                                place);
    TestSupport::expect_failure([&] { visitor.process_gate(SWAP(2, 2)); },
                                repeated + "SWAP: qubit 2 appears more than once among its controls [] and targets [2, 2].",
                                place);
    // A control the gate itself names twice, as the gate's own matrix refuses it.
    TestSupport::expect_failure([&] { visitor.process_gate(TOFFOLI(0, 0, 1)); },
                                repeated + "X: qubit 0 appears more than once among its controls [0, 0] and targets [1].",
                                place);
    EXPECT_THROW(TOFFOLI(0, 0, 1).matrix(true), std::runtime_error);
    visitor.m_control_stack = {1};
    TestSupport::expect_failure([&] { visitor.process_gate(X(1)); },
                                repeated + "X: qubit 1 appears more than once among its controls [1] and targets [1].",
                                place);
    EXPECT_EQ(amplitudes(), before);

    // Skipped kinds are not checked.
    visitor.process_gate(QGate(BARRIER_GATE, {1, 1}, {}));
    EXPECT_EQ(amplitudes(), before);

    // A control that the gate and the enclosing circuits share applies once.
    visitor.m_control_stack.clear();
    visitor.process_gate(X(1));
    visitor.m_control_stack = {1};
    visitor.process_gate(X(2).control({1}));
    EXPECT_NEAR(std::abs(amplitudes()[7]), 1 / std::sqrt(2.0), 1e-12);
}

TEST_F(QuantumStateTest, GatesUnderEnclosingAdjointsAndControls)
{
    // S inside a daggered circuit is S^dagger; inside two it is S again;
    // a control that the gate and its circuit share applies once.
    QCircuit c;
    c << H(0) << S(0) << X(2).control({1});
    QCircuit twice;
    twice << c.dagger().dagger();
    QCircuit controlled;
    controlled << c.dagger().control({3});
    visitor.state().init_state(4, {});
    visitor.process_gate(H(1));
    visitor.process_gate(H(3));
    visitor.process_circuit(twice);
    visitor.process_circuit(controlled);
    Vec start = Vec::Zero(16);
    start[0] = 1;
    const Mat u_c = TestSupport::embed_controlled(TestSupport::pauli_x(), {2}, {1}, 4) *
                    TestSupport::embed(TestSupport::phase_s(), {0}, 4) *
                    TestSupport::embed(TestSupport::hadamard(), {0}, 4);
    const Mat expected = TestSupport::control_full(Mat(u_c.adjoint()), {3}) * u_c *
                         TestSupport::embed(TestSupport::hadamard(), {3}, 4) *
                         TestSupport::embed(TestSupport::hadamard(), {1}, 4);
    EXPECT_TRUE(amplitudes().isApprox(expected * start, 1e-12));

    // Three targets, unsorted, with a control.
    std::mt19937_64 rng(3);
    const Mat u = TestSupport::random_unitary(8, rng);
    visitor.state().init_state(4, {});
    visitor.process_gate(H(3));
    visitor.process_gate(QOracle({2, 0, 1}, u).control({3}));
    Vec s = Vec::Zero(16);
    s[0] = 1;
    const Vec reference = TestSupport::embed_controlled(u, {2, 0, 1}, {3}, 4) *
                          TestSupport::embed(TestSupport::hadamard(), {3}, 4) * s;
    EXPECT_TRUE(amplitudes().isApprox(reference, 1e-12));
}

TEST_F(QuantumStateTest, KrausChannels)
{
    // One operator: applied as it is, nothing drawn.
    visitor.process_karus(Karus({1}, {{0, 1, 1, 0}}));
    EXPECT_NEAR(std::abs(amplitudes()[2]), 1.0, 1e-12);

    // A bit flip of probability 0.3 on |+0>: the state stays normalised, and
    // qubit 1 is flipped in about 30% of the trials.
    const double p = 0.3;
    const std::vector<std::vector<cd>> flip = {{std::sqrt(1 - p), 0, 0, std::sqrt(1 - p)},
                                               {0, std::sqrt(p), std::sqrt(p), 0}};
    int flipped = 0;
    const int trials = 4000;
    for (int i = 0; i < trials; ++i) {
        visitor.state().init_state(3, {});
        visitor.process_gate(H(0));
        visitor.process_karus(Karus({1}, flip));
        EXPECT_NEAR(amplitudes().norm(), 1.0, 1e-12);
        flipped += std::norm(amplitudes()[2]) + std::norm(amplitudes()[3]) > 0.5;
    }
    EXPECT_NEAR(double(flipped) / trials, p, 5 * std::sqrt(p * (1 - p) / trials));

    // Amplitude damping of |1> on qubit 2 (operators in row-major order).
    const double gamma = 0.4;
    int decayed = 0;
    for (int i = 0; i < trials; ++i) {
        visitor.state().init_state(3, {});
        visitor.process_gate(X(2));
        visitor.process_karus(Karus({2}, {{1, 0, 0, std::sqrt(1 - gamma)}, {0, std::sqrt(gamma), 0, 0}}));
        decayed += std::norm(amplitudes()[0]) > 0.5;
    }
    EXPECT_NEAR(double(decayed) / trials, gamma, 5 * std::sqrt(gamma * (1 - gamma) / trials));
}

TEST_F(QuantumStateTest, MeasurementsAndReadOut)
{
    visitor.process_gate(X(0));
    QMeasure lying(0, 4);
    lying.set_read_out_error({{1, 0}, {1, 0}}); // a 1 is always reported as 0
    visitor.process_measure(lying);
    visitor.process_measure(QMeasure(0, 1));
    CBits bits{1, 4, 7};
    EXPECT_EQ(visitor.get_cbit_vals(bits), (std::vector<bool>{true, false, false}));

    // While measurements are deferred they are only recorded.
    visitor.set_optimize_status(true);
    const Vec before = amplitudes();
    visitor.process_gate(H(1));
    const Vec after_h = amplitudes();
    visitor.process_measure(QMeasure(1, 2));
    EXPECT_EQ(amplitudes(), after_h);
    EXPECT_EQ(visitor.m_measure_qubits, (Qubits{1}));
    EXPECT_NE(before, after_h);
}

TEST_F(QuantumStateTest, NoncollapsingSampling)
{
    visitor.m_result.m_amplitudes = visitor.state().get_state_vector();
    visitor.measure_noncollapsing(10); // nothing recorded: nothing counted
    EXPECT_EQ(visitor.m_result.m_shots, 0u);

    // Qubit 0 in |1> into bit 0, qubit 1 in |0> into bit 1: key "01".
    visitor.process_gate(X(0));
    visitor.pre_process_measure(QMeasure(0, 0));
    visitor.pre_process_measure(QMeasure(1, 1));
    visitor.m_result.m_amplitudes = visitor.state().get_state_vector();
    visitor.measure_noncollapsing(0);
    EXPECT_EQ(visitor.m_result.m_shots, 0u);
    visitor.measure_noncollapsing(25);
    EXPECT_EQ(visitor.m_result.m_counts, (std::unordered_map<std::string, uint64_t>{{"01", 25}}));
}

TEST_F(QuantumStateTest, InitStateSizes)
{
    visitor.init_state({cd(1)});
    EXPECT_EQ(visitor.state().qubits_num(), 3u);
    visitor.init_state({cd(0), cd(0), cd(0), cd(1)});
    EXPECT_EQ(visitor.state().qubits_num(), 2u);
    EXPECT_THROW(visitor.init_state({cd(1), cd(0), cd(0)}), std::runtime_error);
}

} // namespace
} // namespace Tavrin3
