#include "Variational/ReverseEstimatorGradient.h"

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Operators/Expectation.h"
#include "Variational/RandomAnsatz.h"
#include "Variational/VariationalQuantumCircuit.h"
#include "Variational/VariationalTestSupport.h"

namespace Tavrin3 {
namespace {

using cd = std::complex<double>;
using TestSupport::Mat;
using TestSupport::RandomAnsatz;

// <O> of the circuit at x, through the generated circuit and the exact
// expectation function (the road a caller takes without gradients).
double expectation_at(VariationalQuantumCircuit& c, const std::vector<double>& x, const PauliOperator& op)
{
    OstrevanResultOld r = c.apply_params(x.data(), {x.size()});
    return r.expval_pauli_operator(op, 1, NoiseModel(), 1, "CPU").at(0);
}

// The central difference of <O> in element j of x.
double difference_at(VariationalQuantumCircuit& c, const std::vector<double>& x, const PauliOperator& op, std::size_t j)
{
    auto f = [&](double v) {
        std::vector<double> y = x;
        y[j] = v;
        return expectation_at(c, y, op);
    };
    return TestSupport::central_difference(f, x[j]);
}

// Element gradients from the dense reference: the parameter-shift rule on
// every rotation's angle, chained through the angle's expression.
std::vector<double> shift_rule_gradients(const RandomAnsatz& a, const std::vector<double>& x, const Mat& obs)
{
    std::vector<double> grad(x.size(), 0.0);
    for (std::size_t i = 0; i < a.gates.size(); ++i) {
        const auto& g = a.gates[i];
        if (g.kind == TestSupport::GateSpec::Fixed)
            continue;
        auto f = [&](double shift) {
            return TestSupport::dense_expectation(TestSupport::dense_state(a.concrete(x, i, shift), a.qubits), obs);
        };
        const double d_angle = TestSupport::parameter_shift(f, !g.controls.empty());
        g.angle.add_partials(x, d_angle, grad);
    }
    return grad;
}

TEST(AdjointGradientTest, SingleRotationOnZero)
{
    const PauliOperator z(std::vector<std::string>{"Z0"}, std::vector<cd>{cd(1, 0)});
    for (double theta : {0.0, 0.3, -1.2, 2.5, M_PI}) {
        SCOPED_TRACE(theta);
        VariationalQuantumCircuit c;
        c.set_Param({1});
        c << RX(0, c.Param(std::vector<uint64_t>{0}));
        const auto r = c.get_gradients_and_expectation(&theta, z, ADJOINT_DIFF);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_NEAR(r.at(uint64_t{0}), -std::sin(theta), 1e-12);
        EXPECT_NEAR(r.expectation_val(), std::cos(theta), 1e-12);
    }
}

// Seeded random circuits of 1 to 6 qubits: adjoint gradients equal the
// parameter-shift rule on the dense reference and central differences through
// the generated circuits; the expectation value equals <psi|O|psi>.
TEST(AdjointGradientTest, RandomCircuitsMatchShiftRuleAndDifferences)
{
    struct Case {
        uint64_t seed;
        int qubits;
        int gates;
        uint64_t elements;
    };
    const Case cases[] = {{11, 1, 6, 2}, {12, 2, 12, 3}, {13, 3, 18, 4}, {14, 4, 24, 5},
                          {15, 5, 30, 6}, {16, 6, 36, 8}, {17, 6, 40, 3}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << k.seed << " qubits " << k.qubits);
        std::mt19937_64 rng(k.seed);
        const RandomAnsatz a = TestSupport::random_ansatz(rng, k.qubits, k.gates, k.elements);
        const PauliOperator op = TestSupport::random_observable(rng, k.qubits, 6);
        const Mat obs = TestSupport::dense_operator(op, k.qubits);
        std::uniform_real_distribution<double> value(-M_PI, M_PI);
        std::vector<double> x(k.elements);
        for (auto& v : x)
            v = value(rng);

        VariationalQuantumCircuit c;
        c.set_Param({k.elements});
        a.build(c);
        const auto result = c.get_gradients_and_expectation(x.data(), op, ADJOINT_DIFF);

        const double dense = TestSupport::dense_expectation(TestSupport::dense_state(a.concrete(x), k.qubits), obs);
        EXPECT_NEAR(result.expectation_val(), dense, 1e-12);
        const std::vector<double> shift = shift_rule_gradients(a, x, obs);
        for (uint64_t j = 0; j < k.elements; ++j) {
            EXPECT_NEAR(result.gradients()[j], shift[j], 1e-9) << "element " << j;
            EXPECT_NEAR(result.gradients()[j], difference_at(c, x, op, j), 1e-9) << "element " << j;
        }
    }
}

// <O> of concrete gates, run on the machine (for states too large for the
// dense reference).
double machine_expectation(const std::vector<QGate>& gates, const PauliOperator& op)
{
    QCircuit circuit;
    for (const auto& g : gates)
        circuit << g;
    CPUQVM<double> qvm;
    qvm.set_block_prepass(false);
    qvm.run(QProg(circuit), 1, NoiseModel());
    double e = 0.0;
    for (const auto& entry : op.term_map())
        e += expval_pauli_term(qvm.current_state(), entry.second, 1, {1.0, 0.0});
    return e;
}

// Larger random circuits, whose backward walk groups gates into blocks that
// take several groups per tile and cross one another's qubits, controls and
// daggers on rotations, rotations with two controls taken gate by gate, and
// elements shared by several gates through expressions: gradients equal the
// parameter-shift rule and central differences, both through the machine.
TEST(AdjointGradientTest, LargerCircuitsMatchShiftRuleAndDifferences)
{
    struct Case {
        uint64_t seed;
        int qubits;
        int gates;
        uint64_t elements;
    };
    const Case cases[] = {{41, 7, 70, 5}, {42, 8, 90, 6}, {43, 13, 80, 5}, {44, 14, 60, 4}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << k.seed << " qubits " << k.qubits);
        std::mt19937_64 rng(k.seed);
        const RandomAnsatz a = TestSupport::random_ansatz(rng, k.qubits, k.gates, k.elements);
        const PauliOperator op = TestSupport::random_observable(rng, k.qubits, 5);
        std::uniform_real_distribution<double> value(-M_PI, M_PI);
        std::vector<double> x(k.elements);
        for (auto& v : x)
            v = value(rng);
        VariationalQuantumCircuit c;
        c.set_Param({k.elements});
        a.build(c);
        const auto result = c.get_gradients_and_expectation(x.data(), op, ADJOINT_DIFF);
        EXPECT_NEAR(result.expectation_val(), machine_expectation(a.concrete(x), op), 1e-12);

        std::vector<double> shift(x.size(), 0.0);
        for (std::size_t i = 0; i < a.gates.size(); ++i) {
            const auto& g = a.gates[i];
            if (g.kind == TestSupport::GateSpec::Fixed)
                continue;
            auto f = [&](double s) { return machine_expectation(a.concrete(x, i, s), op); };
            g.angle.add_partials(x, TestSupport::parameter_shift(f, !g.controls.empty()), shift);
        }
        for (uint64_t j = 0; j < k.elements; ++j) {
            EXPECT_NEAR(result.gradients()[j], shift[j], 1e-9) << "element " << j;
            EXPECT_NEAR(result.gradients()[j], difference_at(c, x, op, j), 1e-8) << "element " << j;
        }
    }
}

// The layered ansatz of the benchmark, with its edges: rotations on qubit 0
// and on the highest qubit, daggered rotations, controlled rotations between
// neighbours, one element shared by every RZ of a layer, and fixed gates
// between the rotations; from 1 to 13 qubits.
TEST(AdjointGradientTest, LayeredAnsatzMatchesDifferences)
{
    for (const int n : {1, 2, 5, 9, 13}) {
        SCOPED_TRACE(testing::Message() << n << " qubits");
        const uint64_t layers = 3;
        const uint64_t per_layer = static_cast<uint64_t>(n) + 2;
        VariationalQuantumCircuit c;
        c.set_Param({layers * per_layer});
        auto element = [&](uint64_t l, uint64_t j) { return c.Param(std::vector<uint64_t>{l * per_layer + j}); };
        for (uint64_t l = 0; l < layers; ++l) {
            for (uint64_t q = 0; q < static_cast<uint64_t>(n); ++q) {
                VariationalQuantumGate ry = RY(q, element(l, q));
                if ((q + l) % 3 == 1)
                    ry.dagger_in_place();
                c << ry << RZ(q, element(l, static_cast<uint64_t>(n)) * 0.5 + 0.1);
                if (q % 2 == 0)
                    c << H(q);
            }
            for (uint64_t q = 0; q + 1 < static_cast<uint64_t>(n); ++q)
                c << CNOT(q, q + 1);
            if (n > 1)
                c << CRX(static_cast<uint64_t>(n) - 1, 0, element(l, static_cast<uint64_t>(n) + 1));
        }
        std::mt19937_64 rng(500 + static_cast<uint64_t>(n));
        std::uniform_real_distribution<double> value(-2.0, 2.0);
        std::vector<double> x(layers * per_layer);
        for (auto& v : x)
            v = value(rng);
        const PauliOperator op = TestSupport::random_observable(rng, n, 4);
        const auto result = c.get_gradients_and_expectation(x.data(), op, ADJOINT_DIFF);
        EXPECT_NEAR(result.expectation_val(), expectation_at(c, x, op), 1e-12);
        for (uint64_t j = 0; j < x.size(); ++j) {
            if (n == 1 && j % per_layer == 2)
                continue; // no CRX on one qubit
            EXPECT_NEAR(result.gradients()[j], difference_at(c, x, op, j), 1e-8) << "element " << j;
        }
    }
}

// Gates outside the blocks: a projector before the first rotation (not
// unitary, so the forward run takes the machine's road; it acts on a qubit
// still in |0>), barriers, a Toffoli and a rotation with two controls (each
// a step of its own, forward and back).
TEST(AdjointGradientTest, GatesOutsideTheBlocks)
{
    const std::vector<double> x{0.7, -1.1, 0.4, 2.0};
    const PauliOperator op(std::vector<std::string>{"Z0 X2", "Y1", "X3 Z1", "Z2"},
                           std::vector<cd>{cd(0.8, 0), cd(-0.5, 0), cd(0.3, 0), cd(0.6, 0)});
    for (const bool projector : {false, true}) {
        SCOPED_TRACE(projector ? "projector first" : "unitary gates only");
        VariationalQuantumCircuit c;
        c.set_Param({4});
        if (projector)
            c << QGateImplementation::getInstance().implement(P0_GATE, {3}, {}, {});
        c << H(1) << RX(0, c.Param(std::vector<uint64_t>{0})) << BARRIER({0, 1, 2, 3});
        c << RY(2, c.Param(std::vector<uint64_t>{1})) << TOFFOLI(0, 2, 3) << CNOT(3, 1);
        VariationalQuantumGate twice = CRY(0, 1, c.Param(std::vector<uint64_t>{2}));
        QGate held = twice.gate();
        held.add_control_in_place(Qubits{3});
        c << VariationalQuantumGate(held, ParamVariants{c.Param(std::vector<uint64_t>{2})}, twice.gate_type());
        c << RZ(3, c.Param(std::vector<uint64_t>{3}) * 1.5) << TOFFOLI(1, 3, 0) << RX(1, c.Param(std::vector<uint64_t>{0}));
        const auto result = c.get_gradients_and_expectation(x.data(), op, ADJOINT_DIFF);
        EXPECT_NEAR(result.expectation_val(), expectation_at(c, x, op), 1e-12);
        for (uint64_t j = 0; j < x.size(); ++j) {
            EXPECT_NEAR(result.gradients()[j], difference_at(c, x, op, j), 1e-8) << "element " << j;
        }
    }
}

// A batch of parameter sets gives what the sets give one by one.
TEST(AdjointGradientTest, BatchEqualsSetsOneByOne)
{
    std::mt19937_64 rng(21);
    const RandomAnsatz a = TestSupport::random_ansatz(rng, 4, 20, 4);
    const PauliOperator op = TestSupport::random_observable(rng, 4, 5);
    VariationalQuantumCircuit c;
    c.set_Param({4});
    a.build(c);
    std::uniform_real_distribution<double> value(-2, 2);
    std::vector<double> data(3 * 4);
    for (auto& v : data)
        v = value(rng);

    const auto batch = c.get_gradients_and_expectation(data.data(), op, 3, ADJOINT_DIFF);
    const auto batch_gradients = c.get_gradients(data.data(), op, 3, ADJOINT_DIFF);
    ASSERT_EQ(batch.size(), 3u);
    ASSERT_EQ(batch_gradients.size(), 3u);
    for (uint64_t k = 0; k < 3; ++k) {
        const auto one = c.get_gradients_and_expectation(data.data() + 4 * k, op, ADJOINT_DIFF);
        EXPECT_EQ(batch.at(k).gradients(), one.gradients());
        EXPECT_EQ(batch.at(k).expectation_val(), one.expectation_val());
        EXPECT_EQ(batch_gradients.at(k).gradients(), one.gradients());
    }
    EXPECT_EQ(c.get_gradients(data.data(), op, 0, ADJOINT_DIFF).size(), 0u);
}

TEST(AdjointGradientTest, AParameterWithoutElementsTakesAtMostOneSet)
{
    // Empty sets carry no values: a count of them is refused before the loop.
    const PauliOperator z(std::vector<std::string>{"Z0"}, std::vector<cd>{cd(1, 0)});
    VariationalQuantumCircuit c;
    c.set_Param({0});
    c << RX(0, 0.3);
    const double none = 0;
    for (const uint64_t sets : {uint64_t{2}, uint64_t{1} << 63, ~uint64_t{0}}) {
        EXPECT_THROW(c.get_gradients(&none, z, sets, ADJOINT_DIFF), std::runtime_error);
        EXPECT_THROW(c.get_gradients_and_expectation(&none, z, sets, ADJOINT_DIFF), std::runtime_error);
    }
    EXPECT_EQ(c.get_gradients(&none, z, 0, ADJOINT_DIFF).size(), 0u);
    const auto one = c.get_gradients_and_expectation(&none, z, 1, ADJOINT_DIFF);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one.at(0).expectation_val(), std::cos(0.3), 1e-12);
}

// Complex coefficients: the gradient is that of the reported (real-part)
// expectation value, which the exact expectation function also reports.
TEST(AdjointGradientTest, ComplexCoefficientsFollowTheReportedValue)
{
    std::mt19937_64 rng(31);
    const RandomAnsatz a = TestSupport::random_ansatz(rng, 3, 15, 3);
    const PauliOperator complex_op(std::vector<std::string>{"X0 Y1", "Z2", "Y0 Y2"},
                                   std::vector<cd>{cd(0.7, 0.9), cd(-0.4, 2.0), cd(0.3, -1.5)});
    const PauliOperator real_op(std::vector<std::string>{"X0 Y1", "Z2", "Y0 Y2"},
                                std::vector<cd>{cd(0.7, 0), cd(-0.4, 0), cd(0.3, 0)});
    VariationalQuantumCircuit c;
    c.set_Param({3});
    a.build(c);
    const std::vector<double> x{0.4, -1.3, 2.2};
    const auto complex_result = c.get_gradients_and_expectation(x.data(), complex_op, ADJOINT_DIFF);
    const auto real_result = c.get_gradients_and_expectation(x.data(), real_op, ADJOINT_DIFF);
    EXPECT_NEAR(complex_result.expectation_val(), expectation_at(c, x, complex_op), 1e-12);
    for (uint64_t j = 0; j < 3; ++j) {
        EXPECT_NEAR(complex_result.gradients()[j], real_result.gradients()[j], 1e-12);
        EXPECT_NEAR(complex_result.gradients()[j], difference_at(c, x, complex_op, j), 1e-9);
    }
}

// Letters on qubits the circuit never reaches act on |0>: Z reads +1, X and Y
// give nothing.
TEST(AdjointGradientTest, ObservableBeyondTheCircuit)
{
    VariationalQuantumCircuit c;
    c.set_Param({1});
    c << RY(0, c.Param(std::vector<uint64_t>{0}));
    const PauliOperator op(std::vector<std::string>{"Z0 Z3", "X2", "X0 Y5"},
                           std::vector<cd>{cd(1.5, 0), cd(4, 0), cd(2, 0)});
    const double theta = 0.7;
    const auto r = c.get_gradients_and_expectation(&theta, op, ADJOINT_DIFF);
    EXPECT_NEAR(r.expectation_val(), 1.5 * std::cos(theta), 1e-12);
    EXPECT_NEAR(r.gradients()[0], -1.5 * std::sin(theta), 1e-12);
    EXPECT_NEAR(r.expectation_val(), expectation_at(c, {theta}, op), 1e-12);
}

TEST(AdjointGradientTest, TemplateWithoutParametricGates)
{
    VariationalQuantumCircuit c;
    c.set_Param({3});
    c << H(0) << CNOT(0, 1);
    const PauliOperator xx(std::vector<std::string>{"X0 X1"}, std::vector<cd>{cd(2, 0)});
    const std::vector<double> x{0.1, 0.2, 0.3};
    const auto r = c.get_gradients_and_expectation(x.data(), xx, ADJOINT_DIFF);
    EXPECT_EQ(r.gradients(), std::vector<double>(3, 0.0));
    EXPECT_NEAR(r.expectation_val(), 2.0, 1e-12);
}

// A gate whose angles are numbers contributes no gradient: the engine runs on
// a template holding such gates beside a parametric one (a template takes
// them only before its first gate on a Parameter).
TEST(AdjointGradientTest, NumberAnglesCountAsFixedGates)
{
    auto parameter = std::make_shared<Parameter>();
    parameter->set_dims_info({1});
    auto circuit = std::make_shared<OstrevanTemplate>();
    const OTRParamSystem::ParamExpression a(OTRParamSystem::ParamPlaceholder{parameter, 0});
    circuit->append(VariationalQuantumGate(RX(0, 0.0), ParamVariants{0.7}, RX_GATE));
    circuit->append(VariationalQuantumGate(RZ(0, 0.0), ParamVariants{-0.4}, RZ_GATE));
    circuit->append(RY(0, a));
    circuit->append(H(0));
    ReverseEstimatorGradient engine(circuit, parameter);
    const PauliOperator x0(std::vector<std::string>{"X0"}, std::vector<cd>{cd(1, 0)});
    const double theta = 0.9;
    parameter->bind_data(&theta);
    engine.split();
    engine.run_unique(x0, true);

    auto energy = [&](double t) {
        const std::vector<QGate> gates{RX(0, 0.7), RZ(0, -0.4), RY(0, t), H(0)};
        return TestSupport::dense_expectation(TestSupport::dense_state(gates, 1), TestSupport::pauli_x());
    };
    EXPECT_NEAR(parameter->gradient_at(0), TestSupport::central_difference(energy, theta), 1e-9);
    EXPECT_NEAR(parameter->expectation_val(), energy(theta), 1e-12);
}

// Refusals leave the gradients and the expectation value as the binding left them.
TEST(AdjointGradientTest, RefusalsChangeNothing)
{
    const PauliOperator z(std::vector<std::string>{"Z0"}, std::vector<cd>{cd(1, 0)});
    const std::vector<double> x{0.5, 0.25};
    struct Case {
        std::string name;
        std::function<void(VariationalQuantumCircuit&)> build;
        std::string message;
    };
    const Case cases[] = {
        {"U1", [](VariationalQuantumCircuit& c) { c << U1(0, c.Param(std::vector<uint64_t>{1})); },
         "Cannot implement gradient for GateType:U1"},
        {"RZZ", [](VariationalQuantumCircuit& c) { c << RZZ(0, 1, c.Param(std::vector<uint64_t>{1})); },
         "Cannot implement gradient for GateType:RZZ"},
        {"projector", [](VariationalQuantumCircuit& c) { c << QGateImplementation::getInstance().implement(P0_GATE, {0}, {}, {}); },
         "ReverseEstimatorGradient::run_unique : gate P0 is not unitary, so the adjoint method cannot run back "
         "through it"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        VariationalQuantumCircuit c;
        c.set_Param({2});
        c << RX(0, c.Param(std::vector<uint64_t>{0}));
        k.build(c);
        c << RY(1, c.Param(std::vector<uint64_t>{1}));
        try {
            c.get_gradients_and_expectation(x.data(), z, ADJOINT_DIFF);
            ADD_FAILURE() << "no refusal";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), k.message);
        }
        EXPECT_EQ(c.parameter()->gradients(), std::vector<double>(2, 0.0));
        EXPECT_EQ(c.parameter()->expectation_val(), 0.0);
    }
}

TEST(AdjointGradientTest, TemplateChangedAfterSplitIsRefused)
{
    VariationalQuantumCircuit c;
    c.set_Param({1});
    c << RX(0, c.Param(std::vector<uint64_t>{0}));
    auto parameter = c.parameter();
    ReverseEstimatorGradient engine(c.circuit_template(), parameter);
    const double theta = 0.3;
    parameter->bind_data(&theta);
    engine.split();
    c << RY(0, c.Param(std::vector<uint64_t>{0}));
    const PauliOperator z(std::vector<std::string>{"Z0"}, std::vector<cd>{cd(1, 0)});
    EXPECT_THROW(engine.run_unique(z, false), std::runtime_error);
    engine.split();
    engine.run_unique(z, false);
    // <Z> after RX(t) RY(t) on |0> is cos^2 t.
    EXPECT_NEAR(parameter->gradient_at(0), -std::sin(2 * theta), 1e-12);
}

TEST(AdjointGradientTest, EstimatorGradientResultViewsAndPrint)
{
    const EstimatorGradientResult r({{cd(1, 2), cd(3, -4)}});
    EXPECT_EQ(r.real_gradients(), (std::vector<std::vector<double>>{{1, 3}}));
    EXPECT_EQ(r.imag_gradients(), (std::vector<std::vector<double>>{{2, -4}}));
    testing::internal::CaptureStdout();
    r.show_data("REAL");
    r.show_data("BOTH");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Showing gradients in EstimatorGradientResult\nm_gradients.size():1\n[\n[1,3,]\n]\n"
              "Showing gradients in EstimatorGradientResult\nm_gradients.size():1\n[\n[(1,2),(3,-4),]\n]\n");
}

} // namespace
} // namespace Tavrin3
