// The transpiler driver and its default passes: the pass list, gate names,
// initial mappings (refusals under a time limit), levels, branch programs and
// the global phase the passes leave out. Results are judged by their
// textbook unitary, not by gate lists.

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/QuantumMachine/MachineTestSupport.h"
#include "Transpiler/DagTestSupport.h"
#include "Transpiler/DefaultTranspilationPasses.h"
#include "Transpiler/Transpiler.h"
#include "support/TimeLimit.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

// Largest entrywise absolute difference of two matrices; the tests compare it against 1e-9 when a
// global phase is restored, and against 1e-14 for the phase gate alone.
double max_diff(const Mat& a, const Mat& b) { return (a - b).cwiseAbs().maxCoeff(); }

/// Every gate acts on one or two qubits.
void expect_small_gates(const std::vector<QGate>& gates)
{
    // Only the qubit count is checked here, and a failure names the offending gate; whether the
    // qubits are distinct is not tested.
    for (const QGate& g : gates)
        EXPECT_LE(g.qubits_num(), 2u) << g.name();
}

/// The gates of a program in order (measurements as Measure gates).
std::vector<QGate> program_gates(const QProg& prog)
{
    // A flat, ordered gate list is read back through a DAG. That is the form reference_unitary and
    // the gate-count checks take, whether the program came from the caller or from transpile.
    DAGQCircuit dag;
    dag.from_qprog(prog, false, false);
    return dag.gate_list();
}

// Streams the gates into a fresh QProg in list order, so random gate lists can be handed to the
// program forms of transpile.
QProg program_of(const std::vector<QGate>& gates)
{
    QProg p;
    for (const QGate& g : gates)
        p << g;
    return p;
}

/// work() must throw std::runtime_error with exactly `message`, and finish
/// within the time limit (a loop or a wild index would not).
template <class Work>
void expect_refused(Work work, const std::string& message)
{
    // The outcome is turned into a string: the exception text, or a sentinel when nothing is
    // thrown. A missing refusal then fails the EXPECT_EQ instead of passing, and exceptions of
    // other types leave the lambda uncaught.
    const std::string got = within_time_limit([work]() -> std::string {
        try {
            work();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(no exception)";
    });
    EXPECT_EQ(got, message);
}

/// Records what every run hands to a pass.
class ProbePass : public TranspilationPass {
public:
    using TranspilationPass::TranspilationPass;
    // Leaves the DAG untouched and only appends a snapshot of what the driver handed over:
    // heuristic text, level, gate kinds, coupling-graph node count, gate count and layout. A
    // Transpiler built from probes alone therefore returns its input unchanged.
    void operate(DAGQCircuit& dag, const TranspilationParameter& param) const override
    {
        seen.push_back({param.routing_heuristic, param.optimization_level, param.basic_gate_types,
                        param.coupling_graph.node_ids().size(), dag.get_num_gates(), dag.layout});
    }
    // The circuit form only wraps the circuit in a DAG, so the driver's DAG-based run still
    // reaches the recording overload above.
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter&) const override
    {
        return DAGQCircuit(circuit);
    }
    struct Seen {
        std::string heuristic;
        int level;
        std::vector<GateType> kinds;
        size_t chip_nodes;
        size_t gates;
        std::unordered_map<int, int> layout;
    };
    // Mutable so the const operate can append to it; tests clear it before each run they inspect.
    mutable std::vector<Seen> seen;
};

TEST(DefaultTranspilationPasses, ListsTheFiveSharedPassesInOrder)
{
    const auto first = DefaultTranspilationPasses().get_transpilation_passes();
    const auto second = DefaultTranspilationPasses().get_transpilation_passes();
    ASSERT_EQ(first.size(), 5u);
    ASSERT_EQ(second.size(), 5u);
    // Equal addresses across two instances show that the list refers to the same static pass
    // objects rather than copying them.
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(&first[i].get(), &second[i].get());
    std::vector<std::string> names;
    for (const TranspilationPass& p : first)
        names.push_back(p.pass_name);
    EXPECT_EQ(names, (std::vector<std::string>{"default", "pre", "default", "default", "post"}));
    EXPECT_EQ(&first[0].get(), &DefaultTranspilationPasses::m_init_pass);
    EXPECT_EQ(&first[1].get(), &DefaultTranspilationPasses::m_pre_optimization_pass);
    EXPECT_EQ(&first[2].get(), &DefaultTranspilationPasses::m_layout_pass);
    EXPECT_EQ(&first[3].get(), &DefaultTranspilationPasses::m_routing_pass);
    EXPECT_EQ(&first[4].get(), &DefaultTranspilationPasses::m_post_optimization_pass);
    EXPECT_TRUE(DefaultTranspilationPasses::m_pre_optimization_pass.is_pre);
    EXPECT_FALSE(DefaultTranspilationPasses::m_post_optimization_pass.is_pre);
    // The scheduling pass is not among the five listed, yet its int_option is still checked
    // alongside the init pass.
    for (const int v : {DefaultTranspilationPasses::m_init_pass.int_option,
                        DefaultTranspilationPasses::m_scheduling_pass.int_option})
        EXPECT_EQ(v, 1);

    // A default-constructed Transpiler uses exactly the same five pass objects, in the same order.
    const Transpiler t;
    ASSERT_EQ(t.passes().size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(&t.passes()[i].get(), &first[i].get());
}

TEST(Transpiler, GateNames)
{
    EXPECT_EQ(basic_gate_kinds({"H", "CZ", "RX"}), (std::vector<GateType>{H_GATE, CZ_GATE, RX_GATE}));
    EXPECT_EQ(basic_gate_kinds({"CNOT", "CNOT"}), (std::vector<GateType>{CNOT_GATE, CNOT_GATE}));
    EXPECT_TRUE(basic_gate_kinds({}).empty());
    QProg prog;
    prog << H(0) << CNOT(0, 1);
    // In each list the last name is the rejected one: lower-case "h", "cz" after a valid "H", the
    // empty name, and "NOPE" after a valid "CNOT". The message quotes that name.
    for (const std::vector<std::string>& names :
         {std::vector<std::string>{"h"}, {"H", "cz"}, {""}, {"CNOT", "NOPE"}}) {
        const std::string bad = names.back();
        expect_runtime_error([&] { Transpiler().transpile(prog, {}, {}, 2, names); },
                             bad + " not supported by the basic_gates");
    }
}

TEST(Transpiler, WithoutBasicGatesTheResultIsTheOptimisedProgram)
{
    for (uint64_t seed = 0; seed < 12; ++seed) {
        RandomCircuitSpec spec;
        // The qubit count cycles through 3, 4, 5 as the seed grows.
        spec.qubits = 3 + static_cast<int>(seed % 3);
        spec.gates = 40;
        spec.two_qubit_share = 0.45;
        std::mt19937_64 rng(2600 + seed);
        std::vector<QGate> gates = random_gates(spec, rng);
        // Gates on three qubits go through the init pass.
        gates.push_back(TOFFOLI(0, 1, 2));
        // A two-control RY and an eight-by-eight oracle join the Toffoli, so every seed carries
        // three-qubit gates that must come out as gates on at most two qubits.
        gates.push_back(RY(1, 0.4).control({0, 2}));
        gates.push_back(QOracle({2, 0, 1}, random_unitary(8, rng)));
        const int n = spec.qubits;
        const Mat want = reference_unitary(gates, n);
        size_t unrolled = 0;
        for (const int level : {0, 1, 2}) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << " level " << level);
            // transpile_with_phase returns the phase the passes dropped; multiplying it back makes
            // the comparison exact, while the plain form at the next step is only checked up to a
            // phase.
            const TranspiledProgram out = Transpiler().transpile_with_phase(program_of(gates), {}, {}, level, {});
            const std::vector<QGate> after = program_gates(out.prog);
            expect_small_gates(after);
            const Mat got = reference_unitary(after, n);
            EXPECT_LT(max_diff(std::exp(kI1 * out.global_phase) * got, want), 1e-9);
            const QProg plain = Transpiler().transpile(program_of(gates), {}, {}, level, {});
            EXPECT_TRUE(equal_up_to_phase(reference_unitary(program_gates(plain), n), want, 1e-9));
            // This relies on the loop order 0, 1, 2. Level 0's gate count becomes the baseline,
            // and levels 1 and 2 must each be strictly smaller; if level 0 gives 60 gates, both
            // must give at most 59.
            if (level == 0)
                unrolled = after.size();
            else
                EXPECT_LT(after.size(), unrolled);
        }
    }
}

TEST(Transpiler, MeasurementsStayOnTheirQubitsAndBits)
{
    QProg prog;
    // The two CZ gates on 3 and 5 cancel, yet both measurements must keep their qubit and
    // classical bit after level 2.
    prog << H(3) << CNOT(3, 5) << CZ(3, 5) << CZ(3, 5) << QMeasure(5, 2) << QMeasure(3, 0);
    const QProg out = Transpiler().transpile(prog, {}, {}, 2, {});
    EXPECT_EQ(out.measure_qubits(), (Qubits{3, 5}));
    EXPECT_EQ(out.measure_cbits(), (CBits{0, 2}));
    CPUQVM<double> a, b;
    a.run(prog, 1);
    b.run(out, 1);
    // The final state vectors of the one-shot runs of both programs must agree entrywise to 1e-12.
    EXPECT_LT((as_vec(a.result().m_amplitudes) - as_vec(b.result().m_amplitudes)).cwiseAbs().maxCoeff(),
              1e-12);
}

TEST(Transpiler, LevelsAboveTwoAndNegativeLevelsAreRefusedByTheOptimisation)
{
    QProg prog;
    prog << H(0) << CNOT(0, 1);
    // The levels 3, 7 and -1 are each refused with the same message.
    for (const int level : {3, 7, -1})
        expect_runtime_error([&] { Transpiler().transpile(prog, {}, {}, level, {}); },
                             "optimization_level only supports 0,1,2");
}

TEST(Transpiler, TextsFollowTheLevelAndEveryPassSeesOneParameter)
{
    ProbePass first("first", 1), second("second", 1);
    const Transpiler t({first, second});
    QProg prog;
    prog << H(0) << CNOT(0, 1) << QMeasure(1, 0);
    // Levels 5 and -1 run without error here because only probes are installed, so the driver
    // hands any level on. The heuristic text is "default" for levels 0 and 1 and "decay" for every
    // other value.
    for (const int level : {0, 1, 2, 5, -1}) {
        first.seen.clear();
        second.seen.clear();
        t.transpile(prog, {}, {}, level, {});
        ASSERT_EQ(first.seen.size(), 1u);
        ASSERT_EQ(second.seen.size(), 1u);
        const std::string heuristic = level == 0 || level == 1 ? "default" : "decay";
        EXPECT_EQ(first.seen[0].heuristic, heuristic) << level;
        EXPECT_EQ(first.seen[0].level, level);
        EXPECT_EQ(first.seen[0].chip_nodes, 0u);
        // Three gates reach the pass: H, CNOT, and the measurement counted as a gate.
        EXPECT_EQ(first.seen[0].gates, 3u);
        EXPECT_EQ(second.seen[0].heuristic, heuristic);
    }
    // The topology and the mapping reach the passes; the DAG holds the layout.
    first.seen.clear();
    // The two edges give three coupling-graph nodes, and the given mapping arrives as the DAG's
    // layout, not inside the parameter.
    t.transpile(prog, {{0, 1}, {1, 2}}, {{0, 2}, {1, 1}}, 1, {});
    ASSERT_EQ(first.seen.size(), 1u);
    EXPECT_EQ(first.seen[0].chip_nodes, 3u);
    EXPECT_EQ(first.seen[0].layout, (std::unordered_map<int, int>{{0, 2}, {1, 1}}));

    // The three pass-runner forms hand their own texts and kinds on unchanged.
    first.seen.clear();
    DAGQCircuit dag;
    dag.append_node(H(0));
    // In the DAG form the routing text "lookahead" is passed on as given, whatever the level. The
    // kinds list and the two-node topology arrive unchanged.
    t.transpile(dag, {{0, 1}}, "a", "b", "lookahead", "d", "e", "f", 1, {CZ_GATE});
    t.transpile(QCircuit() << H(0) << X(1), {}, "a", "b", "basic", "d", "e", "f", 0, {});
    const QProg same = t.transpile(prog, {}, "a", "b", "c", "d", "e", "f", 2, {U3_GATE, CZ_GATE});
    ASSERT_EQ(first.seen.size(), 3u);
    EXPECT_EQ(first.seen[0].heuristic, "lookahead");
    EXPECT_EQ(first.seen[0].kinds, (std::vector<GateType>{CZ_GATE}));
    EXPECT_EQ(first.seen[0].chip_nodes, 2u);
    // The circuit form's H and X arrive as two gates.
    EXPECT_EQ(first.seen[1].gates, 2u);
    EXPECT_EQ(first.seen[2].kinds, (std::vector<GateType>{U3_GATE, CZ_GATE}));
    // The probes change nothing, so the program form returns the input's three gates.
    EXPECT_EQ(program_gates(same).size(), 3u);
}

TEST(Transpiler, InitialMappingsAreCheckedBeforeAnyPassRuns)
{
    ProbePass probe("probe", 1);
    const Transpiler t({probe});
    QProg three;
    three << H(0) << CNOT(0, 1) << CNOT(1, 2);
    QProg one;
    one << H(0);
    QProg pair;
    pair << CNOT(0, 1);
    const ChipTopology line = {{0, 1}, {1, 2}};
    struct Case {
        const char* what;
        QProg prog;
        ChipTopology topology;
        QubitMapping mapping;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"too few entries", three, line, {{0, 0}, {1, 1}},
         "Error: init_mapping.size() != prog.qubits_num(). "
         "init_mapping has 2 entries but the program has 3 qubits; give each of them one chip qubit; program qubits "
         "without an entry: 2"},
        {"too few entries, no chip", three, {}, {{0, 0}},
         "Error: init_mapping.size() != prog.qubits_num(). "
         "init_mapping has 1 entry but the program has 3 qubits; give each of them one chip qubit; program qubits "
         "without an entry: 1, 2; physical qubits not in the chip_topology (it has no qubits): 0"},
        {"too few entries, one of them off the chip", pair, line, {{0, 4}},
         "Error: init_mapping.size() != prog.qubits_num(). "
         "init_mapping has 1 entry but the program has 2 qubits; give each of them one chip qubit; program qubits "
         "without an entry: 1; physical qubits not in the chip_topology (its qubits are 0, 1, 2): 4"},
        {"too many entries", one, line, {{0, 0}, {5, 1}},
         "Error: init_mapping.size() != prog.qubits_num(). "
         "init_mapping has 2 entries but the program has 1 qubit; give each of them one chip qubit; keys that are "
         "no program qubit: 5"},
        {"physical qubit off the chip", one, {{0, 1}}, {{0, 5}},
         "The physical qubit 5 in init_mapping  are not in the chip_topology"},
        {"any entry without a chip", one, {}, {{0, 0}},
         "The physical qubit 0 in init_mapping  are not in the chip_topology"},
        {"logic qubit not in the program", one, {{0, 1}}, {{7, 1}},
         "The logic qubit 7 in init_mapping are not in the prog"},
        {"negative logic qubit", one, {{0, 1}}, {{-1, 1}}, "The logic qubit -1 in init_mapping are not in the prog"},
        {"two logic qubits on one physical qubit", pair, line, {{0, 1}, {1, 1}},
         "The physical qubit 1 in init_mapping is given to more than one logic qubit"},
        {"negative physical qubit", one, line, {{0, -1}},
         "The physical qubit -1 in init_mapping  are not in the chip_topology"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probe.seen.clear();
        expect_refused([&t, c] { t.transpile(c.prog, c.topology, c.mapping, 2, {}); }, c.message);
        // An empty record proves each refusal happens before the first pass runs.
        EXPECT_TRUE(probe.seen.empty());
    }
    // Every program qubit with its own node passes.
    probe.seen.clear();
    // Three logic qubits on three distinct nodes of the line, with every qubit mapped, are
    // accepted, and the probe runs once.
    t.transpile(three, line, {{0, 2}, {1, 1}, {2, 0}}, 2, {});
    EXPECT_EQ(probe.seen.size(), 1u);
}

TEST(Transpiler, ChipFormMappingChecks)
{
    ProbePass probe("probe", 1);
    const Transpiler t({probe});
    ChipBackend chip;
    chip.chip_topology = {{0, 1}, {1, 2}, {2, 3}};
    QProg one;
    one << H(0);
    QProg pair;
    pair << CNOT(0, 1);
    // The register size, not the set of used qubits, is what the chip form counts.
    QProg sparse; // register of three qubits, of which qubit 1 is unused
    sparse << CNOT(0, 2);
    struct Case {
        const char* what;
        QProg prog;
        QubitMapping mapping;
        std::string message;
    };
    // Unlike the topology form, off-chip keys or values get a message without the qubit number,
    // and an extra key beyond the program is reported as a logic qubit not in the program.
    const std::vector<Case> cases = {
        {"size against the register", sparse, {{0, 0}, {2, 1}},
         "Error: init_mapping.size() != prog.qubits_num(). "
         "init_mapping has 2 entries but the program's register has 3 qubits; give each of them one chip qubit; "
         "program qubits without an entry: 1"},
        {"key off the chip", one, {{7, 0}}, "The qubits in init_mapping  are not in the chip_topology"},
        {"value off the chip", one, {{0, 9}}, "The qubits in init_mapping  are not in the chip_topology"},
        {"key on the chip but not a program qubit", one, {{3, 0}},
         "The logic qubit 3 in init_mapping are not in the prog"},
        {"a program qubit left without an entry", pair, {{0, 1}, {2, 2}},
         "The logic qubit 2 in init_mapping are not in the prog"},
        {"two logic qubits on one physical qubit", pair, {{0, 2}, {1, 2}},
         "The physical qubit 2 in init_mapping is given to more than one logic qubit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        probe.seen.clear();
        expect_refused([&t, &chip, c] { t.transpile(c.prog, chip, c.mapping, 2); }, c.message);
        EXPECT_TRUE(probe.seen.empty());
    }
    probe.seen.clear();
    // Mapping the unused register qubit 1 as well satisfies the size check; all four chip nodes
    // reach the pass, and level 1 picks "default".
    t.transpile(sparse, chip, {{0, 3}, {1, 0}, {2, 2}}, 1);
    ASSERT_EQ(probe.seen.size(), 1u);
    EXPECT_EQ(probe.seen[0].chip_nodes, 4u);
    EXPECT_EQ(probe.seen[0].heuristic, "default");

    ChipBackend named = chip;
    // The backend's own basic_gates are validated: "CZ" is accepted, and the error names "rphi".
    named.basic_gates = {"CZ", "rphi"};
    expect_runtime_error([&] { t.transpile(one, named, {}, 2); }, "rphi not supported by the basic_gates");
}

/// An ordinary program holding a QIF on bit 0 and its top-level QIF.
struct Branchy {
    QProg prog;
    QProg qif;
};

Branchy branchy_program()
{
    // The text prepares X on q[0] and measures it into c[0], so the QIF branch always runs; the
    // ELSE branch holds a single X.
    const QProg prog("QINIT 3\nCREG 2\nX q[0]\nMEASURE q[0],c[0]\nQIF c[0]\nX q[1]\nCZ q[1],q[2]\nH q[2]\n"
                     "CZ q[1],q[2]\nCZ q[1],q[2]\nH q[2]\nQELSE\nX q[2]\nQENDIF\nMEASURE q[1],c[1]\n",
                     false);
    // The first nested program among the operations is taken as the QIF. If none is found, the
    // failure is recorded and an empty program is returned, so callers still run.
    for (const ProgOperation& op : prog.operations())
        if (const QProg* branch = std::get_if<QProg>(&op))
            return {prog, *branch};
    ADD_FAILURE() << "no QIF in the program";
    return {prog, QProg()};
}

TEST(Transpiler, BranchProgramsTranspileBranchByBranch)
{
    const Branchy b = branchy_program();
    ASSERT_TRUE(b.qif.is_qif());
    // A QIF given alone must stay a QIF with the same number of branch expressions and operations.
    const QProg out = Transpiler().transpile(b.qif, {}, {}, 2, {});
    EXPECT_TRUE(out.is_qif());
    EXPECT_EQ(out.branch_exps().size(), b.qif.branch_exps().size());
    ASSERT_EQ(out.m_operations.size(), b.qif.m_operations.size());
    for (size_t i = 0; i < out.m_operations.size(); ++i) {
        const std::vector<QGate> before = program_gates(std::get<QProg>(b.qif.m_operations[i]));
        const std::vector<QGate> after = program_gates(std::get<QProg>(out.m_operations[i]));
        // Each branch is compared as a three-qubit unitary up to a phase, so level-2 cancellations
        // inside a branch are allowed.
        EXPECT_TRUE(equal_up_to_phase(reference_unitary(after, 3), reference_unitary(before, 3), 1e-9));
    }

    // A branch program holding a gate directly is not a program of programs.
    QProg broken = b.qif;
    // A bare gate among a QIF's operations makes the driver's std::get of a program throw, and the
    // test expects exactly that exception type.
    broken.m_operations.push_back(X(0));
    EXPECT_THROW(Transpiler().transpile(broken, {}, {}, 2, {}), std::bad_variant_access);

    // The branch keeps its condition when it sits inside an ordinary program:
    // the transpiled program runs as the given one does.
    const QProg whole = Transpiler().transpile(b.prog, {}, {}, 2, {});
    EXPECT_TRUE(whole.m_control_flow);
    CPUQVM<double> before, after;
    before.run(b.prog, 50);
    after.run(whole, 50);
    // The branch sets q[1], so both bits read 1 on all 50 shots, before and after transpiling.
    EXPECT_EQ(before.result().m_counts, (std::unordered_map<std::string, uint64_t>{{"11", 50}}));
    EXPECT_EQ(after.result().m_counts, before.result().m_counts);
    EXPECT_LT((as_vec(before.result().m_amplitudes) - as_vec(after.result().m_amplitudes))
                  .cwiseAbs()
                  .maxCoeff(),
              1e-12);
}

TEST(Transpiler, LoopProgramsKeepTheirLoop)
{
    // Flip qubit 1 until it reads 0; CZ CZ inside the body vanishes at level 2.
    const QProg prog("QINIT 2\nCREG 2\nX q[1]\nMEASURE q[1],c[0]\nQWHILE c[0]\nCZ q[0],q[1]\nCZ q[0],q[1]\n"
                     "H q[1]\nMEASURE q[1],c[0]\nQENDWHILE\nMEASURE q[0],c[1]\n",
                     false);
    // The loop program is transpiled as a whole at level 2; the loop must then survive as a nested
    // program for which is_qwhile holds.
    const QProg out = Transpiler().transpile(prog, {}, {}, 2, {});
    bool loop = false;
    for (const ProgOperation& op : out.operations())
        if (const QProg* body = std::get_if<QProg>(&op))
            loop = loop || body->is_qwhile();
    EXPECT_TRUE(loop);
    for (const ProgOperation& op : prog.operations())
        if (const QProg* whole = std::get_if<QProg>(&op)) {
            const QProg alone = Transpiler().transpile(*whole, {}, {}, 2, {});
            EXPECT_TRUE(alone.is_qwhile());
            // Transpiled alone, the loop body loses gates, since the CZ pair cancels.
            EXPECT_LT(program_gates(alone).size(), program_gates(*whole).size());
        }
    CPUQVM<double> before, after;
    before.run(prog, 400);
    after.run(out, 400);
    // The loop ends only when q[1] reads 0 and q[0] is never flipped, so every shot ends as "00"
    // however many iterations run.
    EXPECT_EQ(before.result().m_counts, (std::unordered_map<std::string, uint64_t>{{"00", 400}}));
    EXPECT_EQ(after.result().m_counts, before.result().m_counts);
}

TEST(Transpiler, BranchesAndKrausOperationsAreRefusedOnAChip)
{
    const Branchy b = branchy_program();
    const ChipTopology line = {{0, 1}, {1, 2}};
    const std::string refusal = "Transpiler::transpile: a program with QIF, QWHILE or Kraus operations cannot be "
                                "routed onto a chip topology; transpile it without one";
    // The QIF alone and the program holding it are both refused on a chip with the same text.
    expect_refused([b, line] { Transpiler().transpile(b.qif, line, {}, 2, {}); }, refusal);
    expect_refused([b, line] { Transpiler().transpile(b.prog, line, {}, 2, {}); }, refusal);

    QProg kraus;
    kraus << H(0) << Karus(Qubits{0}, KarusMatrices{{1, 0, 0, 1}}) << CNOT(0, 1);
    expect_refused([kraus, line] { Transpiler().transpile(kraus, line, {}, 2, {}); }, refusal);
    ChipBackend chip;
    chip.chip_topology = line;
    // The chip-backend form gives its own wording for the same refusal.
    expect_refused([kraus, chip] { Transpiler().transpile(kraus, chip, {}, 2); },
                   "Transpiler::transpile: a program with QIF, QWHILE or Kraus operations cannot be transpiled "
                   "for a chip backend");

    // Without a chip a Kraus operation stays between its transpiled neighbours.
    const QProg out = Transpiler().transpile(kraus, {}, {}, 2, {});
    std::vector<size_t> kinds;
    for (const ProgOperation& op : out.m_operations)
        kinds.push_back(op.index());
    // Read as variant indices, the two gates stay single operations of index 0 on either side of
    // the Kraus operation of index 2.
    EXPECT_EQ(kinds, (std::vector<size_t>{0, 2, 0}));
}

TEST(Transpiler, SharedTranspilerOnSeveralThreads)
{
    // The default passes keep no state: calls at once on several threads give
    // the results of calls one at a time.
    std::mt19937_64 rng(909);
    std::vector<QProg> progs;
    std::vector<Mat> want;
    for (int k = 0; k < 4; ++k) {
        RandomCircuitSpec spec;
        spec.qubits = 4;
        spec.gates = 300;
        spec.two_qubit_share = 0.5;
        const std::vector<QGate> gates = random_gates(spec, rng);
        progs.push_back(program_of(gates));
        want.push_back(reference_unitary(gates, 4));
    }
    // One const Transpiler is shared; each thread writes only its own slot of out, and all threads
    // are joined before any result is read.
    const Transpiler shared;
    std::vector<TranspiledProgram> out(progs.size());
    std::vector<std::thread> threads;
    for (size_t k = 0; k < progs.size(); ++k)
        threads.emplace_back([&, k] { out[k] = shared.transpile_with_phase(progs[k], {}, {}, 2, {}); });
    for (std::thread& t : threads)
        t.join();
    for (size_t k = 0; k < progs.size(); ++k)
        EXPECT_LT(max_diff(std::exp(kI1 * out[k].global_phase) * reference_unitary(program_gates(out[k].prog), 4),
                           want[k]),
                  1e-9);
}

TEST(Transpiler, GlobalPhaseGate)
{
    QProg prog;
    prog << H(2) << CNOT(2, 0);
    // A whole multiple of 2π adds no gate, so the two gates stay.
    const QProg same = with_global_phase(prog, 4 * M_PI, 2);
    EXPECT_EQ(program_gates(same).size(), 2u);
    const QProg turned = with_global_phase(prog, 0.9, 2);
    const std::vector<QGate> gates = program_gates(turned);
    // A phase of 0.9 adds exactly one gate, and the three-qubit unitary equals the original times
    // exp(0.9 i).
    ASSERT_EQ(gates.size(), 3u);
    EXPECT_LT(max_diff(reference_unitary(gates, 3), std::exp(kI1 * 0.9) * reference_unitary(program_gates(prog), 3)),
              1e-14);
}

} // namespace
} // namespace Tavrin3
