#pragma once
// Shared helpers of the basis-translation tests: seeded random gates of every
// unitary kind with controls, adjoint marks and angles near the values the
// rules snap, gate-by-gate comparison, and circuit operators from the
// textbook reference.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateReference.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "support/DenseReference.h"
#include "support/RandomCircuits.h"

namespace Tavrin3::TestSupport {

/// An angle: a multiple of pi/2 (sometimes off by +-5e-7 or +-2e-6, around
/// the rules' 1e-6 snapping) or a uniform one in (-2pi, 2pi).
inline double translation_angle(std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double r = unit(rng);
    if (r < 0.45) {
        static const double offsets[] = {0.0, 0.0, 5e-7, -5e-7, 2e-6, -2e-6};
        const int k = std::uniform_int_distribution<int>(-4, 4)(rng);
        return k * M_PI / 2 + offsets[std::uniform_int_distribution<int>(0, 5)(rng)];
    }
    return (unit(rng) * 2 - 1) * 2 * M_PI;
}

/// Knobs of a random gate list.
struct TranslationGateSpec {
    int qubits = 3;
    double control_share = 0.3;
    double dagger_share = 0.3;
    int max_controls = 1;             ///< controls of a controlled gate: 1 .. max_controls
    bool control_two_qubit = false;   ///< two-qubit kinds may be controlled too
    bool oracles = true;              ///< two-qubit oracles of random unitaries
};

/// The maker under 1 .. max_controls controls on qubits it leaves free, now
/// and then, as the settings ask.
inline GateMaker under_translation_controls(GateMaker make, const TranslationGateSpec& spec)
{
    return [make, spec](GateDraws& d) {
        QGate g = make(d);
        Qubits taken = g.qubits();
        const int free = d.qubits() - int(taken.size());
        if (free > 0 && (taken.size() == 1 || spec.control_two_qubit) && d.unit() < spec.control_share) {
            const int count = std::uniform_int_distribution<int>(1, std::min(spec.max_controls, free))(d.rng());
            Qubits controls;
            for (int i = 0; i < count; ++i) {
                controls.push_back(d.other(taken));
                taken.push_back(controls.back());
            }
            g.control_in_place(controls);
        }
        return g;
    };
}

/// Random gates of the unitary kinds (one- and two-qubit kinds, I included),
/// with controls and adjoint marks as the settings ask.
inline std::vector<QGate> random_translation_gates(const TranslationGateSpec& spec, int count, std::mt19937_64& rng)
{
    std::vector<GateType> kinds;
    for (const KindCase& k : matrix_kinds())
        if (gate_traits(k.type).unitary && k.targets <= std::min(2, spec.qubits))
            kinds.push_back(k.type);
    RandomGateSpec gates;
    gates.qubits = spec.qubits;
    gates.gates = count;
    gates.angle = translation_angle;
    gates.dagger = DaggerCoin::Share;
    gates.dagger_share = spec.dagger_share;
    if (spec.oracles) {
        GateMenu oracles = kind_menu({ORACLE_GATE});
        oracles.share = 0.05;
        gates.menus.push_back(oracles);
    }
    gates.menus.push_back(kind_menu(kinds));
    for (GateMenu& menu : gates.menus)
        for (GateMaker& make : menu.makers)
            make = under_translation_controls(make, spec);
    return random_gate_list(gates, rng);
}

/// Operator of a gate list on n qubits; barriers and measurements act as the identity.
inline Mat translation_reference(const std::vector<QGate>& gates, int n)
{
    Mat u = Mat::Identity(Eigen::Index(1) << n, Eigen::Index(1) << n);
    for (const QGate& g : gates)
        if (!gate_traits(g.gate_type()).directive)
            u = gate_reference(g, n) * u;
    return u;
}

/// Everything a gate holds, for exact comparisons.
inline void expect_same_gate(const QGate& a, const QGate& b, const std::string& where)
{
    EXPECT_EQ(a.gate_type(), b.gate_type()) << where;
    EXPECT_EQ(a.target_qubits(), b.target_qubits()) << where;
    EXPECT_EQ(a.control_qubits(), b.control_qubits()) << where;
    EXPECT_EQ(a.parameters(), b.parameters()) << where;
    EXPECT_EQ(a.is_dagger(), b.is_dagger()) << where;
    EXPECT_EQ(a.name(), b.name()) << where;
    EXPECT_TRUE(a.oracle_matrix() == b.oracle_matrix()) << where;
}

inline void expect_same_gates(const std::vector<QGate>& a, const std::vector<QGate>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        expect_same_gate(a[i], b[i], "gate " + std::to_string(i));
}

} // namespace Tavrin3::TestSupport
