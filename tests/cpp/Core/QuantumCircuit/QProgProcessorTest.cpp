/*
 * Tests the walker that visits a program's operations and calls one overridable hook per gate,
 * measurement and Kraus operation. Recorder overrides those hooks and logs each gate with its
 * combined adjoint state and every active control, so a walk can be compared with the circuit's
 * own flattened gate list. Branch and loop programs ask the walker for classical bit values
 * through get_cbit_vals, which Recorder answers from its bits map while counting reads. The last
 * tests cover the measurement pre-pass, which decides from the top-level operations whether
 * measurements can be deferred.
 */
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QProgProcessor.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "support/RandomCircuits.h"

using namespace Tavrin3;

namespace {

// Records the walk: each gate with its combined adjoint state and controls.
class Recorder : public QProgProcessor {
public:
    // One token per visited operation, in visit order.
    std::vector<std::string> log;
    // Classical bit values handed to conditions; operator[] inserts false for any bit not set, so
    // an empty map makes every condition read false.
    std::map<uint64_t, bool> bits;
    std::vector<uint64_t> flip_after; // bits set to 0 after that many reads
    // Counts get_cbit_vals calls, so tests can check when conditions are and are not read.
    int reads = 0;

    void process_gate(const QGate& gate) override
    {
        // A "~" appears only when the gate's own adjoint flag differs from the walker's current
        // adjoint state; a stored adjoint gate walked inside an adjoint circuit prints plain.
        std::string s = (gate.m_dagger != m_in_dagger ? "~" : "") + gate.m_name + "(";
        // Controls laid by enclosing circuits come first, then the gate's own, then its targets: H
        // on 0 under controls 5 and 6 prints "H(c5c60)".
        for (auto q : m_control_stack)
            s += "c" + std::to_string(q);
        for (auto q : gate.m_controls)
            s += "c" + std::to_string(q);
        for (auto q : gate.m_targets)
            s += std::to_string(q);
        log.push_back(s + ")");
    }
    void process_measure(const QMeasure& m) override
    {
        log.push_back("M" + std::to_string(m.m_qubit));
    }
    void process_karus(const Karus&) override { log.push_back("K"); }
    std::vector<bool> get_cbit_vals(CBits& cbits) override
    {
        ++reads;
        std::vector<bool> v;
        for (auto b : cbits)
            v.push_back(bits[b]);
        return v;
    }

    std::string joined() const
    {
        std::string s;
        for (const auto& e : log)
            s += (s.empty() ? "" : " ") + e;
        return s;
    }
};

// Expected string built from the circuit's own gate list, which already carries the combined
// adjoint flag and controls, so a correct walk must print the same tokens.
std::string flattened(const QCircuit& c)
{
    std::string s;
    for (const auto& g : c.gate_operations()) {
        std::string e = (g.m_dagger ? "~" : "") + g.m_name + "(";
        for (auto q : g.m_controls)
            e += "c" + std::to_string(q);
        for (auto q : g.m_targets)
            e += std::to_string(q);
        s += (s.empty() ? "" : " ") + e + ")";
    }
    return s;
}

// Builds a branch program whose i-th condition runs X(i), with an optional else branch running
// Y(9).
QProg qif(const std::vector<std::vector<uint64_t>>& conditions, bool with_else)
{
    auto opener = std::make_shared<QIFNode>();
    opener->m_node_kind = QIFNode::kElse; // not an opening node: no branches yet
    QProg p = QProg::from_qprog_qifnode(opener);
    for (size_t i = 0; i < conditions.size(); ++i) {
        QProg body;
        body << X(i);
        p.add_condition_branch(CBitConditionExpression(conditions[i]), body);
    }
    if (with_else) {
        QProg body;
        body << Y(9);
        p.add_condition_branch(CBitConditionExpression::else_condition(), body);
    }
    // Closes the branch list once all branches are added.
    p.finished_branch();
    return p;
}

} // namespace

// Every hook on the plain base class throws runtime_error and first writes one line to stderr
// naming the class, a number and the method.
TEST(QProgProcessor, BaseOperationsMustBeImplemented)
{
    QProgProcessor base;
    const struct {
        std::function<void()> call;
        const char* line;
    } cases[] = {
        {[&] { base.process_gate(H(0)); }, "QProgProcessor 20 process_gate must be implemented by subclass.\n"},
        {[&] { base.process_karus(Karus({0}, {})); },
         "QProgProcessor 26 process_karus must be implemented by subclass.\n"},
        {[&] { base.process_measure(QMeasure(0, 0)); },
         "QProgProcessor 32 process_measure must be implemented by subclass.\n"},
        {[&] { CBits b{0}; base.get_cbit_vals(b); },
         "QProgProcessor 37 get_cbit_vals must be implemented by subclass.\n"},
    };
    for (const auto& tc : cases) {
        // Captured per case so each stderr line is compared on its own.
        testing::internal::CaptureStderr();
        EXPECT_THROW(tc.call(), std::runtime_error);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), tc.line);
    }
}

TEST(QProgProcessor, AdjointAndControlledCircuitsWalkAsFlattened)
{
    Recorder r;
    // Stored G1, G2 after the adjoint: visited in stored order, both adjoint.
    QCircuit adj;
    adj << H(0) << S(1);
    // The adjoint reverses the stored list and flips each gate's flag, so H, S is stored as ~S,
    // ~H.
    adj.dagger_in_place();
    r.process_circuit(adj);
    EXPECT_EQ(r.joined(), "~S(1) ~H(0)");
    // The walker's adjoint state is back to false after the walk.
    EXPECT_FALSE(r.m_in_dagger);

    // An adjoint circuit nesting an adjoint circuit.
    QCircuit outer;
    outer << T(2) << adj;
    // outer holds T, ~S, ~H; its adjoint reverses and flips again, giving H, S, ~T.
    outer.dagger_in_place();
    r.log.clear();
    r.process_circuit(outer);
    EXPECT_EQ(r.joined(), flattened(outer));
    EXPECT_EQ(r.joined(), "H(0) S(1) ~T(2)");

    // Control stack: 5 then 6 inside, restored after.
    QCircuit inner;
    inner << H(0);
    inner.control_in_place({6});
    QCircuit ctl;
    ctl << inner << X(1);
    ctl.control_in_place({5});
    r.log.clear();
    r.process_circuit(ctl);
    // Control 6 is stacked on top of 5 only inside inner; X(1) sees only 5, and the stack is empty
    // afterwards.
    EXPECT_EQ(r.joined(), "H(c5c60) X(c51)");
    EXPECT_TRUE(r.m_control_stack.empty());

    // Runs recorded anywhere, and segments only on what they cover.
    QCircuit runs;
    runs << H(0) << X(1);
    runs.control_in_place({4});
    runs.dagger_in_place();
    // Traced: after the first adjoint runs holds ~X(c41) ~H(c40), Y(2) is appended, and the second
    // adjoint yields ~Y(2) H(c40) X(c41) before Z(3) is added.
    runs << Y(2);
    runs.dagger_in_place();
    runs << Z(3);
    r.log.clear();
    r.process_circuit(runs);
    EXPECT_EQ(r.joined(), "~Y(2) H(c40) X(c41) Z(3)");
    EXPECT_EQ(flattened(runs), "~Y(2) H(c40) X(c41) Z(3)");
}

TEST(QProgProcessor, WalkOfRandomCircuitsMatchesFlattening)
{
    using namespace TestSupport;
    // Fixed seed keeps the 40 trials reproducible.
    std::mt19937_64 rng(4242);
    // One of H, S, T and RX(0.5) on qubit q.
    auto gate = [&rng](uint64_t q) {
        GateMenu menu;
        menu.makers = {[q](GateDraws&) { return H(q); }, [q](GateDraws&) { return S(q); },
                       [q](GateDraws&) { return T(q); }, [q](GateDraws&) { return RX(q, 0.5); }};
        RandomGateSpec spec;
        spec.qubits = 1;
        spec.gates = 1;
        spec.dagger = DaggerCoin::None;
        spec.menus = {menu};
        return random_gate_list(spec, rng).front();
    };
    // Each trial flips five coins for adjoint and control at two nesting levels and checks the
    // walk against flattening.
    for (int trial = 0; trial < 40; ++trial) {
        QCircuit inner;
        inner << gate(0) << gate(1);
        if (std::uniform_int_distribution<int>(0, 1)(rng))
            inner.dagger_in_place();
        inner << gate(2);
        if (std::uniform_int_distribution<int>(0, 1)(rng))
            inner.control_in_place({3});
        QCircuit outer;
        outer << gate(0) << inner;
        if (std::uniform_int_distribution<int>(0, 1)(rng))
            outer.dagger_in_place();
        // inner is appended once before and once after outer's optional adjoint, so the same
        // sub-circuit is walked under two different states.
        outer << inner << gate(1);
        if (std::uniform_int_distribution<int>(0, 1)(rng))
            outer.control_in_place({4});
        if (std::uniform_int_distribution<int>(0, 1)(rng))
            outer.dagger_in_place();
        Recorder r;
        r.process_circuit(outer);
        EXPECT_EQ(r.joined(), flattened(outer)) << "trial " << trial;
    }
}

TEST(QProgProcessor, BranchSelection)
{
    struct Case {
        std::map<uint64_t, bool> bits;
        bool with_else;
        std::string walked;
    };
    // Conditions are bits {0,1} then {2}: both 0 and 1 true picks X(0); bit 1 false skips to bit 2
    // and X(1); no bits set falls to the else Y(9), or to nothing without one.
    const std::vector<Case> cases = {
        {{{0, true}, {1, true}}, false, "X(0)"},
        {{{0, true}, {1, false}, {2, true}}, false, "X(1)"},
        {{}, true, "Y(9)"},
        {{}, false, ""},
    };
    for (const auto& tc : cases) {
        Recorder r;
        r.bits = tc.bits;
        r.process_program(qif({{0, 1}, {2}}, tc.with_else));
        EXPECT_EQ(r.joined(), tc.walked);
    }
    // The else branch is taken without reading bits.
    QProg only_else = qif({}, true);
    Recorder r;
    r.process_program(only_else);
    EXPECT_EQ(r.reads, 0);
    EXPECT_EQ(r.joined(), "Y(9)");

    QProg plain;
    // A program that is not a branch program is refused.
    EXPECT_THROW(r.process_qif_prog(plain), std::runtime_error);
}

TEST(QProgProcessor, WhileBound)
{
    auto node = std::make_shared<QWhileNode>();
    node->m_cbits = {0};
    node->m_body = {H(0)};
    const QProg loop = QProg::from_qprog_qwhilenode(node);

    // Bit 0 was never set, so it reads false and the body never runs.
    Recorder never;
    never.process_program(loop);
    EXPECT_TRUE(never.log.empty());

    Recorder forever;
    forever.bits[0] = true;
    // With the bit stuck true the walk stops after 10000 bodies by throwing runtime_error.
    try {
        forever.process_program(loop);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Warrning: The loop body of qwhile node has been processed max_loop_times(10000).");
    }
    EXPECT_EQ(forever.log.size(), 10000u);
    // The condition is read once before each body, so reads equal bodies.
    EXPECT_EQ(forever.reads, 10000) << "the condition is not read after the last walk";
}

TEST(QProgProcessor, MeasurementPrePass)
{
    // Turns the shortcut on, then lets the pre-pass scan the top-level operations.
    auto pre = [](const QProg& p) {
        Recorder r;
        r.set_optimize_status(true);
        r.pre_process(p.operations());
        return r;
    };
    QProg a;
    a << H(0) << QMeasure(0, 0) << X(0);
    // X(0) acts on qubit 0 after it was measured, which turns the shortcut off.
    EXPECT_FALSE(pre(a).is_optimize_measure());

    QProg b;
    b << QMeasure(0, 0) << QMeasure(1, 0);
    Recorder rb = pre(b);
    EXPECT_TRUE(rb.is_optimize_measure());
    // Two measurements into bit 0 leave only qubit 1 recorded against bit 0.
    EXPECT_EQ(rb.m_measure_qubits, Qubits({1}));
    EXPECT_EQ(rb.m_measure_cbits, CBits({0}));

    // A qubit measured earlier into a bit measured again later still counts.
    QProg c;
    c << QMeasure(0, 0) << QMeasure(1, 0) << X(0);
    EXPECT_FALSE(pre(c).is_optimize_measure());

    // Gates before the measurements, and gates elsewhere, keep it on.
    QProg d;
    d << H(0) << CNOT(0, 1) << QMeasure(0, 0) << QMeasure(1, 1) << H(2);
    EXPECT_TRUE(pre(d).is_optimize_measure());

    // Controls laid by a circuit count.
    QCircuit ctl;
    ctl << X(1);
    ctl.control_in_place({0});
    QProg e;
    e << QMeasure(0, 0) << ctl;
    Recorder re;
    re.set_optimize_status(true);
    re.pre_process(e.m_operations);
    // X(1) controlled by qubit 0 touches the measured qubit through its control.
    EXPECT_FALSE(re.is_optimize_measure());

    // A branch program needs the values mid-run.
    QProg f;
    f << QMeasure(0, 0) << qif({{0}}, false);
    EXPECT_FALSE(pre(f).is_optimize_measure());

    // A Kraus operation draws per shot: the shortcut is turned off.
    QProg k;
    k << Karus({0}, {});
    // Even with no measurement at all, a Kraus operation turns the shortcut off.
    EXPECT_FALSE(pre(k).is_optimize_measure());
    QProg late;
    late << QMeasure(0, 0) << X(0) << Karus({0}, {});
    EXPECT_FALSE(pre(late).is_optimize_measure());
}

TEST(QProgProcessor, ProgramWalkByKind)
{
    QCircuit c;
    c << H(0);
    QProg inner;
    inner << QMeasure(0, 0) << Karus({1}, {});
    QProg p;
    p << c << inner << Z(1);
    Recorder r;
    r.process_program(p);
    // The nested program is walked in place, with each operation reaching its matching hook.
    EXPECT_EQ(r.joined(), "H(0) M0 K Z(1)");
}
