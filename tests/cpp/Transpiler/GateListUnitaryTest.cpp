#include <complex>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/GateListUnitary.h"
#include "Transpiler/TranslationPassTestSupport.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

/// Random gates on qubits 1 and 3 only: one-qubit gates, two-qubit gates and
/// controlled one-qubit gates, some adjoint.
std::vector<QGate> gates_on_one_and_three(std::mt19937_64& rng)
{
    TranslationGateSpec spec;
    spec.qubits = 2;
    spec.control_share = 0.4;
    std::vector<QGate> gates = random_translation_gates(spec, 6, rng);
    for (QGate& g : gates) {
        for (uint64_t& q : g.m_targets)
            q = q == 0 ? 1 : 3;
        for (uint64_t& q : g.m_controls)
            q = q == 0 ? 1 : 3;
    }
    return gates;
}

TEST(GateListUnitary, ProductOnFewQubitsInAnyOrderMatchesTheReference)
{
    std::mt19937_64 rng(5);
    for (int round = 0; round < 40; ++round) {
        const std::vector<QGate> gates = gates_on_one_and_three(rng);
        const Mat reference = translation_reference(gates, 4);
        for (const Qubits& order : {Qubits{1, 3}, Qubits{3, 1}})
            EXPECT_LT((embed(unitary_on(gates, order), order, 4) - reference).cwiseAbs().maxCoeff(), 1e-12)
                << "round " << round << " order " << order[0] << ", " << order[1];
    }
    // One qubit.
    EXPECT_LT((unitary_on({H(2), T(2).dagger()}, {2}) - phase_t().adjoint() * hadamard()).cwiseAbs().maxCoeff(),
              1e-12);
}

TEST(GateListUnitary, ReplacementPhaseIsTheFactorBetweenGateAndReplacement)
{
    // RZ(t) = e^(-i t/2) U1(t); under the adjoint mark the factor changes sign.
    EXPECT_NEAR(replacement_phase(RZ(0, 0.6), {U1(0, 0.6)}), -0.3, 1e-12);
    EXPECT_NEAR(replacement_phase(RZ(0, 0.6).dagger(), {U1(0, 0.6).dagger()}), 0.3, 1e-12);
    // The unnamed controlled RZ kind stands for RZ under its control, which no
    // phase separates from its CNOT form.
    QGate crz = RZ(1, 0.8).control(Qubits{0});
    crz.m_gate_type = CRZ_GATE;
    EXPECT_NEAR(replacement_phase(crz, {RZ(1, 0.4), CNOT(0, 1), RZ(1, -0.4), CNOT(0, 1)}), 0.0, 1e-12);
}

} // namespace
} // namespace Tavrin3
