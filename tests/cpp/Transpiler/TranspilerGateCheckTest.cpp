// What transpile and decompose take from gates that other makers let
// through: a flattened controlled circuit's BARRIER, which carries the
// circuit's controls and still acts as nothing, and gates with parameters
// beyond their kind's, which the kernels ignore. Each is judged against the
// textbook unitary or amplitudes of the same gates without the extras, and
// refusals of what the passes cannot read write no line to standard error.

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/QuantumMachine/MachineTestSupport.h"
#include "Transpiler/ChipBackend.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/Decompose.h"
#include "Transpiler/Transpiler.h"
#include "Transpiler/TranspilerTestSupport.h"
#include "support/ChildProcess.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

using Basis = std::vector<std::string>;

const std::vector<Basis> kBases = {{}, {"U3", "CNOT"}, {"RX", "RY", "RZ", "CZ"}};

std::string basis_name(const Basis& basis)
{
    std::string out = "{";
    for (const std::string& name : basis)
        out += (out.size() > 1 ? "," : "") + name;
    return out + "}";
}

/// The gates of a program in order (measurements as Measure gates).
std::vector<QGate> program_gates(const QProg& prog)
{
    DAGQCircuit dag;
    dag.from_qprog(prog, false, false);
    return dag.gate_list();
}

/// The gates that act on the state: directives left out.
std::vector<QGate> operators_of(const std::vector<QGate>& gates)
{
    std::vector<QGate> out;
    for (const QGate& g : gates)
        if (!gate_traits(g.gate_type()).directive)
            out.push_back(g);
    return out;
}

/// Every gate that acts on the state is of a kind of `basis` (any kind when it is empty).
void expect_in_basis(const std::vector<QGate>& gates, const Basis& basis)
{
    if (basis.empty())
        return;
    for (const QGate& g : operators_of(gates)) {
        bool found = false;
        for (const std::string& name : basis)
            found = found || g.name() == name;
        EXPECT_TRUE(found) << g.name() << " is not in " << basis_name(basis);
        EXPECT_TRUE(g.control_qubits().empty()) << g.name();
    }
}

/// Runs `work`, which must throw std::runtime_error; returns its text and
/// stores what it wrote to standard error.
std::string refusal(const std::function<void()>& work, std::string& err)
{
    testing::internal::CaptureStderr();
    std::string text = "(no exception)";
    try {
        work();
    } catch (const std::runtime_error& e) {
        text = e.what();
    } catch (const std::exception& e) {
        text = std::string("(other exception) ") + e.what();
    }
    err = testing::internal::GetCapturedStderr();
    return text;
}

// ---------------------------------------------------------------------------
// A BARRIER inside a controlled circuit.

/// A circuit controlled by qubit 2 that holds two barriers among its gates:
/// the first on `first_barrier`, the second on qubit 1. Under the control a
/// barrier on one qubit fences two, on two qubits three.
QCircuit controlled_circuit_with_barriers(const Qubits& first_barrier = {0, 1})
{
    QCircuit c;
    c << H(0) << BARRIER(first_barrier) << CNOT(0, 1) << RX(1, 0.3) << BARRIER({1}) << RY(0, 0.7);
    c.control_in_place({2});
    return c;
}

/// The two ways such a circuit reaches transpile: its flattened gates, each
/// barrier with the control of the circuit, or the circuit itself; each after
/// H(2).
struct BarrierProgram {
    const char* what;
    QProg prog;
};

std::vector<BarrierProgram> barrier_programs(const Qubits& first_barrier = {0, 1})
{
    const QCircuit c = controlled_circuit_with_barriers(first_barrier);
    QProg flattened;
    flattened << H(2);
    for (const QGate& g : c.gate_operations(false))
        flattened << g;
    QProg whole;
    whole << H(2) << c;
    return {{"flattened", flattened}, {"as a circuit", whole}};
}

/// Three qubits, all coupled: routing needs no SWAP and keeps the barriers.
const ChipTopology kTriangle = {{0, 1}, {1, 2}, {0, 2}};

ChipBackend triangle_chip(const Basis& basis)
{
    ChipBackend chip;
    chip.chip_topology = kTriangle;
    chip.basic_gates = basis;
    return chip;
}

TEST(TranspilerGateCheck, FlattenedControlledBarriersAreControlledBarriers)
{
    const std::vector<QGate> gates = program_gates(barrier_programs()[0].prog);
    ASSERT_EQ(count_kind(gates, BARRIER_GATE), 2u);
    for (const QGate& g : gates) {
        if (g.gate_type() == BARRIER_GATE) {
            EXPECT_EQ(g.control_qubits(), Qubits({2}));
        }
    }
}

// Without basic gates nothing normalises controls: a controlled barrier of
// any width stays a controlled barrier at every level.
TEST(TranspilerGateCheck, ControlledBarriersPassEveryLevelWithoutABasis)
{
    const Mat want = reference_unitary(operators_of(program_gates(barrier_programs()[0].prog)), 3);
    const Transpiler t;
    for (const BarrierProgram& p : barrier_programs()) {
        for (int level = 0; level <= 2; ++level) {
            SCOPED_TRACE(std::string(p.what) + ", level " + std::to_string(level));
            const std::vector<QGate> out = program_gates(t.transpile(p.prog, {}, {}, level, {}));
            EXPECT_TRUE(equal_up_to_phase(reference_unitary(operators_of(out), 3), want, 1e-8));
            std::vector<Qubits> barriers;
            for (const QGate& g : out)
                if (g.gate_type() == BARRIER_GATE)
                    barriers.push_back(g.qubits());
            EXPECT_EQ(barriers, (std::vector<Qubits>{{2, 0, 1}, {2, 1}}));
        }
        SCOPED_TRACE(std::string(p.what) + ", decompose without names");
        EXPECT_EQ(count_kind(program_gates(decompose(p.prog, {})), BARRIER_GATE), 2u);
    }
}

// With basic gates every gate's controls are normalised first: a barrier
// with one control and one target is left as it is (a controlled barrier),
// one on three qubits in all is refused like any other gate that wide.
TEST(TranspilerGateCheck, ControlledBarriersWithABasisStayOrAreRefusedByTheirWidth)
{
    const Transpiler t;
    using Entry = std::function<QProg(const QProg&, const Basis&)>;
    const std::vector<std::pair<std::string, Entry>> entries = {
        {"transpile, level 0", [&](const QProg& p, const Basis& b) { return t.transpile(p, {}, {}, 0, b); }},
        {"transpile, level 1", [&](const QProg& p, const Basis& b) { return t.transpile(p, {}, {}, 1, b); }},
        {"transpile, level 2", [&](const QProg& p, const Basis& b) { return t.transpile(p, {}, {}, 2, b); }},
        {"transpile with its phase",
         [&](const QProg& p, const Basis& b) { return t.transpile_with_phase(p, {}, {}, 1, b).prog; }},
        {"decompose", [](const QProg& p, const Basis& b) { return decompose(p, b); }},
        {"chip form, level 0",
         [&](const QProg& p, const Basis& b) { return t.transpile(p, triangle_chip(b), {}, 0); }},
        {"chip form, level 2",
         [&](const QProg& p, const Basis& b) { return t.transpile(p, triangle_chip(b), {}, 2); }},
    };
    const std::vector<Basis> bases = {{"U3", "CNOT"}, {"RX", "RY", "RZ", "CZ"}};
    const Basis chip_basis = {"RPHI", "CZ"};
    for (const auto& [entry, run] : entries) {
        const bool chip = entry.rfind("chip", 0) == 0;
        for (const Basis& basis : chip ? std::vector<Basis>{chip_basis} : bases) {
            for (const BarrierProgram& p : barrier_programs({0})) {
                SCOPED_TRACE(entry + ", " + p.what + ", one control and one target, basis " + basis_name(basis));
                const std::vector<QGate> out = program_gates(run(p.prog, basis));
                size_t barriers = 0;
                for (const QGate& g : out) {
                    if (g.gate_type() != BARRIER_GATE)
                        continue;
                    ++barriers;
                    EXPECT_EQ(g.control_qubits().size(), 1u);
                    EXPECT_EQ(g.target_qubits().size(), 1u);
                    if (!chip) { // the chip form places the qubits anew
                        EXPECT_EQ(g.control_qubits(), Qubits({2}));
                    }
                }
                EXPECT_EQ(barriers, 2u);
                if (!chip) {
                    const Mat want = reference_unitary(operators_of(program_gates(p.prog)), 3);
                    EXPECT_TRUE(equal_up_to_phase(reference_unitary(operators_of(out), 3), want, 1e-8));
                    expect_in_basis(out, basis);
                }
            }
            for (const BarrierProgram& p : barrier_programs({0, 1})) {
                SCOPED_TRACE(entry + ", " + p.what + ", one control and two targets, basis " + basis_name(basis));
                std::string err;
                EXPECT_EQ(refusal([&] { run(p.prog, basis); }, err),
                          "BasicTranslationPass only supports one and two qubit gates.");
                EXPECT_EQ(err, "");
            }
        }
    }
    // A circuit's own forms leave directives out of their DAG, so decompose
    // of the circuit takes a barrier of any width.
    for (const Basis& basis : bases) {
        for (const Qubits& first_barrier : {Qubits{0}, Qubits{0, 1}}) {
            SCOPED_TRACE("decompose a circuit, basis " + basis_name(basis) + ", first barrier on " +
                         std::to_string(first_barrier.size()) + " qubit(s)");
            const QCircuit circuit = controlled_circuit_with_barriers(first_barrier);
            const std::vector<QGate> out = decompose(circuit, basis).gate_operations(false);
            EXPECT_TRUE(equal_up_to_phase(reference_unitary(operators_of(out), 3),
                                          reference_unitary(operators_of(circuit.gate_operations(false)), 3), 1e-8));
            EXPECT_EQ(count_kind(out, BARRIER_GATE), 0u);
            expect_in_basis(out, basis);
        }
    }
}

TEST(TranspilerGateCheck, ControlledBarriersPassTheEntriesWithoutTranslation)
{
    const Mat want = reference_unitary(operators_of(program_gates(barrier_programs()[0].prog)), 3);
    const QCircuit circuit = controlled_circuit_with_barriers();
    const Mat want_circuit = reference_unitary(operators_of(circuit.gate_operations(false)), 3);
    const Transpiler t;
    for (const BarrierProgram& p : barrier_programs()) {
        SCOPED_TRACE(p.what);
        for (int level = 0; level <= 2; ++level) {
            TranspiledGates gates = t.transpile_gates(QProg(p.prog), level);
            EXPECT_TRUE(equal_up_to_phase(reference_unitary(operators_of(gates.gates), 3), want, 1e-8));
        }
        const QProg texts = t.transpile(p.prog, {}, "default", "default", "default", "default", "default",
                                        "default", 1, {});
        EXPECT_TRUE(equal_up_to_phase(reference_unitary(operators_of(program_gates(texts)), 3), want, 1e-8));
        // Routed onto a line, which needs SWAPs: barriers are not carried
        // over, the rest is placed on the chip's qubits.
        const ChipTopology line = {{0, 1}, {1, 2}};
        EXPECT_EQ(count_kind(program_gates(t.transpile(p.prog, line, {}, 1, {})), BARRIER_GATE), 0u);
        EXPECT_FALSE(program_gates(t.transpile(p.prog, triangle_chip({}), {}, 1)).empty());
    }
    // A circuit's own forms leave directives out of their DAG.
    const DAGQCircuit dag = t.transpile(circuit, {}, "default", "default", "default", "default", "default",
                                        "default", 1, {});
    EXPECT_TRUE(equal_up_to_phase(reference_unitary(operators_of(dag.gate_list()), 3), want_circuit, 1e-8));
}

// ---------------------------------------------------------------------------
// Parameters beyond the kind's.

/// A gate of `type` with `extra` appended to the parameters it reads.
QGate with_extra(const QGate& gate, GateParams extra)
{
    GateParams params = gate.parameters();
    params.insert(params.end(), extra.begin(), extra.end());
    QGate out(gate.gate_type(), gate.target_qubits(), gate.control_qubits(), params);
    out.set_dagger(gate.is_dagger());
    return out;
}

/// Pairs (plain gate, the same gate with extra parameters) over n qubits:
/// an H on every qubit with one extra angle, then kinds with and without
/// angles of their own carrying one or two extras.
std::vector<std::pair<QGate, QGate>> extra_parameter_gates(size_t n)
{
    std::vector<std::pair<QGate, QGate>> out;
    for (size_t q = 0; q < n; ++q)
        out.emplace_back(H(q), with_extra(H(q), {0.5}));
    const std::vector<std::pair<QGate, GateParams>> more = {
        {RX(0, 0.4), {0.9}},
        {CNOT(0, 1), {0.1}},
        {U3(1, 0.1, 0.2, 0.3), {0.7, -1.0}},
        {TOFFOLI(0, 1, 2), {0.2}},
        {CP(2, 3, 0.6), {1.5}},
        {RZ(3, 0.8).dagger(), {2.5}},
        {S(n - 1).control(Qubits{0}), {0.3}},
    };
    for (const auto& [gate, extra] : more)
        out.emplace_back(gate, with_extra(gate, extra));
    return out;
}

QProg program_of(const std::vector<std::pair<QGate, QGate>>& gates, bool extra)
{
    QProg p;
    for (const auto& pair : gates)
        p << (extra ? pair.second : pair.first);
    return p;
}

/// The state the plain gates make from |0...0>, by the textbook matrices.
Vec reference_state(const std::vector<std::pair<QGate, QGate>>& gates, int n)
{
    Mat state = Mat::Zero(Eigen::Index(1) << n, 1);
    state(0, 0) = 1;
    for (const auto& pair : gates)
        apply_reference(pair.first, state);
    return state.col(0);
}

TEST(TranspilerGateCheck, TheMachineIgnoresExtraParametersBelowAndAboveItsTranspilingSize)
{
    // 10 qubits run as given; 11 are transpiled first, when every gate acts
    // on one or two qubits.
    for (const size_t n : {size_t(10), size_t(11)}) {
        SCOPED_TRACE(std::to_string(n) + " qubits");
        auto gates = extra_parameter_gates(n);
        gates.erase(std::remove_if(gates.begin(), gates.end(),
                                   [](const auto& pair) { return pair.first.qubits_num() > 2; }),
                    gates.end());
        CPUQVM<double> plain, extra;
        plain.run(program_of(gates, false), 1);
        extra.run(program_of(gates, true), 1);
        const Vec got = as_vec(extra.result().m_amplitudes);
        EXPECT_LT((got - as_vec(plain.result().m_amplitudes)).cwiseAbs().maxCoeff(), 1e-9);
        const Vec want = reference_state(gates, int(n));
        EXPECT_TRUE(equal_up_to_phase(Mat(got), Mat(want), 1e-8));
    }
}

TEST(TranspilerGateCheck, TranspileAndDecomposeIgnoreExtraParameters)
{
    const int n = 4;
    const auto gates = extra_parameter_gates(size_t(n));
    std::vector<QGate> plain;
    for (const auto& pair : gates)
        plain.push_back(pair.first);
    const Mat want = reference_unitary(plain, n);
    const QProg prog = program_of(gates, true);
    const Transpiler t;
    for (const Basis& basis : kBases) {
        for (int level = 0; level <= 2; ++level) {
            SCOPED_TRACE("level " + std::to_string(level) + ", basis " + basis_name(basis));
            const std::vector<QGate> out = program_gates(t.transpile(prog, {}, {}, level, basis));
            EXPECT_TRUE(equal_up_to_phase(reference_unitary(out, n), want, 1e-8));
            expect_in_basis(out, basis);
        }
        if (basis.empty())
            continue;
        SCOPED_TRACE("decompose, basis " + basis_name(basis));
        const std::vector<QGate> out = program_gates(decompose(prog, basis));
        EXPECT_TRUE(equal_up_to_phase(reference_unitary(out, n), want, 1e-8));
        expect_in_basis(out, basis);
        QCircuit circuit;
        for (const auto& pair : gates)
            circuit << pair.second;
        const std::vector<QGate> from_circuit = decompose(circuit, basis).gate_operations(false);
        EXPECT_TRUE(equal_up_to_phase(reference_unitary(from_circuit, n), want, 1e-8));
    }
}

// ---------------------------------------------------------------------------
// Refusals: what the passes cannot read, and the mapping's size.

TEST(TranspilerGateCheck, RefusalsAreExceptionsWithoutAFailureLine)
{
    const std::string size_text = "Error: init_mapping.size() != prog.qubits_num()";
    QProg pair;
    pair << CNOT(0, 1);
    ChipBackend chip;
    chip.chip_topology = {{0, 1}, {1, 2}};
    chip.basic_gates = {"RPHI", "CZ"};
    struct Case {
        const char* what;
        QGate gate;
        std::string text;
    };
    const std::vector<Case> gates = {
        {"one parameter too few", QGate(RX_GATE, {0}, {}), "Gate RX on targets [0] needs 1 parameter(s), got 0."},
        {"three of four parameters", QGate(U4_GATE, {1}, {}, {0.1, 0.2, 0.3}),
         "Gate U4 on targets [1] needs 4 parameter(s), got 3."},
        {"IDLE without its duration", QGate(IDLE_GATE, {0}, {}), "Gate IDLE on targets [0] needs 1 parameter(s), got 0."},
        {"one target too few", QGate(CNOT_GATE, {0}, {}), "Gate CNOT needs 2 target qubit(s), got 1: targets [0]."},
        {"a measurement under a control", QGate(MEASURE_GATE, {0}, {1}, {}), "Gate Measure not support control."},
        {"an ECHO controlled by its target", QGate(ECHO_GATE, {1}, {1}, {}),
         "Repeated qubit positions found. Gate ECHO: qubit 1 appears more than once among its controls [1] and "
         "targets [1]."},
    };
    for (const Case& c : gates) {
        SCOPED_TRACE(c.what);
        QProg prog;
        prog << H(0) << c.gate;
        const std::string& text = c.text;
        // In a child: the gate must not reach a pass.
        EXPECT_EQ(run_in_child(
                      [&]() -> std::string {
                          const Transpiler t;
                          const std::vector<std::pair<const char*, std::function<void()>>> entries = {
                              {"transpile", [&] { t.transpile(prog, {}, {}, 2, {}); }},
                              {"transpile to a basis", [&] { t.transpile(prog, {}, {}, 1, {"U3", "CNOT"}); }},
                              {"transpile_gates", [&] { t.transpile_gates(QProg(prog), 2); }},
                              {"transpile onto a chip", [&] { t.transpile(prog, chip, {}, 1); }},
                              {"decompose", [&] { decompose(prog, {"U3", "CNOT"}); }},
                          };
                          for (const auto& [entry, work] : entries) {
                              std::string err;
                              const std::string got = refusal(work, err);
                              if (got != text)
                                  return std::string(entry) + ": " + got;
                              if (!err.empty())
                                  return std::string(entry) + " wrote: " + err;
                          }
                          return "";
                      },
                      60, rlim_t(4) << 30),
                  "");
    }
    const Transpiler t;
    const std::vector<std::pair<const char*, std::function<void()>>> sizes = {
        {"main form", [&] { t.transpile(pair, {{0, 1}, {1, 2}}, {{0, 1}}, 1, {}); }},
        {"chip form", [&] { t.transpile(pair, chip, {{0, 1}, {1, 2}, {2, 0}}, 1); }},
    };
    for (const auto& [what, work] : sizes) {
        SCOPED_TRACE(what);
        std::string err;
        const std::string got = refusal(work, err);
        EXPECT_EQ(got.rfind(size_text, 0), 0u) << got;
        EXPECT_EQ(err, "");
    }
}

// Each entry looks its basic gate names up before it reads a gate, and reads
// the gates before the initial mapping.
TEST(TranspilerGateCheck, NamesAreRefusedBeforeGatesAndGatesBeforeTheMapping)
{
    const std::string unknown = "FOO not supported by the basic_gates";
    const std::string repeated = "Repeated qubit positions found. Gate CNOT: qubit 1 ";
    QProg prog;
    prog << H(0) << QGate(CNOT_GATE, {1, 1}, {});
    // A QIF whose branch holds the same gate: the branch is transpiled on its own.
    const QProg outer("QINIT 2\nCREG 1\nQIF c[0]\nX q[1]\nQELSE\nX q[0]\nQENDIF\n", false);
    QProg qif;
    for (const ProgOperation& op : outer.m_operations)
        if (const QProg* branch = std::get_if<QProg>(&op); branch && branch->is_qif())
            qif = *branch;
    ASSERT_TRUE(qif.is_qif());
    std::get<QProg>(qif.m_operations.front()) << QGate(CNOT_GATE, {1, 1}, {});
    ChipBackend chip;
    chip.chip_topology = {{0, 1}, {1, 2}};
    chip.basic_gates = {"FOO"};
    const QubitMapping short_mapping = {{0, 0}};
    const Transpiler t;
    struct Case {
        const char* what;
        std::function<void()> work;
        const std::string& starts;
    };
    const std::vector<Case> cases = {
        {"main form", [&] { t.transpile(prog, {}, {}, 1, {"FOO"}); }, unknown},
        {"main form, short mapping", [&] { t.transpile(prog, {{0, 1}}, short_mapping, 1, {"FOO"}); }, unknown},
        {"main form, a QIF", [&] { t.transpile(qif, {}, {}, 1, {"FOO"}); }, unknown},
        {"with its phase", [&] { t.transpile_with_phase(prog, {}, {}, 2, {"U3", "FOO"}); }, unknown},
        {"chip form", [&] { t.transpile(prog, chip, {}, 1); }, unknown},
        {"decompose", [&] { decompose(prog, {"CZ", "FOO"}); }, unknown},
        {"main form, known names, short mapping",
         [&] { t.transpile(prog, {{0, 1}}, short_mapping, 1, {"U3", "CNOT"}); }, repeated},
        {"main form, a QIF, known names", [&] { t.transpile(qif, {}, {}, 1, {"U3", "CNOT"}); }, repeated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string err;
        const std::string got = refusal(c.work, err);
        EXPECT_EQ(got.rfind(c.starts, 0), 0u) << got;
        EXPECT_EQ(err, "");
    }
}

} // namespace
} // namespace Tavrin3
