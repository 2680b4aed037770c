// Linear-depth decomposition of multi-controlled gates: every rule against the
// textbook controlled matrix, phase included, gate counts, the adjoint, and
// the kinds that take no rule.

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/LinearDepthDecomposition.h"
#include "support/CircuitReference.h"
#include "support/ExpectFailure.h"

using namespace Tavrin3;
using namespace Tavrin3::TestSupport;

namespace {

// One gate kind for the exactness test: `params` is how many random angles to draw for it and
// `targets` is how many of the shuffled qubits become its targets.
struct KindRule {
    GateType type;
    int params;
    int targets;
};

// A function-local static list, so it is built once on first call and shared by every later call;
// it mixes one- and two-target kinds, with and without parameters.
const std::vector<KindRule>& rule_kinds()
{
    static const std::vector<KindRule> kinds = {
        {X_GATE, 0, 1},     {Y_GATE, 0, 1},     {Z_GATE, 0, 1},    {H_GATE, 0, 1},        {S_GATE, 0, 1},
        {T_GATE, 0, 1},     {RX_GATE, 1, 1},    {U4_GATE, 4, 1},   {CU_GATE, 4, 2},       {CP_GATE, 1, 2},
        {SWAP_GATE, 0, 2},  {ISWAP_GATE, 0, 2}, {CNOT_GATE, 0, 2}, {CZ_GATE, 0, 2},       {SQISWAP_GATE, 0, 2},
    };
    return kinds;
}

/// The control list `targets`, `targets` + 1, ... of a gate on `qubits` qubits whose targets are 0 .. `targets` - 1.
Qubits with_controls(size_t qubits, size_t targets = 1)
{
    // Gives an empty list when `qubits` <= `targets`; with_controls(9) gives 1 .. 8 and
    // with_controls(9, 2) gives 2 .. 8.
    Qubits c;
    for (size_t q = targets; q < qubits; ++q)
        c.push_back(q);
    return c;
}

// The factory builds the bare gate, control() adds the controls, and the adjoint flag is set last
// on the controlled gate that is returned.
QGate make(GateType type, const Qubits& targets, const Qubits& controls, const GateParams& params, bool dagger)
{
    QGate g = QGateImplementation::getInstance().implement(type, targets, {}, params).control(controls);
    g.set_dagger(dagger);
    return g;
}

TEST(LinearDepthDecomposition, RulesAreExactIncludingPhase)
{
    // A fixed seed keeps the shuffles and the angles the same on every run, so a failure can be
    // repeated.
    std::mt19937_64 rng(1234);
    std::uniform_real_distribution<double> angle(-M_PI, M_PI);
    LinearDepthDecomposition ld;
    for (const auto& kind : rule_kinds()) {
        for (int extra = 1; extra <= 3; ++extra) {
            for (bool dagger : {false, true}) {
                // Total width is the kind's targets plus the 1 to 3 controls, e.g. CU with 3
                // controls runs on 5 qubits.
                const int n = kind.targets + extra;
                std::vector<uint64_t> q(static_cast<size_t>(n));
                for (int i = 0; i < n; ++i)
                    q[static_cast<size_t>(i)] = static_cast<uint64_t>(i);
                // The shuffle spreads targets and controls over arbitrary positions instead of
                // always putting targets on the low qubits.
                std::shuffle(q.begin(), q.end(), rng);
                const Qubits targets(q.begin(), q.begin() + kind.targets);
                const Qubits controls(q.begin() + kind.targets, q.end());
                GateParams params;
                for (int p = 0; p < kind.params; ++p)
                    params.push_back(angle(rng));
                const QGate g = make(kind.type, targets, controls, params, dagger);
                SCOPED_TRACE(g.name() + " controls=" + std::to_string(extra) + (dagger ? " dagger" : ""));
                const std::vector<QGate> out = ld.decompose(g);
                for (const auto& h : out)
                    ASSERT_LE(h.qubits_num(), 2u);
                // The plain entrywise difference leaves no room for a global phase, so the phase
                // has to match as well.
                EXPECT_LT((circuit_reference(out, n) - gate_reference(g, n)).cwiseAbs().maxCoeff(), 1e-12);
            }
        }
    }
}

TEST(LinearDepthDecomposition, GateCountGrowsAsThreeToTheControls)
{
    // CnU over n qubits: 2 3^(n-2) - 1 controlled one-qubit gates.
    LinearDepthDecomposition ld;
    // From 2 3^(n-2) - 1: n = 2 gives 1, n = 3 gives 5, n = 4 gives 17, n = 5 gives 53 and n = 6
    // gives 161.
    const int expected[] = {1, 5, 17, 53, 161};
    for (int n = 2; n <= 6; ++n) {
        Qubits controls;
        for (int c = 0; c < n - 1; ++c)
            controls.push_back(static_cast<uint64_t>(c + 1));
        const std::vector<QGate> out = ld.decompose(make(X_GATE, {0}, controls, {}, false));
        EXPECT_EQ(static_cast<int>(out.size()), expected[n - 2]) << "n=" << n;
        for (const auto& h : out) {
            // Every emitted gate has exactly one control and is either RX or U4.
            EXPECT_EQ(h.control_qubits().size(), 1u);
            EXPECT_TRUE(h.gate_type() == RX_GATE || h.gate_type() == U4_GATE);
        }
        const Mat want = gate_reference(make(X_GATE, {0}, controls, {}, false), n);
        EXPECT_LT((circuit_reference(out, n) - want).cwiseAbs().maxCoeff(), 1e-12);
    }
    // A controlled SWAP is three multi-controlled X steps.
    EXPECT_EQ(ld.decompose(make(SWAP_GATE, {0, 1}, {2, 3}, {}, false)).size(), 3u * 17u);
}

TEST(LinearDepthDecomposition, RefusesGatesPastItsCapBeforeBuilding)
{
    // At the cap: 2 3^(n-2) - 1 gates; one qubit more is refused, naming the
    // gate and its controls, whatever the kind's route.
    LinearDepthDecomposition ld;
    // The refusal messages below expect this cap to be 8: cap + 1 = 9 qubits is the first width
    // refused.
    constexpr size_t cap = LinearDepthDecomposition::kMaxQubits;
    Qubits controls;
    for (size_t c = 1; c < cap; ++c)
        controls.push_back(c);
    // expected ends as 2 3^(cap-2); with a cap of 8 that is 2 * 729 = 1458, and the decomposition
    // must give 1457 gates.
    size_t expected = 2;
    for (size_t k = 2; k < cap; ++k)
        expected *= 3;
    EXPECT_EQ(ld.decompose(make(X_GATE, {0}, controls, {}, false)).size(), expected - 1);

    // Each entry pairs a gate one qubit past the cap, or far past it (41 qubits), with the head of
    // its error message; X, SWAP and RZZ take different routes, but all must be refused the same
    // way.
    const std::vector<std::pair<QGate, std::string>> refused = {
        {make(X_GATE, {0}, with_controls(cap + 1), {}, false), "gate X with 8 control qubit(s) acts on 9 qubits"},
        {make(SWAP_GATE, {0, 1}, with_controls(cap + 1, 2), {}, false),
         "gate SWAP with 7 control qubit(s) acts on 9 qubits"},
        {make(RZZ_GATE, {0, 1}, with_controls(cap + 1, 2), {0.3}, false),
         "gate RZZ with 7 control qubit(s) acts on 9 qubits"},
        {make(X_GATE, {0}, with_controls(41), {}, false), "gate X with 40 control qubit(s) acts on 41 qubits"},
    };
    // Each gate must fail with its head followed by the shared sentence that states the cap.
    for (const auto& [g, head] : refused)
        expect_failure([&] { ld.decompose(g); },
                       head + "; the linear-depth decomposition takes at most 8.");
}

TEST(LinearDepthDecomposition, KindsWithoutARule)
{
    LinearDepthDecomposition ld;
    // Identity under controls and a barrier both come back as empty lists, so they produce no
    // gates.
    EXPECT_TRUE(ld.decompose(make(I_GATE, {0}, {1, 2}, {}, false)).empty());
    EXPECT_TRUE(ld.decompose(BARRIER({0, 1, 2})).empty());
    // P goes to the general synthesis: plain U4 and two-qubit gates, equal up to phase.
    const QGate p = make(P_GATE, {2}, {0, 1}, {0.7}, false);
    const std::vector<QGate> out = ld.decompose(p);
    bool uncontrolled = true;
    for (const auto& h : out)
        uncontrolled = uncontrolled && h.control_qubits().empty();
    EXPECT_TRUE(uncontrolled);
    // Only phase-free closeness is checked here, and with a looser 1e-9 tolerance than the exact
    // rules.
    EXPECT_LT(phase_free_distance(circuit_reference(out, 3), gate_reference(p, 3)), 1e-9);
    // A gate on one qubit is returned as it is.
    const std::vector<QGate> single = ld.decompose(make(H_GATE, {4}, {}, {}, false));
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].gate_type(), H_GATE);
}

TEST(LinearDepthDecomposition, RootsArePrincipal)
{
    // The square root of S is T (principal logarithm), controlled.
    Eigen::Matrix2cd s = Eigen::Matrix2cd::Identity();
    // Setting entry (1,1) on the identity leaves s diagonal, giving the S matrix that the root is
    // taken of.
    s(1, 1) = kI1;
    // As the checks below show, this yields a gate on target 1 with control 0 whose controlled
    // matrix is controlled T.
    const QGate r = root_matrix(1, 0, s, 2);
    EXPECT_EQ(r.control_qubits(), (Qubits{0}));
    EXPECT_LT((gate_reference(r, 2) - embed_controlled(phase_t(), {1}, {0}, 2)).cwiseAbs().maxCoeff(), 1e-14);
    // Empty pieces for short lists.
    LinearDepthDecomposition ld;
    // With only two qubits in the list, all three pieces come back as programs with no operations.
    EXPECT_TRUE(ld.PnRx({0, 1}, s, false).m_operations.empty());
    EXPECT_TRUE(ld.PnU({0, 1}, s, false).m_operations.empty());
    EXPECT_TRUE(ld.Qn({0, 1}, s, false).m_operations.empty());
}

} // namespace
