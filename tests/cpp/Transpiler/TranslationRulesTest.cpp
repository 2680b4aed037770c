// The rewrite rules against the textbook reference: every registered rule
// and the four unregistered ones, on both qubit orders and random angles,
// with the phase factor each is registered with; angle reduction and
// snapping; the controlled RPHI oracle's bit order; the oracle rule.

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/EquivalenceLibrary.h"
#include "Transpiler/TranslationRules.h"
#include "Transpiler/TranslationTestSupport.h"
#include "support/CircuitReference.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;
using namespace RuleAngles;

constexpr int kQubits = 3;
constexpr double kTol = 1e-9;

// Largest entrywise gap between the two matrices; a global phase counts here, so a matrix and its
// negative are far apart.
double distance(const Mat& a, const Mat& b) { return (a - b).cwiseAbs().maxCoeff(); }

// Distance between a and e^(i phase) b.
double phase_distance(const Mat& a, const Mat& b, double phase)
{
    // Scales b by e^(i phase) before the entrywise gap, so with phase pi the call passes exactly
    // when a equals -b.
    return (a - std::exp(kI1 * phase) * b).cwiseAbs().maxCoeff();
}

// Checks one rule's output for `source`: gates without controls or adjoint
// mark, on the source's qubits, of the kinds in `emits` (0: not checked),
// multiplying out to the source's operator times the phase.
void check_rule(TranslationRule rule, const QGate& source, GateKindMask emits, RulePhase phase,
                const std::string& what)
{
    // The unmarked source is translated first; its list is the reference for both the operator
    // check and the daggered comparison below.
    const std::vector<QGate> out = rule(source);
    // Every emitted gate must act only on these qubits, so a rule may not borrow an ancilla or
    // move to another wire.
    const Qubits qubits = source.qubits();
    for (const QGate& g : out) {
        EXPECT_TRUE(g.control_qubits().empty()) << what;
        EXPECT_FALSE(g.is_dagger()) << what;
        for (uint64_t q : g.qubits())
            EXPECT_NE(std::find(qubits.begin(), qubits.end(), q), qubits.end()) << what;
        // A zero mask turns off the kind check, leaving only the qubit and operator checks.
        if (emits != 0) {
            EXPECT_NE(emits & kind_mask(g.gate_type()), 0u) << what << " emits " << g.name();
        }
    }
    // Both operators are built on the same kQubits register, so gates on qubit 2 and qubit 0 are
    // placed consistently.
    const Mat got = circuit_reference(out, kQubits);
    const Mat want = source_reference(source, kQubits);
    // A fixed phase must hold to kTol exactly; otherwise the product need only match up to some
    // global phase.
    if (phase.fixed)
        EXPECT_LT(phase_distance(got, want, phase.angle), kTol) << what;
    else
        EXPECT_TRUE(equal_up_to_phase(got, want, kTol)) << what;

    // The adjoint mark is not read. (The two-qubit decomposer seeds itself
    // per call, so an oracle's list is compared by its product.)
    const std::vector<QGate> daggered = rule(source.dagger());
    // The daggered product is compared with the operator of the unmarked source, which shows the
    // rule did not apply the adjoint.
    if (source.gate_type() == ORACLE_GATE) {
        EXPECT_TRUE(equal_up_to_phase(circuit_reference(daggered, kQubits), want, kTol)) << what;
        return;
    }
    // ASSERT ends this check on a size mismatch, so the loop below never indexes past the daggered
    // list.
    ASSERT_EQ(daggered.size(), out.size()) << what;
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(daggered[i].gate_type(), out[i].gate_type()) << what;
        EXPECT_EQ(daggered[i].qubits(), out[i].qubits()) << what;
        // Parameters are compared bit for bit, so a rule that ignores the mark must give the same
        // angles, not only an equal product.
        EXPECT_EQ(daggered[i].parameters(), out[i].parameters()) << what;
    }
}

// Parameter sets every rule is tried on besides random ones: the angles the
// reducing rules snap to, and negative angles.
std::vector<std::vector<double>> special_params(int count)
{
    std::vector<std::vector<double>> sets;
    // Every set repeats one angle in all slots; 4pi and the tiny plus and minus 1e-9 probe
    // reduction and snapping near zero.
    for (double a : {0.0, kHalfPi, kPi, kThreeHalfPi, -kHalfPi, 2 * kTwoPi, -1.0, 1e-9, -1e-9})
        sets.push_back(std::vector<double>(static_cast<size_t>(count), a));
    // For three-parameter kinds one mixed set is added, so the rule cannot rely on equal angles.
    if (count == 3)
        sets.push_back({1.0, -kHalfPi, 0.0});
    return sets;
}

TEST(TranslationRules, EveryStandardRuleEqualsItsSourceWithItsPhase)
{
    // A fixed seed keeps every failing case reproducible.
    std::mt19937_64 rng(2701);
    for (size_t row = 0; row < kStandardEquivalences.size(); ++row) {
        const Equivalence& e = kStandardEquivalences[row];
        const GateType base = controlled_base(e.source);
        // A controlled kind 40..54 takes the parameter count of its one-target base, since the
        // source is built from that base.
        const int params = gate_traits(base != GATE_NOP ? base : e.source).params;
        // The pairs cover the first qubit above the second, below it, and two neighbours, so each
        // rule is tried on both qubit orders.
        for (const auto& [q0, q1] : {std::pair<uint64_t, uint64_t>{2, 0}, {0, 2}, {1, 2}}) {
            const std::string what = "row " + std::to_string(row + 1) + " on [" + std::to_string(q0) + ", " +
                                     std::to_string(q1) + "]";
            for (int trial = 0; trial < 8; ++trial)
                check_rule(e.rule, random_source_gate(e.source, q0, q1, rng), e.emits, e.phase, what);
            // An oracle carries a matrix rather than angles, so it is tried only with the random
            // unitaries.
            if (e.source == ORACLE_GATE)
                continue;
            for (const auto& p : special_params(params))
                check_rule(e.rule, source_gate(e.source, q0, q1, p), e.emits, e.phase, what + " special angles");
        }
    }
}

TEST(TranslationRules, UnregisteredRulesEqualTheirSource)
{
    // One rule that is not in the library, with the same fields a library row would give
    // check_rule.
    struct Row {
        const char* name;
        TranslationRule rule;
        GateType source;
        GateKindMask emits;
        RulePhase phase;
    };
    const Row rows[] = {
        {"x1_to_rphi", &translate_x1_to_rphi, X1_GATE, kind_mask(RPHI_GATE), kPhaseExact},
        {"u3_to_x1_rz", &translate_u3_to_x1_rz, U3_GATE, kind_mask(X1_GATE, X_GATE, RZ_GATE), kPhaseVaries},
        {"u4_to_x1_rz", &translate_u4_to_x1_rz, U4_GATE, kind_mask(X1_GATE, X_GATE, RZ_GATE), kPhaseVaries},
        {"cx_to_cz_h", &translate_cx_to_cz_h, CNOT_GATE, kind_mask(CZ_GATE, H_GATE), kPhaseExact},
    };
    std::mt19937_64 rng(2702);
    for (const Row& r : rows) {
        // Random sources use qubits 2 then 1 and the special angles use 1 then 2, so both orders
        // are tried.
        for (int trial = 0; trial < 20; ++trial)
            check_rule(r.rule, random_source_gate(r.source, 2, 1, rng), r.emits, r.phase, r.name);
        for (const auto& p : special_params(gate_traits(r.source).params))
            check_rule(r.rule, source_gate(r.source, 1, 2, p), r.emits, r.phase, r.name);
    }
}

TEST(TranslationRules, RphiToU3ServesEveryOneQubitKind)
{
    std::mt19937_64 rng(2703);
    // Every traits entry of the one-qubit class is run through the RPHI rule, which must give a
    // single U3 for each of them.
    for (const GateTraits& t : kGateTraits) {
        if (t.gate_class != GateClass::OneQubit)
            continue;
        for (int trial = 0; trial < 5; ++trial)
            check_rule(&translate_rphi_to_u3, random_source_gate(t.type, 1, 0, rng), kind_mask(U3_GATE),
                       kPhaseVaries, gate_type_name(t.type));
    }
}

// Kind, qubits and parameters of one expected gate.
struct Expected {
    GateType kind;
    Qubits qubits;
    GateParams params;
};

// The sizes are asserted first so the index loops stay in range; the 1e-15 tolerance means the
// angles must match to rounding.
void expect_gates(const std::vector<QGate>& got, const std::vector<Expected>& want, const std::string& what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i].gate_type(), want[i].kind) << what << " gate " << i;
        EXPECT_EQ(got[i].qubits(), want[i].qubits) << what << " gate " << i;
        ASSERT_EQ(got[i].parameters().size(), want[i].params.size()) << what << " gate " << i;
        for (size_t k = 0; k < want[i].params.size(); ++k)
            EXPECT_NEAR(got[i].parameters()[k], want[i].params[k], 1e-15) << what << " gate " << i;
    }
}

TEST(TranslationRules, FixedAngleKindsTakeTheirAngleFromTheKind)
{
    // Whatever parameters the controlled T and S gates carry.
    QGate ct = source_gate(UNNAMED_GATE_45, 2, 5, {});
    // A stray parameter is written into the controlled T gate to show the rule reads its angle
    // from the kind and not from the parameter list.
    ct.m_parameters = {9.0};
    const QGate cs = source_gate(UNNAMED_GATE_46, 2, 5, {});
    // The controlled T's expected half angle, written out as a literal.
    const double eighth = 0.39269908169872414;
    // CP(1.0) traces as P(0.5) on control 2, CNOT, P(-0.5) on target 5, CNOT, P(0.5) on 5: each P
    // carries half the phase with the sign shown.
    expect_gates(translate_cp_to_cx_p(CP(2, 5, 1.0)),
                 {{P_GATE, {2}, {0.5}}, {CNOT_GATE, {2, 5}, {}}, {P_GATE, {5}, {-0.5}}, {CNOT_GATE, {2, 5}, {}},
                  {P_GATE, {5}, {0.5}}},
                 "CP");
    expect_gates(translate_cp_to_cx_p(ct),
                 {{P_GATE, {2}, {eighth}}, {CNOT_GATE, {2, 5}, {}}, {P_GATE, {5}, {-eighth}},
                  {CNOT_GATE, {2, 5}, {}}, {P_GATE, {5}, {eighth}}},
                 "controlled T");
    expect_gates(translate_cp_to_cx_p(cs),
                 {{P_GATE, {2}, {kQuarterPi}}, {CNOT_GATE, {2, 5}, {}}, {P_GATE, {5}, {-kQuarterPi}},
                  {CNOT_GATE, {2, 5}, {}}, {P_GATE, {5}, {kQuarterPi}}},
                 "controlled S");
    // Both U3 angles are plus or minus kQuarterPi and the U1 is kHalfPi, so the controlled X1 is
    // handled as a fixed rotation of pi/2, with no parameters given.
    expect_gates(translate_crx_to_cx_u1_u3(source_gate(UNNAMED_GATE_41, 0, 1, {})),
                 {{U1_GATE, {1}, {kHalfPi}}, {CNOT_GATE, {0, 1}, {}}, {U3_GATE, {1}, {-kQuarterPi, 0, 0}},
                  {CNOT_GATE, {0, 1}, {}}, {U3_GATE, {1}, {kQuarterPi, -kHalfPi, 0}}},
                 "controlled X1");
}

TEST(TranslationRules, CnotOntoCzKeepsTheTargetListOrder)
{
    // Target 1 lies below control 3; the single-qubit gates go on the target and the CZ keeps the
    // list order {3, 1}.
    const std::vector<QGate> out = translate_cx_to_cz_rz_x1(CNOT(3, 1));
    expect_gates(out,
                 {{RZ_GATE, {1}, {kHalfPi}}, {X1_GATE, {1}, {}}, {RZ_GATE, {1}, {kHalfPi}}, {CZ_GATE, {3, 1}, {}},
                  {RZ_GATE, {1}, {kHalfPi}}, {X1_GATE, {1}, {}}, {RZ_GATE, {1}, {kHalfPi}}},
                 "CNOT(3, 1)");
    // -1 times the CNOT, from the reference.
    const Mat cnot = embed(controlled(pauli_x(), 1), {1, 3}, 4);
    // The sum is zero only if the product is exactly the negated CNOT, with no freedom in the
    // phase.
    EXPECT_LT((circuit_reference(out, 4) + cnot).cwiseAbs().maxCoeff(), kTol);
    // The H form has no phase to check; the test pins only its gates and the CZ's qubit order.
    expect_gates(translate_cx_to_cz_h(CNOT(3, 1)), {{H_GATE, {1}, {}}, {CZ_GATE, {3, 1}, {}}, {H_GATE, {1}, {}}},
                 "CNOT(3, 1) onto CZ and H");
}

TEST(TranslationRules, NormalizeAngleReducesIntoOneTurn)
{
    const struct {
        double in, out;
    } cases[] = {{0.0, 0.0},           {kTwoPi, 0.0},          {-kHalfPi, kThreeHalfPi},
                 {-1e-7, kTwoPi - 1e-7}, {7 * kHalfPi, kThreeHalfPi}, {-3 * kTwoPi - 1.0, kTwoPi - 1.0},
                 {1.0, 1.0}};
    // Results lie in [0, 2pi): 2pi maps to 0, -pi/2 to 3pi/2, 7pi/2 to 3pi/2, and -6pi-1 to 2pi-1;
    // -1e-7 is reduced but not snapped.
    for (const auto& c : cases)
        EXPECT_NEAR(normalize_angle(c.in), c.out, 1e-12) << c.in;
}

// The kinds of a gate list, in order.
std::vector<GateType> kinds(const std::vector<QGate>& gates)
{
    std::vector<GateType> k;
    for (const QGate& g : gates)
        k.push_back(g.gate_type());
    return k;
}

TEST(TranslationRules, ReducedAnglesSnapWithinTheTolerance)
{
    // Each special angle plus or minus an offset: 5e-7 snaps, 2e-6 does not.
    // Zero is tested from above only, so a hair below it is the general case.
    struct Case {
        double angle;
        int snapped; // index of the special angle, -1 for the general case
    };
    std::vector<Case> cases;
    const double specials[] = {0.0, kHalfPi, kPi, kThreeHalfPi};
    for (int s = 0; s < 4; ++s) {
        cases.push_back({specials[s] + 5e-7, s});
        // Zero minus 5e-7 reduces to just under 2pi, far from every special angle after reduction,
        // so it takes the general form.
        cases.push_back({specials[s] - 5e-7, s == 0 ? -1 : s});
        cases.push_back({specials[s] + 2e-6, -1});
        cases.push_back({specials[s] - 2e-6, -1});
    }
    // Indexed by the special angle: 0 leaves no gates, pi/2 a single X1, pi two X1, and 3pi/2 an
    // X1 between two RZ.
    const std::vector<GateType> rx_kinds[] = {
        {}, {X1_GATE}, {X1_GATE, X1_GATE}, {RZ_GATE, X1_GATE, RZ_GATE}};
    const std::vector<GateType> ry_kinds[] = {
        {}, {RZ_GATE, X1_GATE, RZ_GATE}, {RZ_GATE, X1_GATE, X1_GATE}, {RZ_GATE, X1_GATE, RZ_GATE}};
    // At theta 0 the U3 rule emits one RZ carrying phi plus lambda.
    const std::vector<GateType> u3_kinds[] = {
        {RZ_GATE}, {RZ_GATE, RX_GATE, RZ_GATE}, {RZ_GATE, RX_GATE, RZ_GATE}, {RZ_GATE, RX_GATE, RZ_GATE}};
    // At pi the middle gate is a full X rather than X1.
    const std::vector<GateType> x1_kinds[] = {
        {RZ_GATE}, {RZ_GATE, X1_GATE, RZ_GATE}, {RZ_GATE, X_GATE, RZ_GATE}, {RZ_GATE, X1_GATE, RZ_GATE}};
    const std::vector<GateType> rx_general = {RZ_GATE, X1_GATE, RZ_GATE, X1_GATE, RZ_GATE};
    const std::vector<GateType> ry_general = {RZ_GATE, X1_GATE, RZ_GATE, X1_GATE};
    const std::vector<GateType> u3_general = {RZ_GATE, RX_GATE, RZ_GATE, RX_GATE, RZ_GATE};
    const std::vector<GateType> x1_general = {RZ_GATE, X1_GATE, RZ_GATE, X1_GATE, RZ_GATE};
    for (const Case& c : cases) {
        const std::string what = "angle " + std::to_string(c.angle);
        // phi and lambda stay fixed and nonzero, so only the snapping of theta changes the gate
        // kinds.
        const QGate rx = RX(0, c.angle), ry = RY(0, c.angle), u3 = U3(0, c.angle, 0.3, -0.4);
        EXPECT_EQ(kinds(translate_rx_to_rz_x1(rx)), c.snapped < 0 ? rx_general : rx_kinds[c.snapped]) << what;
        EXPECT_EQ(kinds(translate_ry_to_rz_x1(ry)), c.snapped < 0 ? ry_general : ry_kinds[c.snapped]) << what;
        EXPECT_EQ(kinds(translate_u3_to_rx_rz(u3)), c.snapped < 0 ? u3_general : u3_kinds[c.snapped]) << what;
        EXPECT_EQ(kinds(translate_u3_to_x1_rz(u3)), (c.snapped < 0 ? x1_general : x1_kinds[c.snapped]))
            << what;
        // Snapped or not, each output stays within the offset of its source.
        const double tol = c.snapped < 0 ? kTol : 1e-6;
        // The RPHI form has no kind table here; only its operator is checked.
        for (const auto& [rule, gate] : {std::pair{&translate_rx_to_rz_x1, rx}, std::pair{&translate_ry_to_rz_x1, ry},
                                         std::pair{&translate_u3_to_rx_rz, u3}, std::pair{&translate_u3_to_x1_rz, u3},
                                         std::pair{&translate_u3_to_rphi_rz, u3}})
            EXPECT_LT(phase_free_distance(circuit_reference(rule(gate), 1), source_reference(gate, 1)), tol)
                << what;
    }
}

TEST(TranslationRules, AngleReducingRulesOnThePartsExamples)
{
    // theta 0 gives a single RZ of 0.3 + 0.4 = 0.7.
    expect_gates(translate_u3_to_rx_rz(U3(0, 0.0, 0.3, 0.4)), {{RZ_GATE, {0}, {0.7}}}, "U3(0, 0.3, 0.4)");
    expect_gates(translate_u3_to_rx_rz(U3(0, kTwoPi, 0.3, 0.4)), {{RZ_GATE, {0}, {0.7}}}, "U3(2pi, 0.3, 0.4)");
    // 1e-7 snaps to zero, and a zero-angle RZ is still emitted.
    expect_gates(translate_u3_to_rx_rz(U3(0, 1e-7, 0, 0)), {{RZ_GATE, {0}, {0.0}}}, "U3(1e-7, 0, 0)");
    // -1e-7 reduces to just under 2pi and falls to the five-gate general form.
    EXPECT_EQ(translate_u3_to_rx_rz(U3(0, -1e-7, 0, 0)).size(), 5u);
    // The expected list in order is RZ(lambda = 0), RX(pi/2), RZ(theta + pi = 1 + pi), RX(pi/2),
    // RZ(5pi/2), which is phi + 3pi for phi = -pi/2.
    expect_gates(translate_u3_to_rx_rz(U3(0, 1, -kHalfPi, 0)),
                 {{RZ_GATE, {0}, {0.0}}, {RX_GATE, {0}, {kHalfPi}}, {RZ_GATE, {0}, {1 + kPi}},
                  {RX_GATE, {0}, {kHalfPi}}, {RZ_GATE, {0}, {kFiveHalfPi}}},
                 "U3(1, -pi/2, 0)");
    expect_gates(translate_u3_to_rphi_rz(U3(4, kHalfPi, 0, 0)),
                 {{RZ_GATE, {4}, {-kHalfPi}}, {RPHI_GATE, {4}, {kHalfPi, 0}}, {RZ_GATE, {4}, {kHalfPi}}},
                 "U3(pi/2, 0, 0) onto RPHI");
    // A U4 handed to the U3 rule gives an empty list.
    EXPECT_TRUE(translate_u3_to_rx_rz(U4(0, 0, 1, 2, 3)).empty()) << "another kind gives nothing";
    // -pi/2 reduces to 3pi/2, the snapped X1 form, here with RZ(-pi) on both sides.
    expect_gates(translate_rx_to_rz_x1(RX(0, -kHalfPi)),
                 {{RZ_GATE, {0}, {-kPi}}, {X1_GATE, {0}, {}}, {RZ_GATE, {0}, {-kPi}}}, "RX(-pi/2)");
    // RY(1) takes the general four-gate form: RZ(-pi), X1, RZ(pi - 1), X1.
    expect_gates(translate_ry_to_rz_x1(RY(0, 1)),
                 {{RZ_GATE, {0}, {-kPi}}, {X1_GATE, {0}, {}}, {RZ_GATE, {0}, {kPi - 1}}, {X1_GATE, {0}, {}}},
                 "RY(1)");
    // 0, 2pi, 4pi and 1e-9 all reduce or snap to zero, so RX emits nothing.
    for (double a : {0.0, kTwoPi, 2 * kTwoPi, 1e-9})
        EXPECT_TRUE(translate_rx_to_rz_x1(RX(0, a)).empty()) << a;
    EXPECT_TRUE(translate_ry_to_rz_x1(RY(0, -kTwoPi)).empty());
    // -1e-9 lands just under 2pi, which is not snapped, giving five gates.
    EXPECT_EQ(translate_rx_to_rz_x1(RX(0, -1e-9)).size(), 5u);
    // U3(-pi/2, ...) reduces to 3pi/2; U3(pi, ...) puts an X in the middle.
    expect_gates(translate_u3_to_x1_rz(U3(0, -kHalfPi, 0.25, -0.5)),
                 {{RZ_GATE, {0}, {kTwoPi - 0.5 + kHalfPi}}, {X1_GATE, {0}, {}}, {RZ_GATE, {0}, {0.25 - kHalfPi}}},
                 "U3(-pi/2, 0.25, -0.5)");
    // Index 1 is the middle gate of the three-gate snapped form.
    EXPECT_EQ(kinds(translate_u3_to_x1_rz(U3(0, kPi, 0.1, 0.2)))[1], X_GATE);
    // U4 drops its phase: the same gates as U3(gamma, beta, delta).
    for (double alpha : {0.0, 1.3, -2.0}) {
        // U4(alpha, 0.2, 0.7, -0.4) should give the same gates as U3(0.7, 0.2, -0.4) for each
        // alpha tried.
        const auto via_u4 = translate_u4_to_x1_rz(U4(1, alpha, 0.2, 0.7, -0.4));
        const auto via_u3 = translate_u3_to_x1_rz(U3(1, 0.7, 0.2, -0.4));
        ASSERT_EQ(via_u4.size(), via_u3.size());
        for (size_t i = 0; i < via_u4.size(); ++i)
            EXPECT_EQ(via_u4[i].parameters(), via_u3[i].parameters());
        expect_gates(translate_u4_to_u3(U4(1, alpha, 0.2, 0.7, -0.4)), {{U3_GATE, {1}, {0.7, 0.2, -0.4}}}, "U4");
    }
}

TEST(TranslationRules, RphiToU3ReadsTheMatrix)
{
    // Traced: RPHI(theta, phi) becomes U3(theta, phi - pi/2, pi/2 - phi), here U3(0.7, 0.3 - pi/2,
    // pi/2 - 0.3).
    expect_gates(translate_rphi_to_u3(RPHI(0, 0.7, 0.3)), {{U3_GATE, {0}, {0.7, 0.3 - kHalfPi, kHalfPi - 0.3}}},
                 "RPHI(0.7, 0.3)");
    // H is not an RPHI, so this case reads the angles from H's matrix.
    const auto h = translate_rphi_to_u3(H(2));
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0].parameters()[0], kHalfPi, 1e-12);
    EXPECT_NEAR(h[0].parameters()[1], 0.0, 1e-12);
    // The last angle is pi up to sign, since pi and -pi give the same matrix, so only its size is
    // checked.
    EXPECT_NEAR(std::abs(h[0].parameters()[2]), kPi, 1e-12);
    // At theta 0 the rule gives all-zero U3 angles and drops the phi of 1.1.
    expect_gates(translate_rphi_to_u3(RPHI(0, 0.0, 1.1)), {{U3_GATE, {0}, {0, 0, 0}}}, "RPHI(0, 1.1)");
}

TEST(TranslationRules, ControlledRphiOracleKeepsTheControlOnEitherSide)
{
    // Control 4 above target 2, and below.
    for (const auto& [control, target] : {std::pair<uint64_t, uint64_t>{4, 2}, {2, 4}}) {
        const double theta = 0.9, phi = -0.35;
        const QGate source = source_gate(UNNAMED_GATE_51, control, target, {theta, phi});
        const std::vector<QGate> out = translate_crphi_to_oracle(source);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].gate_type(), ORACLE_GATE);
        // The oracle lists the control first and the target second, whichever is the higher qubit.
        EXPECT_EQ(out[0].target_qubits(), (Qubits{control, target}));
        // The RPHI operator: a rotation by theta about the axis cos(phi) X + sin(phi) Y.
        const Mat rphi = pauli_rotation(std::cos(phi) * pauli_x() + std::sin(phi) * pauli_y(), theta);
        // Five qubits hold qubit 4; the control is embedded separately from the target.
        const Mat want = embed_controlled(rphi, {target}, {control}, 5);
        EXPECT_LT(distance(circuit_reference(out, 5), want), kTol) << control << " on " << target;
        // The library reads the oracle the same way.
        EXPECT_LT(distance(embed(out[0].matrix(true), {2, 4}, 5), want), kTol) << control << " on " << target;
    }
}

TEST(TranslationRules, OracleRuleTakesOneAndTwoQubitOracles)
{
    std::mt19937_64 rng(2704);
    // One pair is descending and one ascending, so the decomposition is checked under both orders.
    for (const Qubits& q : {Qubits{3, 1}, Qubits{0, 2}}) {
        const QGate oracle = QOracle(q, random_unitary(4, rng));
        const std::vector<QGate> out = translate_oracle_to_cz_u4(oracle);
        for (const QGate& g : out)
            EXPECT_TRUE(g.gate_type() == CZ_GATE || g.gate_type() == U4_GATE) << g.name();
        // The product must match the oracle up to a global phase on a four-qubit register.
        EXPECT_LT(phase_free_distance(circuit_reference(out, 4), gate_reference(oracle, 4)), kTol);
    }
    try {
        translate_oracle_to_cz_u4(QOracle({0, 1, 2}, random_unitary(8, rng)));
        // Reached only when no exception is thrown; the message below is matched in full.
        ADD_FAILURE() << "three qubits accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "translate_oracle_to_cx_u4 only support two qubits oracle");
    }
    // One qubit: its U4 gate, equal to the oracle with its phase.
    for (int trial = 0; trial < 8; ++trial) {
        const QGate oracle = QOracle({2}, random_unitary(2, rng));
        const std::vector<QGate> out = translate_oracle_to_cz_u4(oracle);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].gate_type(), U4_GATE);
        EXPECT_EQ(out[0].qubits(), Qubits{2});
        // The norm of the difference leaves no room for a phase, so the single U4 must carry the
        // oracle's phase exactly.
        EXPECT_LT((circuit_reference(out, 3) - gate_reference(oracle, 3)).norm(), kTol);
    }
}

} // namespace
} // namespace Tavrin3
