// Kraus operations of quantum errors applied by the dense state: the weight
// the state computes for an operator is the weight of the operator it
// applies, and a two-qubit error acts like its tensor factors.

#include <random>

#include <gtest/gtest.h>

#include "Core/Noise/ChannelReference.h"
#include "Core/Noise/QuantumError.h"
#include "Core/QuantumCircuit/Karus.h"
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"

using namespace Tavrin3;
using namespace Tavrin3::TestSupport;

namespace {

// Copies the amplitudes into the list form that init_state takes.
std::vector<std::complex<double>> to_list(const Vec& v)
{
    return {v.data(), v.data() + v.size()};
}

Vec to_vec(const std::vector<std::complex<double>>& v)
{
    // The Map only wraps the vector's data; converting it to the returned Vec copies the
    // amplitudes.
    return Eigen::Map<const Vec>(v.data(), static_cast<Eigen::Index>(v.size()));
}

/// Density matrix after the Kraus operation, every operator applied by the state.
Mat channel_by_state(const Karus& karus, const Vec& psi, int n, std::vector<double>& weights)
{
    Mat rho = Mat::Zero(psi.size(), psi.size());
    for (auto matrix : karus.karus_matrices()) {
        // A fresh state per operator, so each operator acts on psi and not on a previous
        // operator's result.
        QStateCPU<double> state;
        state.init_state(static_cast<uint64_t>(n), to_list(psi));
        // Each call gets its own copy of the qubit list.
        auto qubits = karus.qubits();
        weights.push_back(state.get_expectation_value(qubits, matrix));
        qubits = karus.qubits();
        state.apply_gate(qubits, matrix, false);
        const Vec out = to_vec(state.get_state_vector());
        // The weight <psi|K^dagger K|psi> equals |K psi|^2. This holds only if apply_gate with
        // false leaves K psi unnormalised, so rho sums the unnormalised branches.
        EXPECT_NEAR(out.squaredNorm(), weights.back(), 1e-12);
        rho += out * out.adjoint();
    }
    return rho;
}

} // namespace

TEST(KarusOnState, AmplitudeDampingTakesOneToZeroWithProbabilityGamma)
{
    const double gamma = 0.35;
    Vec one = Vec::Zero(4);
    // Index 2 is binary 10, with qubit 0 as the lowest bit.
    one[2] = 1.0; // qubit 1 is |1>
    std::vector<double> weights;
    const Mat rho = channel_by_state(amplitude_damping_error(gamma).error_karus({1}), one, 2, weights);
    ASSERT_EQ(weights.size(), 2u);
    // From |1>, the first operator keeps |1> with weight 1 - 0.35 = 0.65, and the second moves it
    // to |0> with weight 0.35. Hence rho(0,0) = 0.35 and rho(2,2) = 0.65.
    EXPECT_NEAR(weights[0], 1 - gamma, 1e-14);
    EXPECT_NEAR(weights[1], gamma, 1e-14);
    EXPECT_NEAR(rho(0, 0).real(), gamma, 1e-14);
    EXPECT_NEAR(rho(2, 2).real(), 1 - gamma, 1e-14);
}

TEST(KarusOnState, TwoQubitErrorActsLikeItsFactorsOnTheGateQubits)
{
    std::mt19937_64 rng(31);
    const int n = 3;
    const Vec psi = random_state(n, rng);
    const auto a = amplitude_damping_error(0.4);
    const auto b = decoherence_error(10, 12, 3);
    // The test expects the first factor to act on qubit 2 and the second on qubit 0, in the order
    // of the list given.
    const Karus karus = a.tensor(b).error_karus({2, 0});

    std::vector<double> weights;
    const Mat rho = channel_by_state(karus, psi, n, weights);
    double total = 0;
    for (double w : weights)
        total += w;
    // The weights add to 1 because both channels satisfy the completeness relation.
    EXPECT_NEAR(total, 1.0, 1e-12);

    Mat expected = Mat::Zero(psi.size(), psi.size());
    for (const auto& x : dense_list(a.karus_matrices()))
        for (const auto& y : dense_list(b.karus_matrices())) {
            // The reference applies every pair of factor operators embedded on their qubits.
            const Vec out = embed(x, {2}, n) * embed(y, {0}, n) * psi;
            expected += out * out.adjoint();
        }
    EXPECT_LT(max_abs(rho - expected), 1e-12);
}
