#pragma once
// The benchmarks' circuits, in one place: every benchmark that times a
// random circuit draws it here, seeded, so that figures stay comparable
// across runs and the machine and pre-pass benchmarks time the same programs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"

namespace Tavrin3::BenchCircuits {

inline constexpr int kDepth = 20;

/// `depth` layers; every layer pairs the qubits at random and hands each
/// pair to `pair(out, a, b, rng)`; an odd qubit out gets an H. `Out` is a
/// QProg or a QCircuit.
template <class Out, class Pair>
inline Out layered(uint64_t n, uint64_t seed, int depth, Pair&& pair)
{
    std::mt19937_64 rng(seed);
    std::vector<uint64_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    Out out;
    for (int layer = 0; layer < depth; ++layer) {
        std::shuffle(order.begin(), order.end(), rng);
        for (std::size_t i = 0; i + 1 < n; i += 2)
            pair(out, order[i], order[i + 1], rng);
        if (n % 2 == 1)
            out << H(order[n - 1]);
    }
    return out;
}

/// Layers in which each pair gets a two-qubit gate or a rotation on each of
/// its qubits, so every qubit is busy in every layer.
template <class Out>
inline Out random_layers(uint64_t n, uint64_t seed, int depth)
{
    std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
    return layered<Out>(n, seed, depth, [&](Out& out, uint64_t a, uint64_t b, std::mt19937_64& rng) {
        switch (rng() % 4) {
        case 0: out << CNOT(a, b); break;
        case 1: out << CZ(a, b); break;
        case 2: out << RZZ(a, b, angle(rng)); break;
        default: out << RX(a, angle(rng)) << RY(b, angle(rng)); break;
        }
    });
}

/// kDepth random layers.
inline QProg random_program(uint64_t n, uint64_t seed) { return random_layers<QProg>(n, seed, kDepth); }

/// The quantum Fourier transform: H and controlled phases on every qubit
/// from the top, then the reversing swaps.
inline QProg qft_program(uint64_t n)
{
    QProg prog;
    for (uint64_t j = n; j-- > 0;) {
        prog << H(j);
        for (uint64_t k = j; k-- > 0;)
            prog << CP(k, j, 3.141592653589793 / static_cast<double>(uint64_t{1} << (j - k)));
    }
    for (uint64_t q = 0; q < n / 2; ++q)
        prog << SWAP(q, n - 1 - q);
    return prog;
}

/// Layers as in random_program, of gates whose kernels need little or no
/// arithmetic: CNOT, CZ, SWAP, or X, H, S, T on the two qubits of a pair.
inline QProg cheap_program(uint64_t n, uint64_t seed)
{
    return layered<QProg>(n, seed, kDepth, [](QProg& prog, uint64_t a, uint64_t b, std::mt19937_64& rng) {
        switch (rng() % 6) {
        case 0: prog << CNOT(a, b); break;
        case 1: prog << CZ(a, b); break;
        case 2: prog << SWAP(a, b); break;
        case 3: prog << X(a) << H(b); break;
        case 4: prog << S(a) << T(b); break;
        default: prog << H(a) << CNOT(a, b); break;
        }
    });
}

/// Ten layers of RY and RZ on every qubit followed by a CNOT ladder.
inline QProg ansatz_program(uint64_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
    QProg prog;
    for (int layer = 0; layer < 10; ++layer) {
        for (uint64_t q = 0; q < n; ++q)
            prog << RY(q, angle(rng)) << RZ(q, angle(rng));
        for (uint64_t q = 0; q + 1 < n; ++q)
            prog << CNOT(q, q + 1);
    }
    return prog;
}

/// 40 Trotter steps of a ring: CNOT-RZ-CNOT on every edge (q, q + 1 mod n),
/// then RX on every qubit.
inline QProg trotter_ring_program(uint64_t n)
{
    constexpr double kZZ = 0.3;
    constexpr double kX = 0.7;
    QProg prog;
    for (int step = 0; step < 40; ++step) {
        for (uint64_t q = 0; q < n; ++q) {
            const uint64_t next = (q + 1) % n;
            prog << CNOT(q, next) << RZ(next, kZZ) << CNOT(q, next);
        }
        for (uint64_t q = 0; q < n; ++q)
            prog << RX(q, kX);
    }
    return prog;
}

/// 20 layers of a random U3 on every qubit, then a CNOT on each pair of a
/// random pairing.
inline QProg u3_cnot_program(uint64_t n, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
    std::vector<uint64_t> order(n);
    for (uint64_t q = 0; q < n; ++q)
        order[q] = q;
    QProg prog;
    for (int layer = 0; layer < 20; ++layer) {
        for (uint64_t q = 0; q < n; ++q) {
            const double theta = angle(rng);
            const double phi = angle(rng);
            prog << U3(q, theta, phi, angle(rng));
        }
        std::shuffle(order.begin(), order.end(), rng);
        for (std::size_t i = 0; i + 1 < n; i += 2)
            prog << CNOT(order[i], order[i + 1]);
    }
    return prog;
}

/// `count` gates on `qubits` qubits: H, RX, U3, T, CNOT, CZ, SWAP or RZZ,
/// a third of them under controls (one on a one-qubit kind; up to
/// `max_controls` on any kind when that is above one), a quarter adjoint.
inline std::vector<QGate> random_controlled_gates(std::size_t count, int max_controls, uint64_t seed,
                                                  uint64_t qubits = 8)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
    std::uniform_int_distribution<uint64_t> qubit(0, qubits - 1);
    auto other = [&](std::vector<uint64_t> used) {
        for (;;) {
            const uint64_t q = qubit(rng);
            if (std::find(used.begin(), used.end(), q) == used.end())
                return q;
        }
    };
    std::vector<QGate> gates;
    while (gates.size() < count) {
        const uint64_t a = qubit(rng);
        const uint64_t b = other({a});
        QGate g = [&] {
            switch (rng() % 8) {
            case 0: return H(a);
            case 1: return RX(a, angle(rng));
            case 2: return U3(a, angle(rng), angle(rng), angle(rng));
            case 3: return T(a);
            case 4: return CNOT(a, b);
            case 5: return CZ(a, b);
            case 6: return SWAP(a, b);
            default: return RZZ(a, b, angle(rng));
            }
        }();
        const bool one_target = g.target_qubits().size() == 1;
        if (rng() % 3 == 0 && (one_target || max_controls > 1)) {
            std::vector<uint64_t> used = g.target_qubits();
            Qubits controls;
            const int n = one_target && max_controls == 1 ? 1 : int(1 + rng() % max_controls);
            for (int i = 0; i < n; ++i) {
                controls.push_back(other(used));
                used.push_back(controls.back());
            }
            g.control_in_place(controls);
        }
        if (rng() % 4 == 0)
            g.set_dagger(true);
        gates.push_back(g);
    }
    return gates;
}

/// `count` gates, each a CNOT or CZ on a random coupling edge with an RZ on
/// one end every third gate, written on logical qubits perm^-1: a circuit a
/// layout can embed without SWAP.
inline std::vector<QGate> hidden_circuit(const std::vector<std::vector<int>>& edges, int nodes, int count,
                                         uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::vector<uint64_t> logical_of(static_cast<std::size_t>(nodes));
    std::iota(logical_of.begin(), logical_of.end(), 0);
    std::shuffle(logical_of.begin(), logical_of.end(), rng);
    std::vector<QGate> out;
    for (int i = 0; i < count; ++i) {
        const auto& e = edges[rng() % edges.size()];
        const uint64_t a = logical_of[std::size_t(e[0])], b = logical_of[std::size_t(e[1])];
        out.push_back(rng() % 2 ? CNOT(a, b) : CZ(b, a));
        if (i % 3 == 0)
            out.push_back(RZ(a, 0.1 * i));
    }
    return out;
}

/// `count` gates on `nodes` qubits: about half CNOT or CZ on two random
/// qubits, the rest RX.
inline std::vector<QGate> scattered_gates(int nodes, int count, uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<uint64_t> qubit(0, uint64_t(nodes - 1));
    std::vector<QGate> gates;
    while (int(gates.size()) < count) {
        const uint64_t a = qubit(rng), b = qubit(rng);
        if (a == b || rng() % 2)
            gates.push_back(RX(a, 0.3));
        else
            gates.push_back(rng() % 2 ? CNOT(a, b) : CZ(a, b));
    }
    return gates;
}

} // namespace Tavrin3::BenchCircuits
