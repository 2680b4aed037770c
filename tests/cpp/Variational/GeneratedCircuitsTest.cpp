/*
 * Checks the batch of circuits that OstrevanResultOld holds: lookup by batch index, expectation
 * values over the whole batch or for one circuit, and the warnings printed under noise. Circuits
 * come from six_circuits or from VariationalQuantumCircuit::apply_params. six_circuits is a
 * hand-built batch whose gate counts show which circuit a lookup returned. apply_params turns a
 * flat array of parameter values and a shape into one circuit per batch entry. Expected values are
 * closed-form results or dense state-vector products from TestSupport, and batch-wide calls store
 * their values, which expval_at and expvals later read back.
 */
#include "Variational/OstrevanResultOld.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Utils/RandomEngine.h"
#include "Variational/RandomAnsatz.h"
#include "Variational/VariationalQuantumCircuit.h"
#include "Variational/VariationalTestSupport.h"

namespace Tavrin3 {
namespace {

using cd = std::complex<double>;

// Builds a PauliOperator from term strings with real coefficients, each widened to a complex
// number with zero imaginary part.
PauliOperator op_of(const std::vector<std::string>& texts, const std::vector<double>& coefs)
{
    std::vector<cd> c;
    for (double v : coefs)
        c.emplace_back(v, 0);
    return PauliOperator(texts, c);
}

// Six circuits, circuit i holding i + 1 gates, under the batch shape {2, 3}.
OstrevanResultOld six_circuits()
{
    std::vector<QCircuit> circuits(6);
    for (std::size_t i = 0; i < 6; ++i)
        for (std::size_t g = 0; g <= i; ++g)
            circuits[i] << H(0);
    OstrevanResultOld r;
    // Circuits fill the 2 by 3 batch in row-major order, so the tests below expect index {r, c} to
    // reach circuit 3r + c.
    r.set_data(std::move(circuits), {2, 3});
    return r;
}

TEST(GeneratedCircuitsTest, LookupByBatchIndex)
{
    OstrevanResultOld r = six_circuits();
    // {1, 2} is circuit 3 * 1 + 2 = 5, which holds 6 gates; a shorter index is treated as padded
    // with zeros, so {1} reaches circuit 3 with 4 gates and {} reaches circuit 0 with 1 gate.
    EXPECT_EQ(r.at({1, 2}).gate_operations().size(), 6u);
    EXPECT_EQ(r.at({1}).gate_operations().size(), 4u);
    EXPECT_EQ(r.at({}).gate_operations().size(), 1u);
    // A first index of 2 is past the two rows; the test expects out_of_range for {2, 0} but
    // IndexOutOfBoundsException for {2, 1}, and out_of_range for an index longer than the shape.
    EXPECT_THROW(r.at({2, 0}), std::out_of_range);
    EXPECT_THROW(r.at({2, 1}), IndexOutOfBoundsException);
    EXPECT_THROW(r.at({0, 0, 0}), std::out_of_range);
    // No expectation value has been computed yet, so reading a stored one fails.
    EXPECT_THROW(r.expval_at({0}), std::out_of_range);

    OstrevanResultOld empty;
    EXPECT_THROW(empty.at({}), std::out_of_range);
    EXPECT_THROW(empty.at({0}), std::out_of_range);
    // An empty result yields an empty value list rather than throwing.
    EXPECT_TRUE(empty.expval_pauli_operator(op_of({"Z0"}, {1}), 1, NoiseModel(), 1, "CPU").empty());
}

TEST(GeneratedCircuitsTest, AnalyticValues)
{
    // RX(theta)|0>: <Z> = cos theta, over a batch of angles.
    VariationalQuantumCircuit rx;
    rx.set_Param({1});
    rx << RX(0, rx.Param(std::vector<uint64_t>{0}));
    const std::vector<double> thetas{0.0, 0.4, -1.3, 2.9};
    // Shape {4, 1}: four circuits, each taking one value from thetas as its single parameter
    // element, so <Z> runs from cos 0 = 1 down to cos 2.9.
    OstrevanResultOld r = rx.apply_params(thetas.data(), {4, 1});
    const auto& values = r.expval_pauli_operator(op_of({"Z0"}, {1}), 1, NoiseModel(), 1, "CPU");
    ASSERT_EQ(values.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(values[i], std::cos(thetas[i]), 1e-12);
        // expval_at reads the value stored by the batch call, so it must match exactly, not only
        // within tolerance.
        EXPECT_EQ(r.expval_at({i}), values[i]);
    }

    // Bell and GHZ states from fixed gates.
    struct Case {
        QCircuit circuit;
        std::string term;
        double value;
    };
    QCircuit bell;
    bell << H(0) << CNOT(0, 1);
    QCircuit ghz;
    ghz << H(0) << CNOT(0, 1) << CNOT(1, 2);
    const Case cases[] = {{bell, "X0 X1", 1},        {bell, "Y0 Y1", -1},     {bell, "Z0 Z1", 1},
                          {bell, "Z0", 0},           {ghz, "X0 X1 X2", 1},    {ghz, "Y0 Y1 X2", -1},
                          {ghz, "Z0 Z2", 1},         {ghz, "X0 X1", 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.term);
        VariationalQuantumCircuit c;
        c.set_Param({1});
        c << k.circuit;
        // The fixed circuit reads no parameter, but apply_params still takes a value array for the
        // one-element parameter and the batch shape {1}.
        const double unused = 0.0;
        OstrevanResultOld g = c.apply_params(&unused, {1});
        const Hamiltonian h(op_of({k.term}, {1}));
        EXPECT_NEAR(g.expval_hamiltonian(h, 1, NoiseModel(), 1, "CPU").at(0), k.value, 1e-12);
        // The whole-batch form read at position 0 and the one-circuit form with index {0} must
        // give the same value.
        EXPECT_NEAR(g.expval_hamiltonian(h, {0}, 1, NoiseModel(), 1, "CPU"), k.value, 1e-12);
    }
}

// Every circuit of a batch of random variational circuits against the dense
// <psi|O|psi>; the one-circuit forms agree and leave the stored values alone.
TEST(GeneratedCircuitsTest, RandomCircuitsMatchDenseReference)
{
    for (uint64_t seed : {41, 42, 43}) {
        SCOPED_TRACE(seed);
        std::mt19937_64 rng(seed);
        // Qubit count follows the seed: 41 gives 4, 42 gives 2, 43 gives 3.
        const int n = 2 + static_cast<int>(seed % 3);
        const auto a = TestSupport::random_ansatz(rng, n, 20, 3);
        const PauliOperator op = TestSupport::random_observable(rng, n, 8);
        const auto obs = TestSupport::dense_operator(op, n);
        VariationalQuantumCircuit c;
        c.set_Param({3});
        a.build(c);
        std::uniform_real_distribution<double> value(-3, 3);
        std::vector<double> data(2 * 2 * 3);
        for (auto& v : data)
            v = value(rng);
        // Shape {2, 2, 3}: the last dimension matches the three-element parameter, leaving a 2 by
        // 2 batch of four circuits, with circuit k reading data[3k] to data[3k + 2].
        OstrevanResultOld r = c.apply_params(data.data(), {2, 2, 3});
        ASSERT_EQ(r.circuits().size(), 4u);
        const std::vector<double> values = r.expval_pauli_operator(op, 1, NoiseModel(), 1, "CPU");
        for (uint64_t k = 0; k < 4; ++k) {
            const std::vector<double> x(data.begin() + 3 * k, data.begin() + 3 * k + 3);
            const double dense =
                TestSupport::dense_expectation(TestSupport::dense_state(a.concrete(x), n), obs);
            EXPECT_NEAR(values[k], dense, 1e-12);
            // Batch index {k / 2, k % 2} names the same circuit, e.g. k = 3 gives {1, 1} and reads
            // data[9] to data[11].
            EXPECT_NEAR(r.expval_pauli_operator(op, {k / 2, k % 2}, 1, NoiseModel(), 1, "CPU"), dense, 1e-12);
        }
        // The one-circuit calls above must not overwrite the values stored by the batch call.
        EXPECT_EQ(r.expvals(), values);
    }
}

// Each expectation value is its own evaluation: under noise, a circuit without
// measurements is measured on all its qubits, and every such value says so.
TEST(GeneratedCircuitsTest, NoiseWarningOncePerExpectationValue)
{
    // Seeds the engines so that sampling with 100 shots repeats; the seeding is undone at the end.
    Utils::seed_random_engines(77);
    NoiseModel model;
    model.add_all_qubit_read_out_error({{1.0, 0.0}, {0.0, 1.0}}); // noise on, outcomes unchanged
    // The CPU and GPU backends print different wording, so each has its own expected text.
    const std::string cpu = "Warning: There is no measure nodes for excuting expectation with noise model. Here, "
                            "append all measure operations for all qubits\n";
    const std::string gpu = "Warning: There is no measure nodes for excuting expectation with noise model. Here, "
                            "append measure operations for all qubits\n";
    const PauliOperator z0 = op_of({"Z0"}, {1});
    struct Case {
        std::string backend;
        bool whole_batch;
        std::string expected;
    };
    // Whole batch: one warning per circuit, six in all; a single circuit: one warning.
    const std::vector<Case> cases{
        {"CPU", true, cpu + cpu + cpu + cpu + cpu + cpu},
        {"GPU", true, gpu + gpu + gpu + gpu + gpu + gpu},
        {"CPU", false, cpu},
        {"GPU", false, gpu},
    };
    for (const Case& k : cases) {
        OstrevanResultOld r = six_circuits();
        testing::internal::CaptureStderr();
        if (k.whole_batch)
            EXPECT_EQ(r.expval_pauli_operator(z0, 100, model, 1, k.backend).size(), 6u);
        else
            r.expval_pauli_operator(z0, {1, 2}, 100, model, 1, k.backend);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), k.expected) << k.backend << " " << k.whole_batch;
    }
    // Without noise nothing is measured, and nothing is written.
    OstrevanResultOld r = six_circuits();
    testing::internal::CaptureStderr();
    r.expval_pauli_operator(z0, 100, NoiseModel(), 1, "CPU");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    Utils::unseed_random_engines();
}

} // namespace
} // namespace Tavrin3
