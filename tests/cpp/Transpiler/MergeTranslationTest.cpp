// The merge-and-translate walk with the basis holding every kind (an empty
// rule map): merged runs are exact U4 gates, identity runs vanish, the order
// around multi-qubit gates and directives, and parallel slices against the
// serial walk, all judged on the textbook reference.

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/Karus.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Transpiler/MergeTranslation.h"
#include "Transpiler/OptimizationPass.h"
#include "Transpiler/TranslationFuzzSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;
using MergeTranslation::RunForm;
using MergeTranslation::Settings;

QProg merged(const std::vector<QGate>& gates, bool merge, bool parallel, RunForm form = RunForm::U4Chain)
{
    Settings settings;
    settings.merge = merge;
    settings.runs = form;
    QProg prog;
    MergeTranslation::to_program(RuleMap{}, settings, gates, parallel, prog);
    return prog;
}

TEST(MatrixToU3, FixedCasesAndHaarMatrices)
{
    const QGate h = matrix_to_u3(0, Eigen::Matrix2cd(hadamard()));
    EXPECT_EQ(h.gate_type(), U3_GATE);
    EXPECT_NEAR(h.parameters()[0], M_PI / 2, 1e-12);
    EXPECT_NEAR(h.parameters()[1], 0.0, 1e-12);
    EXPECT_NEAR(h.parameters()[2], M_PI, 1e-12);
    EXPECT_EQ(matrix_to_u3(3, Eigen::Matrix2cd::Identity()).parameters(), (GateParams{0.0, 0.0, 0.0}));
    EXPECT_EQ(matrix_to_u3(3, Eigen::Matrix2cd::Identity()).target_qubits(), Qubits{3});
    const QGate t = matrix_to_u3(1, Eigen::Matrix2cd(phase_t()));
    EXPECT_NEAR(t.parameters()[0], 0.0, 1e-12);
    EXPECT_NEAR(t.parameters()[1], M_PI / 8, 1e-12);
    EXPECT_NEAR(t.parameters()[2], M_PI / 8, 1e-12);

    std::mt19937_64 rng(113);
    for (int k = 0; k < 50; ++k) {
        const Mat m = random_unitary(2, rng);
        const QGate u = matrix_to_u3(0, Eigen::Matrix2cd(m));
        const GateParams p = u.parameters();
        EXPECT_LT(diff_up_to_phase(m, ref_u3(p[0], p[1], p[2])), 1e-10) << k;
        // And the existing U4 conversion keeps the phase too.
        EXPECT_LT(max_abs_diff(m, kind_reference(matrix_to_u4(0, Eigen::Matrix2cd(m)))), 1e-10) << k;
    }
}

TEST(MergeWalk, RunsBecomeExactU4AndIdentitiesVanish)
{
    const QGate measure(MEASURE_GATE, Qubits{1}, GateParams{2.0});
    // H H on 0 vanishes; T on 1 comes out before the measurement of 1.
    QProg prog = merged({H(0), H(0), T(1), measure}, true, false);
    std::vector<QGate> out = gates_of(prog);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].gate_type(), U4_GATE);
    EXPECT_LT(max_abs_diff(kind_reference(out[0]), phase_t()), 1e-12);
    ASSERT_TRUE(std::holds_alternative<QMeasure>(prog.m_operations[1]));
    EXPECT_EQ(std::get<QMeasure>(prog.m_operations[1]).get_qubit(), 1u);
    EXPECT_EQ(std::get<QMeasure>(prog.m_operations[1]).get_cbit(), 2u);

    // X, CNOT, X: the first run before the CNOT, the second at the end.
    out = gates_of(merged({X(0), CNOT(0, 1), X(0)}, true, false));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(names(out), (std::vector<std::string>{"U4", "CNOT", "U4"}));

    // RZ(2 pi) is -I: it stays pending across the barrier and merges with the H after it.
    out = gates_of(merged({RZ(0, 2 * M_PI), BARRIER({0}), H(0)}, true, false));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].gate_type(), BARRIER_GATE);
    EXPECT_LT(max_abs_diff(kind_reference(out[1]), -hadamard()), 1e-12);

    // Pending runs at the end come out by increasing qubit; S then S-dagger vanishes.
    out = gates_of(merged({T(2), S(1), S(1).dagger(), H(0)}, true, false));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].target_qubits(), Qubits{0});
    EXPECT_EQ(out[1].target_qubits(), Qubits{2});

    // Merging off: every gate as it was, Measure gates as measurements.
    prog = merged({H(0), H(0), measure, ECHO(0)}, false, false);
    EXPECT_EQ(names(gates_of(prog)), (std::vector<std::string>{"H", "H", "Measure", "ECHO"}));
    EXPECT_TRUE(std::holds_alternative<QMeasure>(prog.m_operations[2]));
}

TEST(MergeWalk, ProjectorsEndRunsAndStay)
{
    // Projectors in a basis that lets them through: each ends the run on its
    // qubit and comes out itself, serially and in slices.
    std::mt19937_64 rng(6060);
    // One gate in six a projector, one a CNOT onto the next qubit, the rest
    // one-qubit oracles.
    GateMenu projector_gates;
    projector_gates.share = 1.0 / 6;
    projector_gates.makers = {[](GateDraws& d) { return QGate(P0_GATE, Qubits{d.first()}, GateParams{}); },
                              [](GateDraws& d) { return QGate(P1_GATE, Qubits{d.first()}, GateParams{}); }};
    GateMenu cnot_gates;
    cnot_gates.share = 1.0 / 6;
    cnot_gates.makers = {[](GateDraws& d) { return CNOT(d.first(), (d.first() + 1) % uint64_t(d.qubits())); }};
    GateMenu oracle_gates;
    oracle_gates.makers = {[](GateDraws& d) { return QOracle({d.first()}, random_unitary(2, d.rng())); }};
    RandomGateSpec spec;
    spec.qubits = 3;
    spec.gates = 60;
    spec.dagger = DaggerCoin::None;
    spec.menus = {projector_gates, cnot_gates, oracle_gates};
    for (int trial = 0; trial < 6; ++trial) {
        // Drawn again until the projectors leave a product that is not zero.
        std::vector<QGate> gates;
        Mat want;
        do {
            gates = random_gate_list(spec, rng);
            want = circuit_reference(gates, 3);
        } while (want.cwiseAbs().maxCoeff() < 1e-3);
        const size_t projectors = size_t(std::count_if(gates.begin(), gates.end(), [](const QGate& g) {
            return g.gate_type() == P0_GATE || g.gate_type() == P1_GATE;
        }));
        for (const bool parallel : {false, true}) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << (parallel ? ", slices" : ", serial"));
            const std::vector<QGate> out = gates_of(merged(gates, true, parallel));
            EXPECT_EQ(size_t(std::count_if(out.begin(), out.end(), [](const QGate& g) {
                          return g.gate_type() == P0_GATE || g.gate_type() == P1_GATE;
                      })),
                      projectors);
            EXPECT_LT(diff_up_to_phase(circuit_reference(out, 3), want), 1e-9 * want.cwiseAbs().maxCoeff());
        }
    }
    // The program walk keeps them in place too.
    QProg p;
    p << H(0) << QGate(P0_GATE, Qubits{0}, GateParams{}) << H(0);
    MergeTranslation::merge_program_runs(p, RuleMap{});
    EXPECT_EQ(names(gates_of(p)), (std::vector<std::string>{"U4", "P0", "U4"}));
}

TEST(MergeWalk, U3RunsDropOnlyThePhase)
{
    const std::vector<QGate> out = gates_of(merged({T(0), H(0), CZ(0, 1), Y(1)}, true, false, RunForm::U3));
    EXPECT_EQ(names(out), (std::vector<std::string>{"U3", "CZ", "U3"}));
    EXPECT_LT(diff_up_to_phase(kind_reference(out[0]), hadamard() * phase_t()), 1e-12);
}

TEST(MergeWalk, RandomCircuitsSerialAndSlicedAgree)
{
    std::mt19937_64 rng(2028);
    for (int trial = 0; trial < 12; ++trial) {
        RandomCircuitSpec spec;
        spec.qubits = 2 + trial % 3;
        spec.gates = 60 + 25 * trial;
        spec.adjacent_repeats = trial % 2 == 0;
        std::vector<QGate> gates = random_gates(spec, rng);
        // Some measurements and barriers in between.
        for (size_t k = 7; k < gates.size(); k += 23)
            gates.insert(gates.begin() + long(k), k % 2 ? BARRIER({0, 1}) : QGate(MEASURE_GATE, Qubits{1},
                                                                                   GateParams{0.0}));
        const int n = width(gates);
        const Mat expected = reference_unitary(gates, n);
        for (const bool parallel : {false, true}) {
            const std::vector<QGate> out = gates_of(merged(gates, true, parallel));
            EXPECT_LT(diff_up_to_phase(expected, reference_unitary(out, n)), 1e-9) << trial << parallel;
            // No two one-qubit gates on a qubit in a row within a slice: the
            // serial walk leaves at most one U4 between other gates on a wire.
            size_t one_qubit = 0;
            for (const QGate& g : out) {
                if (g.qubits_num() == 1 && !gate_traits(g.gate_type()).directive) {
                    EXPECT_EQ(g.gate_type(), U4_GATE);
                    ++one_qubit;
                }
            }
            if (!parallel) {
                std::vector<int> last(size_t(n), -1); // kind class of the last gate on each wire
                for (const QGate& g : out) {
                    const bool single = g.qubits_num() == 1 && !gate_traits(g.gate_type()).directive;
                    for (const uint64_t q : g.qubits()) {
                        if (single) {
                            EXPECT_NE(last[q], 1) << "two merged runs in a row on " << q;
                        }
                        last[q] = single ? 1 : 0;
                    }
                }
            }
            EXPECT_GT(one_qubit, 0u);
        }
    }
}

/// Kind of each operation: the gate's name, or M, K, P, C for a measurement,
/// a Kraus operation, a program and a circuit.
std::vector<std::string> shape(const QProg& prog)
{
    std::vector<std::string> out;
    for (const ProgOperation& op : prog.m_operations) {
        if (const auto* g = std::get_if<QGate>(&op))
            out.push_back(g->name());
        else
            out.push_back(std::holds_alternative<QMeasure>(op) ? "M"
                          : std::holds_alternative<Karus>(op)  ? "K"
                          : std::holds_alternative<QProg>(op)  ? "P"
                                                               : "C");
    }
    return out;
}

TEST(MergeProgramRuns, KeepsEveryOperationInPlace)
{
    QProg prog;
    EXPECT_NO_THROW(MergeTranslation::merge_program_runs(prog, RuleMap{}));
    EXPECT_TRUE(prog.m_operations.empty());
    prog << H(0) << H(0);
    MergeTranslation::merge_program_runs(prog, RuleMap{});
    EXPECT_TRUE(prog.m_operations.empty());

    QCircuit inner;
    inner << T(0) << CNOT(0, 1) << X(1);
    QProg loop;
    loop << H(2);
    loop.m_kind = QProg::kQWhileKind;
    const Karus noise(Qubits{1}, KarusMatrices{{1, 0, 0, 1}});
    QProg p;
    p << X(0) << inner << S(1) << noise << Y(1) << ECHO(2) << Z(2) << loop << X(2) << QMeasure(0, 0) << BARRIER({1})
      << Z(1);
    const std::string name = p.m_name;
    MergeTranslation::merge_program_runs(p, RuleMap{});
    // The circuit is walked in place; the Kraus operation, the echo and the
    // loop end the runs on their qubits; the one-qubit barrier stays.
    EXPECT_EQ(shape(p), (std::vector<std::string>{"U4", "CNOT", "U4", "K", "ECHO", "U4", "P", "M", "U4", "BARRIER",
                                                  "U4", "U4"}));
    EXPECT_EQ(p.m_name, name);
    const std::vector<QGate> gates = p.gate_operations();
    EXPECT_EQ(gates[0].target_qubits(), Qubits{0});
    EXPECT_LT(max_abs_diff(kind_reference(gates[0]), phase_t() * pauli_x()), 1e-12);
    EXPECT_LT(max_abs_diff(kind_reference(gates[2]), phase_s() * pauli_x()), 1e-12);
    EXPECT_EQ(p.qubits_num(), 3u);
}

std::vector<QGate> refusing_rule(const QGate&) { throw std::runtime_error("refused"); }

TEST(MergeProgramRuns, FailureLeavesTheProgram)
{
    RuleMap rules;
    rules[U4_GATE] = RuleChain{TranslationStep{U4_GATE, &refusing_rule}};
    QProg p;
    p << H(0) << CNOT(0, 1) << H(1);
    const std::vector<std::string> before = shape(p);
    EXPECT_THROW(MergeTranslation::merge_program_runs(p, rules), std::runtime_error);
    EXPECT_EQ(shape(p), before);
}

} // namespace
} // namespace Tavrin3
