// The block road against the gates applied one by one and the dense
// reference: every way, chunking, fusing and gathering mode. One file, since
// they all share the mixed-gate fixtures below.

#include "Core/QuantumMachine/CPUQVM/BlockRoad/BlockRoad.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/KernelVariants.h"
#include "Core/QuantumMachine/CPUQVM/VariantChild.h"
#include "Core/QuantumMachine/MachineTestSupport.h"
#include "support/CircuitReference.h"
#include "support/RandomCircuits.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

// `count` gates of every kernel family the road meets, adjoint and controlled
// ones included, on random qubits of [0, n).
std::vector<QGate> mixed_gates(std::mt19937_64& rng, uint64_t n, int count)
{
    RandomGateSpec spec;
    spec.qubits = static_cast<int>(n);
    spec.gates = count;
    spec.dagger = DaggerCoin::None;
    GateMenu menu;
    menu.min_qubits = 2;
    menu.second_qubit_first = true;
    menu.makers = {
        [](GateDraws& d) { return H(d.first()); },
        [](GateDraws& d) { return X(d.first()); },
        [](GateDraws& d) { return Y(d.first()); },
        [](GateDraws& d) { return Z(d.first()); },
        [](GateDraws& d) { return S(d.first()).dagger(); },
        [](GateDraws& d) { return T(d.first()); },
        [](GateDraws& d) { return RX(d.first(), d.angle()); },
        [](GateDraws& d) { return RY(d.first(), d.angle()); },
        [](GateDraws& d) { return RZ(d.first(), d.angle()); },
        [](GateDraws& d) {
            const auto t = d.angles(3);
            return U3(d.first(), t[0], t[1], t[2]).dagger();
        },
        [](GateDraws& d) { return P(d.first(), d.angle()).control(d.second()); },
        [](GateDraws& d) { return RX(d.first(), d.angle()).control(d.second()); },
        [](GateDraws& d) { return CNOT(d.first(), d.second()); },
        [](GateDraws& d) { return CZ(d.first(), d.second()); },
        [](GateDraws& d) { return CP(d.first(), d.second(), d.angle()); },
        [](GateDraws& d) { return SWAP(d.first(), d.second()); },
        [](GateDraws& d) { return ISWAP(d.first(), d.second()).dagger(); },
        [](GateDraws& d) { return SQISWAP(d.first(), d.second()); },
        [](GateDraws& d) { return RZZ(d.first(), d.second(), d.angle()); },
        [](GateDraws& d) { return RXX(d.first(), d.second(), d.angle()); },
        [](GateDraws& d) {
            const auto t = d.angles(4);
            return CU(d.first(), d.second(), t[0], t[1], t[2], t[3]);
        },
        [](GateDraws& d) { return CRY(d.first(), d.second(), d.angle()); },
    };
    spec.menus = {menu};
    return random_gate_list(spec, rng);
}

using Kernels::VectorIsa;

// The variants whose plans the tests below pin, in the order of their
// tables' columns; each plan runs on the kernels this processor has.
constexpr VectorIsa kIsas[] = {VectorIsa::Baseline, VectorIsa::Avx2, VectorIsa::Avx512};

// The road planned for the kernels of `isa` rather than the selected ones
// (BlockRoad's constructor, same arguments).
BlockRoad road_for(VectorIsa isa, std::vector<QGate> gates, uint64_t state_qubits, std::size_t amplitude_bytes,
                   int chunk_bits = -1, int gather_qubits = -1)
{
    return BlockRoad(
        plan_block_road(std::move(gates), RoadRequest{4, state_qubits, amplitude_bytes, chunk_bits, gather_qubits}, isa));
}

template <class T>
Vec run_amplitudes(const QProg& prog, bool blocks)
{
    CPUQVM<T> qvm;
    qvm.set_block_prepass(blocks);
    qvm.run(prog, 1);
    return as_vec(qvm.result().m_amplitudes);
}

// The road applied to |+>^n.
template <class T>
Vec road_amplitudes(const BlockRoad& road, uint64_t n)
{
    QProg start;
    for (uint64_t q = 0; q < n; ++q)
        start << H(q);
    CPUQVM<T> machine;
    machine.set_block_prepass(false);
    machine.run(start, 1);
    road.apply(machine);
    return as_vec(std::as_const(machine).state().current_state());
}

// The road planned as for a `planned`-qubit state (24: every way is taken),
// applied to a smaller one; with `chunk_bits` of at least 0, runs of calls
// inside chunks of that size go chunk by chunk.
template <class T>
void expect_road_equals_plain(double tol, uint64_t planned = 24, int chunk_bits = -1)
{
    std::mt19937_64 rng(4243);
    std::vector<std::size_t> taken(kBlockWays);
    for (uint64_t n : {11, 12, 13}) {
        for (int round = 0; round < 3; ++round) {
            QProg start, whole;
            for (uint64_t q = 0; q < n; ++q) {
                start << H(q);
                whole << H(q);
            }
            const std::vector<QGate> gates = mixed_gates(rng, n, 30 * static_cast<int>(n));
            for (const QGate& gate : gates)
                whole << gate;
            const BlockRoad road(gates, 4, planned == 0 ? n : planned, sizeof(std::complex<T>), chunk_bits);
            for (std::size_t w = 0; w < kBlockWays; ++w)
                taken[w] += road.way_counts()[w];
            if (chunk_bits > 0) {
                EXPECT_GT(road.chunked_calls(), 0u);
                EXPECT_GT(road.whole_calls(), 0u);
            }
            CPUQVM<T> blocks;
            blocks.set_block_prepass(false);
            blocks.run(start, 1);
            road.apply(blocks);
            const Vec plain = run_amplitudes<T>(whole, false);
            EXPECT_LT((as_vec(std::as_const(blocks).state().current_state()) - plain).cwiseAbs().maxCoeff(), tol)
                << n << " qubits, round " << round;
        }
    }
    for (std::size_t w = 0; w < kBlockWays && planned == 24; ++w)
        EXPECT_GT(taken[w], 0u) << block_way_name(static_cast<BlockWay>(w));
}

TEST(BlockRoad, EveryWayGivesThePlainRoadsAmplitudes)
{
    expect_road_equals_plain<double>(1e-12);
    expect_road_equals_plain<float>(2e-5);
}

// Consecutive whole-state calls on at most six qubits together go as one
// sequence where the state is larger than a core's cache and the variant's
// costs favour it: planned for 24 qubits (with small chunks, so that most
// calls are whole) and applied to eight, the fused schedule gives the plain
// road's amplitudes and those of the circuit's dense Kronecker reference.
// Each variant's plan runs on this processor's kernels; `fused` holds each
// variant's {sequences, calls folded into them} over both rounds.
template <class T>
void expect_fused_calls_match(double tol, const std::size_t (&fused)[3][2])
{
    constexpr uint64_t n = 8;
    for (std::size_t v = 0; v < 3; ++v) {
        SCOPED_TRACE(Kernels::isa_name(kIsas[v]));
        std::mt19937_64 rng(5151);
        std::size_t calls = 0, sequences = 0;
        for (int round = 0; round < 2; ++round) {
            QProg start, whole;
            for (uint64_t q = 0; q < n; ++q) {
                start << H(q);
                whole << H(q);
            }
            const std::vector<QGate> gates = mixed_gates(rng, n, 60);
            for (const QGate& gate : gates)
                whole << gate;
            const BlockRoad road = road_for(kIsas[v], gates, 24, sizeof(std::complex<T>), 2);
            calls += road.fused_calls();
            sequences += road.fused_sequences();
            CPUQVM<T> blocks;
            blocks.set_block_prepass(false);
            blocks.run(start, 1);
            road.apply(blocks);
            const Vec actual = as_vec(std::as_const(blocks).state().current_state());
            EXPECT_LT((actual - run_amplitudes<T>(whole, false)).cwiseAbs().maxCoeff(), tol) << "round " << round;
            Vec zero = Vec::Zero(Eigen::Index{1} << n);
            zero(0) = 1;
            const Vec expected = circuit_reference(whole.gate_operations(false), static_cast<int>(n)) * zero;
            EXPECT_LT((actual - expected).cwiseAbs().maxCoeff(), tol) << "round " << round;
        }
        EXPECT_EQ(sequences, fused[v][0]);
        EXPECT_EQ(calls, fused[v][1]);
        if (sequences > 0) {
            EXPECT_GT(calls, sequences);
        }
    }
}

TEST(BlockRoad, FusedWholeStateCallsGiveThePlainRoadsAndTheReferencesAmplitudes)
{
    // {sequences, calls} for baseline, AVX2, AVX-512.
    expect_fused_calls_match<double>(1e-12, {{6, 14}, {3, 8}, {2, 5}});
    expect_fused_calls_match<float>(2e-5, {{6, 14}, {0, 0}, {4, 10}});
}

// Where the state stays in a core's cache, every call keeps its own pass.
TEST(BlockRoad, StatesInACoresCacheFuseNoCalls)
{
    std::mt19937_64 rng(5252);
    const std::vector<QGate> gates = mixed_gates(rng, 16, 200);
    for (VectorIsa isa : kIsas) {
        SCOPED_TRACE(Kernels::isa_name(isa));
        EXPECT_EQ(road_for(isa, gates, 16, sizeof(std::complex<double>), 2).fused_calls(), 0u);
        EXPECT_GT(road_for(isa, gates, 24, sizeof(std::complex<double>), 2).fused_calls(), 0u);
    }
}

// Chunks small enough that most gates reach above them: their controls, the
// control of a CNOT or controlled block and either qubit of a CZ or
// controlled phase then pick the chunks a call acts on.
TEST(BlockRoad, ChunkedRunsGiveThePlainRoadsAmplitudes)
{
    for (int bits : {3, 6, 9}) {
        SCOPED_TRACE(bits);
        expect_road_equals_plain<double>(1e-12, 24, bits);
        expect_road_equals_plain<float>(2e-5, 24, bits);
        // A small state: one step of every gate in the program's order.
        expect_road_equals_plain<double>(1e-12, 0, bits);
        expect_road_equals_plain<float>(2e-5, 0, bits);
    }
}

// Where every block keeps its gates, they run as one step in the program's
// order (BARRIERs dropped).
TEST(BlockRoad, WhenEveryBlockKeepsItsGatesTheyRunInTheProgramsOrder)
{
    std::vector<QGate> gates;
    for (int layer = 0; layer < 3; ++layer) {
        for (uint64_t q = 0; q < 12; ++q) {
            gates.push_back(H(q));
            gates.push_back(CNOT(q, (q + 5) % 12));
        }
        gates.push_back(BARRIER({0, 1}));
    }
    const BlockRoad road(gates, 4, 16, sizeof(std::complex<double>));
    EXPECT_EQ(road.way_counts()[static_cast<std::size_t>(BlockWay::Gates)], 22u);
    ASSERT_EQ(road.steps().size(), 1u);
    const auto& kept = road.steps()[0].gates;
    ASSERT_EQ(kept.size(), gates.size() - 3);
    std::size_t k = 0;
    for (const auto& gate : gates) {
        if (gate.gate_type() == BARRIER_GATE)
            continue;
        EXPECT_EQ(kept[k].gate_type(), gate.gate_type()) << k;
        EXPECT_EQ(kept[k].qubits(), gate.qubits()) << k;
        ++k;
    }
}

// A road applied to a state too small for a qubit its calls need runs its
// gates whole, where the one past the state is refused instead of skipped.
TEST(BlockRoad, GatesPastTheStateAreRefusedNotSkipped)
{
    const std::vector<QGate> gates = {H(0), CNOT(13, 1), CZ(2, 14)};
    const BlockRoad road(gates, 4, 16, sizeof(std::complex<double>), 6);
    EXPECT_GT(road.chunked_calls(), 1u);
    CPUQVM<double> qvm;
    qvm.set_block_prepass(false);
    QProg start;
    for (uint64_t q = 0; q < 12; ++q)
        start << H(q);
    qvm.run(start, 1);
    EXPECT_THROW(road.apply(qvm), std::runtime_error);
}

// The machine's own road on a state past the small-state shortcut.
TEST(BlockRoad, RunsOfSixteenQubitsTakeTheRoadAndKeepTheAmplitudes)
{
    std::mt19937_64 rng(1616);
    QProg prog;
    for (uint64_t q = 0; q < 16; ++q)
        prog << H(q);
    const std::vector<QGate> gates = mixed_gates(rng, 16, 300);
    for (const QGate& gate : gates)
        prog << gate;
    const BlockRoad road(gates, 4, 16, sizeof(std::complex<double>));
    EXPECT_GT(road.steps().size(), 1u);
    const Vec a = run_amplitudes<double>(prog, true), b = run_amplitudes<double>(prog, false);
    EXPECT_LT((a - b).cwiseAbs().maxCoeff(), 1e-12);
    const Vec af = run_amplitudes<float>(prog, true), bf = run_amplitudes<float>(prog, false);
    EXPECT_LT((af - bf).cwiseAbs().maxCoeff(), 2e-5);
}

// States past a core's cache go chunk by chunk, with runs of calls inside
// first-level chunks going over those within each chunk, and steps on
// disjoint qubits reordered to make the chunked runs fewer: the machine's
// own road against the plain one, on gates mostly on the lowest qubits.
TEST(BlockRoad, LargeStatesReorderedAndChunkedTwiceKeepTheAmplitudes)
{
    for (const bool is_double : {true, false}) {
        const uint64_t n = is_double ? 19 : 20; // 8 MiB
        std::mt19937_64 rng(1919);
        QProg prog;
        for (uint64_t q = 0; q < n; ++q)
            prog << H(q);
        // Every fourth gate on any qubit, the others on the lowest nine.
        const std::vector<QGate> wide = mixed_gates(rng, n, 40), low = mixed_gates(rng, 9, 120);
        std::vector<QGate> gates;
        for (std::size_t g = 0; g < 160; ++g) {
            gates.push_back(g % 4 == 0 ? wide[g / 4] : low[g - g / 4 - 1]);
            prog << gates.back();
        }
        const std::size_t bytes = is_double ? sizeof(std::complex<double>) : sizeof(std::complex<float>);
        // The state's own chunks, nothing gathered, applied here too.
        const BlockRoad road(gates, 4, n, bytes, -1, 0);
        EXPECT_GT(road.inner_calls(), 1u);
        EXPECT_GT(road.whole_calls(), 0u);
        EXPECT_EQ(road.gathered_runs(), 0u);
        if (is_double) {
            const Vec a = run_amplitudes<double>(prog, true), b = run_amplitudes<double>(prog, false);
            EXPECT_LT((a - b).cwiseAbs().maxCoeff(), 1e-12);
            EXPECT_LT((road_amplitudes<double>(road, n) - b).cwiseAbs().maxCoeff(), 1e-12);
        } else {
            const Vec a = run_amplitudes<float>(prog, true), b = run_amplitudes<float>(prog, false);
            EXPECT_LT((a - b).cwiseAbs().maxCoeff(), 2e-5);
            EXPECT_LT((road_amplitudes<float>(road, n) - b).cwiseAbs().maxCoeff(), 2e-5);
        }
    }
}

// States past a core's cache, with the automatic chunks, gathering every run
// of whole-state calls into buffers holding the few qubits above the low ones
// they act on: the Fourier transform (phases from the top qubit down), then
// random gates on the lowest and highest qubits. That road and the machine's
// own against the plain one.
TEST(BlockRoad, LargeStatesGatheredKeepTheAmplitudes)
{
    for (const bool is_double : {true, false}) {
        SCOPED_TRACE(is_double ? "double" : "float");
        const uint64_t n = is_double ? 19 : 20; // 8 MiB
        const std::size_t bytes = is_double ? sizeof(std::complex<double>) : sizeof(std::complex<float>);
        std::mt19937_64 rng(2020);
        QProg prog;
        std::vector<QGate> gates;
        for (uint64_t q = 0; q < n; ++q)
            prog << H(q);
        for (uint64_t q = n; q-- > 0;) {
            gates.push_back(H(q));
            for (uint64_t k = 0; k < q; ++k)
                gates.push_back(CP(k, q, M_PI / std::ldexp(1.0, static_cast<int>(q - k))));
        }
        for (QGate gate : mixed_gates(rng, 9, 80)) {
            for (auto* qubits : {&gate.m_targets, &gate.m_controls})
                for (auto& q : *qubits)
                    q = q < 5 ? q : n - 9 + q;
            gates.push_back(gate);
        }
        for (const auto& gate : gates)
            prog << gate;
        const BlockRoad road(gates, 4, n, bytes, -1, 6), apart(gates, 4, n, bytes, -1, 0);
        EXPECT_GT(road.gathered_runs(), 0u);
        EXPECT_GT(road.gathered_calls(), road.gathered_runs());
        EXPECT_LT(road.whole_calls(), apart.whole_calls());
        EXPECT_EQ(apart.gathered_runs(), 0u);
        if (is_double) {
            const Vec a = run_amplitudes<double>(prog, true), b = run_amplitudes<double>(prog, false);
            EXPECT_LT((a - b).cwiseAbs().maxCoeff(), 1e-12);
            EXPECT_LT((road_amplitudes<double>(road, n) - b).cwiseAbs().maxCoeff(), 1e-12);
            EXPECT_LT((road_amplitudes<double>(apart, n) - b).cwiseAbs().maxCoeff(), 1e-12);
        } else {
            const Vec a = run_amplitudes<float>(prog, true), b = run_amplitudes<float>(prog, false);
            EXPECT_LT((a - b).cwiseAbs().maxCoeff(), 2e-5);
            EXPECT_LT((road_amplitudes<float>(road, n) - b).cwiseAbs().maxCoeff(), 2e-5);
            EXPECT_LT((road_amplitudes<float>(apart, n) - b).cwiseAbs().maxCoeff(), 2e-5);
        }
    }
}

// A run whose buffer's higher qubits are the ones right above its low ones
// goes over the state's own chunks: planned for a state in a core's cache
// (where diagonal and monomial blocks run whole), with chunks of 6 qubits
// and 3 gathered, blocks of phases and exchanges on qubits 0-3 gather qubit
// 3 only, right above the low qubits 0-2.
TEST(BlockRoad, GatheredRunsRightAboveTheLowQubitsStayInPlace)
{
    std::mt19937_64 rng(3131);
    QProg prog;
    for (uint64_t q = 0; q < 12; ++q)
        prog << H(q);
    // Half controlled phases, a quarter each RZ and CNOT.
    RandomGateSpec spec;
    spec.qubits = 4;
    spec.gates = 40;
    spec.dagger = DaggerCoin::None;
    GateMenu phases, turns, exchanges;
    phases.share = 0.5;
    turns.share = exchanges.share = 0.25;
    phases.min_qubits = exchanges.min_qubits = 2;
    phases.second_qubit_first = exchanges.second_qubit_first = true;
    phases.makers = {[](GateDraws& d) { return CP(d.first(), d.second(), d.angle()); }};
    turns.makers = {[](GateDraws& d) { return RZ(d.first(), d.angle()); }};
    exchanges.makers = {[](GateDraws& d) { return CNOT(d.first(), d.second()); }};
    spec.menus = {phases, turns, exchanges};
    const std::vector<QGate> gates = random_gate_list(spec, rng);
    for (const QGate& gate : gates)
        prog << gate;
    const BlockRoad road(gates, 4, 16, sizeof(std::complex<double>), 6, 3);
    const BlockRoad apart(gates, 4, 16, sizeof(std::complex<double>), 6, 0);
    EXPECT_GT(apart.whole_calls(), 0u);
    EXPECT_EQ(road.whole_calls(), 0u);
    EXPECT_EQ(road.gathered_runs(), 0u);
    const Vec plain = run_amplitudes<double>(prog, false);
    EXPECT_LT((road_amplitudes<double>(road, 12) - plain).cwiseAbs().maxCoeff(), 1e-12);
    EXPECT_LT((road_amplitudes<double>(apart, 12) - plain).cwiseAbs().maxCoeff(), 1e-12);
}

QProg fourier_program(uint64_t n)
{
    QProg prog;
    for (uint64_t q = n; q-- > 0;) {
        prog << H(q);
        for (uint64_t k = 0; k < q; ++k)
            prog << CP(k, q, M_PI / std::ldexp(1.0, static_cast<int>(q - k)));
    }
    return prog;
}

// The machine's own road gathers only runs that save more memory traffic
// than their copies cost, and only on states larger than the caches; where
// it gathers none, its calls stay as they were: planned (not run) for 24 and
// 20 qubits, for each variant's costs, the Fourier transform's phases gather
// at 24 where the variant's kernels leave enough to save, but not at 20;
// layers of rotations and CZs (arithmetic-bound blocks) at neither.
TEST(BlockRoad, OnlyRunsThatRepayTheirCopiesGather)
{
    QProg rotations;
    std::mt19937_64 rng(2424);
    std::uniform_real_distribution<double> angle(-M_PI, M_PI);
    for (int layer = 0; layer < 12; ++layer)
        for (uint64_t q = 0; q < 24; ++q) {
            rotations << RY(q, angle(rng)) << RX(q, angle(rng));
            if (q % 2 == 1)
                rotations << CZ(q - 1, (q + 2 + 2 * static_cast<uint64_t>(layer)) % 24);
        }
    const std::vector<QGate> fourier24 = fourier_program(24).gate_operations(false),
                             fourier20 = fourier_program(20).gate_operations(false),
                             rotations24 = rotations.gate_operations(false);
    constexpr std::size_t d = sizeof(std::complex<double>), f = sizeof(std::complex<float>);
    struct Case {
        const char* name;
        const std::vector<QGate>& gates;
        uint64_t qubits;
        std::size_t bytes;
        std::size_t gathered[3]; // runs gathered: baseline, AVX2, AVX-512
    };
    const std::vector<Case> cases = {
        {"fourier 24 double", fourier24, 24, d, {8, 8, 5}},
        {"fourier 24 float", fourier24, 24, f, {0, 0, 7}},
        {"fourier 20 double", fourier20, 20, d, {0, 0, 0}},
        {"fourier 20 float", fourier20, 20, f, {0, 0, 0}},
        {"rotations 24 double", rotations24, 24, d, {0, 0, 0}},
        {"rotations 24 float", rotations24, 24, f, {0, 0, 0}},
    };
    for (const auto& c : cases)
        for (std::size_t v = 0; v < 3; ++v) {
            SCOPED_TRACE(testing::Message() << c.name << " for " << Kernels::isa_name(kIsas[v]));
            const BlockRoad road = road_for(kIsas[v], c.gates, c.qubits, c.bytes),
                            apart = road_for(kIsas[v], c.gates, c.qubits, c.bytes, -1, 0);
            EXPECT_EQ(road.gathered_runs(), c.gathered[v]);
            EXPECT_EQ(apart.gathered_runs(), 0u);
            // Nothing gathered, nothing moved: the same calls fused alike.
            if (c.gathered[v] == 0) {
                EXPECT_EQ(road.whole_calls(), apart.whole_calls());
                EXPECT_EQ(road.fused_calls(), apart.fused_calls());
            }
        }
}

// Runs over small gathered buffers (2^chunk_bits amplitudes: the lowest
// chunk_bits - gather qubits and up to `gather` others), planned as for 24
// qubits so that every way is taken, applied to 11-13 qubits against the
// plain road and to 7 against the circuit's dense reference. Blocks with
// more than `gather` qubits above the low ones fit no buffer and run whole.
template <class T>
void expect_gathered_runs_match(double tol, int chunk_bits, int gather)
{
    std::mt19937_64 rng(static_cast<uint64_t>(6200 + 10 * chunk_bits + gather));
    std::vector<std::size_t> taken(kBlockWays);
    std::size_t runs = 0, calls = 0, whole = 0;
    for (uint64_t n : {7, 11, 12, 13}) {
        SCOPED_TRACE(n);
        QProg whole_prog;
        for (uint64_t q = 0; q < n; ++q)
            whole_prog << H(q);
        const std::vector<QGate> gates = mixed_gates(rng, n, 30 * static_cast<int>(n));
        for (const QGate& gate : gates)
            whole_prog << gate;
        const BlockRoad road(gates, 4, 24, sizeof(std::complex<T>), chunk_bits, gather);
        for (std::size_t w = 0; w < kBlockWays; ++w)
            taken[w] += road.way_counts()[w];
        runs += road.gathered_runs();
        calls += road.gathered_calls();
        whole += road.whole_calls();
        const Vec actual = road_amplitudes<T>(road, n);
        EXPECT_LT((actual - run_amplitudes<T>(whole_prog, false)).cwiseAbs().maxCoeff(), tol);
        if (n == 7) {
            Vec zero = Vec::Zero(Eigen::Index{1} << n);
            zero(0) = 1;
            const Vec expected = circuit_reference(whole_prog.gate_operations(false), static_cast<int>(n)) * zero;
            EXPECT_LT((actual - expected).cwiseAbs().maxCoeff(), tol);
        }
    }
    EXPECT_GT(runs, 0u);
    EXPECT_GT(calls, runs);
    if (gather < 4) {
        EXPECT_GT(whole, 0u);
    }
    for (std::size_t w = 0; w < kBlockWays; ++w)
        EXPECT_GT(taken[w], 0u) << block_way_name(static_cast<BlockWay>(w));
}

TEST(BlockRoad, GatheredRunsGiveThePlainRoadsAndTheReferencesAmplitudes)
{
    // {chunk_bits, gather}; with (5, 5) a buffer's every qubit is gathered,
    // one amplitude per segment.
    const std::pair<int, int> sizes[] = {{5, 2}, {6, 3}, {7, 4}, {8, 3}, {5, 5}};
    for (const auto& [bits, gather] : sizes) {
        SCOPED_TRACE(testing::Message() << bits << " bits, " << gather << " gathered");
        expect_gathered_runs_match<double>(1e-12, bits, gather);
        expect_gathered_runs_match<float>(2e-5, bits, gather);
    }
}

// Only whole-state calls gather: calls inside the chunks, or whose qubits
// above them only pick the chunks they act on (a CZ's qubit, a CNOT's
// control), keep running on the state's own chunks. Chunks of 6 qubits, 3 of
// them gathered; each circuit acts on qubits 0-2, on qubit `high`, and on
// qubit 10 only as a CZ's or CNOT's control. Planned for its own small state,
// the gates run one by one.
TEST(BlockRoad, OnlyWholeStateCallsGather)
{
    struct Case {
        uint64_t high;
        bool gathers;
    };
    for (const Case& c : {Case{3, false}, Case{5, false}, Case{7, true}, Case{9, true}}) {
        SCOPED_TRACE(c.high);
        const std::vector<QGate> gates = {H(0),        CNOT(0, c.high), RY(c.high, 0.4), CZ(1, c.high), CZ(c.high, 10),
                                          CNOT(10, 2), RX(2, 0.2),      CP(1, c.high, 0.3)};
        QProg prog;
        for (uint64_t q = 0; q < 12; ++q)
            prog << H(q);
        for (const auto& gate : gates)
            prog << gate;
        const BlockRoad road(gates, 4, 12, sizeof(std::complex<double>), 6, 3);
        EXPECT_EQ(road.gathered_runs() > 0, c.gathers);
        EXPECT_GT(road.chunked_calls(), road.gathered_calls());
        EXPECT_EQ(road.whole_calls(), 0u);
        EXPECT_LT((road_amplitudes<double>(road, 12) - run_amplitudes<double>(prog, false)).cwiseAbs().maxCoeff(),
                  1e-12);
    }
}

// Below a few hundred KiB the gates run as they stand, in the program's order.
TEST(BlockRoad, SmallStatesKeepTheirGates)
{
    const std::vector<QGate> gates = {H(0), CNOT(0, 1), RX(2, 0.3), BARRIER({0, 1, 2}), CZ(1, 2)};
    const BlockRoad road(gates, 4, 12, sizeof(std::complex<double>));
    ASSERT_EQ(road.steps().size(), 1u);
    EXPECT_EQ(road.steps()[0].way, BlockWay::Gates);
    EXPECT_EQ(road.steps()[0].gates.size(), 4u);
    EXPECT_DOUBLE_EQ(road.road_cost(), road.plain_cost());
}

// Circuits that call for each way, as each variant's costs weigh them, and
// their amplitudes against the plain road.
TEST(BlockRoad, TheModelPicksTheWayEachBlockCallsFor)
{
    std::mt19937_64 rng(7);
    const uint64_t n = 12;
    // Forty gates on qubits 4-7; a pair is one of 4 and 5 with one of 6 and 7.
    const auto on_four_to_seven = [&rng](std::vector<GateMenu> menus) {
        RandomGateSpec spec;
        spec.qubits = 4;
        spec.gates = 40;
        spec.dagger = DaggerCoin::None;
        spec.menus = std::move(menus);
        return random_gate_list(spec, rng);
    };
    const auto any = [](GateDraws& d) { return 4 + d.first(); };
    const auto low = [](GateDraws& d) { return 4 + d.first() % 2; };
    const auto high = [](GateDraws& d) { return 6 + d.first() / 2; };
    struct Case {
        const char* name;
        std::vector<QGate> gates;
        BlockWay expected[3]; // baseline, AVX2, AVX-512
    };
    const std::vector<Case> cases = {
        // Phases on four neighbouring qubits above the cache line: one diagonal.
        {"phases",
         on_four_to_seven({GateMenu{{[&](GateDraws& d) { return RZ(any(d), d.angle()); },
                                     [&](GateDraws& d) { return CP(low(d), high(d), d.angle()); }}}}),
         {BlockWay::Diagonal, BlockWay::Diagonal, BlockWay::Diagonal}},
        // Exchanges and sign flips: one monomial pass.
        {"exchanges",
         on_four_to_seven({GateMenu{{[&](GateDraws& d) { return CNOT(low(d), high(d)); },
                                     [&](GateDraws& d) { return X(any(d)); }}}}),
         {BlockWay::Monomial, BlockWay::Monomial, BlockWay::Monomial}},
        // A few rotations with entangling gates: one pass of the gates group by
        // group, where the variant's vectors make the groups' arithmetic cheap
        // enough; in baseline, each gate its own kernel.
        {"rotations", {RY(4, 0.3), RY(5, 0.2), CZ(4, 6), RY(6, 0.1), CZ(5, 7), RY(7, 0.5), RY(4, 0.1)},
         {BlockWay::Gates, BlockWay::Sequence, BlockWay::Sequence}},
        // Many of them on the same four qubits: one dense product.
        {"deep rotations",
         on_four_to_seven({GateMenu{{[&](GateDraws& d) { return RY(any(d), d.angle()); }}, 2.0 / 3},
                           GateMenu{{[&](GateDraws& d) { return CZ(low(d), high(d)); }}, 1.0 / 3}}),
         {BlockWay::Dense, BlockWay::Dense, BlockWay::Dense}},
    };
    for (const auto& c : cases) {
        const std::vector<QGate>& gates = c.gates;
        QProg prog;
        for (uint64_t q = 0; q < n; ++q)
            prog << H(q);
        for (const QGate& gate : gates)
            prog << gate;
        const Vec a = run_amplitudes<double>(prog, true), b = run_amplitudes<double>(prog, false);
        EXPECT_LT((a - b).cwiseAbs().maxCoeff(), 1e-12) << c.name;
        for (std::size_t v = 0; v < 3; ++v) {
            SCOPED_TRACE(testing::Message() << c.name << " for " << Kernels::isa_name(kIsas[v]));
            const BlockRoad road = road_for(kIsas[v], gates, 24, sizeof(std::complex<double>));
            ASSERT_FALSE(road.steps().empty());
            for (const auto& step : road.steps())
                EXPECT_EQ(step.way, c.expected[v]) << block_way_name(step.way);
            if (c.expected[v] == BlockWay::Gates) {
                EXPECT_DOUBLE_EQ(road.road_cost(), road.plain_cost());
            } else {
                EXPECT_LT(road.road_cost(), road.plain_cost());
            }
            EXPECT_LT((road_amplitudes<double>(road, n) - b).cwiseAbs().maxCoeff(), 1e-12);
        }
    }

    // CZ gates on high qubits, each apart, touch a quarter of the state:
    // each its own kernel, and then all of them in the program's order.
    const std::vector<QGate> apart = {CZ(8, 9), CZ(10, 11), CZ(12, 13), CZ(9, 10), CZ(14, 15)};
    for (VectorIsa isa : kIsas) {
        SCOPED_TRACE(Kernels::isa_name(isa));
        const BlockRoad lone(plan_block_road(apart, RoadRequest{2, 24, sizeof(std::complex<double>), -1, -1}, isa));
        ASSERT_EQ(lone.steps().size(), 1u);
        EXPECT_EQ(lone.steps()[0].way, BlockWay::Gates);
        ASSERT_EQ(lone.steps()[0].gates.size(), apart.size());
        for (std::size_t g = 0; g < apart.size(); ++g)
            EXPECT_EQ(lone.steps()[0].gates[g].qubits(), apart[g].qubits());
        EXPECT_GT(lone.way_counts()[static_cast<std::size_t>(BlockWay::Gates)], 1u);
        EXPECT_DOUBLE_EQ(lone.road_cost(), lone.plain_cost());
    }
}

TEST(BlockRoad, TheRoadNeverCostsMoreThanThePlainGatesInTheModel)
{
    std::mt19937_64 rng(99);
    for (int round = 0; round < 5; ++round) {
        const std::vector<QGate> gates = mixed_gates(rng, 16, 300);
        const BlockRoad road(gates, 4, 16, sizeof(std::complex<float>));
        EXPECT_LE(road.road_cost(), road.plain_cost() + 1e-9);
        std::size_t total = 0;
        for (auto count : road.way_counts())
            total += count;
        EXPECT_GE(total, road.steps().size());
        for (const auto& step : road.steps())
            EXPECT_LE(step.qubits.size(), 4u);
    }
}

// FNV-1a over the amplitudes' bytes.
uint64_t amplitude_digest(const Vec& v)
{
    uint64_t h = 1469598103934665603ULL;
    const auto* bytes = reinterpret_cast<const unsigned char*>(v.data());
    for (std::size_t i = 0; i < static_cast<std::size_t>(v.size()) * sizeof(v[0]); ++i) {
        h ^= bytes[i];
        h *= 1099511628211ULL;
    }
    return h;
}

// Each variant's plans of mixed gates, with every way, gathered runs and
// fused sequences among them, applied to |+>^n by the kernels this process
// selected (TAVRIN_KERNEL_ISA): the amplitudes against the plain road, and a
// digest of them printed for the next test, which runs this one in a child
// process per variant.
TEST(BlockRoad, PlansRunOnTheSelectedKernels)
{
    struct Case {
        const char* name;
        uint64_t qubits, planned;
        int chunk_bits, gather;
    };
    const Case cases[] = {
        {"every way", 12, 24, -1, -1},
        {"gathered", 12, 24, 6, 3},
        {"fused", 8, 24, 2, -1},
    };
    for (const Case& c : cases) {
        std::mt19937_64 rng(7300 + c.qubits);
        const std::vector<QGate> gates = mixed_gates(rng, c.qubits, 30 * static_cast<int>(c.qubits));
        QProg whole;
        for (uint64_t q = 0; q < c.qubits; ++q)
            whole << H(q);
        for (const QGate& gate : gates)
            whole << gate;
        const Vec plain = run_amplitudes<double>(whole, false), plain_float = run_amplitudes<float>(whole, false);
        for (VectorIsa isa : kIsas) {
            SCOPED_TRACE(testing::Message() << c.name << " planned for " << Kernels::isa_name(isa));
            const Vec d = road_amplitudes<double>(
                road_for(isa, gates, c.planned, sizeof(std::complex<double>), c.chunk_bits, c.gather), c.qubits);
            const Vec f = road_amplitudes<float>(
                road_for(isa, gates, c.planned, sizeof(std::complex<float>), c.chunk_bits, c.gather), c.qubits);
            EXPECT_LT((d - plain).cwiseAbs().maxCoeff(), 1e-12);
            EXPECT_LT((f - plain_float).cwiseAbs().maxCoeff(), 2e-5);
            char line[160];
            std::snprintf(line, sizeof line, "amplitudes %s planned for %s: %016llx %016llx\n", c.name,
                          Kernels::isa_name(isa), static_cast<unsigned long long>(amplitude_digest(d)),
                          static_cast<unsigned long long>(amplitude_digest(f)));
            std::cout << line;
        }
    }
    std::cout.flush();
}

// Every variant forms each amplitude alike: one plan gives the same bits
// whichever kernels run it (a plan itself differs between the variants,
// since their costs differ).
TEST(BlockRoad, OnePlanGivesTheSameBitsOnEveryVariant)
{
    std::string first;
    for (VectorIsa isa : Kernels::supported_isas()) {
        SCOPED_TRACE(Kernels::isa_name(isa));
        const TestSupport::ChildRun run =
            TestSupport::run_test_with_variant("BlockRoad.PlansRunOnTheSelectedKernels", Kernels::isa_name(isa));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        const std::string digests = TestSupport::lines_starting(run.out, "amplitudes ");
        EXPECT_EQ(std::count(digests.begin(), digests.end(), '\n'), 9);
        if (first.empty())
            first = digests;
        EXPECT_EQ(digests, first);
    }
}

TEST(BlockRoad, StateMembersRefuseBlocksOutsideTheirContract)
{
    QStateCPU<double> s(3);
    s.init_state();
    EXPECT_THROW(s.apply_diagonal({0, 0}, {1, 1, 1, 1}), std::runtime_error);
    EXPECT_THROW(s.apply_diagonal({0, 5}, {1, 1, 1, 1}), std::runtime_error);
    EXPECT_THROW(s.apply_diagonal({0, 1}, {1, 1}), std::runtime_error);
    EXPECT_THROW(s.apply_monomial({0, 1}, {0, 0, 1, 2}, {1, 1, 1, 1}), std::runtime_error);
    Kernels::LocalOp op;
    op.a = 3;
    EXPECT_THROW(s.apply_gate_sequence({0, 1, 2}, {op}), std::runtime_error);
    op.a = 0;
    op.control = 1;
    EXPECT_THROW(s.apply_gate_sequence({0, 1, 2}, {op}), std::runtime_error);
    EXPECT_EQ(s.current_state()[0], std::complex<double>(1.0));
}

} // namespace
} // namespace Tavrin3
