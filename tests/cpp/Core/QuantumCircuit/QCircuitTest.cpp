/*
 * Checks the tables a QCircuit keeps beside its operation list (the qubit register, the adjoint
 * runs and the control segments) by reading its members directly, along with naming, the nesting
 * cap and the QMeasure and Karus value types. Small helpers turn the stored operations, runs and
 * segments into strings and pairs, so each test can compare them with literal expectations. Tests
 * build circuits with operator<<, then call dagger_in_place, control_in_place or clear, and check
 * the tables after each step. Names come from process-wide counters, so tests compare differences
 * in name numbers rather than absolute values.
 */
#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/Karus.h"
#include "Core/QuantumCircuit/Nesting.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "support/ExpectFailure.h"

using namespace Tavrin3;

namespace {

// One letter per stored operation: the gate's name, or "C" for a nested circuit.
std::string stored(const QCircuit& c)
{
    std::string s;
    // Anything in the variant that is not a QGate is written as C, so "HCX" means H, then a nested
    // circuit, then X.
    for (const auto& op : c.m_operations)
        s += std::holds_alternative<QGate>(op) ? std::get<QGate>(op).name() : std::string("C");
    return s;
}

// Gives each adjoint run as (m_count, m_dagger) in stored order. The AdjointRuns cases read
// m_count as the number of consecutive operations covered, so {2, true} marks the first two as
// adjoint.
std::vector<std::pair<uint64_t, bool>> runs(const QCircuit& c)
{
    std::vector<std::pair<uint64_t, bool>> r;
    for (const auto& run : c.m_dagger_runs)
        r.emplace_back(run.m_count, run.m_dagger);
    return r;
}

// Gives each control segment as (m_count, qubits). In ControlSegments, {2, {5, 6}} followed by {3,
// {6}} means operations 0 and 1 carry 5 and 6, and operation 2 carries only 6.
std::vector<std::pair<uint64_t, Qubits>> segments(const QCircuit& c)
{
    std::vector<std::pair<uint64_t, Qubits>> r;
    for (const auto& s : c.m_control_segments)
        r.emplace_back(s.m_count, s.m_qubits);
    return r;
}

// Checks that the name starts with the prefix and an underscore, then parses what follows:
// "QCircuit_12" with prefix "QCircuit" gives 12. The check does not stop the test, so a name of
// another shape still reaches std::stoi, which throws on a non-number.
int name_number(const std::string& name, const std::string& prefix)
{
    EXPECT_EQ(name.rfind(prefix + "_", 0), 0u) << name;
    return std::stoi(name.substr(prefix.size() + 1));
}

} // namespace

TEST(NameGenerator, NumbersCountPerPrefix)
{
    QCircuit a;
    QCircuit b;
    const int na = name_number(a.m_name, "QCircuit");
    EXPECT_EQ(name_number(b.m_name, "QCircuit"), na + 1);
    // A copy keeps its source's name and draws no number, which is why c below is na + 2 and not
    // na + 3.
    QCircuit copy(a);
    EXPECT_EQ(copy.m_name, a.m_name);
    // A prefix used nowhere else starts at 0 and rises by one per call, without moving the
    // QCircuit counter.
    const std::string p0 = NameGenerator::generate_name("SomePrefixOfThisTest");
    const std::string p1 = NameGenerator::generate_name("SomePrefixOfThisTest");
    EXPECT_EQ(p0, "SomePrefixOfThisTest_0");
    EXPECT_EQ(p1, "SomePrefixOfThisTest_1");
    QCircuit c;
    EXPECT_EQ(name_number(c.m_name, "QCircuit"), na + 2);
}

TEST(QuantumRegister, ConstructionAndGrowth)
{
    // The unnamed register is named after the counter value read here plus one, with no
    // underscore.
    const uint64_t k = QuantumRegister::next_instances_counter();
    QuantumRegister unnamed(3);
    EXPECT_EQ(unnamed.m_name, "QuantumRegister" + std::to_string(k + 1));
    EXPECT_EQ(unnamed.m_qubits, Qubits({0, 1, 2}));
    EXPECT_EQ(unnamed.m_size, 3u);
    EXPECT_FALSE(unnamed.m_cache_valid);

    QuantumRegister named(2, "r");
    EXPECT_EQ(named.m_name, "r");
    EXPECT_EQ(named.m_qubits, Qubits({0, 1}));

    // Qubit 1 is already present and is not repeated. The new qubits keep their given order, and
    // the size becomes the largest qubit plus one: 7 + 1 = 8.
    named.add_qubits({7, 1, 4});
    EXPECT_EQ(named.m_qubits, Qubits({0, 1, 7, 4}));
    EXPECT_EQ(named.m_size, 8u) << "size never shrinks below largest + 1";

    // The constructor writes an error line to stderr before throwing, so that output is captured
    // and compared exactly after the catch.
    testing::internal::CaptureStderr();
    try {
        QuantumRegister bad(2, "", {0, 1, 2});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "error number of qubits provided.");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "QuantumRegister 110 QuantumRegister error number of qubits provided.\n");
}

TEST(QCircuit, QubitCache)
{
    QCircuit three(3);
    EXPECT_EQ(three.qubits(), Qubits({0, 1, 2}));
    // A qubit outside the register grows it: 5 is appended and the size becomes 6.
    three << H(5);
    EXPECT_EQ(three.qubits(), Qubits({0, 1, 2, 5}));
    EXPECT_EQ(three.m_register.m_size, 6u);

    QCircuit c;
    c << H(2) << X(0);
    EXPECT_EQ(c.qubits(), Qubits({2, 0})) << "first-seen order, not sorted";
    // target_qubits leaves out only the circuit's own controls, so the gate's extra control 4 is
    // still listed, after 2 and 0 and before its target 1.
    c << CNOT(0, 1).control(Qubits{4});
    EXPECT_EQ(c.target_qubits(), Qubits({2, 0, 4, 1}));

    // A nested circuit brings its controls and qubits.
    QCircuit inner;
    inner << H(6);
    inner.control_in_place({8});
    QCircuit outer;
    // The inner circuit's control 8 becomes an ordinary qubit of outer, listed before 6. Outer's
    // own control 9 then goes first in qubits() and is dropped by target_qubits.
    outer << inner;
    EXPECT_EQ(outer.qubits(), Qubits({8, 6}));
    outer.control_in_place({9});
    EXPECT_EQ(outer.qubits(), Qubits({9, 8, 6}));
    EXPECT_EQ(outer.target_qubits(), Qubits({8, 6}));

    // The register never shrinks.
    QCircuit d;
    d << H(0) << X(1);
    EXPECT_EQ(d.qubits(), Qubits({0, 1}));
    // clear empties the operations but keeps the register, so qubits 0 and 1 are still reported.
    d.clear();
    EXPECT_EQ(d.qubits(), Qubits({0, 1}));
    EXPECT_TRUE(d.m_operations.empty());
}

// Long registers look membership up in a set; the order and the size must be
// those a plain first-seen list gives, across small and huge qubit numbers,
// repeats and a replaced list.
TEST(QuantumRegister, LongListsKeepFirstSeenOrder)
{
    // The fixed seed makes the run repeatable. Every fifth qubit lands near 2^24, so the size runs
    // far past the list length, while the small range repeats often.
    std::mt19937_64 rng(515);
    std::uniform_int_distribution<uint64_t> small(0, 300);
    std::uniform_int_distribution<uint64_t> huge(uint64_t{1} << 24, (uint64_t{1} << 24) + 50);
    QuantumRegister reg(0, "r");
    Qubits expected;
    uint64_t largest = 0;
    for (int i = 0; i < 3000; ++i) {
        const uint64_t q = (i % 5 == 0) ? huge(rng) : small(rng);
        reg.add_qubit(q);
        // The reference is a linear first-seen search, which the register's order must match.
        if (std::find(expected.begin(), expected.end(), q) == expected.end())
            expected.push_back(q);
        largest = std::max(largest, q);
    }
    EXPECT_EQ(reg.m_qubits, expected);
    EXPECT_EQ(reg.m_size, largest + 1);

    Qubits replaced(40);
    for (uint64_t k = 0; k < replaced.size(); ++k)
        replaced[k] = 100 + k;
    // The list is replaced by 100 to 139. Of the five added after, 100 and 139 are present and the
    // second 5 repeats the first, so only 5 and 140 are appended.
    reg.assign_qubits(replaced);
    reg.add_qubits({5, 100, 139, 140, 5});
    replaced.push_back(5);
    replaced.push_back(140);
    EXPECT_EQ(reg.m_qubits, replaced);
}

TEST(QCircuit, WideCircuitsReserveNothingUpFront)
{
    // Ten million qubits set the register size without reserving room for that many operations.
    QCircuit wide(10000000);
    EXPECT_EQ(wide.m_operations.capacity(), 0u);
    EXPECT_EQ(wide.m_register.m_size, 10000000u);
    wide << BARRIER({0, 9999999});
    EXPECT_EQ(wide.qubits().size(), 10000000u);
}

// Appending refuses to nest past the cap and changes nothing; everything up
// to the cap walks and prints without running out of stack.
TEST(QCircuit, NestingDepthIsCapped)
{
    // The starting circuit has depth 1, and each of the kMaxNestingDepth - 1 passes wraps it once
    // more, ending exactly at the cap.
    QCircuit c;
    c << H(0);
    EXPECT_EQ(nesting_depth(c), 1u);
    for (std::size_t level = 1; level < kMaxNestingDepth; ++level) {
        QCircuit outer;
        // Moving the nest in and back out avoids copying every inner level on each pass.
        outer << std::move(c);
        c = std::move(outer);
    }
    EXPECT_EQ(nesting_depth(c), kMaxNestingDepth);
    QCircuit top;
    top << X(1);
    // Putting c inside top would pass the cap by one level, so the append throws this text and top
    // keeps only its X.
    const std::string message = "nesting a circuit or program of " + std::to_string(kMaxNestingDepth) +
                                " levels would pass the limit of " + std::to_string(kMaxNestingDepth) +
                                " levels of circuits and programs inside one another";
    TestSupport::expect_failure([&] { top << c; }, message);
    EXPECT_EQ(top.m_operations.size(), 1u);
    QProg prog;
    TestSupport::expect_failure([&] { prog << c; }, message);
    EXPECT_TRUE(prog.m_operations.empty());
    // A program made from the circuit wraps it, one level past the cap, and
    // runs, fuses and flattens; it cannot be nested further.
    QProg wrapped(c);
    // Flattening reaches the single H at the bottom of the deepest nest.
    EXPECT_EQ(nesting_depth(wrapped), kMaxNestingDepth + 1);
    EXPECT_EQ(wrapped.flatten().m_operations.size(), 1u);
    // The message names the depth of the thing being appended, here kMaxNestingDepth + 1.
    TestSupport::expect_failure([&] { QProg() << wrapped; },
                                "nesting a circuit or program of " + std::to_string(kMaxNestingDepth + 1) +
                                    " levels would pass the limit of " + std::to_string(kMaxNestingDepth) +
                                    " levels of circuits and programs inside one another");
    QCircuit fused = c;
    fused.fusion();
    EXPECT_EQ(fused.gate_operations().size(), 1u);

    // Each call below walks every level of the deepest allowed nest.
    EXPECT_EQ(c.gate_operations().size(), 1u);
    EXPECT_EQ(c.depth(), 1u);
    EXPECT_EQ(c.count_ops().at("H"), 1);
    EXPECT_NE(c.kestalir().find("H q[0]"), std::string::npos);
    EXPECT_EQ(c.dagger().gate_operations().size(), 1u);
}

// The adjoint-run table: stored order and runs after each step.
TEST(QCircuit, AdjointRuns)
{
    // One scenario: the steps in turn, then the expected stored order, adjoint runs and flags.
    struct Case {
        const char* what;
        std::vector<std::string> steps; // a gate name to append, or "D" for dagger_in_place
        std::string order;
        std::vector<std::pair<uint64_t, bool>> runs;
        std::vector<bool> adjoint;      // is_dagger at positions 0, 1, ... and one past the end
    };
    // Traced for "A B D C D": H and X are stored, and the first dagger reverses them to XH under
    // one run of 2. Y is appended, and the second dagger reverses all three to YHX, leaving Y
    // adjoint and H and X plain, so the runs are {1, true} and {2, false}.
    const std::vector<Case> cases = {
        {"A B D", {"H", "X", "D"}, "XH", {{2, true}}, {true, true, false}},
        {"A B D C D", {"H", "X", "D", "Y", "D"}, "YHX", {{1, true}, {2, false}},
         {true, false, false, false}},
        {"A D D B D", {"H", "D", "D", "X", "D"}, "XH", {{1, true}, {1, true}}, {true, true, false}},
        {"A B D D", {"H", "X", "D", "D"}, "HX", {{2, false}}, {false, false, false}},
        {"empty D", {"D"}, "", {}, {false}},
    };
    for (const auto& tc : cases) {
        QCircuit c;
        for (const auto& step : tc.steps) {
            if (step == "D")
                c.dagger_in_place();
            else
                c << create_gate(step, {0}, {});
        }
        EXPECT_EQ(stored(c), tc.order) << tc.what;
        EXPECT_EQ(runs(c), tc.runs) << tc.what;
        // The last index is one past the end, which reports false in every case.
        for (uint64_t i = 0; i < tc.adjoint.size(); ++i)
            EXPECT_EQ(c.is_dagger(i), tc.adjoint[i]) << tc.what << " at " << i;
        // dagger_marks has one entry per stored operation, so the past-the-end flag is dropped.
        std::vector<bool> marks(tc.adjoint.begin(), tc.adjoint.end() - 1);
        EXPECT_EQ(c.dagger_marks(), marks) << tc.what;
    }
}

TEST(QCircuit, DaggerCopyAndSetDagger)
{
    QCircuit c;
    c << H(0) << X(1);
    // dagger returns an adjoint copy with the same name, and c keeps its order and has no runs.
    const QCircuit d = c.dagger();
    EXPECT_EQ(stored(c), "HX");
    EXPECT_TRUE(c.m_dagger_runs.empty());
    EXPECT_EQ(stored(d), "XH");
    EXPECT_EQ(d.m_name, c.m_name);

    QCircuit e;
    e << H(0) << X(1);
    e.set_dagger(false); // the argument is not read: it still takes the adjoint
    EXPECT_EQ(stored(e), stored(d));
    EXPECT_EQ(runs(e), runs(d));
    // A second adjoint restores HX; the run stays in the table, now marked plain.
    e.set_dagger(true);
    EXPECT_EQ(stored(e), "HX");
    EXPECT_EQ(runs(e), (std::vector<std::pair<uint64_t, bool>>{{2, false}}));
}

// The control-segment table.
TEST(QCircuit, ControlSegments)
{
    QCircuit c;
    c << H(0) << X(1);
    // 5 is added while the circuit holds H and X, and 6 after Y is appended, so 5 covers two
    // operations and 6 covers all three.
    c.control_in_place({5});
    c << Y(2);
    c.control_in_place({6});
    EXPECT_EQ(segments(c), (std::vector<std::pair<uint64_t, Qubits>>{{2, {5, 6}}, {3, {6}}}));
    EXPECT_EQ(c.control_qubits(), Qubits({5, 6}));
    EXPECT_EQ(c.qubits(), Qubits({5, 6, 0, 1, 2}));

    Qubits at;
    // append_controls_at adds to the given list, so the list is cleared between calls. Position 3
    // is past the end and gets nothing.
    c.append_controls_at(0, at);
    EXPECT_EQ(at, Qubits({5, 6}));
    at.clear();
    c.append_controls_at(2, at);
    EXPECT_EQ(at, Qubits({6}));
    at.clear();
    c.append_controls_at(3, at);
    EXPECT_TRUE(at.empty());

    // Two calls at the same length share one segment.
    QCircuit s;
    s << H(0);
    s.control_in_place({3});
    // Adding at the same length joins the existing segment, and an empty list adds no segment.
    s.add_control_in_place({4}).control_in_place({});
    EXPECT_EQ(segments(s), (std::vector<std::pair<uint64_t, Qubits>>{{1, {3, 4}}}));

    const QCircuit copy = s.control({7});
    EXPECT_EQ(copy.control_qubits(), Qubits({3, 4, 7}));
    EXPECT_EQ(s.control_qubits(), Qubits({3, 4}));
    s.clear_control();
    EXPECT_TRUE(s.m_control_segments.empty());
}

TEST(QCircuit, ControlRefusalIsAllOrNothing)
{
    QCircuit c;
    c << H(3);
    try {
        // Qubit 3 is already a target of the circuit, so it cannot also control it.
        c.control_in_place({3});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "You have set an illegal control qubit 3.");
    }
    // An earlier qubit of a refused call is not added.
    EXPECT_THROW(c.control_in_place({5, 3}), std::runtime_error);
    EXPECT_TRUE(c.m_control_segments.empty());
    EXPECT_EQ(c.qubits(), Qubits({3}));

    // A control qubit already added is refused too.
    c.control_in_place({5});
    EXPECT_THROW(c.control_in_place({5}), std::runtime_error);
    EXPECT_EQ(c.control_qubits(), Qubits({5}));

    // A qubit repeated within one call is added once.
    QCircuit r;
    r << H(0);
    r.control_in_place({2, 2, 1, 2});
    EXPECT_EQ(r.control_qubits(), Qubits({2, 1}));
}

TEST(QCircuit, ClearResetsRunsAndSegments)
{
    QCircuit c;
    c << H(0) << X(1);
    c.dagger_in_place();
    c.control_in_place({5});
    c.clear();
    EXPECT_TRUE(c.m_dagger_runs.empty());
    EXPECT_TRUE(c.m_control_segments.empty());
    // The last-dagger count is reset as well, so a later adjoint starts with no history.
    EXPECT_EQ(c.m_last_dagger_count, 0u);

    // Operations appended after clear() inherit no stale adjoint or control.
    c << Y(2);
    EXPECT_FALSE(c.is_dagger(0));
    EXPECT_TRUE(c.control_qubits().empty());
    // The new Y alone forms the run.
    c.dagger_in_place();
    EXPECT_EQ(runs(c), (std::vector<std::pair<uint64_t, bool>>{{1, true}}));
}

TEST(QCircuit, DaggerMovesPartialControlsIntoTheirOperations)
{
    // Control 5 covers H and X only; after the adjoint it must still cover
    // exactly those two, which the reversal moves behind Y.
    QCircuit c;
    c << H(0) << X(1);
    c.control_in_place({5});
    c << Y(2);
    // The reversal gives YXH. A segment can no longer describe H and X, which now sit at the end,
    // so control 5 is written into those two gates, and position 0 reports no segment control.
    c.dagger_in_place();
    ASSERT_EQ(stored(c), "YXH");
    EXPECT_TRUE(std::get<QGate>(c.m_operations[0]).control_qubits().empty());
    EXPECT_EQ(std::get<QGate>(c.m_operations[1]).control_qubits(), Qubits({5}));
    EXPECT_EQ(std::get<QGate>(c.m_operations[2]).control_qubits(), Qubits({5}));
    Qubits at;
    c.append_controls_at(0, at);
    EXPECT_TRUE(at.empty());
    // control_qubits still reports 5, although no segment remains at position 0.
    EXPECT_EQ(c.control_qubits(), Qubits({5}));

    // A segment over the whole list stays a segment.
    QCircuit full;
    full << H(0) << X(1);
    full.control_in_place({5});
    // A segment over every operation covers the same operations after reversal, so it stays and
    // the gate gets no control of its own.
    full.dagger_in_place();
    EXPECT_EQ(segments(full), (std::vector<std::pair<uint64_t, Qubits>>{{2, {5}}}));
    EXPECT_TRUE(std::get<QGate>(full.m_operations[0]).control_qubits().empty());
}

TEST(QCircuit, NestedCircuitsAreValues)
{
    QCircuit inner;
    inner << H(0);
    QCircuit outer;
    // Appending stores a copy taken at that moment. outer appended to itself adds its two earlier
    // operations as one nested circuit.
    outer << inner << inner;
    outer << outer; // appending a circuit to itself appends its former content
    ASSERT_EQ(outer.m_operations.size(), 3u);
    EXPECT_EQ(std::get<QCircuit>(outer.m_operations[2]).m_operations.size(), 2u);
    EXPECT_EQ(std::get<QCircuit>(outer.m_operations[0]).m_name, inner.m_name);
    // Later changes to inner do not reach the copies already stored.
    inner << X(1);
    EXPECT_EQ(std::get<QCircuit>(outer.m_operations[0]).m_operations.size(), 1u);
}

TEST(QMeasure, ValuesAndReadOutTable)
{
    QMeasure m(3, 5);
    EXPECT_EQ(m.get_qubit(), 3u);
    EXPECT_EQ(m.get_cbit(), 5u);
    EXPECT_EQ(m.qubits(), Qubits({3}));
    // A new measurement has the 2 by 2 identity read-out table and the name, kind and empty lists
    // checked below.
    EXPECT_EQ(m.get_read_out_probs(), (ReadOutTable{{1, 0}, {0, 1}}));
    EXPECT_EQ(m.m_name, "unknown");
    EXPECT_EQ(m.m_node_kind, 1);
    EXPECT_TRUE(m.m_targets.empty());
    EXPECT_TRUE(m.m_controls.empty());

    // The copy has its own table, so changing it leaves m alone, and setting the current table
    // again keeps it.
    QMeasure copy(m);
    copy.set_read_out_error({{0.9, 0.1}, {0.2, 0.8}});
    EXPECT_EQ(copy.get_read_out_probs(), (ReadOutTable{{0.9, 0.1}, {0.2, 0.8}}));
    EXPECT_EQ(m.get_read_out_probs(), (ReadOutTable{{1, 0}, {0, 1}}));
    copy.set_read_out_error(copy.get_read_out_probs());
    EXPECT_EQ(copy.get_read_out_probs(), (ReadOutTable{{0.9, 0.1}, {0.2, 0.8}}));
    // A table of another shape is refused and the old one stays.
    testing::internal::CaptureStderr();
    EXPECT_THROW(copy.set_read_out_error({{0.5}}), std::runtime_error);
    // The refusal also writes to stderr; the capture only keeps the test output quiet.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(copy.get_read_out_probs(), (ReadOutTable{{0.9, 0.1}, {0.2, 0.8}}));

    // Two matrices of four complex entries each. Karus keeps its qubits and the matrix list as
    // given, and an empty list is accepted.
    const KarusMatrices mats = {{1, 0, 0, 1}, {{0, 1}, 0, 0, {0, -1}}};
    Karus k({0, 2}, mats);
    EXPECT_EQ(k.qubits(), Qubits({0, 2}));
    EXPECT_EQ(k.karus_matrices(), mats);
    Karus empty({1}, {});
    EXPECT_TRUE(empty.karus_matrices().empty());
}
