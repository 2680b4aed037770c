/*
 * Tests a state-vector machine in double and float precision by running programs and checking the
 * QResult it returns. Counts are checked against expected frequencies, amplitudes against dense
 * reference matrices, and refused runs against their exact messages. Several tests run the same
 * distribution twice: once with terminal measurements only, and once with a gate added after a
 * measurement, which forces a collapse on each shot. Other tests cover noise models, Kraus
 * operations, init_state and evolve, the block pre-pass, classical bits cleared per shot, and
 * machines on several threads. The fixture seeds the random engines before each test and unseeds
 * them after, so sampled counts repeat from run to run.
 */
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"

#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Core/Noise/QuantumError.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/MachineTestSupport.h"
#include "Utils/RandomEngine.h"
#include "support/DenseReference.h"
#include "support/ExpectFailure.h"

namespace Tavrin3 {
namespace {

using TestSupport::as_vec;
using TestSupport::cd;
using TestSupport::expect_frequencies;
using TestSupport::Mat;
using TestSupport::Vec;

class CPUQVMTest : public testing::Test {
protected:
    // A fixed seed makes the sampled counts reproducible; TearDown restores unseeded engines so
    // the seeding does not outlive the test.
    void SetUp() override { Utils::seed_random_engines(20240611); }
    void TearDown() override { Utils::unseed_random_engines(); }
};

// Measures qubit 0 into bit 0 and qubit 1 into bit 1 after entangling them, so only "00" and "11"
// occur, each with probability one half.
QProg bell_program()
{
    QProg p;
    p << H(0) << CNOT(0, 1) << QMeasure(0, 0) << QMeasure(1, 1);
    return p;
}

// Typed test fixture: each TYPED_TEST body runs once with TypeParam = double and once with float.
template <class T>
class CPUQVMBothPrecisions : public CPUQVMTest {};
using Precisions = testing::Types<double, float>;
TYPED_TEST_SUITE(CPUQVMBothPrecisions, Precisions);

TYPED_TEST(CPUQVMBothPrecisions, BellAndGhzCounts)
{
    CPUQVM<TypeParam> qvm;
    qvm.run(bell_program(), 4000);
    QResult r = qvm.result();
    EXPECT_EQ(r.m_shots, 4000u);
    expect_frequencies(r.m_counts, 4000, {{"00", 0.5}, {"11", 0.5}});
    // h ≈ 0.7071; only indices 0 (|00>) and 3 (|11>) carry amplitude, so the result holds the
    // state before measurement, not a collapsed one.
    const double h = 1 / std::sqrt(2.0);
    // The tolerance of 1e-6 leaves room for the float instantiation.
    EXPECT_TRUE(as_vec(r.m_amplitudes).isApprox(Vec{{cd(h), cd(0), cd(0), cd(h)}}, 1e-6));
    EXPECT_EQ(r.m_qubits, (Qubits{0, 1}));

    QProg ghz;
    ghz << H(0) << CNOT(0, 1) << CNOT(1, 2);
    for (uint64_t q = 0; q < 3; ++q)
        ghz << QMeasure(q, q);
    // The same machine runs a second program; the counts then hold only "000" and "111", so a new
    // run replaces the previous result rather than adding to it.
    qvm.run(ghz, 4000);
    expect_frequencies(qvm.result().m_counts, 4000, {{"000", 0.5}, {"111", 0.5}});
}

TEST_F(CPUQVMTest, SampledAndPerShotRoadsGiveTheSameDistribution)
{
    // RY angles give four outcomes of distinct probabilities.
    const double a = 1.1, b = 2.3;
    QProg sampled;
    sampled << RY(0, a) << RY(1, b) << QMeasure(0, 0) << QMeasure(1, 1);
    QProg per_shot = sampled;
    per_shot << X(0); // a gate after a measurement forces a collapse per shot
    // RY(θ) on |0> gives cos(θ/2)|0> + sin(θ/2)|1>, so p0 and p1 are the chances that qubits 0 and
    // 1 read 0: a = 1.1 gives p0 ≈ 0.727, and b = 2.3 gives p1 ≈ 0.167.
    const double p0 = std::pow(std::cos(a / 2), 2), p1 = std::pow(std::cos(b / 2), 2);
    // Keys put bit 1 on the left, so "01" means qubit 1 read 0 and qubit 0 read 1, with
    // probability (1 - p0)·p1.
    const std::map<std::string, double> exact = {{"00", p0 * p1},
                                                 {"01", (1 - p0) * p1},
                                                 {"10", p0 * (1 - p1)},
                                                 {"11", (1 - p0) * (1 - p1)}};
    // A fresh machine for each program, so neither run sees the other's state.
    for (const QProg& prog : {sampled, per_shot}) {
        CPUQVM<double> qvm;
        qvm.run(prog, 5000);
        expect_frequencies(qvm.result().m_counts, 5000, exact);
    }
    // The sampled road keeps the amplitudes before measurement.
    CPUQVM<double> qvm;
    qvm.run(sampled, 10);
    const auto amplitudes = qvm.result().m_amplitudes;
    // Indices 0 and 2 are the ones with qubit 0 at 0; for this product state their weights sum to
    // p0 exactly, hence the 1e-12 tolerance.
    EXPECT_NEAR(std::norm(amplitudes[0]) + std::norm(amplitudes[2]), p0, 1e-12);
}

TEST_F(CPUQVMTest, RunsWithoutMeasurementsAndKeyOrder)
{
    CPUQVM<double> qvm;
    QProg p;
    p << H(0) << X(1);
    qvm.run(p, 100);
    QResult r = qvm.result();
    // With no measurement, no shots are reported even though 100 were asked for, and the counts
    // stay empty.
    EXPECT_EQ(r.m_shots, 0u);
    EXPECT_TRUE(r.m_counts.empty());
    // H on qubit 0 and X on qubit 1 spread the state over indices 2 and 3, half each.
    EXPECT_NEAR(std::norm(r.m_amplitudes[2]), 0.5, 1e-12);

    // Bit 2 leftmost, bit 0 rightmost; bit 1 is never written.
    QProg keys;
    // Qubit 0 is 1 and goes into c[2]; qubit 1 is 0 and goes into c[0]. The key has a character
    // only for each measured bit, c[2] first, so it reads "10".
    keys << X(0) << QMeasure(0, 2) << QMeasure(1, 0);
    // The second pass appends a gate after the measurements, so the key layout is checked on both
    // the sampled and the per-shot paths.
    for (const bool per_shot : {false, true}) {
        QProg prog = keys;
        if (per_shot)
            prog << X(1);
        qvm.run(prog, 50);
        EXPECT_EQ(qvm.result().m_counts, (std::unordered_map<std::string, uint64_t>{{"10", 50}}));
    }
}

TEST_F(CPUQVMTest, InitStateThenRunContinuesFromTheGivenState)
{
    std::mt19937_64 rng(5);
    const Vec start = TestSupport::random_state(3, rng);
    CPUQVM<double> qvm;
    // init_state takes the 8 amplitudes of a 3-qubit state; later runs start from them instead of
    // |000>.
    qvm.init_state(std::vector<cd>(start.data(), start.data() + start.size()));
    QProg p;
    p << H(1) << CNOT(1, 2);
    for (int i = 0; i < 2; ++i) { // every run restarts from the held state
        qvm.run(p, 1);
        // The reference applies H on qubit 1 first, then X on qubit 2 controlled by qubit 1, as
        // 8×8 matrices; the right factor of the product acts first.
        const Mat u = TestSupport::embed_controlled(TestSupport::pauli_x(), {2}, {1}, 3) *
                      TestSupport::embed(TestSupport::hadamard(), {1}, 3);
        EXPECT_TRUE(as_vec(qvm.result().m_amplitudes).isApprox(u * start, 1e-12));
        // current_state matches the result's amplitudes after each run.
        EXPECT_TRUE(as_vec(qvm.current_state()).isApprox(u * start, 1e-12));
    }

    CPUQVM<double> small;
    // Two amplitudes make a one-qubit state, but the program touches qubit 2, so the run is
    // refused.
    small.init_state({cd(0), cd(1)});
    TestSupport::expect_failure([&] { small.run(p, 1); }, "init_state qubits num error.");
}

TEST_F(CPUQVMTest, NoisyRunsMatchClosedForms)
{
    const uint64_t shots = 6000;
    struct Case {
        const char* name;
        NoiseModel model;
        QProg prog;
        double p_one;
    };
    QProg x_measured;
    x_measured << X(0) << QMeasure(0, 0);
    QProg i_measured;
    i_measured << I(0) << QMeasure(0, 0);

    NoiseModel bit_flip;
    // A flip with probability 0.2 after each X undoes it on 20% of shots, so qubit 0 reads 1 with
    // probability 0.8.
    bit_flip.add_all_qubit_quantum_error(pauli_x_error(0.2), X_GATE);
    NoiseModel damping;
    // Damping with γ = 0.3 after X decays |1> to |0> on 30% of shots, leaving 0.7.
    damping.add_all_qubit_quantum_error(amplitude_damping_error(0.3), X_GATE);
    NoiseModel read_out;
    // Each row is indexed by the true value: a true 0 reads 1 with probability 0.1, and a true 1
    // reads 1 with probability 0.75; these give the 0.1 and 0.75 cases.
    read_out.add_read_out_error({{0.9, 0.1}, {0.25, 0.75}}, 0);
    // A copy of the damping model with a read-out table added for all qubits; its case combines
    // both: 0.7·0.75 + 0.3·0.1 = 0.555.
    NoiseModel both = damping;
    both.add_all_qubit_read_out_error({{0.9, 0.1}, {0.25, 0.75}});

    const std::vector<Case> cases = {
        {"bit flip", bit_flip, x_measured, 0.8},
        {"amplitude damping", damping, x_measured, 0.7},
        {"read-out of 1", read_out, x_measured, 0.75},
        {"read-out of 0", read_out, i_measured, 0.1},
        {"damping and read-out", both, x_measured, 0.7 * 0.75 + 0.3 * 0.1},
    };
    for (const auto& c : cases) {
        // Adds the case name to any failure message from this iteration.
        SCOPED_TRACE(c.name);
        CPUQVM<double> qvm;
        qvm.run(c.prog, shots, c.model);
        expect_frequencies(qvm.result().m_counts, shots, {{"0", 1 - c.p_one}, {"1", c.p_one}});
    }
}

TEST_F(CPUQVMTest, KrausOperationsInAProgramRunWithoutANoiseModel)
{
    // Amplitude damping written into the program itself: each shot draws its branch.
    const double gamma = 0.35;
    const uint64_t shots = 6000;
    QProg p;
    // Karus with K0 = [[1,0],[0,√(1−γ)]] and K1 = [[0,√γ],[0,0]] in row-major order. On |1>, K1
    // gives √γ|0>, so "0" appears with probability γ = 0.35.
    p << X(0) << Karus({0}, {{1, 0, 0, std::sqrt(1 - gamma)}, {0, std::sqrt(gamma), 0, 0}})
      << QMeasure(0, 0);
    CPUQVM<double> qvm;
    qvm.run(p, shots);
    expect_frequencies(qvm.result().m_counts, shots, {{"0", gamma}, {"1", 1 - gamma}});
}

TEST_F(CPUQVMTest, EvolveEqualsTheCircuitMatrixAndItsDaggerUndoesIt)
{
    std::mt19937_64 rng(99);
    for (int trial = 0; trial < 6; ++trial) {
        // Trials alternate between 4 and 5 qubits.
        const int n = 4 + trial % 2;
        const auto rc = TestSupport::random_circuit(rng, n, 14, 2);
        const Mat m = rc.circuit.matrix();
        // The matrix spans all n qubits: 16×16 or 32×32.
        ASSERT_EQ(m.rows(), Eigen::Index(1) << n);
        EXPECT_TRUE(m.isApprox(rc.unitary, 1e-10)) << "trial " << trial;

        const Vec start = TestSupport::random_state(n, rng);
        const std::vector<cd> amplitudes(start.data(), start.data() + start.size());
        CPUQVM<double> qvm;
        qvm.init_state(amplitudes);
        // evolve returns the amplitudes and keeps them as the machine's state. The following
        // evolve of the dagger starts from them, which is why it gets back to start.
        const Vec after = as_vec(qvm.evolve(rc.circuit));
        EXPECT_TRUE(after.isApprox(rc.unitary * start, 1e-10));
        const Vec back = as_vec(qvm.evolve(rc.circuit.dagger()));
        EXPECT_TRUE(back.isApprox(start, 1e-10));

        // The form with amplitudes starts from them, in either precision.
        EXPECT_TRUE(as_vec(qvm.evolve(rc.circuit, amplitudes)).isApprox(rc.unitary * start, 1e-10));
        CPUQVM<float> single;
        single.init_state(amplitudes);
        // Float precision is only checked to 1e-4.
        EXPECT_TRUE(as_vec(single.evolve(rc.circuit)).isApprox(rc.unitary * start, 1e-4));
    }
}

TEST_F(CPUQVMTest, EvolveRefusesAmplitudesOfAnotherLength)
{
    CPUQVM<double> qvm;
    // Four amplitudes of 0.5 form a normalised two-qubit state: 4 × 0.25 = 1.
    qvm.init_state(std::vector<cd>(4, cd(0.5)));
    TestSupport::expect_failure([&] { qvm.evolve(QCircuit(), std::vector<cd>(8)); },
                                "evolve needs 4 amplitudes, not 8.");
}

TEST_F(CPUQVMTest, UnitaryOfAnEmptyCircuitAndOfUnusedLowQubits)
{
    // An empty circuit has the 1×1 identity as its unitary.
    EXPECT_EQ(QCircuit().matrix(), Mat::Identity(1, 1));
    QCircuit c;
    c << X(2);
    // The matrix covers qubits 0 through 2 even though only qubit 2 is acted on, so it is 8×8.
    EXPECT_TRUE(c.matrix().isApprox(TestSupport::embed(TestSupport::pauli_x(), {2}, 3)));

    QCircuit wide;
    wide << X(14);
    // X on qubit 14 needs 15 qubits counted from 0, and the matrix is refused at that size.
    TestSupport::expect_failure([&] { wide.matrix(); }, "the unitary of a circuit on 15 qubits is too large.");
}

// Random programs above 10 qubits with nested adjoint and controlled
// circuits and terminal measurements.
QProg wide_program(std::mt19937_64& rng, int n, int gates)
{
    QProg p;
    p << TestSupport::random_circuit(rng, n, gates, 2, {}, true, false).circuit;
    // Every third qubit is measured into the bit of the same number, all after the last gate.
    for (int q = 0; q < n; q += 3)
        p << QMeasure(uint64_t(q), uint64_t(q));
    return p;
}

TEST_F(CPUQVMTest, BlockPrepassKeepsTheFinalState)
{
    std::mt19937_64 rng(314);
    for (int n = 11; n <= 14; ++n) {
        const QProg prog = wide_program(rng, n, 40 + 5 * n);
        ASSERT_TRUE(block_prepass_applies(prog, NoiseModel()));
        // After merging into blocks of at most four qubits, no gate acts on more than four.
        for (const auto& gate : prog.flatten().collect_nq_blocks(4).gate_operations())
            EXPECT_LE(gate.qubits_num(), 4u);
        CPUQVM<double> with, without;
        // Turning the pre-pass off on one machine gives a reference to compare against.
        without.set_block_prepass(false);
        with.run(prog, 1);
        without.run(prog, 1);
        const Mat a = as_vec(with.result().m_amplitudes);
        const Mat b = as_vec(without.result().m_amplitudes);
        // The states are compared only up to a global phase.
        EXPECT_TRUE(TestSupport::equal_up_to_phase(a, b, 1e-9)) << n << " qubits";
    }
}

TEST_F(CPUQVMTest, BlockPrepassOnlyForProgramsItKeepsExact)
{
    // Gate noise after X: a bit flip of probability 1 undoes every X.
    NoiseModel flip;
    // Every X is followed by a certain flip, so qubit 0 always reads 0. The two H gates on qubit
    // 10 cancel out and only widen the program to 11 qubits.
    flip.add_all_qubit_quantum_error(pauli_x_error(1.0), X_GATE);
    QProg noisy;
    noisy << X(0) << H(10) << H(10) << QMeasure(0, 0);
    EXPECT_FALSE(block_prepass_applies(noisy, flip));
    CPUQVM<double> qvm;
    qvm.run(noisy, 20, flip);
    EXPECT_EQ(qvm.result().m_counts, (std::unordered_map<std::string, uint64_t>{{"0", 20}}));

    // A branch taken only when bit 0 reads 1, which it never does.
    QProg branch = QProg::from_qprog_qifnode([] {
        auto opener = std::make_shared<QIFNode>();
        opener->m_node_kind = QIFNode::kElse;
        return opener;
    }());
    QProg body;
    body << X(1);
    // The branch depends on bit 0, which measures qubit 0 in |0> and so always reads 0; the X on
    // qubit 1 never runs and both bits read 0.
    branch.add_condition_branch(CBitConditionExpression({0}), body);
    branch.finished_branch();
    QProg with_branch;
    with_branch << H(10) << H(10) << QMeasure(0, 0) << branch << QMeasure(1, 1);
    EXPECT_FALSE(block_prepass_applies(with_branch, NoiseModel()));
    qvm.run(with_branch, 20);
    EXPECT_EQ(qvm.result().m_counts, (std::unordered_map<std::string, uint64_t>{{"00", 20}}));

    // A gate after a measurement of its qubit, and a three-qubit gate.
    QProg late;
    late << H(10) << QMeasure(10, 0) << X(10);
    EXPECT_FALSE(block_prepass_applies(late, NoiseModel()));
    QProg wide;
    // The pre-pass is refused for a three-qubit gate, but the run still works: TOFFOLI on |000>
    // changes nothing, so amplitude 0 keeps magnitude 1.
    wide << TOFFOLI(0, 1, 10);
    EXPECT_FALSE(block_prepass_applies(wide, NoiseModel()));
    qvm.run(wide, 1);
    EXPECT_NEAR(std::abs(qvm.result().m_amplitudes[0]), 1.0, 1e-12);

    // Read-out tables alone keep the pre-pass.
    NoiseModel read_out;
    read_out.add_all_qubit_read_out_error({{0.5, 0.5}, {0.5, 0.5}});
    QProg terminal;
    terminal << H(10) << CNOT(10, 0) << QMeasure(10, 0) << QMeasure(0, 1);
    // Even a read-out table that fully scrambles results leaves the pre-pass applicable.
    EXPECT_TRUE(block_prepass_applies(terminal, read_out));
}

TEST_F(CPUQVMTest, LargeCircuitsEvolveThroughBlocks)
{
    // 18 qubits and 1001 gates take the block road in evolve.
    std::mt19937_64 rng(18);
    std::vector<uint64_t> all(18);
    std::iota(all.begin(), all.end(), uint64_t{0});
    const QCircuit c = TestSupport::random_qcircuit(TestSupport::one_or_two_qubit_gates(all, 1001), rng);
    // The 1001 random gates touch all 18 qubits.
    ASSERT_EQ(c.qubits().size(), 18u);
    QProg prep;
    // Reaching qubit 17 makes the run leave an 18-qubit state, which evolve then continues from.
    prep << H(0) << H(9) << H(17);
    CPUQVM<double> with, without;
    without.set_block_prepass(false);
    with.run(prep, 1);
    without.run(prep, 1);
    const Vec a = as_vec(with.evolve(c));
    const Vec b = as_vec(without.evolve(c));
    EXPECT_TRUE(TestSupport::equal_up_to_phase(a, b, 1e-8));
}

TEST_F(CPUQVMTest, EveryShotStartsWithClearedClassicalBits)
{
    // c[1] is written only in the shots where c[0] reads 1; in the others it
    // reads 0, whatever an earlier shot left there, so "10" never occurs.
    const QProg prog(
        "QINIT 2\nCREG 2\nH q[0]\nMEASURE q[0],c[0]\nQIF c[0]\nH q[1]\nMEASURE q[1],c[1]\nQENDIF\n", false);
    CPUQVM<double> qvm;
    qvm.run(prog, 4000);
    // When c[0] reads 0 (half the shots) the branch is skipped and c[1] stays 0; otherwise qubit 1
    // splits evenly, giving "01" and "11" at 0.25 each.
    expect_frequencies(qvm.result().m_counts, 4000, {{"00", 0.5}, {"01", 0.25}, {"11", 0.25}});

    // A bit that no shot writes still has its character in every key.
    const QProg never("QINIT 2\nCREG 2\nMEASURE q[0],c[0]\nQIF c[0]\nMEASURE q[1],c[1]\nQENDIF\n", false);
    // Without H, qubit 0 always reads 0 and the branch never writes c[1], yet the key keeps both
    // declared bits: "00".
    qvm.run(never, 20);
    EXPECT_EQ(qvm.result().m_counts, (std::unordered_map<std::string, uint64_t>{{"00", 20}}));
}

TEST_F(CPUQVMTest, RunsLeavingNoQuantumStateAreRefused)
{
    const double nan = std::nan("");
    Mat nan_matrix(2, 2);
    nan_matrix << nan, nan, nan, nan;
    QProg nan_angle;
    nan_angle << H(0) << RX(1, nan) << QMeasure(0, 0);
    QProg nan_angle_per_shot = nan_angle;
    // The X after the measurement sends this copy down the per-shot path.
    nan_angle_per_shot << X(0);
    QProg nan_oracle;
    // QOracle refuses NaN entries; the matrix constructor checks the size only.
    nan_oracle << QGate(nan_matrix, Qubits{0}) << QMeasure(0, 0);
    QProg unmeasured_in_branch(
        "QINIT 1\nCREG 1\nQIF c[0]\nX q[0]\nQELSE\nRX q[0],(0)\nQENDIF\n", false);
    QProg nan_in_branch = unmeasured_in_branch;
    nan_in_branch << RY(0, nan);
    const std::string no_state =
        "the program leaves no quantum state: its amplitudes hold NaN or infinity, or are all zero";
    // On the per-shot road the measurement meets the NaN state first.
    const std::string no_measure = "cannot measure a state of zero norm";
    const std::vector<std::pair<const QProg*, std::string>> cases = {
        {&nan_angle, no_state}, {&nan_oracle, no_state}, {&nan_in_branch, no_state},
        {&nan_angle_per_shot, no_measure}};
    // In float the check is made on the widened copy's pass, after a run
    // whose result was usable.
    for (const auto& [prog, message] : cases) {
        CPUQVM<double> qvm;
        TestSupport::expect_failure([&] { qvm.run(*prog, 100); }, message);
        CPUQVM<float> qvm_float;
        // The float machine first completes a usable run, so the refusal is checked on a machine
        // that already holds a result.
        qvm_float.run(unmeasured_in_branch, 10);
        TestSupport::expect_failure([&] { qvm_float.run(*prog, 100); }, message);
    }
    CPUQVM<double> qvm;
    qvm.run(unmeasured_in_branch, 10);
    // Unlike a plain gate program, this one with a branch reports the 10 shots requested.
    EXPECT_EQ(qvm.result().m_shots, 10u);
}

TEST_F(CPUQVMTest, HugeQubitNumbersAreRefusedBeforeAnythingIsSized)
{
    QProg prog;
    // A gate on qubit 1000000000 would need 1000000001 qubits; the run is refused and the result's
    // qubit list stays empty.
    prog << H(1000000000) << QMeasure(0, 0);
    CPUQVM<double> qvm;
    TestSupport::expect_failure([&] { qvm.run(prog, 1); }, "a state of 1000000001 qubits cannot be represented");
    EXPECT_TRUE(qvm.result().m_qubits.empty());
}

TEST_F(CPUQVMTest, MachinesOnSeveralThreadsAtOnce)
{
    std::vector<std::thread> threads;
    // Each thread writes only to its own slots in results and errors, and they are read only after
    // every join.
    std::vector<QResult> results(4);
    // An exception on a thread is reported here instead of ending the binary.
    std::vector<std::string> errors(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &results, &errors] {
            try {
                CPUQVM<double> qvm;
                QProg p = bell_program();
                p << X(0); // the per-shot road: a collapse per shot
                qvm.run(p, 2000);
                results[t] = qvm.result();
            } catch (const std::exception& e) {
                errors[t] = e.what();
            }
        });
    for (auto& th : threads)
        th.join();
    // Thread errors are checked first, so a failed thread is reported with its message instead of
    // as wrong counts.
    for (const std::string& e : errors)
        ASSERT_TRUE(e.empty()) << e;
    for (const auto& r : results)
        expect_frequencies(r.m_counts, 2000, {{"00", 0.5}, {"11", 0.5}});
}

} // namespace
} // namespace Tavrin3
