#pragma once
// The machine benchmark's circuits, shared by the benchmarks that time runs of
// the machine or its pre-pass, so that both time the same programs.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <random>
#include <vector>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"

namespace Tavrin3::BenchCircuits {

inline constexpr int kDepth = 20;

/// kDepth layers; every layer pairs the qubits at random and hands each pair
/// to `pair(prog, a, b, rng)`; an odd qubit out gets an H.
template <class Pair>
inline QProg layered_program(uint64_t n, uint64_t seed, Pair&& pair)
{
    std::mt19937_64 rng(seed);
    std::vector<uint64_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    QProg prog;
    for (int layer = 0; layer < kDepth; ++layer) {
        std::shuffle(order.begin(), order.end(), rng);
        for (std::size_t i = 0; i + 1 < n; i += 2)
            pair(prog, order[i], order[i + 1], rng);
        if (n % 2 == 1)
            prog << H(order[n - 1]);
    }
    return prog;
}

/// Each pair gets a two-qubit gate or a rotation on each of its qubits, so
/// every qubit is busy in every layer.
inline QProg random_program(uint64_t n, uint64_t seed)
{
    std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
    return layered_program(n, seed, [&](QProg& prog, uint64_t a, uint64_t b, std::mt19937_64& rng) {
        switch (rng() % 4) {
        case 0: prog << CNOT(a, b); break;
        case 1: prog << CZ(a, b); break;
        case 2: prog << RZZ(a, b, angle(rng)); break;
        default: prog << RX(a, angle(rng)) << RY(b, angle(rng)); break;
        }
    });
}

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
    return layered_program(n, seed, [](QProg& prog, uint64_t a, uint64_t b, std::mt19937_64& rng) {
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

} // namespace Tavrin3::BenchCircuits
