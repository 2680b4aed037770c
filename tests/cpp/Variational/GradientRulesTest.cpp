/*
 * Checks gradient_lookup and derive_circuit, which express the derivative of a parametric gate, or
 * of a whole OstrevanTemplate, as complex coefficients paired with templates of concrete gates.
 * Each list becomes a dense matrix, the sum of coefficient times gate product, and is compared
 * with finite differences of the gate or circuit matrix, so the mathematics is checked and not
 * only the output's shape. gate_list spells out each template's gates, so term order and the
 * placement of the added Pauli and Z gates compare as text. Refusals are checked for their
 * messages and for leaving the term list as it was.
 */
#include "Variational/GradientRules.h"

#include <cmath>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Variational/VariationalGateMakers.h"
#include "Variational/VariationalTestSupport.h"

namespace Tavrin3 {
namespace {

using cd = std::complex<double>;
using OTRParamSystem::ParamExpression;
using OTRParamSystem::ParamPlaceholder;
using TestSupport::Mat;

// A Parameter of `count` elements bound to `values`.
struct BoundParameter {
    std::shared_ptr<Parameter> parameter = std::make_shared<Parameter>();
    std::vector<double> values;

    explicit BoundParameter(std::vector<double> v) : values(std::move(v))
    {
        // One dimension as long as the value list, so element(i) addresses values[i].
        parameter->set_dims_info({values.size()});
        parameter->bind_data(values.data());
    }
    // Wraps element i of the bound parameter in an expression that a gate can take as its angle.
    ParamExpression element(uint64_t i) const { return ParamExpression(ParamPlaceholder{parameter, i}); }
};

// Dense product of a template's gates at the bound values (first gate applied first).
Mat dense_template(OstrevanTemplate t, int n)
{
    QCircuit c;
    t.to_qcircuit_by_reset(c, false);
    // Starts from the 2^n by 2^n identity; each gate multiplies on the left, so the first gate
    // acts first.
    Mat m = Mat::Identity(Eigen::Index(1) << n, Eigen::Index(1) << n);
    for (const auto& g : c.gate_operations(false))
        m = TestSupport::dense_gate(g, n) * m;
    return m;
}

Mat dense_terms(const DerivativeTerms& terms, int n)
{
    Mat m = Mat::Zero(Eigen::Index(1) << n, Eigen::Index(1) << n);
    // Sums c * U over every term; an empty list gives the zero matrix.
    for (const auto& [c, t] : terms)
        m += c * dense_template(t, n);
    return m;
}

// Kinds and qubits of a template's concrete gates, e.g. "RX(0)+X(0)", with "!" for a dagger.
std::string gate_list(OstrevanTemplate t)
{
    QCircuit c;
    t.to_qcircuit_by_reset(c, false);
    std::string s;
    for (const auto& g : c.gate_operations(false)) {
        if (!s.empty())
            s += "+";
        // Qubits are written back to back, so CNOT on 0 and 1 appears as CNOT(01).
        s += gate_type_name(g.gate_type()) + (g.is_dagger() ? "!" : "") + "(";
        for (auto q : g.qubits())
            s += std::to_string(q);
        s += ")";
    }
    return s;
}

// Parametric rotation of every supported form: kind, control, target, extra
// controls, dagger.
VariationalQuantumGate make_rotation(GateType kind, uint64_t control, uint64_t target, const Qubits& extra,
                                     bool dagger, const ParamExpression& e)
{
    VariationalQuantumGate g;
    switch (kind) {
    case RX_GATE: g = RX(target, e); break;
    case RY_GATE: g = RY(target, e); break;
    case RZ_GATE: g = RZ(target, e); break;
    case CRX_GATE: g = CRX(control, target, e); break;
    case CRY_GATE: g = CRY(control, target, e); break;
    case CRZ_GATE: g = CRZ(control, target, e); break;
    // Only the six rotation kinds are supported by this helper.
    default: throw std::logic_error("make_rotation");
    }
    if (!extra.empty()) {
        // Adds the controls to the concrete gate, then rebuilds the variational gate with the same
        // expression and kind so that it stays parametric.
        QGate held = g.gate();
        held.add_control_in_place(extra);
        g = VariationalQuantumGate(held, ParamVariants{e}, kind);
    }
    // The dagger is taken after the extra controls are added.
    if (dagger)
        g.dagger_in_place();
    return g;
}

TEST(GradientRulesTest, TermsOfEachRuleKind)
{
    const BoundParameter p({0.3});
    const ParamExpression a = p.element(0);
    struct Case {
        GateType kind;
        std::vector<cd> coefficients;
        std::vector<std::string> gates;
    };
    // For RX, d/dθ exp(-iθX/2) = (-i/2)·X·RX, one term. CRX on control 2 and target 3 is (I+Z)/2 ⊗
    // I + (I−Z)/2 ⊗ RX, so its derivative (I−Z)/2 ⊗ (-i/2)X·RX splits into -i/4 without Z and +i/4
    // with Z on the control.
    const Case cases[] = {
        {RX_GATE, {cd(0, -0.5)}, {"RX(3)+X(3)"}},
        {RY_GATE, {cd(0, -0.5)}, {"RY(3)+Y(3)"}},
        {RZ_GATE, {cd(0, -0.5)}, {"RZ(3)+Z(3)"}},
        {CRX_GATE, {cd(0, -0.25), cd(0, 0.25)}, {"RX(3)+X(3)", "Z(2)+RX(3)+X(3)"}},
        {CRY_GATE, {cd(0, -0.25), cd(0, 0.25)}, {"RY(3)+Y(3)", "Z(2)+RY(3)+Y(3)"}},
        {CRZ_GATE, {cd(0, -0.25), cd(0, 0.25)}, {"RZ(3)+Z(3)", "Z(2)+RZ(3)+Z(3)"}},
    };
    for (const auto& c : cases) {
        // Falls back to the kind's number when it has no registered name.
        SCOPED_TRACE(gate_type_names().count(c.kind) ? gate_type_name(c.kind) : std::to_string(c.kind));
        VariationalQuantumGate g = make_rotation(c.kind, 2, 3, {}, false, a);
        DerivativeTerms terms;
        gradient_lookup(g, terms);
        ASSERT_EQ(terms.size(), c.coefficients.size());
        for (std::size_t i = 0; i < terms.size(); ++i) {
            EXPECT_EQ(terms[i].first, c.coefficients[i]);
            EXPECT_EQ(gate_list(terms[i].second), c.gates[i]);
        }
    }
}

// Sum of c * U(S) over the terms is the derivative of the gate's matrix,
// checked against a central difference of the textbook matrix, for plain,
// daggered and extra-controlled forms of every rule kind.
TEST(GradientRulesTest, TermsSumToTheDerivativeOfTheGate)
{
    const double theta = 0.83;
    const int n = 4;
    for (GateType kind : {RX_GATE, RY_GATE, RZ_GATE, CRX_GATE, CRY_GATE, CRZ_GATE})
        for (bool dagger : {false, true})
            for (const Qubits& extra : {Qubits{}, Qubits{0}, Qubits{3, 0}}) {
                SCOPED_TRACE(testing::Message() << "kind " << kind << " dagger " << dagger << " extra "
                                                << extra.size());
                // Treats kinds from CRX_GATE upward as controlled, which holds only if the three
                // plain rotations come before it in GateType.
                const bool controlled = kind >= CRX_GATE;
                auto gate_at = [&](double t) {
                    // A fresh parameter per angle, so the matrix is built at exactly t.
                    BoundParameter p({t});
                    VariationalQuantumGate g = make_rotation(kind, 1, 2, extra, dagger, p.element(0));
                    return TestSupport::dense_gate(g.to_qgate(), n);
                };
                // Central difference with a step of 1e-6 on each side of theta.
                const Mat expected = (gate_at(theta + 1e-6) - gate_at(theta - 1e-6)) / 2e-6;
                BoundParameter p({theta});
                VariationalQuantumGate g = make_rotation(kind, 1, 2, extra, dagger, p.element(0));
                DerivativeTerms terms;
                gradient_lookup(g, terms);
                // The rotation's own control and each extra control double the terms: CRX with
                // extra {3, 0} gives 2^(2 + 1) = 8, and a plain RX gives 1.
                EXPECT_EQ(terms.size(), std::size_t{1} << (extra.size() + (controlled ? 1 : 0)));
                EXPECT_LT((dense_terms(terms, n) - expected).cwiseAbs().maxCoeff(), 1e-8);
            }
}

TEST(GradientRulesTest, DeriveCircuitCombinesFixedRunsAndGates)
{
    const BoundParameter p({0.4, -1.1});
    const ParamExpression a = p.element(0), b = p.element(1);
    {
        OstrevanTemplate t;
        t.append(H(0));
        t.append(RY(1, a));
        t.append(CNOT(0, 1));
        DerivativeTerms terms;
        derive_circuit(t, terms);
        ASSERT_EQ(terms.size(), 1u);
        // The fixed gates stay in place and only the rotation gains its Y, with coefficient -i/2.
        EXPECT_EQ(terms[0].first, cd(0, -0.5));
        EXPECT_EQ(gate_list(terms[0].second), "H(0)+RY(1)+Y(1)+CNOT(01)");
    }
    {
        OstrevanTemplate t;
        t.append(RX(0, a));
        t.append(RY(1, b));
        DerivativeTerms terms;
        derive_circuit(t, terms);
        ASSERT_EQ(terms.size(), 1u);
        // Coefficients multiply, (-i/2)(-i/2) = -1/4, and both rotations gain their Pauli in the
        // one term.
        EXPECT_EQ(terms[0].first, cd(-0.25, 0));
        EXPECT_EQ(gate_list(terms[0].second), "RX(0)+X(0)+RY(1)+Y(1)");
    }
    {
        OstrevanTemplate t;
        t.append(CRX(0, 1, a));
        t.append(CRX(1, 2, b));
        DerivativeTerms terms;
        derive_circuit(t, terms);
        ASSERT_EQ(terms.size(), 4u);
        // Each CRX gives -i/4 and +i/4, so the products are (-i/4)(-i/4) = -1/16, (-i/4)(i/4) =
        // 1/16, (i/4)(-i/4) = 1/16 and (i/4)(i/4) = -1/16, with the first gate's choice varying
        // slowest.
        const double expected[] = {-0.0625, 0.0625, 0.0625, -0.0625};
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(terms[i].first, cd(expected[i], 0));
        // The last term takes the Z-carrying choice of both gates.
        EXPECT_EQ(gate_list(terms[3].second), "Z(0)+RX(1)+X(1)+Z(1)+RX(2)+X(2)");
        // The mixed second derivative with respect to both angles.
        const int n = 3;
        auto circuit_at = [&](double x, double y) {
            BoundParameter q({x, y});
            OstrevanTemplate u;
            u.append(CRX(0, 1, q.element(0)));
            u.append(CRX(1, 2, q.element(1)));
            return dense_template(u, n);
        };
        const double h = 1e-4, x = 0.4, y = -1.1;
        // (f(+,+) − f(+,−) − f(−,+) + f(−,−)) / 4h² with h = 1e-4 approximates the second
        // derivative in x and y.
        const Mat mixed = (circuit_at(x + h, y + h) - circuit_at(x + h, y - h) - circuit_at(x - h, y + h) +
                           circuit_at(x - h, y - h)) /
                          (4 * h * h);
        EXPECT_LT((dense_terms(terms, n) - mixed).cwiseAbs().maxCoeff(), 1e-6);
    }
}

TEST(GradientRulesTest, GatesWithoutExpressionsGiveNoTerms)
{
    const BoundParameter p({0.4});
    DerivativeTerms terms;
    OstrevanTemplate fixed_only;
    fixed_only.append(H(0));
    fixed_only.append(CNOT(0, 1));
    derive_circuit(fixed_only, terms);
    EXPECT_TRUE(terms.empty());

    VariationalQuantumGate plain(H(0));
    gradient_lookup(plain, terms);
    EXPECT_TRUE(terms.empty());

    // Angles that are numbers: a fixed gate, also beside a parametric one.
    VariationalQuantumGate numbers(RX(0, 0.5), ParamVariants{0.5}, RX_GATE);
    gradient_lookup(numbers, terms);
    EXPECT_TRUE(terms.empty());
    OstrevanTemplate mixed;
    mixed.append(numbers);
    mixed.append(RY(1, p.element(0)));
    derive_circuit(mixed, terms);
    ASSERT_EQ(terms.size(), 1u);
    // The numeric RX gains no X; only RY gains its Y.
    EXPECT_EQ(gate_list(terms[0].second), "RX(0)+RY(1)+Y(1)");
}

TEST(GradientRulesTest, RefusalsAppendNothing)
{
    const BoundParameter p({0.4, 0.2});
    const ParamExpression a = p.element(0);
    struct Case {
        VariationalQuantumGate gate;
        std::string message;
    };
    const Case cases[] = {
        {U1(0, a), "Cannot implement gradient for GateType:U1"},
        {P(0, a), "Cannot implement gradient for GateType:P"},
        {CP(0, 1, a), "Cannot implement gradient for GateType:CP"},
        {CR(0, 1, a), "Cannot implement gradient for GateType:CP"},
        {RXX(0, 1, a), "Cannot implement gradient for GateType:RXX"},
        {U3(0, 0.1, 0.2, a), "Cannot implement gradient for GateType:U3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        OstrevanTemplate t;
        t.append(RX(0, p.element(1)));
        t.append(c.gate);
        // Starts with one entry so a refusal, even after the differentiable RX, can be seen to
        // append nothing.
        DerivativeTerms terms(1);
        try {
            derive_circuit(t, terms);
            ADD_FAILURE() << "no refusal";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(terms.size(), 1u);
    }
    // A recorded kind that is not the gate applied is refused, not differentiated.
    VariationalQuantumGate mislabelled(RY(0, 0.0), ParamVariants{a}, RX_GATE);
    DerivativeTerms terms;
    EXPECT_THROW(gradient_lookup(mislabelled, terms), std::runtime_error);
    // A controlled rotation without its control has no qubit for the rule;
    // the vector's bound test names the failure first.
    VariationalQuantumGate uncontrolled(RX(0, 0.0), ParamVariants{a}, CRX_GATE);
    try {
        gradient_lookup(uncontrolled, terms);
        ADD_FAILURE() << "no refusal";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), "vector: gradient rule of controlled RX: the gate has no control qubit");
    }
    // Neither refusal appended a term.
    EXPECT_TRUE(terms.empty());
}

TEST(GradientRulesTest, CartesianProductOrder)
{
    const BoundParameter p({0.1});
    auto list = [](std::initializer_list<double> cs) {
        DerivativeTerms l;
        for (double c : cs)
            l.emplace_back(cd(c, 0), OstrevanTemplate());
        return l;
    };
    std::vector<std::vector<DerivativeTerm>> out;
    cartesian_product_terms({list({1, 2}), list({3, 4, 5})}, out);
    ASSERT_EQ(out.size(), 6u);
    std::vector<std::pair<double, double>> picked;
    for (const auto& comb : out)
        picked.emplace_back(comb[0].first.real(), comb[1].first.real());
    // The first list varies slowest: each of its terms is paired with every term of the second
    // list, in order.
    EXPECT_EQ(picked, (std::vector<std::pair<double, double>>{{1, 3}, {1, 4}, {1, 5}, {2, 3}, {2, 4}, {2, 5}}));
    out.clear();
    // No lists, or any empty list among them, produce no combinations.
    cartesian_product_terms({}, out);
    cartesian_product_terms({list({1}), list({})}, out);
    EXPECT_TRUE(out.empty());
}

} // namespace
} // namespace Tavrin3
