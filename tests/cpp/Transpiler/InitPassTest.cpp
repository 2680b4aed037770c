// Unrolling gates on three or more qubits, in the circuit and the DAG form:
// seeded controlled gates of every kind, adjoint or not, against the dense
// reference, phase included; barriers untouched; refusals leave the DAG alone.

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <random>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/GateListUnitary.h"
#include "Transpiler/InitPass.h"
#include "Transpiler/LinearDepthDecomposition.h"
#include "Transpiler/Transpiler.h"
#include "Transpiler/TranspilerTestSupport.h"
#include "Utils/Failure.h"
#include "support/ChildProcess.h"
#include "support/ExpectFailure.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;
constexpr int kQubits = 6;

Mat circuit_unitary(const std::vector<QGate>& gates, int n)
{
    std::vector<QGate> unitary_gates;
    for (const auto& g : gates)
        if (g.gate_type() != BARRIER_GATE)
            unitary_gates.push_back(g);
    return reference_unitary(unitary_gates, n);
}

/// Every gate on one or two qubits, barriers aside.
void expect_unrolled(const std::vector<QGate>& gates)
{
    for (const auto& g : gates) {
        if (g.gate_type() != BARRIER_GATE) {
            EXPECT_LE(g.qubits_num(), 2u) << g.name();
        }
    }
}

std::vector<QGate> barriers(const std::vector<QGate>& gates)
{
    std::vector<QGate> b;
    for (const auto& g : gates)
        if (g.gate_type() == BARRIER_GATE)
            b.push_back(g);
    return b;
}

/// A gate of `kind` on `targets` with random parameters (oracles: a random unitary).
QGate make_gate(const KindCase& kind, const Qubits& targets, std::mt19937_64& rng)
{
    if (kind.type == ORACLE_GATE)
        return QOracle(targets, random_unitary(1 << targets.size(), rng));
    return QGate(kind.type, targets, random_angles(kind.params, rng));
}

/// Kinds the linear-depth construction writes with controlled one-qubit
/// factors, exactly; the others go through a synthesis of the whole matrix,
/// exact up to a global phase.
bool linear_depth_exact(GateType kind)
{
    switch (kind) {
    case P_GATE:
    case MS_GATE:
    case RYY_GATE:
    case RXX_GATE:
    case RZZ_GATE:
    case RZX_GATE:
    case ORACLE_GATE:
    case TOFFOLI_GATE:
        return false;
    default:
        return true;
    }
}

struct UnrollCase {
    KindCase kind;
    int controls;
};

std::vector<UnrollCase> unroll_cases()
{
    std::vector<UnrollCase> cases;
    for (const auto& k : matrix_kinds()) {
        if (k.type == P0_GATE || k.type == P1_GATE || k.type == P00_GATE || k.type == P11_GATE)
            continue;  // projectors are not unitary
        for (int c = std::max(0, 3 - k.targets); c <= 3 - (k.targets > 1 ? 1 : 0); ++c)
            cases.push_back({k, c});
    }
    for (int targets = 1; targets <= 3; ++targets)
        for (int c = std::max(0, 3 - targets); c <= 2; ++c)
            cases.push_back({{ORACLE_GATE, 0, targets}, c});
    return cases;
}

TEST(InitPassTest, EveryKindUnderControlsBothFormsExact)
{
    std::mt19937_64 rng(1009);
    for (const auto& c : unroll_cases())
        for (bool dagger : {false, true}) {
            SCOPED_TRACE(std::to_string(c.kind.type) + " with " + std::to_string(c.controls) +
                         (dagger ? " controls, adjoint" : " controls"));
            const Qubits q = random_qubits(size_t(c.kind.targets + c.controls), kQubits, rng);
            const Qubits targets(q.begin(), q.begin() + c.kind.targets);
            const Qubits controls(q.begin() + c.kind.targets, q.end());
            QGate g = make_gate(c.kind, targets, rng);
            if (!controls.empty())
                g = g.control(controls);
            g.set_dagger(dagger);

            QCircuit circuit;
            circuit << H(q[0]) << g << BARRIER({0, 2, 3, 5}) << CNOT(q[1], q[0]);
            const std::vector<QGate> input = circuit.gate_operations(false);
            const Mat expected = circuit_unitary(input, kQubits);
            // The DAG form is exact but for gates synthesized as a whole (an
            // uncontrolled oracle, a controlled TOFFOLI); the circuit form is
            // exact where the linear-depth construction is.
            const bool whole = (g.gate_type() == ORACLE_GATE && controls.empty()) ||
                               (g.gate_type() == TOFFOLI_GATE && !controls.empty());

            const std::vector<QGate> from_circuit = unroll_quantum_circuit(circuit).gate_operations(false);
            // From a program, so that the barrier has a node of its own.
            DAGQCircuit dag;
            dag.from_qprog(QProg(circuit), false, false);
            unroll_quantum_circuit(dag);
            const std::vector<QGate> from_dag = dag.gate_list();
            for (const auto* out : {&from_circuit, &from_dag}) {
                const bool phase_free = out == &from_dag ? whole : !linear_depth_exact(g.gate_type());
                expect_unrolled(*out);
                const Mat got = circuit_unitary(*out, kQubits);
                if (phase_free) {
                    EXPECT_TRUE(equal_up_to_phase(got, expected, 1e-7));
                } else {
                    EXPECT_LT(max_diff(got, expected), 1e-7);
                }
                const std::vector<QGate> b = barriers(*out);
                ASSERT_EQ(b.size(), 1u);
                EXPECT_EQ(b[0].target_qubits(), Qubits({0, 2, 3, 5}));
            }
        }
}

/// Both forms' unrolled gates for `g` applied to random states over n qubits,
/// against the reference operator of `g` itself; exact, phase included.
void expect_both_forms_exact_on_states(const QGate& g, int n, std::mt19937_64& rng)
{
    Mat states(Eigen::Index(1) << n, 2);
    for (Eigen::Index k = 0; k < states.cols(); ++k)
        states.col(k) = random_state(n, rng);
    Mat expected = states;
    apply_reference(g, expected);
    QCircuit circuit;
    circuit << g;
    DAGQCircuit dag(circuit);
    unroll_quantum_circuit(dag);
    for (const auto& out : {unroll_quantum_circuit(circuit).gate_operations(false), dag.gate_list()}) {
        expect_unrolled(out);
        Mat got = states;
        for (const auto& h : out)
            apply_reference(h, got);
        EXPECT_LT(max_diff(got, expected), 1e-9);
    }
}

TEST(InitPassTest, GatesPastTheLinearDepthCapUnrollExactlyInBothForms)
{
    // One and two qubits past the cap the circuit form leaves the linear-depth
    // construction for the DAG form's rules; a controlled TOFFOLI there
    // becomes a multi-controlled X in the DAG form too.
    constexpr int n = int(LinearDepthDecomposition::kMaxQubits) + 2;
    std::mt19937_64 rng(1019);
    std::uniform_real_distribution<double> angle(-M_PI, M_PI);
    auto controls_from = [](int first) {
        Qubits c;
        for (int q = first; q < n; ++q)
            c.push_back(uint64_t(q));
        return c;
    };
    for (int skip : {0, 1}) {
        const int first = 1 + skip;
        const std::vector<QGate> gates = {
            X(0).control(controls_from(first)),
            RY(0, angle(rng)).control(controls_from(first)),
            U4(0, angle(rng), angle(rng), angle(rng), angle(rng)).control(controls_from(first)),
            CNOT(0, first).control(controls_from(first + 1)),
            SWAP(first, 0).control(controls_from(first + 1)),
            RZZ(0, first, angle(rng)).control(controls_from(first + 1)),
            MS(first, 0).control(controls_from(first + 1)),
            QGate(TOFFOLI_GATE, Qubits{uint64_t(first + 1), 0, uint64_t(first)}, {}).control(controls_from(first + 2)),
            QOracle({uint64_t(first), 0}, random_unitary(4, rng)).control(controls_from(first + 1)),
        };
        for (const auto& base : gates)
            for (bool dagger : {false, true}) {
                QGate g = base;
                g.set_dagger(dagger);
                SCOPED_TRACE(g.name() + " on " + std::to_string(g.qubits_num()) + " qubits" +
                             (dagger ? ", adjoint" : ""));
                ASSERT_GT(g.qubits_num(), LinearDepthDecomposition::kMaxQubits);
                expect_both_forms_exact_on_states(g, n, rng);
            }
    }
}

TEST(InitPassTest, FortyControlsUnrollInBoundedTimeAndMemory)
{
    // Gates whose linear-depth expansion would hold about 3^40 gates: both
    // forms unroll them polynomially, in a child capped in time and memory.
    const std::string outcome = run_in_child(
        [] {
            Qubits forty;
            for (uint64_t q = 1; q <= 40; ++q)
                forty.push_back(q);
            const Qubits thirty_eight(forty.begin() + 2, forty.end());
            QCircuit circuit;
            circuit << X(0).control(forty) << RZ(0, 0.3).control(forty) << QGate(TOFFOLI_GATE, Qubits{1, 2, 0}, {}).control(thirty_eight)
                    << SWAP(0, 1).control(Qubits(forty.begin() + 1, forty.end()));
            DAGQCircuit dag(circuit);
            unroll_quantum_circuit(dag);
            const std::vector<QGate> from_circuit = unroll_quantum_circuit(circuit).gate_operations(false);
            const std::vector<QGate> from_dag = dag.gate_list();
            for (const auto* out : {&from_circuit, &from_dag}) {
                if (out->empty() || out->size() > 1000000)
                    return failure_message(out->size(), " gates");
                for (const auto& g : *out)
                    if (g.qubits_num() > 2)
                        return failure_message("a gate on ", g.qubits_num(), " qubits is left");
            }
            return std::string();
        },
        120, rlim_t(2) << 30);
    EXPECT_EQ(outcome, "");
}

/// Distance between two phases, round the circle.
double phase_distance(double a, double b) { return std::abs(std::remainder(a - b, 2 * M_PI)); }

// An oracle's synthesis is exact up to a global phase. Uncontrolled, the
// phase is reported and must make the gates equal the oracle exactly; under
// controls it is put back on them. Oracles of 1 to 6 targets on scattered,
// unsorted qubits of 7, seeded Haar-random, plain and adjoint.
TEST(InitPassTest, OracleSynthesisPhaseIsExactFromOneToSixQubits)
{
    constexpr int n = 7;
    std::mt19937_64 rng(1031);
    for (int targets = 1; targets <= 6; ++targets)
        for (int controls : {0, 1})
            for (bool dagger : {false, true}) {
                SCOPED_TRACE(std::to_string(targets) + " targets, " + std::to_string(controls) + " control(s)" +
                             (dagger ? ", adjoint" : ""));
                const Qubits q = random_qubits(size_t(targets + controls), n, rng);
                const Qubits t(q.begin(), q.begin() + targets);
                QGate g = QOracle(t, random_unitary(1 << targets, rng));
                if (controls > 0)
                    g = g.control(Qubits(q.begin() + targets, q.end()));
                g.set_dagger(dagger);
                double phase = 0;
                const std::vector<QGate> out = unroll_gate(g, phase);
                expect_unrolled(out);
                // On random states: the dense operator of thousands of gates is slow.
                Mat states(Eigen::Index(1) << n, 3);
                for (Eigen::Index k = 0; k < states.cols(); ++k)
                    states.col(k) = random_state(n, rng);
                Mat expected = states;
                apply_reference(g, expected);
                Mat got = states;
                for (const auto& h : out)
                    apply_reference(h, got);
                EXPECT_LT(max_diff(std::polar(1.0, phase) * got, expected), 1e-9);
                if (controls > 0) {
                    EXPECT_EQ(phase, 0.0);
                    continue;
                }
                // The phase the dense product of the whole synthesis gives
                // (slow past five qubits, where the comparison above suffices).
                if (targets > 5)
                    continue;
                Qubits st = t;
                std::sort(st.begin(), st.end());
                EXPECT_LT(phase_distance(phase, global_phase(g.matrix(true), unitary_on(out, st))), 1e-10);
            }
}

// A program holding wide oracles, controlled or not, transpiled without a
// basis: the recorded global phase makes the output the input's operator.
TEST(InitPassTest, TranspiledOracleProgramsKeepTheirPhase)
{
    constexpr int n = 7;
    std::mt19937_64 rng(1033);
    for (int level = 0; level <= 2; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        QProg prog;
        prog << H(0) << QOracle({6, 2, 4, 0, 5}, random_unitary(32, rng)) << CNOT(1, 3)
             << QOracle({3, 1, 5, 6}, random_unitary(16, rng)).control(Qubits{2, 0}) << RZ(4, 0.7)
             << QOracle({1, 0, 2, 3, 4, 5}, random_unitary(64, rng)).dagger();
        Mat states(Eigen::Index(1) << n, 3);
        for (Eigen::Index k = 0; k < states.cols(); ++k)
            states.col(k) = random_state(n, rng);
        Mat expected = states;
        for (const auto& g : prog.gate_operations())
            apply_reference(g, expected);
        const TranspiledProgram out = Transpiler().transpile_with_phase(prog, {}, {}, level, {});
        Mat got = states;
        for (const auto& g : out.prog.gate_operations()) {
            EXPECT_LE(g.qubits_num(), 2u);
            apply_reference(g, got);
        }
        EXPECT_LT(max_diff(std::polar(1.0, out.global_phase) * got, expected), 1e-8);
    }
}

TEST(InitPassTest, DagIsRenumberedAndRebuiltEvenWithoutLargeGates)
{
    QCircuit circuit;
    circuit << H(0) << CNOT(0, 1) << RZ(1, 0.4) << CZ(1, 2);
    DAGQCircuit dag(circuit);
    EXPECT_TRUE(dag.edges().empty());
    unroll_quantum_circuit(dag);
    EXPECT_EQ(dag.nodes(), std::vector<int>({0, 1, 2, 3}));
    std::vector<GateType> kinds;
    for (const auto& g : dag.gate_list())
        kinds.push_back(g.gate_type());
    EXPECT_EQ(kinds, std::vector<GateType>({H_GATE, CNOT_GATE, RZ_GATE, CZ_GATE}));
    EXPECT_EQ(dag.edges(), (std::vector<std::pair<int, int>>{{0, 1}, {1, 2}, {2, 3}}));
}

TEST(InitPassTest, LargeGatesAmongOthersKeepTheirPlace)
{
    std::mt19937_64 rng(1013);
    QCircuit circuit;
    circuit << H(4) << TOFFOLI(0, 1, 2) << RY(3, 0.2) << X(5).control(Qubits{0, 1, 2, 3})
            << CZ(2, 4).control(Qubits{5}) << BARRIER({0, 1, 2, 3, 4, 5}) << SWAP(0, 3).control(Qubits{1, 2})
            << T(2);
    const Mat expected = circuit_unitary(circuit.gate_operations(false), kQubits);
    DAGQCircuit dag(circuit);
    unroll_quantum_circuit(dag);
    const std::vector<QGate> out = dag.gate_list();
    expect_unrolled(out);
    EXPECT_LT(max_diff(circuit_unitary(out, kQubits), expected), 1e-9);
    // The first and last gates stay first and last; indices run 0 .. n-1.
    EXPECT_EQ(out.front().gate_type(), H_GATE);
    EXPECT_EQ(out.back().gate_type(), T_GATE);
    std::vector<int> expected_nodes(out.size());
    std::iota(expected_nodes.begin(), expected_nodes.end(), 0);
    EXPECT_EQ(dag.nodes(), expected_nodes);
    EXPECT_LT(max_diff(circuit_unitary(unroll_quantum_circuit(circuit).gate_operations(false), kQubits), expected),
              1e-9);
}

TEST(InitPassTest, IdentityUnderControlsDisappears)
{
    QCircuit circuit;
    circuit << I(2).control(Qubits{0, 1});
    DAGQCircuit dag(circuit);
    unroll_quantum_circuit(dag);
    EXPECT_TRUE(dag.gate_list().empty());
    EXPECT_TRUE(unroll_quantum_circuit(circuit).gate_operations(false).empty());
}

TEST(InitPassTest, NestedCircuitsComeOutFlat)
{
    QCircuit inner;
    inner << X(2).control(Qubits{0, 1}) << RZ(0, 0.5);
    QCircuit outer;
    outer << H(1) << inner.dagger() << inner.control({3});
    const Mat expected = circuit_unitary(outer.gate_operations(false), 4);
    const QCircuit flat = unroll_quantum_circuit(outer);
    expect_unrolled(flat.gate_operations(false));
    EXPECT_LT(max_diff(circuit_unitary(flat.gate_operations(false), 4), expected), 1e-9);
}

TEST(InitPassTest, RefusesRepeatedQubitsAndLeavesTheDagAlone)
{
    const std::vector<std::pair<QGate, std::string>> refused = {
        {QGate(X_GATE, Qubits{2}, Qubits{0, 0}, {}), "gate X names qubit 0 more than once."},
        {QGate(CNOT_GATE, Qubits{1, 1}, Qubits{3}, {}), "gate CNOT names qubit 1 more than once."},
        {QOracle({0, 1}, Mat::Identity(4, 4)).control(Qubits{1}), "gate ORACLE names qubit 1 more than once."},
        {QGate(CZ_GATE, Qubits{1}, Qubits{2, 3}, {}), "gate CZ needs 2 target qubit(s), got 1."},
    };
    for (const auto& [g, message] : refused) {
        QCircuit circuit;
        circuit << H(0) << g;
        DAGQCircuit dag(circuit);
        expect_failure([&] { unroll_quantum_circuit(dag); }, message);
        ASSERT_EQ(dag.gate_list().size(), 2u);
        EXPECT_EQ(dag.gate_list()[1].control_qubits(), g.control_qubits());
        expect_failure([&] { unroll_quantum_circuit(circuit); }, message);
    }
}

TEST(InitPassTest, PassFormsIgnoreTheParameter)
{
    const TranspilationParameter param({{0, 1}}, "", "", "", "", "", "", 0, {});
    const InitPass pass("default", 1);
    QCircuit circuit;
    circuit << X(3).control(Qubits{0, 1, 2}) << H(0);
    const Mat expected = circuit_unitary(circuit.gate_operations(false), 4);
    DAGQCircuit from_circuit = pass.operate(circuit, param);
    DAGQCircuit dag(circuit);
    pass.operate(dag, param);
    for (auto* d : {&from_circuit, &dag}) {
        expect_unrolled(d->gate_list());
        EXPECT_LT(max_diff(circuit_unitary(d->gate_list(), 4), expected), 1e-9);
    }
    EXPECT_EQ(pass.pass_name, "default");
}

} // namespace
} // namespace Tavrin3
