// Parametric gates and their makers: what each maker records, the concrete
// gate at the bound values against the fixed gate, text forms, the
// Parameter rules of the angle list and re-targeting.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Variational/VariationalGateMakers.h"

namespace Tavrin3 {
namespace {

using OTRParamSystem::ParamPlaceholder;

// Fixture: one Parameter of four elements, bound to values before each test; e(i) is an expression
// holding only element i, so a gate built from it reads values[i] when made concrete.
class VariationalGateTest : public testing::Test {
protected:
    void SetUp() override
    {
        p = std::make_shared<Parameter>();
        p->set_dims_info({4});
        p->bind_data(values);
    }
    ParamExpression e(uint64_t i) const { return ParamExpression(ParamPlaceholder{p, i}); }

    const double values[4] = {0.3, -1.1, 0.7, 2.1};
    std::shared_ptr<Parameter> p;
};

// Compares two gates by type, name, target and control qubits, each parameter with
// EXPECT_DOUBLE_EQ, and their full matrices from matrix(true) within 1e-12.
void expect_same_gate(const QGate& got, const QGate& want)
{
    EXPECT_EQ(got.gate_type(), want.gate_type());
    EXPECT_EQ(got.name(), want.name());
    EXPECT_EQ(got.target_qubits(), want.target_qubits());
    EXPECT_EQ(got.control_qubits(), want.control_qubits());
    ASSERT_EQ(got.parameters().size(), want.parameters().size());
    for (size_t i = 0; i < want.parameters().size(); ++i)
        EXPECT_DOUBLE_EQ(got.parameters()[i], want.parameters()[i]);
    EXPECT_TRUE(got.matrix(true).isApprox(want.matrix(true), 1e-12));
}

TEST_F(VariationalGateTest, EveryMakerRecordsItsRowAndMatchesTheFixedGate)
{
    // Each row pairs a maker given one or more expressions with the fixed gate at the bound
    // values, the gate type it records and its target and control qubits; rows vary which angle
    // slot holds the expression. CR records CP_GATE, CU and the two-qubit rotations list both
    // qubits as targets, and the controlled rotations take the control first.
    const double a = values[0], b = values[1], c = values[2], d = values[3];
    const ParamVariant vb = e(1), vc = e(2), vd = e(3);
    struct Row {
        std::string label;
        VariationalQuantumGate gate;
        QGate fixed;
        GateType recorded;
        Qubits targets;
        Qubits controls;
    };
    const Row rows[] = {
        {"P", P(3, e(0)), P(3, a), P_GATE, {3}, {}},
        {"RX", RX(0, e(0)), RX(0, a), RX_GATE, {0}, {}},
        {"RY", RY(1, e(0)), RY(1, a), RY_GATE, {1}, {}},
        {"RZ", RZ(2, e(0)), RZ(2, a), RZ_GATE, {2}, {}},
        {"U1", U1(0, e(0)), U1(0, a), U1_GATE, {0}, {}},
        {"U2 E,V", U2(1, e(0), vb), U2(1, a, b), U2_GATE, {1}, {}},
        {"U2 d,E", U2(1, a, e(1)), U2(1, a, b), U2_GATE, {1}, {}},
        {"RPHI E,V", RPHI(0, e(0), b), RPHI(0, a, b), RPHI_GATE, {0}, {}},
        {"RPHI d,E", RPHI(0, a, e(1)), RPHI(0, a, b), RPHI_GATE, {0}, {}},
        {"U3 E,V,V", U3(2, e(0), vb, c), U3(2, a, b, c), U3_GATE, {2}, {}},
        {"U3 d,E,V", U3(2, a, e(1), vc), U3(2, a, b, c), U3_GATE, {2}, {}},
        {"U3 d,d,E", U3(2, a, b, e(2)), U3(2, a, b, c), U3_GATE, {2}, {}},
        {"U4 E,V,V,V", U4(0, e(0), vb, vc, vd), U4(0, a, b, c, d), U4_GATE, {0}, {}},
        {"U4 d,E,V,V", U4(0, a, e(1), c, vd), U4(0, a, b, c, d), U4_GATE, {0}, {}},
        {"U4 d,d,E,V", U4(0, a, b, e(2), d), U4(0, a, b, c, d), U4_GATE, {0}, {}},
        {"U4 d,d,d,E", U4(0, a, b, c, e(3)), U4(0, a, b, c, d), U4_GATE, {0}, {}},
        {"CU E,V,V,V", CU(1, 0, e(0), b, vc, d), CU(1, 0, a, b, c, d), CU_GATE, {1, 0}, {}},
        {"CU d,E,V,V", CU(1, 0, a, e(1), c, d), CU(1, 0, a, b, c, d), CU_GATE, {1, 0}, {}},
        {"CU d,d,E,V", CU(1, 0, a, b, e(2), vd), CU(1, 0, a, b, c, d), CU_GATE, {1, 0}, {}},
        {"CU d,d,d,E", CU(1, 0, a, b, c, e(3)), CU(1, 0, a, b, c, d), CU_GATE, {1, 0}, {}},
        {"CP", CP(0, 2, e(0)), CP(0, 2, a), CP_GATE, {0, 2}, {}},
        {"CR", CR(0, 2, e(0)), CP(0, 2, a), CP_GATE, {0, 2}, {}},
        {"RXX", RXX(2, 1, e(0)), RXX(2, 1, a), RXX_GATE, {2, 1}, {}},
        {"RYY", RYY(2, 1, e(0)), RYY(2, 1, a), RYY_GATE, {2, 1}, {}},
        {"RZZ", RZZ(0, 1, e(0)), RZZ(0, 1, a), RZZ_GATE, {0, 1}, {}},
        {"RZX", RZX(0, 1, e(0)), RZX(0, 1, a), RZX_GATE, {0, 1}, {}},
        {"CRX", CRX(2, 1, e(0)), CRX(2, 1, a), CRX_GATE, {1}, {2}},
        {"CRY", CRY(0, 1, e(0)), CRY(0, 1, a), CRY_GATE, {1}, {0}},
        {"CRZ", CRZ(1, 0, e(0)), CRZ(1, 0, a), CRZ_GATE, {0}, {1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        VariationalQuantumGate gate = row.gate;
        EXPECT_EQ(gate.gate_type(), row.recorded);
        EXPECT_TRUE(gate.has_mutable_param());
        EXPECT_EQ(gate.parameter(), p);
        EXPECT_EQ(gate.gate().target_qubits(), row.targets);
        EXPECT_EQ(gate.gate().control_qubits(), row.controls);
        EXPECT_EQ(gate.params().size(), row.fixed.parameters().size());
        // Until made concrete, the held gate carries 0.0 in every angle slot; the expressions are
        // kept only in params().
        EXPECT_EQ(gate.gate().parameters(), GateParams(row.fixed.parameters().size(), 0.0));
        // qubits() lists the controls before the targets, for example {2, 1} for CRX(2, 1, ...).
        Qubits all = row.controls;
        all.insert(all.end(), row.targets.begin(), row.targets.end());
        EXPECT_EQ(gate.qubits(), all);
        expect_same_gate(gate.to_qgate(), row.fixed);
    }
}

TEST_F(VariationalGateTest, IdleTakesTheExpressionValueAsItIs)
{
    // The angle is element 3 times 2.0, 2.1 * 2.0 = 4.2, passed to the concrete gate unchanged.
    VariationalQuantumGate idle = IDLE(1, e(3) * 2.0);
    EXPECT_EQ(idle.gate_type(), IDLE_GATE);
    const QGate g = idle.to_qgate();
    EXPECT_EQ(g.gate_type(), IDLE_GATE);
    EXPECT_EQ(g.target_qubits(), Qubits{1});
    EXPECT_EQ(g.parameters(), GateParams{4.2});
}

TEST_F(VariationalGateTest, ConcreteGateFollowsTheBoundValues)
{
    // At the fixture values the angles are 0.3 * -1.1, 0.25 and 0.7 + 1.0 = 1.7; after rebinding
    // to {1, 2, 3, 4} they become 1 * 2 = 2.0, 0.25 and 3 + 1 = 4.0, so expressions are read when
    // to_qgate runs, not when the gate is made.
    VariationalQuantumGate gate = U3(0, e(0) * e(1), 0.25, e(2) + 1.0);
    expect_same_gate(gate.to_qgate(), U3(0, 0.3 * -1.1, 0.25, 1.7));
    const double others[4] = {1.0, 2.0, 3.0, 4.0};
    p->bind_data(others);
    expect_same_gate(gate.to_qgate(), U3(0, 2.0, 0.25, 4.0));
    // The daggered gate's concrete form is the inverse of the plain one.
    VariationalQuantumGate inverse = gate;
    inverse.dagger_in_place();
    const Eigen::MatrixXcd product = inverse.to_qgate().matrix(true) * gate.to_qgate().matrix(true);
    EXPECT_TRUE(product.isIdentity(1e-12));
}

TEST_F(VariationalGateTest, TextForms)
{
    // Labelled element 1 prints as b, the unlabelled element 0 as Param([0]); precision sets the
    // digits of constant angles, and a dagger nests inside the CONTROL block.
    p->set_label_of_element({1}, "b");
    VariationalQuantumGate daggered = CRX(2, 1, e(0));
    daggered.dagger_in_place();
    struct Case {
        VariationalQuantumGate gate;
        uint32_t precision;
        std::string text;
    };
    const Case cases[] = {
        {U3(0, 0.5, e(0), e(1)), 8, "U3 q[0],(0.50000000,Param([0]),b)\n"},
        {U2(3, 0.25, e(0)), 8, "U2 q[3],(0.25000000,Param([0]))\n"},
        {CRX(2, 1, e(0)), 8, "CONTROL q[2]\nRX q[1],(Param([0]))\nENDCONTROL\n"},
        {daggered, 8, "CONTROL q[2]\nDAGGER\nRX q[1],(Param([0]))\nENDDAGGER\nENDCONTROL\n"},
        {CP(0, 1, e(1) * 2.0), 8, "CR q[0],q[1],(2*b)\n"},
        {CR(0, 1, e(1)), 8, "CR q[0],q[1],(b)\n"},
        {RPHI(4, e(0), 1.0), 3, "RPhi q[4],(Param([0]),1.000)\n"},
        {RZZ(1, 0, e(0) + e(1)), 8, "RZZ q[1],q[0],((Param([0])+b))\n"},
        {VariationalQuantumGate(RX(0, 0.125)), 4, "RX q[0],(0.1250)\n"},
        {VariationalQuantumGate(H(2)), 8, "H q[2]\n"},
        {VariationalQuantumGate(RX(0, 0.5), {}, CRX_GATE), 2, "RX q[0],(0.50)\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.gate.to_string(c.precision), c.text);
    // Daggering twice restores the plain text with no DAGGER block.
    daggered.dagger_in_place();
    EXPECT_EQ(daggered.to_string(8), "CONTROL q[2]\nRX q[1],(Param([0]))\nENDCONTROL\n");
}

TEST_F(VariationalGateTest, AngleListRules)
{
    const auto other = std::make_shared<Parameter>();
    other->set_dims_info({2});
    const ParamExpression foreign(ParamPlaceholder{other, 0});
    const ParamExpression constant(1.5);
    // The expected text is matched literally, spelling and trailing newline included.
    const std::string mismatch = " VariationalQuantumGate: the mutalbe params has different parameter.\n";
    const QGate u3 = U3(0, 0, 0, 0);

    // A constant may precede the first bound expression, not follow it.
    const VariationalQuantumGate ok(u3, {constant, e(0), 2.0}, U3_GATE);
    EXPECT_EQ(ok.parameter(), p);
    struct Refused {
        ParamVariants angles;
    };
    // Refused: a constant after the first expression, an expression on another Parameter after one
    // on p, and a foreign expression after a number; the U3 maker refuses the same mix.
    for (const Refused& r : {Refused{{e(0), constant}}, Refused{{e(0), foreign}}, Refused{{1.0, foreign, e(1)}}}) {
        try {
            VariationalQuantumGate(u3, r.angles, U3_GATE);
            ADD_FAILURE();
        } catch (const std::runtime_error& ex) {
            EXPECT_EQ(ex.what(), mismatch);
        }
    }
    try {
        (void)U3(0, e(0), foreign, 0.0);
        ADD_FAILURE();
    } catch (const std::runtime_error& ex) {
        EXPECT_EQ(ex.what(), mismatch);
    }
    // A default-constructed expression is refused too.
    EXPECT_THROW(VariationalQuantumGate(u3, {ParamExpression()}, U3_GATE), std::runtime_error);

    // Numbers only: angles but no Parameter.
    VariationalQuantumGate numbers(u3, {0.1, 0.2}, U3_GATE);
    // It still reports has_mutable_param and lists no variables, and the numbers pass straight to
    // the concrete gate.
    EXPECT_TRUE(numbers.has_mutable_param());
    EXPECT_EQ(numbers.parameter(), nullptr);
    EXPECT_TRUE(numbers.variables().empty());
    EXPECT_EQ(numbers.to_qgate().parameters(), (GateParams{0.1, 0.2})); // two angles, two parameters

    // One variable used by two angles is listed once.
    const ParamExpression shared = e(2);
    EXPECT_EQ(VariationalQuantumGate(u3, {shared, shared * 2.0, 0.0}, U3_GATE).variables().size(), 1U);

    // get_params into numbers clears the vector for a gate with mutable angles and yields the held
    // angle of a fixed gate; into ParamVariants it yields all three angles of ok.
    std::vector<double> out{9.0};
    ok.get_params(out);
    EXPECT_TRUE(out.empty());
    VariationalQuantumGate(RX(0, 0.5)).get_params(out);
    EXPECT_EQ(out, GateParams{0.5});
    ParamVariants angles;
    ok.get_params(angles);
    EXPECT_EQ(angles.size(), 3U);
}

TEST_F(VariationalGateTest, FixedDefaultAndResetGates)
{
    // A gate given an empty angle list is fixed and takes its type from the QGate, RY, not from
    // the CRY_GATE passed.
    const VariationalQuantumGate fixed(RY(1, 0.4), {}, CRY_GATE);
    EXPECT_FALSE(fixed.has_mutable_param());
    EXPECT_EQ(fixed.gate_type(), RY_GATE);
    VariationalQuantumGate copy = fixed;
    expect_same_gate(copy.to_qgate(), RY(1, 0.4));

    // A default gate is undefined, named unknown and on no qubits.
    VariationalQuantumGate none;
    EXPECT_EQ(none.gate_type(), GATE_UNDEFINED);
    EXPECT_EQ(none.gate().name(), "unknown");
    EXPECT_TRUE(none.qubits().empty());

    VariationalQuantumGate gate = RX(0, e(1));
    // Assigning a plain QGate drops the mutable angles and the Parameter and takes H's type.
    gate = H(3);
    EXPECT_FALSE(gate.has_mutable_param());
    EXPECT_EQ(gate.parameter(), nullptr);
    EXPECT_EQ(gate.gate_type(), H_GATE);
    EXPECT_EQ(gate.variables().size(), 1U); // reset keeps the variable set
}

TEST_F(VariationalGateTest, RetargetingOntoAnotherParameter)
{
    const auto q = std::make_shared<Parameter>();
    q->set_dims_info({2, 2});
    const double qv[4] = {5.0, 6.0, 7.0, 8.0};
    q->bind_data(qv);
    // With element 0 mapped to q's element 3 (8.0) and element 1 to q's element 2 (7.0), the
    // angles become 8.0, 0.5 and 7.0 * 8.0 = 56.0; the source stays on p.
    const VariationalQuantumGate source = U3(1, e(0), 0.5, e(1) * e(0));
    VariationalQuantumGate moved = source.another_object(q, {{0, 3}, {1, 2}});
    EXPECT_EQ(moved.parameter(), q);
    EXPECT_EQ(moved.gate_type(), U3_GATE);
    expect_same_gate(moved.to_qgate(), U3(1, 8.0, 0.5, 56.0));
    EXPECT_EQ(source.parameter(), p);
    // A map that leaves element 1 out fails as std::out_of_range, and a controlled rotation keeps
    // its recorded CRZ type when moved.
    EXPECT_THROW(source.another_object(q, {{0, 3}}), std::out_of_range);
    EXPECT_EQ(CRZ(0, 1, e(0)).another_object(q, {{0, 1}}).gate_type(), CRZ_GATE);
}

} // namespace
} // namespace Tavrin3
