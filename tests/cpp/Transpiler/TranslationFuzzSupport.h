#pragma once
// Seeded random circuits for the merge-and-translate and transpiler tests:
// every named one- and two-qubit kind, one-control forms of the one-qubit
// kinds, adjoint marks, a few directives; random bases the library reaches;
// and checks of outputs against the textbook reference.

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/DagTestSupport.h"
#include "Transpiler/EquivalenceLibrary.h"
#include "support/RandomCircuits.h"

namespace Tavrin3::TestSupport {

inline double max_abs_diff(const Mat& a, const Mat& b) { return (a - b).cwiseAbs().maxCoeff(); }

/// a and b equal up to a global phase: the difference after aligning b's
/// phase to a's at b's largest entry.
inline double diff_up_to_phase(const Mat& a, const Mat& b)
{
    Eigen::Index r = 0, c = 0;
    b.cwiseAbs().maxCoeff(&r, &c);
    const cd phase = a(r, c) / b(r, c);
    return max_abs_diff(a, (phase / std::abs(phase)) * b);
}

/// How far d is from a diagonal of per-qubit Z rotations times a phase:
/// the largest off-diagonal entry, or the largest failure of
/// d(x) d(0)* = prod over the set bits q of x of d(2^q) d(0)*.
inline double distance_from_z_frames(const Mat& d, int n)
{
    double worst = 0;
    for (Eigen::Index r = 0; r < d.rows(); ++r)
        for (Eigen::Index c = 0; c < d.cols(); ++c)
            if (r != c)
                worst = std::max(worst, std::abs(d(r, c)));
    const cd base = std::conj(d(0, 0));
    for (Eigen::Index x = 0; x < d.rows(); ++x) {
        cd expected = 1;
        for (int q = 0; q < n; ++q)
            if ((x >> q) & 1)
                expected *= d(Eigen::Index(1) << q, Eigen::Index(1) << q) * base;
        worst = std::max(worst, std::abs(d(x, x) * base - expected));
    }
    return worst;
}

/// The program's operations as gates, a measurement as a Measure gate.
inline std::vector<QGate> gates_of(const QProg& prog)
{
    std::vector<QGate> out;
    for (const ProgOperation& op : prog.m_operations) {
        if (const auto* g = std::get_if<QGate>(&op))
            out.push_back(*g);
        else if (const auto* m = std::get_if<QMeasure>(&op))
            out.push_back(QGate(MEASURE_GATE, Qubits{m->get_qubit()}, GateParams{double(m->get_cbit())}));
        else
            ADD_FAILURE() << "unexpected operation";
    }
    return out;
}

/// Every gate's kind is in `basis` or is a measurement, barrier, echo or idle.
inline void expect_kinds_in(const std::vector<QGate>& gates, const std::vector<GateType>& basis,
                            const std::string& what)
{
    for (const QGate& g : gates) {
        const bool ok = gate_traits(g.gate_type()).directive ||
                        std::find(basis.begin(), basis.end(), g.gate_type()) != basis.end();
        EXPECT_TRUE(ok) << g.name() << " outside the basis; " << what;
        EXPECT_TRUE(g.control_qubits().empty()) << g.name() << "; " << what;
    }
}

/// Knobs of a random translation circuit.
struct FuzzSpec {
    int qubits = 3;
    int gates = 24;
    double two_qubit_share = 0.3;
    double controlled_share = 0.15;
    double dagger_share = 0.3;
    bool directives = true; ///< barriers, echoes and idles now and then
};

inline std::vector<double> fuzz_angles(int count, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> out;
    for (int k = 0; k < count; ++k) {
        const double r = unit(rng);
        out.push_back(r < 0.4 ? (M_PI / 2) * std::floor(unit(rng) * 8 - 4) : (unit(rng) * 2 - 1) * 2 * M_PI);
    }
    return out;
}

/// A seeded random circuit of named kinds, with controls on one-qubit kinds
/// and adjoint marks; gates on qubits 0 .. spec.qubits - 1.
inline std::vector<QGate> fuzz_circuit(const FuzzSpec& spec, std::mt19937_64& rng)
{
    RandomGateSpec gates;
    gates.qubits = spec.qubits;
    gates.gates = spec.gates;
    gates.first_qubit_before_menu = true;
    gates.dagger = DaggerCoin::Share;
    gates.dagger_share = spec.dagger_share;
    gates.angle = [](std::mt19937_64& r) { return fuzz_angles(1, r)[0]; };
    GateMenu directives;
    directives.share = 0.05;
    directives.min_qubits = 2;
    directives.may_dagger = false;
    directives.makers = {[](GateDraws& d) { return BARRIER({d.first(), d.other()}); },
                         [](GateDraws& d) { return ECHO(d.first()); },
                         [](GateDraws& d) { return IDLE(d.first(), 40); }};
    GateMenu two = kind_menu({CNOT_GATE, CZ_GATE, CU_GATE, CP_GATE, MS_GATE, RYY_GATE, RXX_GATE, RZZ_GATE,
                              RZX_GATE, ISWAP_GATE, SQISWAP_GATE, SWAP_GATE, ORACLE_GATE});
    // Without directives their share falls to the two-qubit kinds.
    two.share = spec.two_qubit_share + (spec.directives ? 0.0 : 0.05);
    GateMenu one = kind_menu({I_GATE, X_GATE, Y_GATE, Z_GATE, X1_GATE, Y1_GATE, Z1_GATE, H_GATE, T_GATE, S_GATE,
                              P_GATE, RX_GATE, RY_GATE, RZ_GATE, RPHI_GATE, U1_GATE, U2_GATE, U3_GATE, U4_GATE});
    one.control_share = spec.controlled_share;
    gates.menus = {two, one};
    if (spec.directives)
        gates.menus.insert(gates.menus.begin(), directives);
    return random_gate_list(gates, rng);
}

/// A random basis that the standard library reaches from every kind in
/// `sources` (with the directives a merge-and-translate call adds), drawn
/// from subsets of a pool; `extra` is added to every draw.
inline std::vector<GateType> reachable_basis(const GateKindSet& sources, std::mt19937_64& rng,
                                             const std::vector<GateType>& extra = {})
{
    static const std::vector<GateType> pool = {X_GATE,  X1_GATE, H_GATE,  S_GATE,  P_GATE,   RX_GATE,
                                               RY_GATE, RZ_GATE, RPHI_GATE, U1_GATE, U2_GATE, U3_GATE,
                                               U4_GATE, CNOT_GATE, CZ_GATE, CP_GATE, MS_GATE, SWAP_GATE};
    static const EquivalenceLibrary library = EquivalenceLibrary::get_std_library();
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (;;) {
        std::vector<GateType> basis = extra;
        for (const GateType k : pool)
            if (unit(rng) < 0.3)
                basis.push_back(k);
        std::vector<GateType> searched = basis;
        for (const GateType d : {MEASURE_GATE, BARRIER_GATE, ECHO_GATE, IDLE_GATE})
            searched.push_back(d);
        GateKindSet all = sources;
        all.insert(U4_GATE);
        try {
            library.basic_search(all, searched);
            return basis;
        } catch (const std::runtime_error&) {
        }
    }
}

inline size_t count_kind(const std::vector<QGate>& gates, GateType kind)
{
    return size_t(std::count_if(gates.begin(), gates.end(), [kind](const QGate& g) { return g.gate_type() == kind; }));
}

inline std::string basis_text(const std::vector<GateType>& basis)
{
    std::string s;
    for (const GateType k : basis)
        s += gate_type_name(k) + " ";
    return s;
}

} // namespace Tavrin3::TestSupport
