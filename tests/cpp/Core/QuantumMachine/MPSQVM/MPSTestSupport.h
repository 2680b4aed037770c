#pragma once
// The matrix-product state and the dense state driven side by side by the
// same program visitor, and dense reference quantities.

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "Core/QuantumMachine/MPSQVM/QStateMPS.h"
#include "Core/QuantumMachine/MachineTestSupport.h"
#include "Core/QuantumMachine/QuantumState.h"
#include "support/DenseReference.h"
#include "support/RandomCircuits.h"

namespace Tavrin3::TestSupport {

inline Vec to_vec(const std::vector<std::complex<double>>& v)
{
    return Eigen::Map<const Vec>(v.data(), Eigen::Index(v.size()));
}

struct SideBySide {
    QuantumState<QStateMPS> mps;
    QuantumState<QStateCPU<double>> dense;

    explicit SideBySide(int n)
    {
        mps.state().init_state(0, 0, uint64_t(n));
        dense.state().init_state(uint64_t(n), {});
    }
    /// Both start from the given amplitudes.
    SideBySide(int n, const Vec& start)
    {
        const std::vector<std::complex<double>> amplitudes(start.data(), start.data() + start.size());
        mps.init_state(amplitudes);
        mps.state().init_state(0, 0, uint64_t(n));
        dense.init_state(amplitudes);
    }
    void run(const QCircuit& circuit)
    {
        mps.process_circuit(circuit);
        dense.process_circuit(circuit);
    }
    void gate(const QGate& g)
    {
        mps.process_gate(g);
        dense.process_gate(g);
    }
    Vec mps_vector() const { return to_vec(mps.state().get_state_vector()); }
    Vec dense_vector() const { return to_vec(dense.state().get_state_vector()); }
    void expect_equal(double tol = 1e-9) const
    {
        const Vec a = mps_vector();
        const Vec b = dense_vector();
        ASSERT_EQ(a.size(), b.size());
        EXPECT_LT((a - b).cwiseAbs().maxCoeff(), tol);
    }
};

/// One- and two-qubit gates on adjacent and distant qubits, with nested
/// adjoint and controlled sub-circuits, and a share of gates on three or more
/// qubits (Toffoli, oracles, controlled two-qubit gates and oracles).
inline QCircuit wide_random_circuit(std::mt19937_64& rng, int n, int gates)
{
    QCircuit c = random_circuit(rng, n, gates, 2, {}, false, false).circuit;
    if (n < 3)
        return c;
    RandomGateSpec spec;
    spec.qubits = n;
    spec.gates = gates / 8 + 1;
    spec.dagger = DaggerCoin::None;
    GateMenu wide;
    wide.second_qubit_first = true;
    // Each on the first and second qubits and a third apart from both.
    const auto third = [](GateDraws& d) { return d.other({d.first(), d.second()}); };
    wide.makers = {
        [third](GateDraws& d) { return TOFFOLI(d.first(), d.second(), third(d)); },
        [third](GateDraws& d) {
            const Qubits q{d.first(), d.second(), third(d)};
            return QOracle(q, random_unitary(8, d.rng()));
        },
        [third](GateDraws& d) { return SWAP(d.first(), d.second()).control({third(d)}); },
        [third](GateDraws& d) {
            const uint64_t control = third(d);
            return QOracle({d.first(), d.second()}, random_unitary(4, d.rng())).control({control}).dagger();
        },
        [third](GateDraws& d) { return CU(d.first(), d.second(), 0.3, 1.1, -0.7, 0.4).control({third(d)}); },
    };
    spec.menus = {wide};
    for (const QGate& g : random_gate_list(spec, rng))
        c << g << random_circuit(rng, n, gates / 8 + 1, 1, {}, false, false).circuit;
    return c;
}

/// Marginal distribution of the listed qubits (first listed = bit 0).
inline std::vector<double> dense_probabilities(const Vec& v, const std::vector<uint64_t>& qubits)
{
    std::vector<double> p(std::size_t(1) << qubits.size(), 0.0);
    for (Eigen::Index i = 0; i < v.size(); ++i) {
        uint64_t s = 0;
        for (std::size_t k = 0; k < qubits.size(); ++k)
            s |= ((uint64_t(i) >> qubits[k]) & 1U) << k;
        p[s] += std::norm(v[i]);
    }
    return p;
}

/// Reduced density matrix of the listed qubits (bit k on qubits[k]).
inline Mat dense_reduced(const Vec& v, const std::vector<uint64_t>& qubits)
{
    const Eigen::Index dim = Eigen::Index(1) << qubits.size();
    uint64_t mask = 0;
    for (auto q : qubits)
        mask |= uint64_t{1} << q;
    auto sub = [&](uint64_t i) {
        uint64_t s = 0;
        for (std::size_t k = 0; k < qubits.size(); ++k)
            s |= ((i >> qubits[k]) & 1U) << k;
        return s;
    };
    Mat rho = Mat::Zero(dim, dim);
    for (uint64_t i = 0; i < uint64_t(v.size()); ++i)
        for (uint64_t j = 0; j < uint64_t(v.size()); ++j)
            if ((i & ~mask) == (j & ~mask))
                rho(Eigen::Index(sub(i)), Eigen::Index(sub(j))) += v[Eigen::Index(i)] * std::conj(v[Eigen::Index(j)]);
    return rho;
}

} // namespace Tavrin3::TestSupport
