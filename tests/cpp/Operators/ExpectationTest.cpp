/*
 * Checks expectation values of Pauli operators against dense matrix references: exact values from
 * the simulated state, edge cases of operators, amplitude vectors and backends, and the sampled
 * regime that a noise model turns on. The helpers build one fixed three-qubit circuit, its state
 * vector and a six-term operator, which several tests share. Each sampled test seeds the random
 * engines first and unseeds them last, so its draws repeat from run to run.
 */
#include "Operators/Expectation.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Operators/OperatorTestSupport.h"
#include "Utils/RandomEngine.h"
#include "support/ExpectFailure.h"

namespace Tavrin3 {
namespace {

using cd = std::complex<double>;
using HamiltonianPauli::PauliTerm;
using TestSupport::Mat;
using TestSupport::Vec;

// CNOTs link all three qubits, so the multi-qubit terms of sample_operator see correlated qubits
// rather than a product state.
QCircuit entangling_circuit()
{
    QCircuit c;
    c << H(0) << RY(1, 0.7) << CNOT(0, 2) << RX(2, -1.1) << RZ(1, 0.3) << CNOT(1, 0) << U3(2, 0.4, 1.2, -0.5);
    return c;
}

// Runs the circuit for one shot and copies the result's amplitudes into an Eigen vector that
// serves as psi in the dense references.
Vec state_of(const QCircuit& c)
{
    CPUQVM<double> qvm;
    qvm.run(QProg(c), 1);
    const auto& amps = qvm.result().m_amplitudes;
    Vec v(static_cast<Eigen::Index>(amps.size()));
    for (std::size_t i = 0; i < amps.size(); ++i)
        v[static_cast<Eigen::Index>(i)] = amps[i];
    return v;
}

PauliOperator sample_operator()
{
    // The empty string is the identity term, with coefficient 0.3; every coefficient here is real.
    return PauliOperator(std::vector<std::string>{"Z0", "X0 X1", "Y1 Z2", "X0 Y1 Y2", "", "Y0"},
                         std::vector<cd>{cd(0.5, 0), cd(-1.2, 0), cd(0.8, 0), cd(2.0, 0), cd(0.3, 0), cd(-0.7, 0)});
}

TEST(ExpectationTest, ExactValueMatchesDenseReference)
{
    const QCircuit c = entangling_circuit();
    const Vec psi = state_of(c);
    const PauliOperator op = sample_operator();
    // The reference is Re <psi|O|psi>, formed with the operator's full 8x8 matrix.
    const double truth = (psi.adjoint() * TestSupport::dense_operator(op, 3) * psi)(0, 0).real();
    // Thread counts 0, 1 and 4 must all give the exact value to 1e-12.
    for (uint64_t threads : {0, 1, 4})
        EXPECT_NEAR(expval_pauli_operator(QProg(c), op, 1, NoiseModel(), threads, "CPU"), truth, 1e-12);
    // Without a noise model, 1000 shots on "GPU" still give the exact value, so the shot count
    // adds no sampling error.
    EXPECT_NEAR(expval_hamiltonian(QProg(c), Hamiltonian(op), 1000, NoiseModel(), 1, "GPU"), truth, 1e-12);

    // Every single term on random states, against <psi|P|psi> formed densely.
    std::mt19937_64 rng(7);
    const Vec v = TestSupport::random_state(3, rng);
    const std::vector<cd> amps(v.data(), v.data() + v.size());
    for (const auto& term : op.terms()) {
        const double t = (v.adjoint() * TestSupport::dense_term(term, 3) * v)(0, 0).real();
        // A phase of 1 leaves the term as it is, so each result is the coefficient times <v|P|v>.
        EXPECT_NEAR(expval_pauli_term(amps, term, 1, cd(1, 0)), t, 1e-12);
    }
}

TEST(ExpectationTest, EdgeCases)
{
    QProg prog;
    prog << X(1) << QMeasure(1, 0);
    // An empty operator gives exactly 0.
    EXPECT_EQ(expval_pauli_operator(prog, PauliOperator(), 1, NoiseModel(), 1, "CPU"), 0.0);
    // Only the real part of a coefficient counts; measurements are ignored.
    const PauliOperator z0(PauliTerm("Z0", cd(2, 3)));
    // X(1) leaves qubit 0 in |0>, so <Z0> = 1; the coefficient's real part 2 gives 2.0 and its
    // imaginary 3 is dropped.
    EXPECT_DOUBLE_EQ(expval_pauli_operator(prog, z0, 1, NoiseModel(), 1, "CPU"), 2.0);
    const PauliOperator z1(PauliTerm("Z1", cd(2, 3)));
    // Qubit 1 is |1>, so <Z1> = -1 and the value is -2; seven shots without noise still give the
    // exact value.
    EXPECT_DOUBLE_EQ(expval_pauli_operator(prog, z1, 7, NoiseModel(), 1, "CPU"), -2.0);
    // Qubits the program never reaches are |0>.
    EXPECT_DOUBLE_EQ(expval_pauli_operator(prog, PauliOperator(PauliTerm("Z5", 1.0)), 1, NoiseModel(), 1, "CPU"), 1.0);
    EXPECT_DOUBLE_EQ(expval_pauli_operator(prog, PauliOperator(PauliTerm("X5", 1.0)), 1, NoiseModel(), 1, "CPU"), 0.0);
    EXPECT_DOUBLE_EQ(expval_pauli_term({cd(1, 0)}, PauliTerm("X0", 1.0), 1, cd(1, 0)), 0.0);
    EXPECT_DOUBLE_EQ(expval_pauli_term({cd(1, 0)}, PauliTerm("Z0", 1.0), 1, cd(1, 0)), 1.0);
    // Two amplitudes put qubit 0 in |1>; qubit 100 lies beyond the vector and is read as |0>, so
    // Z100 gives +1 and X100 gives 0.
    EXPECT_DOUBLE_EQ(expval_pauli_term({cd(0, 0), cd(1, 0)}, PauliTerm("Z100", 1.0), 1, cd(1, 0)), 1.0);
    EXPECT_DOUBLE_EQ(expval_pauli_term({cd(0, 0), cd(1, 0)}, PauliTerm("X100", 1.0), 1, cd(1, 0)), 0.0);
    TestSupport::expect_failure(
        [] { expval_pauli_term(std::vector<cd>(3), PauliTerm("X0", 1.0), 1, cd(1, 0)); },
        "amplitude count 3 is not a power of two.");
    TestSupport::expect_failure([&] { expval_pauli_operator(prog, z0, 1, NoiseModel(), 1, "QPU"); },
                                "backend must be \"CPU\" or \"GPU\", not \"QPU\".");
}

TEST(ExpectationTest, NoisyRegimeWithinFiveSigmaOfExact)
{
    Utils::seed_random_engines(2024);
    const QCircuit c = entangling_circuit();
    const PauliOperator op = sample_operator();
    const double exact = expval_pauli_operator(QProg(c), op, 1, NoiseModel(), 1, "CPU");
    // An identity read-out table turns the sampled regime on without changing outcomes.
    NoiseModel model;
    // The identity table reports every outcome as it was measured.
    model.add_all_qubit_read_out_error({{1.0, 0.0}, {0.0, 1.0}});
    const uint64_t shots = 4000;
    const Vec psi = state_of(c);
    double variance = 0.0;
    for (const auto& term : op.terms()) {
        // The identity term adds its coefficient exactly and contributes no variance.
        if (term.pauli_map().empty())
            continue;
        // With the coefficient divided out, each shot of a term reads +1 or -1 with mean e, so its
        // variance is 1 - e^2; this is scaled by coef^2 / shots and summed over the terms.
        const double e = (psi.adjoint() * TestSupport::dense_term(PauliTerm(term) * (1.0 / term.coef()), 3) * psi)(0, 0).real();
        variance += term.coef().real() * term.coef().real() * (1 - e * e) / static_cast<double>(shots);
    }
    const QProg prog(c);
    testing::internal::CaptureStderr();
    const double sampled = expval_pauli_operator(prog, op, shots, model, 1, "CPU");
    const std::string err = testing::internal::GetCapturedStderr();
    // The bound is five standard deviations of the summed sampling variance.
    EXPECT_NEAR(sampled, exact, 5 * std::sqrt(variance));
    // With no measurements, the sampled path warns on stderr and appends measurements for all
    // qubits.
    EXPECT_EQ(err, "Warning: There is no measure nodes for excuting expectation with noise model. Here, append all "
                   "measure operations for all qubits\n");
    // The caller's program keeps no measure nodes, so the appended measurements are made on a
    // copy.
    EXPECT_TRUE(prog.get_measure_nodes().empty());
    Utils::unseed_random_engines();
}

TEST(ExpectationTest, ReadOutErrorScalesParities)
{
    Utils::seed_random_engines(99);
    // Both qubits always agree, so <Z0 Z1> = 1 before read-out; each bit flipped
    // with probability p scales it by (1 - 2p), and <Z0> = cos(0.9) by (1 - 2p) once.
    QProg prog;
    prog << RY(0, 0.9) << CNOT(0, 1) << QMeasure(0, 0) << QMeasure(1, 1);
    const double p = 0.1;
    NoiseModel model;
    model.add_all_qubit_read_out_error({{1 - p, p}, {p, 1 - p}});
    const PauliOperator zz(PauliTerm("Z0 Z1", 1.0));
    // (1 - 2 * 0.1)^2 = 0.64.
    const double truth = (1 - 2 * p) * (1 - 2 * p);
    const uint64_t shots = 20000;
    testing::internal::CaptureStderr();
    const double v = expval_pauli_operator(prog, zz, shots, model, 1, "CPU");
    // The program measures both qubits, so no warning is printed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // 5 * sqrt((1 - 0.4096) / 20000) is about 0.027.
    EXPECT_NEAR(v, truth, 5 * std::sqrt((1 - truth * truth) / shots));
    const double z0_truth = (1 - 2 * p) * std::cos(0.9);
    const double z0 = expval_pauli_operator(prog, PauliOperator(PauliTerm("Z0", 1.0)), shots, model, 1, "CPU");
    EXPECT_NEAR(z0, z0_truth, 5 * std::sqrt((1 - z0_truth * z0_truth) / shots));
    // The identity term costs no run and adds its coefficient's real part.
    EXPECT_DOUBLE_EQ(expval_pauli_operator(prog, PauliOperator(PauliTerm(cd(1.5, 2))), shots, model, 1, "CPU"), 1.5);
    Utils::unseed_random_engines();
}

TEST(ExpectationTest, NoisyBasisChangesReadXAndY)
{
    Utils::seed_random_engines(5);
    // |+i> on qubit 0 (<Y> = 1), |+> on qubit 1 (<X> = 1).
    QProg prog;
    prog << H(0) << S(0) << H(1);
    NoiseModel model;
    model.add_all_qubit_read_out_error({{1.0, 0.0}, {0.0, 1.0}});
    testing::internal::CaptureStderr();
    // Both states are eigenstates of the term's letter, so every shot reads +1 after the basis
    // change and the estimate is exactly 1.0.
    EXPECT_DOUBLE_EQ(expval_pauli_operator(prog, PauliOperator(PauliTerm("Y0", 1.0)), 200, model, 1, "GPU"), 1.0);
    EXPECT_DOUBLE_EQ(expval_pauli_operator(prog, PauliOperator(PauliTerm("X1", 1.0)), 200, model, 1, "CPU"), 1.0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("append measure operations for all qubits"), std::string::npos);
    Utils::unseed_random_engines();
}

TEST(ExpectationTest, NoisyLettersAreReadFromTheirQubitsClassicalBits)
{
    Utils::seed_random_engines(8);
    NoiseModel model;
    model.add_all_qubit_read_out_error({{1.0, 0.0}, {0.0, 1.0}});
    // Qubit 0 is |1> and measured into bit 1, qubit 1 is |0> and measured into bit 0.
    QProg crossed;
    crossed << X(0) << QMeasure(0, 1) << QMeasure(1, 0);
    // Z0 is read from bit 1, which holds qubit 0's outcome 1, so the value is -1; Z1 is read from
    // bit 0, which holds 0.
    EXPECT_DOUBLE_EQ(expval_pauli_operator(crossed, PauliOperator(PauliTerm("Z0", 1.0)), 50, model, 1, "CPU"), -1.0);
    EXPECT_DOUBLE_EQ(expval_pauli_operator(crossed, PauliOperator(PauliTerm("Z1", 1.0)), 50, model, 1, "CPU"), 1.0);
    // A single measurement into a high bit still gives the first digit.
    QProg high;
    high << X(0) << QMeasure(0, 5);
    // Qubit 0's outcome sits in bit 5 and is still found there; it reads 1, which times
    // coefficient 2 gives -2.
    EXPECT_DOUBLE_EQ(expval_pauli_operator(high, PauliOperator(PauliTerm("Z0", 2.0)), 50, model, 1, "CPU"), -2.0);
    // Qubits the program never reaches are |0>: X reads 0, Z reads +1.
    EXPECT_DOUBLE_EQ(expval_pauli_operator(high, PauliOperator(PauliTerm("X7", 1.0)), 50, model, 1, "CPU"), 0.0);
    // Qubit 7 reads +1 and qubit 0 reads -1, so the product is -1.
    EXPECT_DOUBLE_EQ(expval_pauli_operator(high, PauliOperator(PauliTerm("Z0 Z7", 1.0)), 50, model, 1, "CPU"), -1.0);
    // A used qubit that no measurement reads cannot be estimated.
    QProg partial;
    partial << X(0) << H(1) << QMeasure(0, 0);
    // H puts qubit 1 into use, but only qubit 0 is measured, so a term on qubit 1 is refused.
    TestSupport::expect_failure(
        [&] { expval_pauli_operator(partial, PauliOperator(PauliTerm("Z1", 1.0)), 50, model, 1, "CPU"); },
        "qubit 1 of a Pauli term is not measured by the program.");
    Utils::unseed_random_engines();
}

} // namespace
} // namespace Tavrin3
