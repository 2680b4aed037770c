// The block road against the gates applied one by one and the dense
// reference: every way, chunking, fusing and gathering mode. One file, since
// they all share the mixed-gate fixtures below.

#include "Core/QuantumMachine/CPUQVM/BlockRoad/BlockRoad.h"

#include <random>
#include <utility>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/QuantumMachine/MachineTestSupport.h"
#include "support/CircuitReference.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

// Gates of every kernel family the road meets, adjoint and controlled ones
// included, on random qubits of [0, n).
QGate mixed_gate(std::mt19937_64& rng, uint64_t n)
{
    std::uniform_real_distribution<double> angle(-M_PI, M_PI);
    const uint64_t a = rng() % n;
    uint64_t b = rng() % n;
    while (b == a)
        b = rng() % n;
    switch (rng() % 22) {
    case 0: return H(a);
    case 1: return X(a);
    case 2: return Y(a);
    case 3: return Z(a);
    case 4: return S(a).dagger();
    case 5: return T(a);
    case 6: return RX(a, angle(rng));
    case 7: return RY(a, angle(rng));
    case 8: return RZ(a, angle(rng));
    case 9: return U3(a, angle(rng), angle(rng), angle(rng)).dagger();
    case 10: return P(a, angle(rng)).control(b);
    case 11: return RX(a, angle(rng)).control(b);
    case 12: return CNOT(a, b);
    case 13: return CZ(a, b);
    case 14: return CP(a, b, angle(rng));
    case 15: return SWAP(a, b);
    case 16: return ISWAP(a, b).dagger();
    case 17: return SQISWAP(a, b);
    case 18: return RZZ(a, b, angle(rng));
    case 19: return RXX(a, b, angle(rng));
    case 20: return CU(a, b, angle(rng), angle(rng), angle(rng), angle(rng));
    default: return CRY(a, b, angle(rng));
    }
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
    std::mt19937_64 rng(4242);
    std::vector<std::size_t> taken(kBlockWays);
    for (uint64_t n : {11, 12, 13}) {
        for (int round = 0; round < 3; ++round) {
            QProg start, whole;
            for (uint64_t q = 0; q < n; ++q) {
                start << H(q);
                whole << H(q);
            }
            std::vector<QGate> gates;
            for (int g = 0; g < 30 * static_cast<int>(n); ++g) {
                gates.push_back(mixed_gate(rng, n));
                whole << gates.back();
            }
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
// sequence where the state is larger than a core's cache: planned for 24
// qubits (with small chunks, so that most calls are whole) and applied to
// eight, the fused schedule gives the plain road's amplitudes and those of the
// circuit's dense Kronecker reference.
template <class T>
void expect_fused_calls_match(double tol)
{
    constexpr uint64_t n = 8;
    std::mt19937_64 rng(5151);
    std::size_t fused = 0, sequences = 0;
    for (int round = 0; round < 2; ++round) {
        QProg start, whole;
        for (uint64_t q = 0; q < n; ++q) {
            start << H(q);
            whole << H(q);
        }
        std::vector<QGate> gates;
        for (int g = 0; g < 60; ++g) {
            gates.push_back(mixed_gate(rng, n));
            whole << gates.back();
        }
        const BlockRoad road(gates, 4, 24, sizeof(std::complex<T>), 2);
        fused += road.fused_calls();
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
    EXPECT_GT(sequences, 0u);
    EXPECT_GT(fused, sequences);
}

TEST(BlockRoad, FusedWholeStateCallsGiveThePlainRoadsAndTheReferencesAmplitudes)
{
    expect_fused_calls_match<double>(1e-12);
    expect_fused_calls_match<float>(2e-5);
}

// Where the state stays in a core's cache, every call keeps its own pass.
TEST(BlockRoad, StatesInACoresCacheFuseNoCalls)
{
    std::mt19937_64 rng(5252);
    std::vector<QGate> gates;
    for (int g = 0; g < 200; ++g)
        gates.push_back(mixed_gate(rng, 16));
    EXPECT_EQ(BlockRoad(gates, 4, 16, sizeof(std::complex<double>), 2).fused_calls(), 0u);
    EXPECT_GT(BlockRoad(gates, 4, 24, sizeof(std::complex<double>), 2).fused_calls(), 0u);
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
    std::vector<QGate> gates;
    for (uint64_t q = 0; q < 16; ++q)
        prog << H(q);
    for (int g = 0; g < 300; ++g) {
        gates.push_back(mixed_gate(rng, 16));
        prog << gates.back();
    }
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
        std::vector<QGate> gates;
        for (uint64_t q = 0; q < n; ++q)
            prog << H(q);
        for (int g = 0; g < 160; ++g) {
            gates.push_back(mixed_gate(rng, g % 4 == 0 ? n : 9));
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
        for (int g = 0; g < 80; ++g) {
            QGate gate = mixed_gate(rng, 9);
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
    std::uniform_real_distribution<double> angle(-M_PI, M_PI);
    QProg prog;
    for (uint64_t q = 0; q < 12; ++q)
        prog << H(q);
    std::vector<QGate> gates;
    for (int g = 0; g < 40; ++g) {
        const uint64_t a = rng() % 4, b = (a + 1 + rng() % 3) % 4;
        gates.push_back(g % 2 ? CP(a, b, angle(rng)) : (g % 4 ? RZ(a, angle(rng)) : CNOT(a, b)));
        prog << gates.back();
    }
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
// it gathers none, its calls stay as they were:
// planned (not run) for 24 and 20 qubits, the Fourier transform's phases
// gather at 24 but not at 20, layers of rotations and CZs (arithmetic-bound
// blocks) at neither.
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
    struct Case {
        const char* name;
        std::vector<QGate> gates;
        uint64_t qubits;
        bool gathers;
    };
    const std::vector<Case> cases = {
        {"fourier 24", fourier_program(24).gate_operations(false), 24, true},
        {"fourier 20", fourier_program(20).gate_operations(false), 20, false},
        {"rotations 24", rotations.gate_operations(false), 24, false},
    };
    for (const auto& c : cases)
        for (const std::size_t bytes : {sizeof(std::complex<double>), sizeof(std::complex<float>)}) {
            const BlockRoad road(c.gates, 4, c.qubits, bytes), apart(c.gates, 4, c.qubits, bytes, -1, 0);
            EXPECT_EQ(road.gathered_runs() > 0, c.gathers) << c.name << ", " << bytes << " bytes";
            EXPECT_EQ(apart.gathered_runs(), 0u) << c.name;
            // Nothing gathered, nothing moved: the same calls fused alike.
            if (!c.gathers) {
                EXPECT_EQ(road.whole_calls(), apart.whole_calls()) << c.name;
                EXPECT_EQ(road.fused_calls(), apart.fused_calls()) << c.name;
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
    std::mt19937_64 rng(static_cast<uint64_t>(6100 + 10 * chunk_bits + gather));
    std::vector<std::size_t> taken(kBlockWays);
    std::size_t runs = 0, calls = 0, whole = 0;
    for (uint64_t n : {7, 11, 12, 13}) {
        SCOPED_TRACE(n);
        QProg whole_prog;
        for (uint64_t q = 0; q < n; ++q)
            whole_prog << H(q);
        std::vector<QGate> gates;
        for (int g = 0; g < 30 * static_cast<int>(n); ++g) {
            gates.push_back(mixed_gate(rng, n));
            whole_prog << gates.back();
        }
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

// Circuits that call for each way, and their amplitudes against the plain road.
TEST(BlockRoad, TheModelPicksTheWayEachBlockCallsFor)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> angle(-M_PI, M_PI);
    const uint64_t n = 12;
    struct Case {
        const char* name;
        std::function<QGate()> gate;
        BlockWay expected;
    };
    const std::vector<Case> cases = {
        // Phases on four neighbouring qubits above the cache line: one diagonal.
        {"phases", [&] { return rng() % 2 ? RZ(4 + rng() % 4, angle(rng)) : CP(4 + rng() % 2, 6 + rng() % 2, angle(rng)); },
         BlockWay::Diagonal},
        // Exchanges and sign flips: one monomial pass.
        {"exchanges", [&] { return rng() % 2 ? CNOT(4 + rng() % 2, 6 + rng() % 2) : X(4 + rng() % 4); },
         BlockWay::Monomial},
        // A few rotations with entangling gates: one pass of the gates group by group.
        {"rotations",
         [&, next = 0]() mutable {
             const QGate fixed[] = {RY(4, 0.3), RY(5, 0.2), CZ(4, 6), RY(6, 0.1), CZ(5, 7), RY(7, 0.5), RY(4, 0.1)};
             return fixed[next++ % 7];
         },
         BlockWay::Sequence},
        // Many of them on the same four qubits: one dense product.
        {"deep rotations", [&] { return rng() % 3 ? RY(4 + rng() % 4, angle(rng)) : CZ(4 + rng() % 2, 6 + rng() % 2); },
         BlockWay::Dense},
    };
    for (const auto& c : cases) {
        std::vector<QGate> gates;
        QProg prog;
        for (uint64_t q = 0; q < n; ++q)
            prog << H(q);
        const int count = c.expected == BlockWay::Sequence ? 7 : 40;
        for (int g = 0; g < count; ++g) {
            gates.push_back(c.gate());
            prog << gates.back();
        }
        const BlockRoad road(gates, 4, 24, sizeof(std::complex<double>));
        ASSERT_FALSE(road.steps().empty()) << c.name;
        for (const auto& step : road.steps())
            EXPECT_EQ(step.way, c.expected) << c.name << ": " << block_way_name(step.way);
        EXPECT_LT(road.road_cost(), road.plain_cost()) << c.name;
        const Vec a = run_amplitudes<double>(prog, true), b = run_amplitudes<double>(prog, false);
        EXPECT_LT((a - b).cwiseAbs().maxCoeff(), 1e-12) << c.name;
    }

    // CZ gates on high qubits, each apart, touch a quarter of the state:
    // each its own kernel, and then all of them in the program's order.
    const std::vector<QGate> apart = {CZ(8, 9), CZ(10, 11), CZ(12, 13), CZ(9, 10), CZ(14, 15)};
    const BlockRoad lone(apart, 2, 24, sizeof(std::complex<double>));
    ASSERT_EQ(lone.steps().size(), 1u);
    EXPECT_EQ(lone.steps()[0].way, BlockWay::Gates);
    ASSERT_EQ(lone.steps()[0].gates.size(), apart.size());
    for (std::size_t g = 0; g < apart.size(); ++g)
        EXPECT_EQ(lone.steps()[0].gates[g].qubits(), apart[g].qubits());
    EXPECT_GT(lone.way_counts()[static_cast<std::size_t>(BlockWay::Gates)], 1u);
    EXPECT_DOUBLE_EQ(lone.road_cost(), lone.plain_cost());
}

TEST(BlockRoad, TheRoadNeverCostsMoreThanThePlainGatesInTheModel)
{
    std::mt19937_64 rng(99);
    for (int round = 0; round < 5; ++round) {
        std::vector<QGate> gates;
        for (int g = 0; g < 300; ++g)
            gates.push_back(mixed_gate(rng, 16));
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
