// Gates that do not fit their kind: too few or too many targets or
// parameters, a qubit named twice, a control on a directive, an oracle matrix
// of the wrong size. Each is refused with a text that names the kind; every
// gate the factory makes passes.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/GateCheck.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/ChipBackend.h"
#include "Transpiler/Decompose.h"
#include "Transpiler/Transpiler.h"
#include "Utils/Failure.h"
#include "support/ChildProcess.h"
#include "support/ExpectFailure.h"

namespace Tavrin3 {
namespace {

using Mat = Eigen::MatrixXcd;

// The layout of each kind a gate is made of with a fixed number of targets:
// the qubits and angles its maker function takes (IDLE: its duration).
struct Arity {
    GateType type;
    std::size_t targets;
    std::size_t params;
};

// Only kinds with a fixed target count are listed, so BARRIER and ORACLE are tested on their own
// further down. Every row has at least one target, so the tests can always pop one target off a
// well-formed list.
const std::vector<Arity> kArities = {
    {P0_GATE, 1, 0},      {P1_GATE, 1, 0},     {I_GATE, 1, 0},      {X_GATE, 1, 0},    {Y_GATE, 1, 0},
    {Z_GATE, 1, 0},       {X1_GATE, 1, 0},     {Y1_GATE, 1, 0},     {Z1_GATE, 1, 0},   {H_GATE, 1, 0},
    {T_GATE, 1, 0},       {S_GATE, 1, 0},      {P_GATE, 1, 1},      {RX_GATE, 1, 1},   {RY_GATE, 1, 1},
    {RZ_GATE, 1, 1},      {RPHI_GATE, 1, 2},   {U1_GATE, 1, 1},     {U2_GATE, 1, 2},   {U3_GATE, 1, 3},
    {U4_GATE, 1, 4},      {P00_GATE, 2, 0},    {P11_GATE, 2, 0},    {CNOT_GATE, 2, 0}, {CZ_GATE, 2, 0},
    {CU_GATE, 2, 4},      {CP_GATE, 2, 1},     {MS_GATE, 2, 0},     {RYY_GATE, 2, 1},  {RXX_GATE, 2, 1},
    {RZZ_GATE, 2, 1},     {RZX_GATE, 2, 1},    {ISWAP_GATE, 2, 0},  {SQISWAP_GATE, 2, 0},
    {SWAP_GATE, 2, 0},    {TOFFOLI_GATE, 3, 0}, {MEASURE_GATE, 1, 0}, {ECHO_GATE, 1, 0}, {IDLE_GATE, 1, 1},
};

// The four kinds these tests treat as directives. BARRIER is not in kArities but is listed here
// for completeness. The tests use this to expect "not support control." rather than a
// repeated-qubit refusal.
bool is_directive(GateType type)
{
    return type == MEASURE_GATE || type == ECHO_GATE || type == IDLE_GATE || type == BARRIER_GATE;
}

// Odd qubits 1, 3, 5, … so n = 3 gives {1, 3, 5}. None of them equals 0, 100 or 101, so any qubit
// the tests add is never a repeat, and only the count is wrong.
Qubits first_qubits(std::size_t n)
{
    Qubits q;
    for (std::size_t i = 0; i < n; ++i)
        q.push_back(uint64_t(2 * i + 1));
    return q;
}

// The refusal of `gate`, which must name its kind as "Gate <name>" and hold `part`.
void expect_fault(const QGate& gate, const std::string& kind, const std::string& part)
{
    // An empty optional means the gate was accepted; otherwise it holds the refusal text.
    const std::optional<std::string> fault = gate_fault(gate);
    ASSERT_TRUE(fault.has_value()) << "accepted";
    const auto at = fault->find("Gate " + kind);
    ASSERT_NE(at, std::string::npos) << *fault;
    // 5 is the length of "Gate ", so this reads the character just after the name. For "Gate RX on
    // …", at + 7 is ' '. This keeps RX from matching inside "Gate RXX". If the name ends the text,
    // operator[] yields '\0' and the check fails.
    const char after = (*fault)[at + 5 + kind.size()];
    EXPECT_TRUE(after == ' ' || after == ':') << *fault;
    EXPECT_NE(fault->find(part), std::string::npos) << *fault;
}

// Each listed kind must accept its exact layout and refuse one target or one parameter fewer or
// more, plus repeated qubits or controls as its kind dictates.
TEST(GateCheck, EveryKindRefusesOtherCountsOfTargetsAndParameters)
{
    for (const Arity& a : kArities) {
        const std::string name = gate_type_name(a.type);
        SCOPED_TRACE(name);
        const Qubits targets = first_qubits(a.targets);
        // All angles are 0.25, so the value never matters, only the count.
        const GateParams params(a.params, 0.25);
        EXPECT_EQ(gate_fault(QGate(a.type, targets, params)), std::nullopt);

        Qubits fewer = targets;
        // For one-target kinds this leaves an empty target list.
        fewer.pop_back();
        expect_fault(QGate(a.type, fewer, params), name, "target qubit(s), got");
        Qubits more = targets;
        // 100 is never among the odd qubits, so the only fault is the count.
        more.push_back(100);
        expect_fault(QGate(a.type, more, params), name, "target qubit(s), got");
        // Only kinds that take an angle can have one too few.
        if (a.params > 0)
            expect_fault(QGate(a.type, targets, GateParams(a.params - 1, 0.25)), name, "parameter(s), got");
        expect_fault(QGate(a.type, targets, GateParams(a.params + 1, 0.25)), name, "parameter(s), got");

        if (is_directive(a.type)) {
            // A directive is refused for any control, so the repeat checks below do not apply to
            // it.
            expect_fault(QGate(a.type, targets, {100}, params), name, "not support control.");
            continue;
        }
        // A control on a target, and a target listed twice.
        expect_fault(QGate(a.type, targets, {targets.back()}, params), name, "Repeated qubit positions found.");
        // One target cannot be listed twice by replacing it with itself, so this needs at least
        // two; CNOT {1, 3} becomes {1, 1}.
        if (a.targets >= 2) {
            Qubits twice = targets;
            twice.back() = twice.front();
            expect_fault(QGate(a.type, twice, params), name, "Repeated qubit positions found.");
        }
        // Controls that are not targets are any gate's own.
        EXPECT_EQ(gate_fault(QGate(a.type, targets, {100, 101}, params)), std::nullopt);
    }
}

// Held to what the passes read: more parameters than the kind's, and
// controls on a directive that acts as nothing, pass; the rest is refused as
// when held exactly.
TEST(GateCheck, ReadableGatesMayCarryMoreParametersAndDirectivesControls)
{
    // GateFit::Readable is the lenient mode; gate_fault without it is the strict one.
    const auto readable_fault = [](const QGate& gate) { return gate_fault(gate, GateFit::Readable); };
    for (const Arity& a : kArities) {
        const std::string name = gate_type_name(a.type);
        SCOPED_TRACE(name);
        const Qubits targets = first_qubits(a.targets);
        const GateParams params(a.params, 0.25);
        EXPECT_EQ(readable_fault(QGate(a.type, targets, params)), std::nullopt);
        // Two extra angles pass here, while the first test shows a single extra one is refused
        // strictly.
        EXPECT_EQ(readable_fault(QGate(a.type, targets, GateParams(a.params + 2, 0.25))), std::nullopt);
        if (a.params > 0) {
            const QGate fewer_params(a.type, targets, GateParams(a.params - 1, 0.25));
            // Too few parameters is refused with exactly the same text as in strict mode.
            EXPECT_EQ(readable_fault(fewer_params), gate_fault(fewer_params));
        }
        Qubits fewer = targets;
        fewer.pop_back();
        EXPECT_EQ(readable_fault(QGate(a.type, fewer, params)), gate_fault(QGate(a.type, fewer, params)));
        const QGate on_target(a.type, targets, {targets.back()}, params);
        const QGate apart(a.type, targets, {100, 101}, params);
        // MEASURE keeps refusing controls in the lenient mode, even ones apart from its targets,
        // with this exact text.
        if (a.type == MEASURE_GATE) {
            EXPECT_EQ(readable_fault(apart), "Gate Measure not support control.");
        } else {
            // A control on a target is refused; one apart from them is any gate's own.
            EXPECT_EQ(readable_fault(apart), std::nullopt);
            // Strictly, ECHO and IDLE still report the control itself, while other kinds report
            // the repeat.
            expect_fault(on_target, name, is_directive(a.type) ? "not support control." : "Repeated qubit");
            const auto fault = readable_fault(on_target);
            ASSERT_TRUE(fault.has_value());
            // In the lenient mode, the same gate is refused for the repeat, with the kind named
            // right after the sentence and followed by ':'. This holds for the directives ECHO and
            // IDLE as well.
            EXPECT_NE(fault->find("Repeated qubit positions found. Gate " + name + ":"), std::string::npos) << *fault;
        }
    }
    // A barrier's controls name more qubits it fences, repeated ones included.
    EXPECT_EQ(readable_fault(QGate(BARRIER_GATE, {0, 1}, {2}, {})), std::nullopt);
    // A control equal to a target and a parameter both pass for a barrier in the lenient mode.
    EXPECT_EQ(readable_fault(QGate(BARRIER_GATE, {0, 1}, {1}, {0.5})), std::nullopt);
    // An oracle without a matrix and a NOP are refused the same in both modes.
    EXPECT_EQ(readable_fault(QGate(ORACLE_GATE, {0}, {})), gate_fault(QGate(ORACLE_GATE, {0}, {})));
    EXPECT_EQ(readable_fault(QGate(GATE_NOP, {0}, {})), gate_fault(QGate(GATE_NOP, {0}, {})));
}

TEST(GateCheck, KindsNoGateIsMadeOfAreRefused)
{
    // The three-argument constructor takes targets and parameters, with no controls.
    expect_fault(QGate(GATE_NOP, {0}, {}), "GATE_NOP", "no gate acts as this kind");
    expect_fault(QGate(GATE_UNDEFINED, {0}, {}), "GATE_UNDEFINED", "no gate acts as this kind");
    // A kind overwritten past the name table is named by its number.
    QGate overwritten = H(0);
    // CRX_GATE is set directly, bypassing any constructor. The test expects its numeric value, 48,
    // in the text in place of a name.
    overwritten.m_gate_type = CRX_GATE;
    const auto fault = gate_fault(overwritten);
    ASSERT_TRUE(fault.has_value());
    EXPECT_NE(fault->find("of kind 48"), std::string::npos) << *fault;
}

TEST(GateCheck, OracleNeedsItsSquareMatrixOfTwoToTheTargets)
{
    // Two targets need 2^2 = 4 rows and columns.
    const QGate ok = QOracle({0, 2}, Mat::Identity(4, 4));
    EXPECT_EQ(gate_fault(ok), std::nullopt);
    // With no targets, n = 0 and the matrix is 2^0 = 1 square.
    EXPECT_EQ(gate_fault(QOracle({}, Mat::Identity(1, 1))), std::nullopt);
    // Qubit 1 is not a target, so controlling on it is allowed.
    EXPECT_EQ(gate_fault(ok.control(Qubits{1})), std::nullopt);

    const std::string shape = "takes a 2^n x 2^n unitary for n targets: expected 4 x 4, got ";
    // Built from the kind, an oracle has no matrix.
    expect_fault(QGate(ORACLE_GATE, {0, 2}, {}), "ORACLE", shape + "0 x 0.");
    // A copy of the valid oracle whose matrix is then replaced, so only the shape is wrong.
    QGate resized = ok;
    resized.m_matrix = Mat::Identity(3, 3);
    expect_fault(resized, "ORACLE", shape + "3 x 3.");
    resized.m_matrix = Mat::Identity(4, 2);
    // Non-square: the row count matches, but the column count does not.
    expect_fault(resized, "ORACLE", shape + "4 x 2.");
    expect_fault(QOracle({0, 0}, Mat::Identity(4, 4)), "ORACLE", "Repeated qubit positions found.");
    // Qubit 2 is already a target of the oracle.
    expect_fault(ok.control(Qubits{2}), "ORACLE", "Repeated qubit positions found.");
    // With four arguments the order is targets, controls, parameters, so 0.5 is an angle the
    // oracle does not take.
    expect_fault(QGate(ORACLE_GATE, {0}, {}, {0.5}), "ORACLE", "parameter(s), got 1");
}

TEST(GateCheck, BarrierTakesAnyTargetsButNoControl)
{
    // Any target count passes, including none and a repeated qubit {1, 1}.
    for (const Qubits& targets : {Qubits{}, Qubits{0}, Qubits{0, 1, 2}, Qubits{1, 1}})
        EXPECT_EQ(gate_fault(QGate(BARRIER_GATE, targets, {})), std::nullopt);
    expect_fault(QGate(BARRIER_GATE, {0}, {1}, {}), "BARRIER", "not support control.");
    // Here {0.5} is the parameter list, which a barrier must leave empty.
    expect_fault(QGate(BARRIER_GATE, {0}, {0.5}), "BARRIER", "parameter(s), got 1");
}

TEST(GateCheck, GatesTheFactoryMakesPass)
{
    // Three distinct qubits and four angles cover the largest kind in the list. Because strict
    // checking refuses extra parameters, each gate built must use only as many as its kind takes.
    const Qubits qubits = {4, 1, 7};
    const GateParams params = {0.1, 0.2, 0.3, 0.4};
    for (const char* name : {"ECHO", "IDLE", "H",  "T",   "S",   "X",    "Y",       "Z",    "I",   "X1",
                             "Y1",   "Z1",   "P",  "RX",  "RY",  "RZ",   "CRX",     "CRY",  "CRZ", "U1",
                             "U2",   "RPHI", "U3", "U4",  "CZ",  "MS",   "CNOT",    "SWAP", "ISWAP",
                             "SQISWAP", "CP", "CU", "RXX", "RYY", "RZZ", "RZX", "TOFFOLI"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(gate_fault(create_gate(name, qubits, params)), std::nullopt);
    }
    EXPECT_EQ(gate_fault(BARRIER({0, 3})), std::nullopt);
    // Adjoint and added controls keep an RX gate valid.
    EXPECT_EQ(gate_fault(RX(0, 0.1).dagger().control(Qubits{2, 3})), std::nullopt);
}

TEST(GateCheck, CheckedGateWritesTheFailureLineOfTheConstructor)
{
    // A valid layout comes back with its parameters unchanged.
    EXPECT_EQ(checked_gate(CU_GATE, {0, 1}, {2}, {1, 2, 3, 4}).parameters(), GateParams({1, 2, 3, 4}));
    TestSupport::expect_failure([] { checked_gate(RX_GATE, {0}, {}, {}); },
                                "Gate RX on targets [0] needs 1 parameter(s), got 0.");
    TestSupport::expect_failure([] { checked_gate(CNOT_GATE, {0}, {}, {}); },
                                "Gate CNOT needs 2 target qubit(s), got 1: targets [0].");
    TestSupport::expect_failure(
        [] { checked_gate(CNOT_GATE, {0, 0}, {}, {}); },
        "Repeated qubit positions found. Gate CNOT: qubit 0 appears more than once among its controls [] and "
        "targets [0, 0].");
    // The failure line goes to stderr, so it is captured and inspected.
    testing::internal::CaptureStderr();
    EXPECT_THROW(checked_gate(U3_GATE, {0}, {}, {0.1}), std::runtime_error);
    const std::string line = testing::internal::GetCapturedStderr();
    // rfind at position 0 tests that the line starts with the file name.
    EXPECT_EQ(line.rfind("GateCheck.cpp ", 0), 0u) << line;
    EXPECT_NE(line.find(" QGate Gate U3 "), std::string::npos) << line;
    // An unnamed kind fails as the constructor does.
    EXPECT_THROW(checked_gate(static_cast<GateType>(14), {0}, {}, {}), std::out_of_range);
}

// The malformed gates of the tables above, each with the name of its kind.
std::vector<std::pair<QGate, std::string>> malformed_gates()
{
    std::vector<std::pair<QGate, std::string>> out;
    for (const Arity& a : kArities) {
        const std::string name = gate_type_name(a.type);
        const Qubits targets = first_qubits(a.targets);
        const GateParams params(a.params, 0.25);
        Qubits fewer = targets;
        fewer.pop_back();
        Qubits more = targets;
        // 0 is never among the odd qubits from first_qubits, so this adds a target without a
        // repeat.
        more.push_back(0);
        out.emplace_back(QGate(a.type, fewer, params), name);
        out.emplace_back(QGate(a.type, more, params), name);
        if (a.params > 0)
            out.emplace_back(QGate(a.type, targets, GateParams(a.params - 1, 0.25)), name);
        // The control repeats the first target.
        out.emplace_back(QGate(a.type, targets, {targets.front()}, params), name);
    }
    // Built from the kind, the oracle has no matrix.
    out.emplace_back(QGate(ORACLE_GATE, {0, 1}, {}), "ORACLE");
    QGate resized = QOracle({0, 1}, Mat::Identity(4, 4));
    resized.m_matrix = Mat::Identity(3, 3);
    out.emplace_back(resized, "ORACLE");
    out.emplace_back(QOracle({1, 1}, Mat::Identity(4, 4)), "ORACLE");
    // A repeat produced through the CNOT maker rather than the constructor.
    out.emplace_back(CNOT(0, 0), "CNOT");
    return out;
}

// "" when `work` throws std::runtime_error naming the kind, else what it did.
template <class Work>
std::string refusal_of(const std::string& entry, const std::string& kind, Work&& work)
{
    try {
        work();
        // Normal completion means the gate slipped through this entry.
        return entry + " accepted the gate";
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        // The message must carry "Gate " followed by the kind's name.
        if (text.find("Gate " + kind) == std::string::npos)
            return entry + ": the text does not name " + kind + ": " + text;
        return "";
    } catch (const std::exception& e) {
        return entry + " threw " + e.what();
    }
}

using Entries = std::vector<std::pair<std::string, std::function<void()>>>;

// Every entry of transpile and decompose, on a program that holds `gate`
// after a well-formed one, directly or deep inside a loop body's circuit.
template <class Use>
auto at_every_entry(const QGate& gate, Use&& use)
{
    QCircuit inner;
    // H(2) comes first, so the malformed gate is not the first one a pass reads.
    inner << H(2) << gate;
    QCircuit outer;
    outer << X(0) << inner;
    QProg body;
    body << outer;
    QProg loop;
    loop << body;
    // Switching the program's kind makes `loop` a while loop whose body holds the malformed gate
    // three levels down.
    loop.m_kind = QProg::kQWhileKind;
    QProg direct;
    direct << H(0) << gate;
    QProg nested;
    nested << H(0) << loop;

    const std::vector<std::string> basis = {"U3", "CNOT"};
    // A line of four qubits, 0-1-2-3.
    const ChipTopology line = {{0, 1}, {1, 2}, {2, 3}};
    ChipBackend chip;
    chip.chip_topology = line;
    chip.basic_gates = {"RPHI", "CZ"};
    const Transpiler t;
    Entries entries;
    // Each entry below is added once for the flat program and once for the nested one.
    for (const QProg* prog : {&direct, &nested}) {
        const QProg& p = *prog;
        for (int level = 0; level <= 2; ++level) {
            // The lambdas hold references to locals of this function. That is why the entries are
            // handed to `use` here instead of being returned.
            entries.emplace_back("transpile", [&t, &p, level] { t.transpile(p, {}, {}, level, {}); });
            entries.emplace_back("transpile to a basis",
                                 [&t, &p, &basis, level] { t.transpile(p, {}, {}, level, basis); });
            entries.emplace_back("transpile with phase",
                                 [&t, &p, &basis, level] { t.transpile_with_phase(p, {}, {}, level, basis); });
            // transpile_gates receives a copy of the program.
            entries.emplace_back("transpile_gates", [&t, &p, level] { t.transpile_gates(QProg(p), level); });
        }
        entries.emplace_back("transpile onto a line", [&t, &p, &line, &basis] { t.transpile(p, line, {}, 1, basis); });
        // The chip form refuses a loop before it reads the gates.
        if (prog == &direct)
            entries.emplace_back("transpile onto a chip", [&t, &p, &chip] { t.transpile(p, chip, {}, 1); });
        entries.emplace_back("transpile with texts", [&t, &p] {
            t.transpile(p, {}, "default", "default", "default", "default", "default", "default", 1, {});
        });
        entries.emplace_back("decompose", [&p, &basis] { decompose(p, basis); });
    }
    // The circuit forms are run only on `outer`, which already holds the gate inside `inner`.
    entries.emplace_back("transpile a circuit", [&t, &outer] {
        t.transpile(outer, {}, "default", "default", "default", "default", "default", "default", 1, {});
    });
    entries.emplace_back("decompose a circuit", [&outer, &basis] { decompose(outer, basis); });
    return use(entries);
}

std::string refused_at_every_entry(const QGate& gate, const std::string& kind)
{
    // Installs a sink that discards each text passed to it.
    set_failure_sink([](const std::string&) {});
    return at_every_entry(gate, [&kind](const Entries& entries) -> std::string {
        // The loop stops at the first entry that accepts the gate or refuses it wrongly, and
        // returns that entry's message.
        for (auto& [entry, work] : entries) {
            const std::string failure = refusal_of(entry, kind, work);
            if (!failure.empty())
                return failure;
        }
        return "";
    });
}

// What each entry does with `gate`: "" when it succeeds, else the text it threw.
std::vector<std::string> outcomes_at_every_entry(const QGate& gate)
{
    // One outcome per entry, in the fixed order at_every_entry builds. Two calls therefore line up
    // index by index.
    return at_every_entry(gate, [](const Entries& entries) {
        std::vector<std::string> out;
        for (auto& [entry, work] : entries) {
            try {
                work();
                out.emplace_back("");
            } catch (const std::exception& e) {
                // The entry's name is prefixed, so outcomes from different entries with the same
                // error text stay distinct.
                out.push_back(entry + ": " + e.what());
            }
        }
        return out;
    });
}

TEST(GateCheck, TranspileAndDecomposeRefuseMalformedGatesAtTheirEntries)
{
    for (const auto& [gate, kind] : malformed_gates()) {
        // The trace gives the counts, since several malformed gates share a kind.
        SCOPED_TRACE(kind + " on " + std::to_string(gate.m_targets.size()) + " target(s), " +
                     std::to_string(gate.m_controls.size()) + " control(s), " +
                     std::to_string(gate.m_parameters.size()) + " parameter(s)");
        // Structured bindings cannot be captured by a lambda under C++17, so they are rebound to
        // plain references first.
        const QGate& g = gate;
        const std::string& k = kind;
        // Runs every entry in a child process with the limits 60 and rlim_t(4) << 30, which is 4
        // GiB. The child's result must be an empty string.
        EXPECT_EQ(TestSupport::run_in_child([&] { return refused_at_every_entry(g, k); }, 60, rlim_t(4) << 30), "");
    }
}

// The passes and kernels read the parameters a kind takes and ignore any
// beyond them: a gate with one more does at every entry what the gate
// without it does, and is not refused.
TEST(GateCheck, TranspileAndDecomposeIgnoreParametersBeyondTheKinds)
{
    for (const Arity& a : kArities) {
        const std::string name = gate_type_name(a.type);
        SCOPED_TRACE(name);
        const Qubits targets = first_qubits(a.targets);
        const QGate plain(a.type, targets, GateParams(a.params, 0.25));
        // One more angle than the kind takes, which the lenient mode accepts.
        const QGate extra(a.type, targets, GateParams(a.params + 1, 0.25));
        EXPECT_EQ(gate_fault(extra, GateFit::Readable), std::nullopt);
        EXPECT_EQ(TestSupport::run_in_child(
                      [&]() -> std::string {
                          // The sink is set inside the child, where the entries run.
                          set_failure_sink([](const std::string&) {});
                          const std::vector<std::string> want = outcomes_at_every_entry(plain);
                          const std::vector<std::string> got = outcomes_at_every_entry(extra);
                          // Both lists come from the same entry order, so they have equal length.
                          for (std::size_t i = 0; i < want.size(); ++i)
                              if (got[i] != want[i])
                                  return "with the extra parameter \"" + got[i] + "\", without \"" + want[i] + "\"";
                          return "";
                      },
                      60, rlim_t(4) << 30),
                  "");
    }
}

} // namespace
} // namespace Tavrin3
