#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "support/DenseReference.h"
#include "support/RandomCircuits.h"

using namespace Tavrin3;
using namespace Tavrin3::TestSupport;

namespace {

constexpr int kQubits = 6;

// Textbook operator of a gate over kQubits qubits, adjoint and controls included.
Mat reference_operator(const QGate& g)
{
    Mat base;
    std::vector<uint64_t> targets = g.m_targets;
    std::vector<uint64_t> controls = g.m_controls;
    const std::string& n = g.m_name;
    if (n == "H")
        base = hadamard();
    else if (n == "S")
        base = phase_s();
    else if (n == "T")
        base = phase_t();
    else if (n == "X")
        base = pauli_x();
    else if (n == "Y")
        base = pauli_y();
    else if (n == "RX")
        base = rx(g.m_parameters.at(0));
    else if (n == "RY")
        base = ry(g.m_parameters.at(0));
    else if (n == "CNOT") {
        // The first target is the control of the natural CNOT.
        base = pauli_x();
        controls.push_back(targets[0]);
        targets = {targets[1]};
    } else {
        ADD_FAILURE() << "no reference for " << n;
        return Mat::Identity(1 << kQubits, 1 << kQubits);
    }
    if (g.m_dagger)
        base = base.adjoint().eval();
    return embed_controlled(base, targets, controls, kQubits);
}

Mat product(const std::vector<QGate>& gates)
{
    Mat u = Mat::Identity(1 << kQubits, 1 << kQubits);
    for (const auto& g : gates)
        u = reference_operator(g) * u;
    return u;
}

// A circuit together with the operator its construction history defines.
struct Built {
    QCircuit circuit;
    Mat unitary = Mat::Identity(1 << kQubits, 1 << kQubits);
};

// Random gates on the allowed qubits: H, S, T, RX, RY or CNOT (X while one
// qubit is allowed), each adjoint with chance dagger_share.
std::vector<QGate> random_gates(std::mt19937_64& rng, const std::vector<uint64_t>& allowed, int count,
                                double dagger_share)
{
    const auto on = [&allowed](uint64_t q) { return allowed[size_t(q)]; };
    GateMenu menu;
    menu.makers = {
        [on](GateDraws& d) { return H(on(d.first())); },
        [on](GateDraws& d) { return S(on(d.first())); },
        [on](GateDraws& d) { return T(on(d.first())); },
        [on](GateDraws& d) { return RX(on(d.first()), d.angle()); },
        [on](GateDraws& d) { return RY(on(d.first()), d.angle()); },
        [on](GateDraws& d) { return d.qubits() < 2 ? X(on(d.first())) : CNOT(on(d.first()), on(d.other())); },
    };
    RandomGateSpec spec;
    spec.qubits = int(allowed.size());
    spec.gates = count;
    spec.menus = {menu};
    spec.angle = [](std::mt19937_64& r) { return std::uniform_real_distribution<double>(-3.0, 3.0)(r); };
    spec.dagger = DaggerCoin::Share;
    spec.dagger_share = dagger_share;
    return random_gate_list(spec, rng);
}

// Builds a circuit by random appends, nested circuits, adjoints and controls,
// tracking the operator each step defines: append G gives G*U, adjoint U^H,
// control c the controlled U.
Built random_circuit(std::mt19937_64& rng, std::vector<uint64_t> allowed, int nesting)
{
    Built b;
    std::uniform_int_distribution<int> step(0, 9);
    const int steps = std::uniform_int_distribution<int>(2, 7)(rng);
    for (int s = 0; s < steps; ++s) {
        const int kind = step(rng);
        if (kind < 5 || (kind < 7 && nesting == 0)) {
            const QGate g = random_gates(rng, allowed, 1, 0.2).front();
            b.unitary = reference_operator(g) * b.unitary;
            b.circuit << g;
        } else if (kind < 7) {
            Built inner = random_circuit(rng, allowed, nesting - 1);
            b.unitary = inner.unitary * b.unitary;
            b.circuit << inner.circuit;
        } else if (kind < 9) {
            b.circuit.dagger_in_place();
            b.unitary = b.unitary.adjoint().eval();
        } else {
            const Qubits used = b.circuit.qubits();
            std::vector<uint64_t> free;
            for (uint64_t q = 0; q < kQubits; ++q)
                if (std::find(used.begin(), used.end(), q) == used.end())
                    free.push_back(q);
            if (free.size() < 2)
                continue;
            const uint64_t c = free[std::uniform_int_distribution<size_t>(0, free.size() - 1)(rng)];
            b.circuit.control_in_place({c});
            // Over the qubits this circuit may use: identity unless c is 1.
            const Mat proj1 = embed(mat2(0, 0, 0, 1), {c}, kQubits);
            const Mat proj0 = Mat::Identity(1 << kQubits, 1 << kQubits) - proj1;
            b.unitary = (proj0 + proj1 * b.unitary).eval();
            allowed.erase(std::remove(allowed.begin(), allowed.end(), c), allowed.end());
        }
    }
    return b;
}

std::string names(const std::vector<QGate>& gates)
{
    std::string s;
    for (const auto& g : gates) {
        s += g.m_dagger ? "~" : "";
        s += g.m_name + "(";
        for (auto q : g.m_controls)
            s += "c" + std::to_string(q);
        for (auto q : g.m_targets)
            s += std::to_string(q);
        s += ")";
    }
    return s;
}

// Literal layering by sweeps: in each sweep an unplaced item joins when no
// earlier unplaced item (joined this sweep or not) shares a qubit with it.
std::vector<std::vector<size_t>> sweep_layers(const std::vector<Qubits>& items)
{
    std::vector<bool> placed(items.size(), false);
    std::vector<std::vector<size_t>> layers;
    for (;;) {
        std::set<uint64_t> marked;
        std::vector<size_t> layer;
        for (size_t i = 0; i < items.size(); ++i) {
            if (placed[i] || items[i].empty())
                continue;
            bool free = true;
            for (auto q : items[i])
                free = free && marked.count(q) == 0;
            if (free)
                layer.push_back(i);
            marked.insert(items[i].begin(), items[i].end());
        }
        if (layer.empty())
            return layers;
        for (auto i : layer)
            placed[i] = true;
        layers.push_back(layer);
    }
}

} // namespace

TEST(QCircuitFlatten, RecordsApplied)
{
    // Segment (2: 5) covers H(0) and X(1), not the gate appended later.
    QCircuit c;
    c << H(0) << X(1);
    c.control_in_place({5});
    c << Y(2);
    EXPECT_EQ(names(c.gate_operations()), "H(c50)X(c51)Y(2)");

    // Runs (1, true), (1, true) over B, A: both adjoint.
    QCircuit d;
    d << H(0);
    d.dagger_in_place();
    d.dagger_in_place();
    d << X(1);
    d.dagger_in_place();
    EXPECT_EQ(names(d.gate_operations()), "~X(1)~H(0)");

    // Runs (1, true), (2, false) over C, A, B: only C adjoint.
    QCircuit e;
    e << H(0) << X(1);
    e.dagger_in_place();
    e << Y(2);
    e.dagger_in_place();
    EXPECT_EQ(names(e.gate_operations()), "~Y(2)H(0)X(1)");

    // Two-qubit filter counts controls laid by segments.
    QCircuit f;
    f << H(0) << CNOT(0, 1);
    QCircuit g;
    g << X(2);
    g.control_in_place({3});
    f << g;
    EXPECT_EQ(names(f.gate_operations(true)), "CNOT(01)X(c32)");
    QCircuit single;
    single << H(0);
    single.control_in_place({1});
    EXPECT_EQ(single.num_2q_gate(), 0);
    EXPECT_EQ(single.gate_operations(true).size(), 1u);
    EXPECT_EQ(f.num_2q_gate(), 1);
}

TEST(QCircuitFlatten, NestedAdjointAndControlledCircuits)
{
    QCircuit inner;
    inner << H(0) << S(1);
    inner.control_in_place({4});
    QCircuit outer;
    outer << T(2) << inner;
    outer.dagger_in_place();
    outer.control_in_place({5});
    // Adjoint of [T, ctrl4(H, S)] is [ctrl4(S~, H~), T~]; then control 5 on
    // all. Controls laid by enclosing circuits come outermost first.
    EXPECT_EQ(names(outer.gate_operations()), "~S(c5c41)~H(c5c40)~T(c52)");
    // The adjoint of the adjoint reads the original order again.
    EXPECT_EQ(names(outer.dagger().gate_operations()), "T(c52)H(c5c40)S(c5c41)");

    // A segment control that a nested circuit already uses is refused.
    QCircuit uses3;
    uses3 << H(3);
    QCircuit holder;
    holder << H(0);
    holder.control_in_place({3});
    holder.m_operations.insert(holder.m_operations.begin(), CircuitOperation(uses3));
    try {
        holder.gate_operations();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "You have set an illegal control qubit 3.");
    }
}

TEST(QCircuitFlatten, MatchesTheOperatorOfTheConstructionHistory)
{
    std::mt19937_64 rng(20240611);
    const std::vector<uint64_t> all = {0, 1, 2, 3, 4, 5};
    for (int trial = 0; trial < 60; ++trial) {
        const Built b = random_circuit(rng, all, 2);
        const Mat flat = product(b.circuit.gate_operations());
        ASSERT_TRUE(flat.isApprox(b.unitary, 1e-9)) << "trial " << trial;
        const Mat adj = product(b.circuit.dagger().gate_operations());
        ASSERT_TRUE((adj * flat).isIdentity(1e-9)) << "trial " << trial;
    }
}

TEST(QCircuitLayers, GateLayersAndDepth)
{
    QCircuit a;
    a << H(0) << H(1) << CNOT(0, 1) << H(0);
    EXPECT_EQ(a.layers_of_gate(), (std::vector<std::vector<size_t>>{{0, 1}, {2}, {3}}));
    QCircuit b;
    b << X(0) << X(0) << X(1);
    EXPECT_EQ(b.layers_of_gate(), (std::vector<std::vector<size_t>>{{0, 2}, {1}}));
    const auto split = a.layer_of_gate_with_single_double_gates_seperated();
    ASSERT_EQ(split.size(), 3u);
    EXPECT_EQ(split[0].first, (std::vector<size_t>{0, 1}));
    EXPECT_TRUE(split[1].first.empty());
    EXPECT_EQ(split[1].second, (std::vector<size_t>{2}));

    QCircuit c;
    c << H(0) << CNOT(0, 1) << H(2);
    EXPECT_EQ(c.depth(false), 2u);
    EXPECT_EQ(c.depth(true), 1u);
    EXPECT_EQ(QCircuit().depth(false), 0u);

    // (target, control) for a controlled one-qubit gate; refusal above two qubits.
    QCircuit d;
    d << X(1).control(Qubits{0});
    EXPECT_EQ(d.get_qubits_of_gates(), (std::vector<Qubits>{{1, 0}}));
    d << TOFFOLI(0, 1, 2);
    try {
        d.layers_of_gate();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "QCircuit::get_qubits_of_gates not support circuits with more than two qubits");
    }
}

TEST(QCircuitLayers, DepthAgainstSweepLayering)
{
    std::mt19937_64 rng(77);
    const std::vector<uint64_t> all = {0, 1, 2, 3, 4, 5};
    for (int trial = 0; trial < 80; ++trial) {
        // Up to 40 items, each a gate or, one time in seven, a nested circuit of two.
        const int n = std::uniform_int_distribution<int>(0, 40)(rng);
        std::vector<int> item_gates(size_t(n), 1);
        for (int& k : item_gates)
            k += std::uniform_int_distribution<int>(0, 6)(rng) == 0 ? 1 : 0;
        const std::vector<QGate> drawn =
            random_gates(rng, all, std::accumulate(item_gates.begin(), item_gates.end(), 0), 0.0);
        QCircuit c;
        size_t next = 0;
        for (const int k : item_gates) {
            if (k == 2) {
                QCircuit inner;
                inner << drawn[next] << drawn[next + 1];
                c << inner;
            } else {
                c << drawn[next];
            }
            next += size_t(k);
        }
        const auto gates = c.gate_operations();
        std::vector<Qubits> items;
        for (const auto& g : gates)
            items.push_back(g.qubits());
        const auto layers = sweep_layers(items);
        EXPECT_EQ(c.depth(false), layers.size()) << "trial " << trial;
        EXPECT_EQ(c.layers_of_gate(), sweep_layers(c.get_qubits_of_gates())) << "trial " << trial;

        std::vector<Qubits> two;
        for (const auto& g : c.gate_operations(true))
            two.push_back(g.qubits());
        EXPECT_EQ(c.depth(true), sweep_layers(two).size()) << "trial " << trial;
    }
}

TEST(QCircuitQueries, CountOps)
{
    QCircuit c;
    c << CNOT(0, 1) << X(1).control(Qubits{0, 2}) << RX(0, 0.3);
    const auto counts = c.count_ops(false);
    EXPECT_EQ(counts, (std::unordered_map<std::string, int32_t>{{"CNOT", 1}, {"CCX", 1}, {"RX", 1}}));
    EXPECT_EQ(c.count_ops(true), (std::unordered_map<std::string, int32_t>{{"CNOT", 1}}));

    QCircuit controlled;
    controlled << H(0) << H(1);
    controlled.control_in_place({2});
    EXPECT_EQ(controlled.count_ops(false), (std::unordered_map<std::string, int32_t>{{"CH", 2}}));
}

TEST(QCircuitRemap, ByListAndMap)
{
    QCircuit c;
    c << H(0) << CNOT(0, 1);
    c.remap({2, 3});
    EXPECT_EQ(names(c.gate_operations()), "H(2)CNOT(23)");
    EXPECT_EQ(c.qubits(), Qubits({0, 1, 2, 3})) << "the register keeps the old qubits";

    QCircuit d;
    d << H(0) << X(5);
    d.remap(std::vector<int32_t>{7, 8, 9});
    EXPECT_EQ(names(d.gate_operations()), "H(7)X(8)");

    QCircuit e;
    e << H(1) << X(0);
    e.remap(std::map<uint64_t, uint64_t>{{1, 4}});
    EXPECT_EQ(names(e.gate_operations()), "H(4)X(0)");

    // Nested circuits and control segments move with the gates.
    QCircuit inner;
    inner << H(1);
    inner.control_in_place({0});
    QCircuit outer;
    outer << inner << X(2);
    outer.control_in_place({3});
    outer.remap({10, 11, 12, 13});
    EXPECT_EQ(names(outer.gate_operations()), "H(c13c1011)X(c1312)");
    EXPECT_EQ(outer.control_qubits(), Qubits({13}));
    // A later remap sees the nested circuit's new qubits: the register lists
    // 13 (control), 0, 1, 2 (kept), then 10, 11, 12.
    outer.remap(std::map<uint64_t, uint64_t>{{11, 1}});
    outer.remap({20, 21, 22, 23, 24, 25, 26, 27, 28});
    EXPECT_EQ(names(outer.gate_operations()), "H(c26c2321)X(c2625)");
}

TEST(QCircuitRemap, RefusalsChangeNothing)
{
    QCircuit c;
    c << H(0) << CNOT(0, 1);
    const std::string before = names(c.gate_operations());

    testing::internal::CaptureStderr();
    try {
        c.remap({1});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "remap qubits size error.");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QCircuit 577 remap remap qubits size error.\n");
    try {
        c.remap({-1, 0});
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "remap_qubits contains negative values.");
    }
    try {
        c.remap({1, 1});
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "remap_qubits contains duplicate values.");
    }
    EXPECT_EQ(names(c.gate_operations()), before);

    // A gate beyond the cached qubits is refused before anything moves.
    c.update_qubits_cache();
    std::get<QGate>(c.m_operations[0]).m_targets = {9};
    EXPECT_THROW(c.remap({4, 5}), std::out_of_range);
    EXPECT_EQ(names(c.gate_operations()), "H(9)CNOT(01)");
}
