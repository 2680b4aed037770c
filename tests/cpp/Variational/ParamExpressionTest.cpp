// Parameter expressions: values and gradients against central finite
// differences, text forms, constant and variable bookkeeping, re-targeting,
// refusals, and graphs far too deep or too shared for recursive walks.

#include <cmath>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Variational/ParamExpression.h"

namespace Tavrin3::OTRParamSystem {
namespace {

// Builds an unbound Parameter of the given shape.
std::shared_ptr<Parameter> make_parameter(const std::vector<uint64_t>& dims)
{
    auto p = std::make_shared<Parameter>();
    p->set_dims_info(dims);
    return p;
}

// Leaf expression for flat element index of p; for shape {2, 3}, index 5 is [1,2].
ParamExpression element(const std::shared_ptr<Parameter>& p, uint64_t index)
{
    return ParamExpression(ParamPlaceholder{p, index});
}

// Returns the text of a thrown std::exception, or "<no failure>" when nothing is thrown.
template <class Work>
std::string failure_text(Work&& work)
{
    try {
        work();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no failure>";
}

/// A random expression over the elements of p, with a plain double twin
/// evaluating the same formula from a value vector (the independent truth).
struct RandomExpression {
    // The expression graph under test.
    ParamExpression expr;
    // Computes the same formula with plain doubles from values indexed by flat element.
    std::function<double(const std::vector<double>&)> eval;
};

// Builds a random expression recursively. At depth 0 or below, only an element or a constant is
// chosen; otherwise one of 7 cases, where cases 2 and 3 both make sums, so sums are picked twice
// as often.
RandomExpression random_expression(const std::shared_ptr<Parameter>& p, std::mt19937_64& rng, int depth,
                                   std::vector<RandomExpression>& pool)
{
    const uint64_t n = p->size();
    std::uniform_real_distribution<double> num(-1.5, 1.5);
    // n is 6 for the {2, 3} shape, so the element indices drawn below cover the whole Parameter.
    const int choice = depth <= 0 ? static_cast<int>(rng() % 2) : static_cast<int>(rng() % 7);
    RandomExpression r;
    switch (choice) {
    case 0: { // element, sometimes a leaf reused from the pool (shared node)
        // A pooled entry may be any earlier result, not only a leaf, and it carries its matching
        // eval, so shared subgraphs stay consistent with their twin.
        if (!pool.empty() && rng() % 3 == 0)
            return pool[rng() % pool.size()];
        const uint64_t i = rng() % n;
        r = {element(p, i), [i](const std::vector<double>& v) { return v[i]; }};
        break;
    }
    case 1: {
        const double c = num(rng);
        r = {ParamExpression(c), [c](const std::vector<double>&) { return c; }};
        break;
    }
    case 2:
    case 3: {
        auto a = random_expression(p, rng, depth - 1, pool);
        auto b = random_expression(p, rng, depth - 1, pool);
        r = {a.expr + b.expr, [a, b](const std::vector<double>& v) { return a.eval(v) + b.eval(v); }};
        break;
    }
    case 4: {
        auto a = random_expression(p, rng, depth - 1, pool);
        auto b = random_expression(p, rng, depth - 1, pool);
        r = {a.expr * b.expr, [a, b](const std::vector<double>& v) { return a.eval(v) * b.eval(v); }};
        break;
    }
    case 5: {
        auto a = random_expression(p, rng, depth - 1, pool);
        const double s = num(rng);
        r = {a.expr * s, [a, s](const std::vector<double>& v) { return s * a.eval(v); }};
        break;
    }
    default: {
        auto a = random_expression(p, rng, depth - 1, pool);
        const double c = num(rng);
        r = {a.expr + c, [a, c](const std::vector<double>& v) { return a.eval(v) + c; }};
        break;
    }
    }
    // Every built result joins the pool, so later picks can reuse whole subtrees and build
    // diamonds.
    pool.push_back(r);
    return r;
}

TEST(ParamExpressionGradient, MatchesCentralFiniteDifferencesOnRandomExpressions)
{
    // A fixed seed makes the 60 random expressions the same on every run.
    std::mt19937_64 rng(777);
    std::uniform_real_distribution<double> val(-1.0, 1.0);
    for (int trial = 0; trial < 60; ++trial) {
        const auto p = make_parameter({2, 3});
        std::vector<RandomExpression> pool;
        const RandomExpression r = random_expression(p, rng, 5, pool);
        std::vector<double> x(6);
        for (auto& v : x)
            v = val(rng);

        // Binding also zeroes the gradients, so each trial starts from zero.
        p->bind_data(x.data());
        ParamExpression expr = r.expr;
        expr.calculate_expression_val();
        EXPECT_NEAR(expr.get_expression_val(), r.eval(x), 1e-12) << expr.to_string();

        const double seed = 0.75;
        // The seed scales every gradient, so the finite difference is scaled by the same 0.75.
        expr.calculate_gradient_val(seed);
        const std::vector<double> grad = p->gradients();
        const double h = 1e-6;
        for (size_t i = 0; i < x.size(); ++i) {
            auto plus = x, minus = x;
            plus[i] += h;
            minus[i] -= h;
            // The central difference has O(h²) error; the tolerance below grows with the size of
            // fd.
            const double fd = seed * (r.eval(plus) - r.eval(minus)) / (2 * h);
            EXPECT_NEAR(grad[i], fd, 1e-6 * (1 + std::fabs(fd))) << "element " << i << " of " << expr.to_string();
        }
    }
}

TEST(ParamExpressionGradient, ProductsReadCurrentValuesSumsReadNone)
{
    const auto p = make_parameter({3});
    const double first[] = {2.0, 5.0, 7.0};
    p->bind_data(first);
    const auto a = element(p, 0), b = element(p, 1);
    // The value is cached with a = 2, b = 5, giving 10.
    ParamExpression prod = a * b;
    prod.calculate_expression_val();

    const double second[] = {3.0, 4.0, 0.0};
    p->bind_data(second); // the cached product is stale now
    // The gradient reads the current values, b = 4 for element 0 and a = 3 for element 1, and
    // afterwards the value reads 3·4 = 12, not the cached 10.
    prod.calculate_gradient_val(1.0);
    EXPECT_EQ(p->gradients(), (std::vector<double>{4.0, 3.0, 0.0}));
    EXPECT_EQ(prod.get_expression_val(), 12.0);

    // a * a through one node and through two leaves of the same element: 2a.
    for (ParamExpression square : {a * a, a * element(p, 0)}) {
        // Rebinding zeroes the gradients, so each form's 2a = 6 is read without the previous pass
        // added in.
        p->bind_data(second);
        square.calculate_gradient_val(1.0);
        EXPECT_EQ(p->gradient_at(0), 6.0);
    }

    // Sums and scaled nodes need no value: a Parameter marked bound without
    // values refuses every read, yet the gradient goes through.
    const auto q = make_parameter({2});
    EXPECT_THROW(q->bind_data(nullptr), std::runtime_error);
    ParamExpression linear = (element(q, 0) * 3.0 + element(q, 1)) + 1.0;
    // With seed 2 the gradient is 3·2 = 6 for q[0] and 2 for q[1]; the constant 1.0 adds nothing.
    linear.calculate_gradient_val(2.0);
    EXPECT_EQ(q->gradients(), (std::vector<double>{6.0, 2.0}));
    EXPECT_EQ(failure_text([&] { linear.calculate_expression_val(); }), "NdArray: No data is bound");
}

TEST(ParamExpressionGraph, DeepChainsAndDiamondsAreWalkedOncePerNode)
{
    const auto p = make_parameter({2});
    const double x[] = {0.3, -0.7};
    p->bind_data(x);
    const auto a = element(p, 0), b = element(p, 1);

    // A chain of 10^5 nodes, e <- 1 * (e + b): value and gradient in closed form.
    {
        // Each step adds b once, giving n/2 = 50000 steps: value 0.3 − 35000 = −34999.7, gradient
        // 1 for a and 50000 for b.
        ParamExpression e = a;
        const int n = 100000;
        for (int k = 0; k < n / 2; ++k)
            e = (e + b) * 1.0;
        e.calculate_expression_val();
        EXPECT_NEAR(e.get_expression_val(), 0.3 + (n / 2) * -0.7, 1e-6);
        e.calculate_gradient_val(1.0);
        EXPECT_NEAR(p->gradient_at(0), 1.0, 1e-12);
        EXPECT_NEAR(p->gradient_at(1), n / 2, 1e-9);
        // The text covers every node of the chain, so it is longer than n characters.
        EXPECT_GT(e.to_string().size(), size_t(n));
        // Swapping the elements gives −0.7 + 50000·0.3 = 14999.3.
        ParamExpression moved = e.another_object(p, {{0, 1}, {1, 0}});
        moved.calculate_expression_val();
        EXPECT_NEAR(moved.get_expression_val(), -0.7 + (n / 2) * 0.3, 1e-6);
    } // and the chains are destroyed without a deep destructor chain

    // A diamond 64 levels deep: 2^64 paths, 129 nodes. d <- 0.5*d + 0.5*d
    // keeps the value; a product diamond doubles the exponent each level.
    {
        ParamExpression d = a;
        for (int k = 0; k < 64; ++k) {
            // half is one node used by both sides of the sum, so each level adds two nodes: 64·2 +
            // 1 = 129 nodes, while 2^64 paths lead to the leaf.
            const ParamExpression half = d * 0.5;
            d = half + half;
        }
        d.calculate_expression_val();
        EXPECT_NEAR(d.get_expression_val(), 0.3, 1e-12);
        // Rebinding zeroes the gradients left by the chain above.
        p->bind_data(x);
        d.calculate_gradient_val(1.0);
        EXPECT_NEAR(p->gradient_at(0), 1.0, 1e-12);

        ParamExpression m = a;
        for (int k = 0; k < 5; ++k)
            m = m * m; // a^32
        p->bind_data(x);
        // m's value is read without calculate_expression_val; the gradient pass yields it, 0.3^32,
        // along with the gradient 32·0.3^31.
        m.calculate_gradient_val(1.0);
        EXPECT_NEAR(m.get_expression_val(), std::pow(0.3, 32), 1e-25);
        EXPECT_NEAR(p->gradient_at(0), 32 * std::pow(0.3, 31), 1e-20);
    }
}

TEST(ParamExpressionText, FormsOfEveryNodeKind)
{
    const auto p = make_parameter({2, 3});
    const auto e0 = element(p, 0), e1 = element(p, 1), e2 = element(p, 2), e5 = element(p, 5);
    struct Case {
        ParamExpression expr;
        std::string text;
    };
    // Sums are printed in parentheses, nested products are printed flat whatever their grouping,
    // constants keep six significant digits, and a scale of 1e-16 collapses to the constant 0.
    const Case cases[] = {
        {e5, "Param([1,2])"},
        {e1 + 3.0, "(Param([0,1])+3)"},
        {e1 * e2, "Param([0,1])*Param([0,2])"},
        {(e0 * e1) * e2, "Param([0,0])*Param([0,1])*Param([0,2])"},
        {e0 * (e1 * e2), "Param([0,0])*Param([0,1])*Param([0,2])"},
        {(e0 + e1 * 2.0) * e2, "(Param([0,0])+2*Param([0,1]))*Param([0,2])"},
        {e0 * 0.5, "0.5*Param([0,0])"},
        {e0 * 3.14159265, "3.14159*Param([0,0])"},
        {e0 + 0.0000001, "(Param([0,0])+1e-07)"},
        {e0 * 1e-15, "1e-15*Param([0,0])"},
        {e0 * 1e-16, "0"},
        {ParamExpression(2.0), "2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expr.to_string(), c.text);

    // The label replaces Param([0,1]) even in expressions whose leaves were built before it was
    // set.
    p->set_label_of_element({0, 1}, "theta");
    EXPECT_EQ((e0 + e1 * e1).to_string(), "(Param([0,0])+theta*theta)");
}

TEST(ParamExpressionNodes, ConstantFlagsVariablesAndIsVariable)
{
    const auto p = make_parameter({3});
    const auto a = element(p, 0), b = element(p, 1);

    // At 1e-16 the product collapses into a constant node with no variables and no parameter,
    // while at 1e-15 it stays a scaled node.
    const ParamExpression zero = a * 1e-16;
    EXPECT_TRUE(zero.is_constant());
    EXPECT_TRUE(zero.variables().empty());
    EXPECT_EQ(zero.parameter(), nullptr);
    EXPECT_EQ(zero.node()->type(), kConstantExpression);
    EXPECT_EQ((a * 1e-15).node()->type(), kScalarMulExpression);

    // Built directly, a scaled node is constant at 1e-21 but not at 1e-19; when it scales a
    // constant, it is constant whatever the factor.
    EXPECT_TRUE(ScalarMulParamExpression(1e-21, a.node()).is_constant());
    EXPECT_FALSE(ScalarMulParamExpression(1e-19, a.node()).is_constant());
    EXPECT_TRUE(ScalarMulParamExpression(1e-19, ParamExpression(4.0).node()).is_constant());

    // A sum of constants has no parameter; a sum with one variable side takes that side's
    // Parameter in either order.
    const ParamExpression constants = ParamExpression(1.0) + ParamExpression(2.0);
    EXPECT_TRUE(constants.is_constant());
    EXPECT_EQ(constants.parameter(), nullptr);
    EXPECT_EQ((a + ParamExpression(1.0)).parameter(), p);
    EXPECT_EQ((ParamExpression(1.0) + a).parameter(), p);

    // Variables are leaves, not elements: two leaves on one element are two variables.
    EXPECT_EQ((a + a).variables().size(), 1U);
    EXPECT_EQ((a + element(p, 0)).variables().size(), 2U);
    EXPECT_EQ((a * b + a).variables().size(), 2U);

    // out starts at index 42 so the test can show that a false result leaves it untouched; a + 0.0
    // is a sum node, not a bare variable.
    ParamPlaceholder out{nullptr, 42};
    EXPECT_FALSE((a + 0.0).is_variable(out));
    EXPECT_FALSE(ParamExpression(1.0).is_variable(out));
    EXPECT_EQ(out.m_index, 42U);
    EXPECT_TRUE(b.is_variable(out));
    EXPECT_EQ(out.m_parameter, p);
    EXPECT_EQ(out.m_index, 1U);
}

TEST(ParamExpressionNodes, Refusals)
{
    const auto p = make_parameter({2});
    const auto q = make_parameter({2});
    const auto a = element(p, 0), other = element(q, 0);
    // A leaf whose placeholder has no Parameter: combining it fails when variables are collected,
    // and evaluating, differentiating or printing it fails inside Variable.
    const auto orphan = ParamExpression(ParamPlaceholder{nullptr, 0});
    struct Case {
        std::function<void()> call;
        std::string message;
    };
    // The last case's map lacks element 0, which a uses, so the lookup throws from
    // unordered_map::at.
    const Case cases[] = {
        {[&] { (void)(a + other); }, "AddParamExpression : left operand and right operand should have same parameter."},
        {[&] { (void)(a * other); }, "MulParamExpression : left operand and right operand should have same parameter."},
        {[&] { (void)(a + orphan); }, "AddParamExpression: collect_variables failed"},
        {[&] { (void)(a * orphan); }, "MulParamExpression: collect_variables failed"},
        {[&] { ParamExpression(orphan).calculate_expression_val(); },
         "OTRParamSystem::Variable::get_val : parameter should be set."},
        {[&] { ParamExpression(orphan).calculate_gradient_val(1.0); },
         "OTRParamSystem::Variable::accumulate_gradient : parameter should be set."},
        {[&] { (void)orphan.to_string(); }, "OTRParamSystem::Variable::get_name : parameter should be set."},
        {[&] { Variable().set_zero_gradient(); }, "OTRParamSystem::Variable::set_zero_gradient : parameter should be set."},
        {[&] { (void)Variable().get_gradient(); }, "OTRParamSystem::Variable::get_gradient : parameter should be set."},
        {[&] { (void)(a + ParamExpression()); }, "ParamExpression : the expression is empty."},
        {[&] { ParamExpression().calculate_expression_val(); }, "ParamExpression : the expression is empty."},
        {[&] { (void)(ParamExpression() * 2.0); }, "ParamExpression : the expression is empty."},
        {[&] { (void)a.another_object(q, {{1, 0}}); }, "unordered_map::at: key not found"},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(failure_text(cases[i].call), cases[i].message) << "case " << i;
    // A default Variable's placeholder holds index UINT64_MAX.
    EXPECT_EQ(Variable().placeholer().m_index, UINT64_MAX);
    // Multiplying an empty handle by a vanishing number never looks at it.
    EXPECT_TRUE((ParamExpression() * 0.0).is_constant());
}

TEST(ParamExpressionRetarget, SameFormulaOverTheNewElements)
{
    const auto p = make_parameter({2});
    const auto q = make_parameter({8});
    const ParamExpression source = element(p, 0) * 2.0 + element(p, 1);
    // Element 0 becomes q[5] and element 1 becomes q[6], in new nodes; the source keeps its text
    // and nodes.
    const ParamExpression moved = source.another_object(q, {{0, 5}, {1, 6}});
    EXPECT_EQ(moved.parameter(), q);
    EXPECT_EQ(moved.to_string(), "(2*Param([5])+Param([6]))");
    EXPECT_EQ(source.to_string(), "(2*Param([0])+Param([1]))");
    EXPECT_NE(moved.node(), source.node());

    std::vector<double> values(8, 0.0);
    values[5] = 1.25;
    values[6] = -3.0;
    q->bind_data(values.data());
    ParamExpression m = moved;
    m.calculate_expression_val();
    // 2·1.25 + (−3) = −0.5; the gradient lands on q[5] (2) and q[6] (1), and p's gradients stay
    // zero.
    EXPECT_EQ(m.get_expression_val(), -0.5);
    m.calculate_gradient_val(1.0);
    EXPECT_EQ(q->gradient_at(5), 2.0);
    EXPECT_EQ(q->gradient_at(6), 1.0);
    EXPECT_EQ(p->gradients(), (std::vector<double>{0.0, 0.0}));

    // A constant has no elements to map, so an empty map suffices.
    EXPECT_EQ(ParamExpression(3.0).another_object(q, {}).to_string(), "3");
}

} // namespace
} // namespace Tavrin3::OTRParamSystem
