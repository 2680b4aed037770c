// Circuit unitary: simulation against closed forms and the dense reference,
// independence from the pool size, circuits above the pre-pass size, the
// qubit-order path with controls and adjoints, and every refusal's text.

#include <cmath>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "QuantumInformation/Unitary.h"
#include "support/CircuitReference.h"
#include "support/ExpectFailure.h"

using namespace Tavrin3;
using namespace Tavrin3::TestSupport;
using QuantumInformation::ComplexMatrix;
using QuantumInformation::State;
using QuantumInformation::Unitary;

namespace {

Mat simulated(const QCircuit& c, size_t workers = 0) { return Unitary(c, State::QUBIT, workers).to_eigen(); }

// The order-path matrix of an operator R given with bit q = qubit q:
// order[k] is bit n-1-k of the order's index.
Mat on_order(const Mat& r, const std::vector<size_t>& order)
{
    const size_t n = order.size();
    auto qubit_index = [&](size_t i) {
        uint64_t full = 0;
        for (size_t k = 0; k < n; ++k)
            full |= ((i >> (n - 1 - k)) & 1U) << order[k];
        return static_cast<Eigen::Index>(full);
    };
    const size_t dim = size_t(1) << n;
    Mat m(static_cast<Eigen::Index>(dim), static_cast<Eigen::Index>(dim));
    for (size_t j = 0; j < dim; ++j)
        for (size_t i = 0; i < dim; ++i)
            m(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = r(qubit_index(i), qubit_index(j));
    return m;
}

QCircuit random_circuit(int n, int gates, std::mt19937_64& rng)
{
    return random_qcircuit(reference_gate_spec(n, gates), rng);
}

TEST(CircuitUnitary, ClosedForms)
{
    // X on qubit 1 of 2: qubit 0 counts although untouched.
    QCircuit x;
    x << X(1);
    Mat want = Mat::Zero(4, 4);
    want(2, 0) = want(3, 1) = want(0, 2) = want(1, 3) = 1;
    EXPECT_LT((simulated(x) - want).cwiseAbs().maxCoeff(), 1e-15);

    // TOFFOLI with controls 0, 1 and target 2 exchanges |011> and |111>.
    QCircuit t;
    t << TOFFOLI(0, 1, 2);
    Mat perm = Mat::Identity(8, 8);
    perm(3, 3) = perm(7, 7) = 0;
    perm(3, 7) = perm(7, 3) = 1;
    EXPECT_LT((simulated(t) - perm).cwiseAbs().maxCoeff(), 1e-15);

    // Three-qubit Fourier transform: <k|F|j> = e^{2 pi i jk / 8} / sqrt 8.
    QCircuit qft;
    for (int q = 2; q >= 0; --q) {
        qft << H(static_cast<uint64_t>(q));
        for (int j = q - 1; j >= 0; --j)
            qft << CP(static_cast<uint64_t>(j), static_cast<uint64_t>(q), M_PI / (1 << (q - j)));
    }
    qft << SWAP(0, 2);
    Mat f(8, 8);
    for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 8; ++k)
            f(k, j) = std::polar(1 / std::sqrt(8.0), 2 * M_PI * j * k / 8);
    EXPECT_LT((simulated(qft) - f).cwiseAbs().maxCoeff(), 1e-12);

    // Gates on 0 and 2 only: 8 x 8 with the identity on qubit 1.
    QCircuit gap;
    gap << CNOT(2, 0) << RY(2, 0.3);
    EXPECT_LT((simulated(gap) - circuit_reference(gap, 3)).cwiseAbs().maxCoeff(), 1e-14);
    // No qubit: the 1 x 1 identity.
    EXPECT_EQ(simulated(QCircuit()), Mat::Identity(1, 1));
}

TEST(CircuitUnitary, PoolSizeDoesNotChangeTheResult)
{
    std::mt19937_64 rng(42);
    for (int n = 1; n <= 6; ++n) {
        const QCircuit c = random_circuit(n, 25, rng);
        const Mat all = simulated(c);
        EXPECT_LT((all - circuit_reference(c, n)).cwiseAbs().maxCoeff(), 1e-12) << "n=" << n;
        for (size_t workers : {1, 2, 3, 64})
            EXPECT_EQ(simulated(c, workers), all) << "n=" << n << " workers=" << workers;
    }
    // The kind of a simulated unitary.
    Unitary u(QCircuit(), State::QUBIT);
    EXPECT_EQ(u.kind(), 2);
    EXPECT_EQ(u.type_code(), 2);
    EXPECT_EQ(u.matrix_copy(0).kind(), 2);
    EXPECT_EQ(u.empty_matrix(0).row_total(), 0u);
}

TEST(CircuitUnitary, LargeCircuitsAreSimulatedAsGiven)
{
    // Above ten qubits a machine run would regroup the gates first; the
    // unitary is still that of the gates as given (checked on a few columns).
    std::mt19937_64 rng(7);
    const int n = 11;
    const QCircuit c = random_circuit(n, 6, rng);
    const Mat u = simulated(c, 4);
    for (Eigen::Index col : {Eigen::Index(0), Eigen::Index(1234), Eigen::Index(2047)}) {
        Vec v = Vec::Zero(Eigen::Index(1) << n);
        v[col] = 1;
        for (const auto& g : c.gate_operations(false))
            v = gate_reference(g, n) * v;
        EXPECT_LT((u.col(col) - v).cwiseAbs().maxCoeff(), 1e-12) << col;
    }
}

TEST(CircuitUnitary, QubitOrderHonoursControlsAndAdjoints)
{
    std::mt19937_64 rng(99);
    const std::vector<size_t> order = {2, 0, 3, 1};
    for (int trial = 0; trial < 40; ++trial) {
        QGate g = random_gate(rng, 4);
        g.set_dagger(trial % 2 == 1);
        const Unitary u(order, g, State::QUBIT);
        EXPECT_EQ(u.kind(), 2);
        EXPECT_LT((u.to_eigen() - on_order(gate_reference(g, 4), order)).cwiseAbs().maxCoeff(), 1e-14)
            << g.name() << " trial " << trial;
    }
    // A circuit with a nested adjoint circuit and a controlled nested circuit.
    QCircuit inner;
    inner << RX(0, 0.4) << CNOT(0, 1) << T(1);
    QCircuit c;
    c << H(2) << inner.dagger() << inner.control({3}) << QOracle({1, 2}, random_unitary(4, rng));
    const Unitary u(order, c, State::QUBIT);
    EXPECT_LT((u.to_eigen() - on_order(circuit_reference(c, 4), order)).cwiseAbs().maxCoeff(), 1e-13);
    // The order [a, b] with a gate on b puts its matrix on the low bit.
    const Unitary low({5, 3}, RY(3, 0.9), State::QUBIT);
    EXPECT_LT((low.to_eigen() - kron(pauli_i(), ry(0.9))).cwiseAbs().maxCoeff(), 1e-15);
    // Empty circuit: the identity; BARRIER: the identity; TOFFOLI exchanges 6 and 7.
    EXPECT_EQ(Unitary({0, 1, 2}, QCircuit(), State::QUBIT).to_eigen(), Mat::Identity(8, 8));
    EXPECT_EQ(Unitary({0, 1}, BARRIER({0, 1}), State::QUBIT).to_eigen(), Mat::Identity(4, 4));
    Mat perm = Mat::Identity(8, 8);
    perm(6, 6) = perm(7, 7) = 0;
    perm(6, 7) = perm(7, 6) = 1;
    EXPECT_EQ(Unitary({0, 1, 2}, TOFFOLI(0, 1, 2), State::QUBIT).to_eigen(), perm);
    EXPECT_EQ(Unitary::toffoli_matrix().to_eigen(), perm);
    EXPECT_EQ(Unitary::toffoli_matrix().kind(), 4);
}

TEST(CircuitUnitary, RefusalTexts)
{
    const std::string A = "\nError: \t<Code Pos> : Unitary Unitary::Unitary\n"
                          "\t<Requirement>: The input all_qbits_with_order.size() shuldn't be 0.\n"
                          "\t<Problem>:Here, all_qbits_with_order.size() == 0.\n";
    const std::string B = "\nError:\n\t<Code Pos>Unitary Unitary::from_circuit\n"
                          "\t<Requstment>all_qbits_with_order.size() shuldn't be 0\n"
                          "\t<Problem>Here,all_qbits_with_order.size() == 0.\n";
    const std::string E = "\nError:\n\t<Code Pos>Unitary Unitary::from_gate\n"
                          "\t<Requstment>qgate's qbits must be in all_qbits_with_order.\n"
                          "\t<Problem>Here,some qbits of qgate aren't in all_qbits_with_order..\n";
    const std::string F = "\nError: \t<Code Pos> : Unitary Unitary::from_gate\n"
                          "\t<Problem>:Don't support the GateType with enum val :57\n";
    const std::string G = "Error.\n\t<Code Pos> MatrixInterface matrix_multply_on_left\n"
                          "\t<Request> col_total() == other.row_total() \n"
                          "\t<Problem>Here,col_total() != other.row_total()\n";
    const std::string H1 = "Error: \t<Code Pos> : MatrixInterface Matrix::convert\n"
                           "\t<Requirement>: The input param self shouldn't be 0.\n\t<Problem>: Here, it's 0.\n";
    const std::string I1 = "Error: \t<Code Pos> : MatrixInterface Matrix::convert\n"
                           "\t<Requirement>: The input param target shouldn't be 0.\n\t<Problem>: Here, it's 0.\n";
    Unitary some(QCircuit(), State::QUBIT);
    std::vector<size_t> empty;
    const ComplexMatrix two(2, 2, 4), three(3, 3, 4);
    const struct {
        std::function<void()> work;
        std::string text;
    } cases[] = {
        {[] { Unitary({}, H(0), State::QUBIT); }, A},
        {[] { Unitary({}, QCircuit(), State::QUBIT); }, A},
        {[&] { some.from_circuit(empty, QCircuit(), State::QUBIT); }, B},
        {[] { Unitary({0, 1}, CNOT(0, 2), State::QUBIT); }, E},
        {[] { QCircuit c; c << H(4); Unitary({0, 1}, c, State::QUBIT); }, E},
        {[] { Unitary({0}, ECHO(0), State::QUBIT); }, F},
        {[&] { two.matrix_multply_on_left(three); }, G},
        {[&] { ComplexMatrix::convert(two, {}, {0}); }, H1},
        {[&] { ComplexMatrix::convert(two, {0}, {}); }, I1},
    };
    for (const auto& c : cases) {
        try {
            c.work();
            ADD_FAILURE() << "accepted; expected " << c.text;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.text);
        }
    }
    QCircuit wide;
    wide << H(14);
    expect_failure([&] { Unitary(wide, State::QUBIT); }, "the unitary of a circuit on 15 qubits is too large.");
}

} // namespace
