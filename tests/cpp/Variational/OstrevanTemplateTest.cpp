// Circuit templates: the Parameter lock, append rules, forward and daggered
// concrete circuits against dense reference products, and the parameter
// generator's grouping of rules.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Variational/OstrevanTemplate.h"
#include "Variational/ParamGenerator.h"
#include "Variational/VariationalGateMakers.h"
#include "support/DenseReference.h"

namespace Tavrin3 {
namespace {

using OTRParamSystem::ParamPlaceholder;
using namespace TestSupport;

// Builds a one-dimensional Parameter of n elements with no values bound; tests that need values
// call bind_data themselves.
std::shared_ptr<Parameter> make_parameter(uint64_t n)
{
    auto p = std::make_shared<Parameter>();
    p->set_dims_info({n});
    return p;
}

// Wraps flat element i of p as a leaf expression, so any gate angle built from it refers to p.
ParamExpression element(const std::shared_ptr<Parameter>& p, uint64_t i)
{
    return ParamExpression(ParamPlaceholder{p, i});
}

// Returns the message of the std::exception that work throws, or "<no failure>" when it returns
// normally, so tests can compare exact refusal texts with EXPECT_EQ.
std::string failure_text(const std::function<void()>& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no failure>";
}

TEST(OstrevanTemplateLock, ParameterIsTakenOnceUntilReset)
{
    const auto p = make_parameter(2), q = make_parameter(2);
    const std::string locked =
        "OstrevanTemplate : set_parameter , locked , please use reset() to unlock for reset parameter";

    // Constructing with p locks the template to it: set_parameter(q) is refused until reset(), and
    // once q is set the lock holds again, so p is then refused.
    OstrevanTemplate tied(p);
    EXPECT_EQ(failure_text([&] { tied.set_parameter(q); }), locked);
    tied.reset();
    tied.set_parameter(q);
    EXPECT_EQ(tied.parameter(), q);
    EXPECT_EQ(failure_text([&] { tied.set_parameter(p); }), locked);

    // A gate with no parameter leaves the template without one; the first gate using an element of
    // p sets and locks p, and parameter_count reports p's 2 elements.
    OstrevanTemplate t;
    t.append(H(0));
    EXPECT_FALSE(t.has_mutable_param());
    EXPECT_EQ(t.parameter(), nullptr);
    t.append(RX(0, element(p, 0)));
    EXPECT_TRUE(t.has_mutable_param());
    EXPECT_EQ(t.parameter(), p);
    EXPECT_EQ(t.parameter_count(), 2U);
    EXPECT_EQ(failure_text([&] { t.set_parameter(q); }), locked);

    const std::string mismatch = "OstrevanTemplate::append : parameters should be same. ";
    EXPECT_EQ(failure_text([&] { t.append(RY(0, element(q, 0))); }), mismatch);
    // A gate whose angles are all constants has no Parameter, so it is refused too.
    EXPECT_EQ(failure_text([&] { t.append(RY(0, ParamExpression(0.5))); }), mismatch);
    // Both refused appends added nothing, so only H and RX are held.
    EXPECT_EQ(t.size(), 2U);
    // A fixed CNOT wrapped as a variational gate is accepted, unlike the constant-angle RY above.
    t.append(VariationalQuantumGate(CNOT(0, 1)));
    EXPECT_EQ(t.size(), 3U);

    // The one variable is the element(p, 0) leaf from RX.
    EXPECT_EQ(t.variables().size(), 1U);
    t.reset();
    EXPECT_EQ(t.size(), 0U);
    EXPECT_FALSE(t.has_mutable_param());
    EXPECT_EQ(t.parameter(), nullptr);
    EXPECT_EQ(t.variables().size(), 1U); // kept by reset
    EXPECT_EQ(t.to_string(), "");
}

// Fixture: an 8-gate template over a 3-element Parameter bound to x, plus reference(), which
// builds the same unitary from dense matrices so each conversion can be checked against it.
class TemplateCircuitTest : public testing::Test {
protected:
    void SetUp() override
    {
        p = make_parameter(3);
        // Values are copied at bind time, so later edits to x reach the template only after
        // another bind_data.
        p->bind_data(x);
        const auto a = element(p, 0), b = element(p, 1), c = element(p, 2);
        t.append(H(0));
        t.append(RX(1, a));
        t.append(CNOT(0, 1));
        // The reference lists the target qubit 2 first and the control qubit 1 second for this
        // gate.
        t.append(CRY(1, 2, a * b));
        // The nested circuit contributes its two gates, RZ(0.25) on qubit 0 and X on qubit 2,
        // which brings the template to 8 gates.
        QCircuit nested;
        QCircuit inner;
        inner << RZ(0, 0.25);
        nested << inner << X(2);
        t.append(nested);
        t.append(RZ(2, c + 0.5));
        t.append(RY(0, b * -2.0));
    }

    /// The same circuit from textbook matrices: each gate's operator on 3 qubits.
    Mat reference() const
    {
        // Reads x at call time, so the reference follows the rebinding done later in the tests.
        const double a = x[0], b = x[1], c = x[2];
        const Mat steps[] = {
            embed(hadamard(), {0}, 3),
            embed(rx(a), {1}, 3),
            embed_controlled(pauli_x(), {1}, {0}, 3),
            embed_controlled(ry(a * b), {2}, {1}, 3),
            embed(rz(0.25), {0}, 3),
            embed(pauli_x(), {2}, 3),
            embed(rz(c + 0.5), {2}, 3),
            embed(ry(-2.0 * b), {0}, 3),
        };
        // Left-multiplying makes the first gate act first: after H and RX, u = RX·H.
        Mat u = Mat::Identity(8, 8);
        for (const Mat& s : steps)
            u = s * u;
        return u;
    }

    double x[3] = {0.4, -0.9, 1.3};
    std::shared_ptr<Parameter> p;
    OstrevanTemplate t;
};

TEST_F(TemplateCircuitTest, ForwardAndDaggeredCircuitsEqualTheReference)
{
    ASSERT_EQ(t.size(), 8U);
    QCircuit forward;
    // Passing false replaces the circuit's contents with the gates in forward order; passing true
    // gives the reversed, daggered circuit, whose matrix is the adjoint.
    t.to_qcircuit_by_reset(forward, false);
    EXPECT_EQ(forward.gate_operations().size(), 8U);
    EXPECT_TRUE(forward.matrix().isApprox(reference(), 1e-12));

    QCircuit backward;
    t.to_qcircuit_by_reset(backward, true);
    EXPECT_TRUE(backward.matrix().isApprox(reference().adjoint(), 1e-12));

    // New values: the same template yields the new circuit.
    x[0] = -0.3;
    x[2] = 2.2;
    p->bind_data(x);
    t.to_qcircuit_by_reset(forward, false);
    EXPECT_TRUE(forward.matrix().isApprox(reference(), 1e-12));

    // The daggered template describes the inverse circuit; twice restores it.
    OstrevanTemplate inverse = t;
    inverse.dagger_in_place();
    QCircuit inv;
    inverse.to_qcircuit_by_reset(inv, false);
    EXPECT_TRUE(inv.matrix().isApprox(reference().adjoint(), 1e-12));
    inverse.dagger_in_place();
    EXPECT_EQ(inverse.to_string(), t.to_string());
}

TEST_F(TemplateCircuitTest, ResetClearsAppendKeeps)
{
    QCircuit c;
    // Two X gates on qubit 1 go ahead of the template: appending keeps them (8 + 2 = 10), while
    // the reset form discards them (8).
    c << X(1) << X(1);
    t.to_qcircuit_by_append(c, false);
    EXPECT_EQ(c.gate_operations().size(), 10U);
    EXPECT_TRUE(c.matrix().isApprox(reference(), 1e-12)); // X X in front is the identity
    t.to_qcircuit_by_reset(c, true);
    EXPECT_EQ(c.gate_operations().size(), 8U);

    // Reversed order with each gate daggered: RX(a) then H gives H† then RX(a)†.
    OstrevanTemplate small;
    small.append(RX(0, element(p, 0)));
    small.append(H(0));
    QCircuit d;
    small.to_qcircuit_by_reset(d, true);
    const auto gates = d.gate_operations();
    ASSERT_EQ(gates.size(), 2U);
    EXPECT_EQ(gates[0].gate_type(), H_GATE);
    EXPECT_TRUE(gates[0].is_dagger());
    EXPECT_EQ(gates[1].gate_type(), RX_GATE);
    EXPECT_TRUE(gates[1].is_dagger());
}

TEST_F(TemplateCircuitTest, TextIsTheGatesTextsInOrder)
{
    std::string expected;
    // The expected text is the concatenation of each gate's own to_string(8).
    for (const auto& g : t.vqgates())
        expected += g.to_string(8);
    EXPECT_EQ(t.to_string(), expected);
    // RX shows Param([0]) because p is one-dimensional and RX uses element 0.
    EXPECT_EQ(t.to_string().substr(0, 32), "H q[0]\nRX q[1],(Param([0]))\nCNOT");
}

TEST_F(TemplateCircuitTest, RetargetedTemplateRunsOnTheNewParameter)
{
    // The map sends old element 0 to q[2], 1 to q[4] and 2 to q[0], and y puts x[0], x[1] and x[2]
    // in exactly those places, so the moved template yields the reference matrix.
    const auto q = make_parameter(5);
    const double y[5] = {x[2], 0.0, x[0], 0.0, x[1]};
    q->bind_data(y);
    OstrevanTemplate moved = t.another_object(q, {{0, 2}, {1, 4}, {2, 0}});
    EXPECT_EQ(moved.parameter(), q);
    // another_object leaves the source template on p.
    EXPECT_EQ(t.parameter(), p);
    QCircuit c;
    moved.to_qcircuit_by_reset(c, false);
    EXPECT_TRUE(c.matrix().isApprox(reference(), 1e-12));

    OstrevanTemplate joined;
    joined.append(t);
    // Appending joined to itself copies its 8 gates once, rather than reading the gates as they
    // are added.
    joined.append(joined); // a template appended to itself doubles once
    EXPECT_EQ(joined.size(), 16U);
    joined.to_qcircuit_by_reset(c, false);
    EXPECT_TRUE(c.matrix().isApprox(reference() * reference(), 1e-12));
}

TEST(ParamGeneratorGrouping, RulesLandInTheLastLayerOfTheLastCircuit)
{
    ParamGenerator g;
    // On a fresh generator the first rule creates one circuit with one layer holding it; the rule
    // doubles, so 1.5 gives 3.
    g.add_ParamGenerateRule([](double v) { return 2 * v; });
    ASSERT_EQ(g.circuit_generators().size(), 1U);
    ASSERT_EQ(g.circuit_generators()[0].size(), 1U);
    ASSERT_EQ(g.circuit_generators()[0][0].size(), 1U);
    EXPECT_EQ(g.circuit_generators()[0][0][0](1.5), 3.0);

    // A new circuit is started; the next rule goes to circuit 1, layer 0, and circuit 0 keeps its
    // single rule.
    g.add_CircuitParamGenerator();
    g.add_ParamGenerateRule([](double v) { return v + 1; });
    ASSERT_EQ(g.circuit_generators().size(), 2U);
    EXPECT_EQ(g.circuit_generators()[0][0].size(), 1U);
    ASSERT_EQ(g.circuit_generators()[1].size(), 1U);
    EXPECT_EQ(g.circuit_generators()[1][0][0](1.5), 2.5);

    ParamGenerator layers;
    // Each call adds a layer to the current circuit, so two calls give one circuit with two
    // layers, the last still empty.
    layers.add_LayerCircuitParamGenerator();
    layers.add_LayerCircuitParamGenerator();
    ASSERT_EQ(layers.circuit_generators().size(), 1U);
    EXPECT_EQ(layers.circuit_generators()[0].size(), 2U);
    EXPECT_TRUE(layers.circuit_generators()[0][1].empty());
}

} // namespace
} // namespace Tavrin3
