/*
 * Checks QProg::to_instruction, which turns a program of RPhi, CZ, ECHO, IDLE, barrier and measure
 * operations into a JSON list of timed instructions for a ChipBackend and sets
 * instruction_duration. Each entry holds qubits shifted by the offset, angles in degrees where the
 * gate has them, and a start time. A final Measure entry holds the measured qubits and the total
 * duration. The separate flag decides whether CZ gates share layers with other gates. Refusals
 * must throw an exact message and leave instruction_duration as it was, and the last test reads
 * random lists back through RapidJSON to check that start times are running sums of layer lengths.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "Core/QuantumCircuit/Karus.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/ChipBackend.h"
#include "support/RandomCircuits.h"

using namespace Tavrin3;
using namespace Tavrin3::TestSupport;

namespace {

constexpr double kPi = 3.141592653589793;

/// The key of a gate kind in the instruction list.
std::string instruction_key(GateType kind)
{
    switch (kind) {
    case RPHI_GATE:
        return "RPhi";
    case CZ_GATE:
        return "CZ";
    case ECHO_GATE:
        return "ECHO";
    case IDLE_GATE:
        return "IDLE";
    default:
        throw std::invalid_argument("no instruction for " + gate_type_name(kind));
    }
}

// Durations used throughout are RPhi 30, CZ 50 and ECHO 20; every expected start time below is a
// sum of these.
ChipBackend chip()
{
    ChipBackend b;
    b.rphi_duration = 30;
    b.cz_duration = 50;
    b.echo_duration = 20;
    return b;
}

// Plants -7 in instruction_duration, so the check after the call shows that a refused conversion
// left it untouched. The message must match exactly.
void expect_refusal(QProg& p, const ChipBackend& backend, const std::string& message, int32_t offset = 1)
{
    p.instruction_duration = -7;
    try {
        p.to_instruction(backend, offset, false);
        ADD_FAILURE() << "no failure; expected: " << message;
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), message);
    }
    EXPECT_EQ(p.instruction_duration, -7);
}

} // namespace

TEST(ToInstruction, ExampleLists)
{
    const ChipBackend backend = chip();
    for (bool separate : {false, true}) {
        QProg p;
        // Traced with offset 1: the RPhi is written [1, 90.0, 180.0, 0], that is qubit, phi and
        // theta in degrees, and start. The CZ shares qubit 0, so it starts at 30 and ends at 80,
        // the total. Both modes agree because the CZ must wait anyway.
        p << RPHI(0, kPi, kPi / 2) << CZ(0, 1) << QMeasure(0, 0) << QMeasure(1, 1);
        EXPECT_EQ(p.to_instruction(backend, 1, separate),
                  R"([{"RPhi":[1,90.0,180.0,0]},{"CZ":[1,2,30]},{"Measure":[[2,1],80]}])");
        EXPECT_EQ(p.instruction_duration, 80);
    }

    QProg q;
    q << RPHI(0, kPi, kPi / 2) << CZ(1, 2);
    // The gates share no qubit, so without separate layers both start at 0 and the total is the
    // longer one, 50. With separate layers the CZ waits for the RPhi, giving 30 + 50 = 80.
    EXPECT_EQ(q.to_instruction(backend, 0, false),
              R"([{"RPhi":[0,90.0,180.0,0]},{"CZ":[1,2,0]},{"Measure":[[],50]}])");
    EXPECT_EQ(q.instruction_duration, 50);
    EXPECT_EQ(q.to_instruction(backend, 0, true),
              R"([{"RPhi":[0,90.0,180.0,0]},{"CZ":[1,2,30]},{"Measure":[[],80]}])");
    EXPECT_EQ(q.instruction_duration, 80);

    QProg far;
    // Qubit 2000000000 is written plus the offset. The RPhi waits for the CZ on that qubit and
    // starts at 50.
    far << CZ(0, 2000000000) << RPHI(2000000000, kPi, 0);
    EXPECT_EQ(far.to_instruction(backend, 1, false),
              R"([{"CZ":[1,2000000001,0]},{"RPhi":[2000000001,0.0,180.0,50]},{"Measure":[[],80]}])");

    QProg only_measures;
    only_measures << QMeasure(5, 0) << QMeasure(3, 1);
    // With only measurements there are no layers, so the total is 0.
    EXPECT_EQ(only_measures.to_instruction(backend, 1, false), R"([{"Measure":[[4,6],0]}])");
}

TEST(ToInstruction, CzGroups)
{
    ChipBackend backend = chip();
    // Pairs {0, 1} and {2, 3} are in groups 1 and 2; CZ(5, 4) is in no group.
    backend.cz_groups = {{{0, 1}, 1}, {{2, 3}, 2}};
    QProg p;
    p << CZ(0, 1) << CZ(2, 3) << CZ(5, 4);
    // With separate layers, CZ(2, 3) of the other group moves to a later layer at 50 while the
    // ungrouped CZ shares the first, so entries follow start order and the total is 100. Without
    // separate layers all three start at 0.
    EXPECT_EQ(p.to_instruction(backend, 0, true),
              R"([{"CZ":[0,1,0]},{"CZ":[5,4,0]},{"CZ":[2,3,50]},{"Measure":[[],100]}])");
    EXPECT_EQ(p.to_instruction(backend, 0, false),
              R"([{"CZ":[0,1,0]},{"CZ":[2,3,0]},{"CZ":[5,4,0]},{"Measure":[[],50]}])");
}

TEST(ToInstruction, EchoIdleBarrierAndMeasurements)
{
    const ChipBackend backend = chip();
    QProg p;
    // An ECHO entry holds only a qubit and a start. The second ECHO waits 20 for the first, and
    // the barrier on qubits 0 and 1 holds ECHO(1) until 40, so the total is 60.
    p << ECHO(0) << ECHO(0) << BARRIER({0, 1}) << ECHO(1);
    EXPECT_EQ(p.to_instruction(backend, 0, false),
              R"([{"ECHO":[0,0]},{"ECHO":[0,20]},{"ECHO":[1,40]},{"Measure":[[],60]}])");

    QProg idle;
    // The IDLE length 100.7 is written as 100 and sets the total, while the RPhi on another qubit
    // starts at 0 beside it. Offset 1 turns qubits 2 and 3 into 3 and 4.
    idle << IDLE(2, 100.7) << RPHI(3, 0, 0);
    EXPECT_EQ(idle.to_instruction(backend, 1, false),
              R"([{"IDLE":[3,100,0]},{"RPhi":[4,0.0,0.0,0]},{"Measure":[[],100]}])");

    // A measurement takes no layer and does not delay the gates after it.
    QProg m;
    m << RPHI(0, kPi, 0) << QMeasure(0, 0) << RPHI(0, kPi, 0);
    EXPECT_EQ(m.to_instruction(backend, 0, false),
              R"([{"RPhi":[0,0.0,180.0,0]},{"RPhi":[0,0.0,180.0,30]},{"Measure":[[0],60]}])");
}

TEST(ToInstruction, AnglesInDegrees)
{
    const ChipBackend backend = chip();
    QProg p;
    // Angles are wrapped into [0, 360): theta -pi/2 gives 270.0 and phi 2pi gives 0.0. A theta of
    // -0.0 is written as -0.0.
    p << RPHI(0, -kPi / 2, 2 * kPi) << RPHI(1, -0.0, 0);
    EXPECT_EQ(p.to_instruction(backend, 0, false),
              R"([{"RPhi":[0,0.0,270.0,0]},{"RPhi":[1,0.0,-0.0,0]},{"Measure":[[],30]}])");
}

// The adjoint of RPhi(theta, phi) is RPhi(-theta, phi); a circuit's adjoint
// reaches the gates through flattening.
TEST(ToInstruction, AdjointRPhiIsWrittenWithItsAngleNegated)
{
    const ChipBackend backend = chip();
    QProg p;
    // Theta pi/2 negated is -90 degrees, written 270.0, while phi pi/4 stays 45.0.
    p << RPHI(0, kPi / 2, kPi / 4).dagger();
    EXPECT_EQ(p.to_instruction(backend, 0, false), R"([{"RPhi":[0,45.0,270.0,0]},{"Measure":[[],30]}])");

    QCircuit c;
    c << RPHI(1, kPi / 3, 0) << CZ(0, 1);
    QProg q;
    // The adjoint circuit holds CZ, then RPhi with theta pi/3 negated. -60 becomes 300.0, and the
    // RPhi starts after the CZ at 50.
    q << c.dagger();
    EXPECT_EQ(q.to_instruction(backend, 0, false),
              R"([{"CZ":[0,1,0]},{"RPhi":[1,0.0,300.0,50]},{"Measure":[[],80]}])");
}

TEST(ToInstruction, Refusals)
{
    const ChipBackend backend = chip();
    // The gate check also looks inside nested circuits, so the H in nested below is found.
    const std::string other_gate = "to_instruction: The prog contains QGate other than RPHI and CZ";
    QProg h;
    h << RPHI(0, 1, 0) << H(1);
    expect_refusal(h, backend, other_gate);

    QCircuit nested;
    nested << CZ(0, 1) << H(0);
    QProg n;
    n << nested;
    expect_refusal(n, backend, other_gate);

    QProg k;
    // A Karus operation fails an earlier check with a different message.
    k << Karus({0}, {{1, 0, 0, 1}});
    expect_refusal(k, backend,
                   "prog_to_instruction: The input prog contains operations other than QGate and QMeasure");

    // A controlled gate has no chip instruction; it is not written as the
    // uncontrolled one.
    const std::string controlled = "to_instruction: The prog contains a controlled QGate";
    QProg cr;
    // A control on a gate, and one on a circuit around a CZ, both count as controlled.
    cr << RPHI(1, 1, 0).control(Qubits{0});
    expect_refusal(cr, backend, controlled);
    QCircuit inner;
    inner << CZ(1, 2);
    QProg cz;
    cz << inner.control({0});
    expect_refusal(cz, backend, controlled);

    QProg huge;
    // Both an IDLE of 1e12 and one whose duration is NaN fail the range check.
    huge << IDLE(0, 1e12);
    expect_refusal(huge, backend, "to_instruction: The IDLE duration is out of range");
    QProg nan;
    nan << QGate(IDLE_GATE, {0}, {std::nan("")});
    expect_refusal(nan, backend, "to_instruction: The IDLE duration is out of range");
}

// RapidJSON writes nothing for a NaN or an infinity, and 32-bit qubit numbers
// wrap: either would give a list that is not JSON or names the wrong qubit.
TEST(ToInstruction, ValuesTheListCannotHoldAreRefused)
{
    const ChipBackend backend = chip();
    const double inf = std::numeric_limits<double>::infinity();
    const uint64_t far = uint64_t{1} << 40;
    const std::string angle = "to_instruction: The RPhi gate on qubit 0 has ";
    const std::string no_degrees = ", which has no finite value in degrees to write";
    const std::string outside = " lies outside the 32-bit qubit numbers of the list";
    // Each case fills a program, picks the offset and gives the exact refusal text.
    struct Case {
        std::function<void(QProg&)> fill;
        int32_t offset;
        std::string message;
    };
    // The adjoint of theta inf is reported as -inf, so messages name the angle after negation. The
    // qubit cases land at 2^40 + 1, 2^31, 2^32 - 1 and 2^34 - 2^31, and all of these exceed
    // 2147483647, the largest 32-bit value.
    const Case cases[] = {
        {[](QProg& p) { p << RPHI(0, 1e308, 0.5); }, 1, angle + "theta = 1e+308" + no_degrees},
        {[](QProg& p) { p << RPHI(0, 1e306, 0.5); }, 1, angle + "theta = 1e+306" + no_degrees},
        {[](QProg& p) { p << RPHI(0, std::nan(""), 0.5); }, 1, angle + "theta = nan" + no_degrees},
        {[&](QProg& p) { p << RPHI(0, 0.5, -inf); }, 1, angle + "phi = -inf" + no_degrees},
        {[&](QProg& p) { p << RPHI(0, 0.5, 0.5) << RPHI(0, inf, 0).dagger(); }, 1, angle + "theta = -inf" + no_degrees},
        {[&](QProg& p) { p << RPHI(far, 1, 1); }, 1,
         "to_instruction: The RPhi instruction names qubit 1099511627776, which with the offset 1" + outside},
        {[&](QProg& p) { p << CZ(0, far); }, 1,
         "to_instruction: The CZ instruction names qubit 1099511627776, which with the offset 1" + outside},
        {[](QProg& p) { p << ECHO(2147483647); }, 1,
         "to_instruction: The ECHO instruction names qubit 2147483647, which with the offset 1" + outside},
        {[](QProg& p) { p << IDLE(uint64_t{1} << 32, 5); }, -1,
         "to_instruction: The IDLE instruction names qubit 4294967296, which with the offset -1" + outside},
        {[](QProg& p) { p << QMeasure(uint64_t{1} << 34, 0); }, -2147483647 - 1,
         "to_instruction: The Measure instruction names qubit 17179869184, which with the offset -2147483648" +
             outside},
    };
    for (const Case& c : cases) {
        QProg p;
        c.fill(p);
        expect_refusal(p, backend, c.message, c.offset);
    }

    // The edges of what the list holds are written, and read back as JSON.
    QProg edges;
    // Values just inside the limits: theta 1e300 radians must still be written within [0, 360),
    // and ECHO(2147483646) with offset 1 gives exactly 2147483647.
    edges << RPHI(0, 1e300, 0) << ECHO(2147483646) << QMeasure(0, 0);
    const std::string text = edges.to_instruction(backend, 1, false);
    rapidjson::Document doc;
    ASSERT_FALSE(doc.Parse(text.c_str()).HasParseError()) << text;
    // Index 2 of an RPhi entry is theta in degrees.
    const double degrees = doc[0]["RPhi"][2].GetDouble();
    EXPECT_TRUE(degrees >= 0 && degrees < 360) << text;
    EXPECT_EQ(doc[1]["ECHO"][0].GetInt(), 2147483647);
    QProg low;
    low << ECHO(0);
    // -2147483647 - 1 is the smallest 32-bit value written as an int expression; qubit 0 with that
    // offset is accepted and written as is.
    EXPECT_EQ(low.to_instruction(backend, -2147483647 - 1, false), R"([{"ECHO":[-2147483648,0]},{"Measure":[[],20]}])");
}

// A CZ on one qubit twice and a negative wait have no instruction a chip can
// run; they are refused, naming the gate, in both layer modes, rather than
// written as {"CZ":[1,1,t]} or as a wait that moves later start times back.
TEST(ToInstruction, ImpossibleInstructionsAreRefused)
{
    const ChipBackend backend = chip();
    const std::string twice = " names one qubit twice, which has no instruction to write";
    const std::string negative = ", which is negative and has no instruction to write";
    QCircuit nested;
    // CZ(4, 4) sits after a valid RPhi inside a nested circuit, so the check must walk into it.
    nested << RPHI(1, 1, 0) << CZ(4, 4);
    struct Case {
        std::function<void(QProg&)> fill;
        std::string message;
    };
    // The last case, a wait of negative infinity, fails the range check instead of being reported
    // as negative.
    const Case cases[] = {
        {[](QProg& p) { p << CZ(0, 0); }, "to_instruction: The CZ gate on qubits 0 and 0" + twice},
        {[](QProg& p) { p << RPHI(0, 1, 0) << CZ(0, 1) << CZ(3, 3); }, "to_instruction: The CZ gate on qubits 3 and 3" + twice},
        {[&](QProg& p) { p << nested; }, "to_instruction: The CZ gate on qubits 4 and 4" + twice},
        {[](QProg& p) { p << QGate(IDLE_GATE, {2}, {-5.0}); }, "to_instruction: The IDLE gate on qubit 2 has the duration -5" + negative},
        {[](QProg& p) { p << ECHO(0) << QGate(IDLE_GATE, {0}, {-0.5}); },
         "to_instruction: The IDLE gate on qubit 0 has the duration -0.5" + negative},
        {[](QProg& p) { p << QGate(IDLE_GATE, {1}, {-std::numeric_limits<double>::infinity()}); },
         "to_instruction: The IDLE duration is out of range"},
    };
    for (const Case& c : cases)
        for (bool separate : {false, true}) {
            SCOPED_TRACE(c.message + (separate ? ", separate layers" : ""));
            QProg p;
            c.fill(p);
            p.instruction_duration = -7;
            try {
                p.to_instruction(backend, 1, separate);
                ADD_FAILURE() << "no failure";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), c.message);
            }
            EXPECT_EQ(p.instruction_duration, -7);
        }

    // A wait of negative zero is a wait of nothing.
    QProg zero;
    // -0.0 passes as a wait of length 0, so the ECHO after it starts at 0 and the total is 20.
    zero << QGate(IDLE_GATE, {0}, {-0.0}) << ECHO(0);
    EXPECT_EQ(zero.to_instruction(backend, 0, false), R"([{"IDLE":[0,0,0]},{"ECHO":[0,0]},{"Measure":[[],20]}])");
}

// Read back with RapidJSON's reader: every qubit's instructions keep program
// order without overlapping, and each layer starts when the one before it ends.
TEST(ToInstruction, StartTimesArePrefixSumsOfLayerDurations)
{
    // The fixed seed makes the run repeatable; {1, 2} gets a group number different from that of
    // {0, 1} and {2, 3}.
    std::mt19937_64 rng(8);
    ChipBackend backend = chip();
    backend.cz_groups = {{{0, 1}, 0}, {{1, 2}, 1}, {{2, 3}, 0}};
    // Two gates in five an RPhi, one a CZ onto the next qubit (round the
    // four), one an ECHO, one an IDLE of 15 to 39.
    GateMenu menu;
    // Theta is drawn into a local first because C++ leaves the order of argument evaluation
    // unspecified, so two draws in one call could happen in either order.
    const GateMaker rphi = [](GateDraws& d) {
        const double theta = d.angle();
        return RPHI(d.first(), theta, d.angle());
    };
    menu.makers = {rphi, rphi, [](GateDraws& d) { return CZ(d.first(), (d.first() + 1) % 4); },
                   [](GateDraws& d) { return ECHO(d.first()); },
                   [](GateDraws& d) { return IDLE(d.first(), std::uniform_int_distribution<int>(15, 39)(d.rng())); }};
    RandomGateSpec spec;
    spec.qubits = 4;
    spec.gates = 25;
    spec.dagger = DaggerCoin::None;
    spec.menus = {menu};
    // Forty trials of 25 gates on 4 qubits, alternating the layer mode, with no adjoint gates.
    for (int trial = 0; trial < 40; ++trial) {
        const bool separate = trial % 2 == 1;
        QProg p;
        std::map<uint64_t, std::vector<std::string>> expected_kinds;
        for (const QGate& g : random_gate_list(spec, rng)) {
            p << g;
            // Records, for each qubit, the instruction keys it should see, in program order.
            for (const uint64_t q : g.qubits())
                expected_kinds[q].push_back(instruction_key(g.gate_type()));
        }
        const std::string text = p.to_instruction(backend, 0, separate);
        rapidjson::Document doc;
        doc.Parse(text.c_str());
        ASSERT_FALSE(doc.HasParseError()) << text;
        ASSERT_TRUE(doc.IsArray());

        // Each start time maps to its longest instruction, so each map entry stands for one layer.
        std::map<int, int> layer_duration; // start time -> longest instruction
        std::map<uint64_t, std::vector<std::pair<std::string, int>>> per_qubit;
        // Starting at -1 makes a missing Measure entry fail the total check.
        int total = -1;
        for (const auto& item : doc.GetArray()) {
            ASSERT_TRUE(item.IsObject());
            ASSERT_EQ(item.MemberCount(), 1u);
            const std::string key = item.MemberBegin()->name.GetString();
            const auto& v = item.MemberBegin()->value.GetArray();
            if (key == "Measure") {
                total = v[1].GetInt();
                continue;
            }
            // Every kind puts its start last. With offset 0, the qubit numbers are those of the
            // program.
            const int start = v[v.Size() - 1].GetInt();
            int duration = 0;
            std::vector<uint64_t> qubits{static_cast<uint64_t>(v[0].GetInt())};
            if (key == "RPhi")
                duration = backend.rphi_duration;
            else if (key == "ECHO")
                duration = backend.echo_duration;
            else if (key == "IDLE")
                duration = v[1].GetInt();
            else {
                duration = backend.cz_duration;
                qubits.push_back(static_cast<uint64_t>(v[1].GetInt()));
            }
            layer_duration[start] = std::max(layer_duration[start], duration);
            for (auto q : qubits)
                per_qubit[q].emplace_back(key, start);
        }
        // Taken in start order, each layer must begin where the previous one ends: a first layer
        // at 0 whose longest entry is a CZ of 50 forces the next start to be 50. The end of the
        // last layer must equal the total.
        int t = 0;
        for (const auto& [start, duration] : layer_duration) {
            EXPECT_EQ(start, t) << text;
            t = start + duration;
        }
        EXPECT_EQ(total, t) << text;
        EXPECT_EQ(p.instruction_duration, t);
        // For each qubit the kinds must follow program order, and starts must rise strictly, so no
        // two of its instructions share a start.
        for (auto& [q, list] : per_qubit) {
            ASSERT_EQ(list.size(), expected_kinds[q].size());
            for (size_t i = 0; i < list.size(); ++i) {
                EXPECT_EQ(list[i].first, expected_kinds[q][i]);
                if (i > 0) {
                    EXPECT_GT(list[i].second, list[i - 1].second) << text;
                }
            }
        }
    }
}
