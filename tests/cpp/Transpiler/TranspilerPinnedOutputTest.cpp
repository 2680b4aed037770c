// The transpiler's output and the machine's block grouping, pinned on seeded
// circuits: work that only makes the transpiler or the grouping faster must
// leave both exactly as they were. The equivalence tests elsewhere accept any
// circuit of the same unitary; these accept only the same gates in the same
// order (angles and matrix entries to six decimals) and the same blocks,
// and the machine's form of the transpiler (transpile_gates) the same gates.
// The pinned digests were taken from the code before that work.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ios>
#include <numeric>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/BlockCollection.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/Transpiler.h"

namespace Tavrin3 {
namespace {

/// Layers pairing the qubits at random; each pair gets one of the random
/// rotation circuit's or the cheap circuit's gates, and now and then a
/// three-qubit gate or a barrier joins in.
QProg layered(uint64_t n, int depth, uint64_t seed, bool cheap, bool wide)
{
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
    std::vector<uint64_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    QProg prog;
    for (int layer = 0; layer < depth; ++layer) {
        std::shuffle(order.begin(), order.end(), rng);
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            const uint64_t a = order[i], b = order[i + 1];
            if (cheap) {
                switch (rng() % 6) {
                case 0: prog << CNOT(a, b); break;
                case 1: prog << CZ(a, b); break;
                case 2: prog << SWAP(a, b); break;
                case 3: prog << X(a) << H(b); break;
                case 4: prog << S(a) << T(b).dagger(); break;
                default: prog << H(a) << CNOT(a, b); break;
                }
            } else {
                switch (rng() % 5) {
                case 0: prog << CNOT(a, b); break;
                case 1: prog << CZ(a, b); break;
                case 2: prog << RZZ(a, b, angle(rng)); break;
                case 3: prog << U3(a, angle(rng), angle(rng), angle(rng)) << CP(b, a, angle(rng)); break;
                default: prog << RX(a, angle(rng)) << RY(b, angle(rng)); break;
                }
            }
        }
        if (wide && layer % 3 == 1)
            prog << TOFFOLI(order[0], order[1], order[2]) << RX(order[3], angle(rng)).control({order[4], order[5]});
        if (wide && layer % 4 == 2)
            prog << BARRIER({order[0], order[1]});
    }
    return prog;
}

QProg fourier(uint64_t n)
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

/// A number as the digest reads it: six decimals, without a negative zero.
void append_number(std::string& text, double x)
{
    double r = std::round(x * 1e6) / 1e6;
    if (r == 0.0)
        r = 0.0;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.6f,", r);
    text += buffer;
}

/// FNV-1a over the text form of every operation of the program and its phase.
uint64_t digest(const QProg& prog, double phase, std::size_t& count)
{
    std::string text;
    count = 0;
    for (const ProgOperation& op : prog.flatten_operations()) {
        ++count;
        if (const auto* gate = std::get_if<QGate>(&op)) {
            text += std::to_string(static_cast<int>(gate->gate_type())) + (gate->is_dagger() ? "d" : "") + "[";
            for (auto q : gate->target_qubits())
                text += std::to_string(q) + ",";
            text += "|";
            for (auto q : gate->control_qubits())
                text += std::to_string(q) + ",";
            text += "](";
            for (double p : gate->parameters())
                append_number(text, p);
            const Eigen::MatrixXcd& m = gate->oracle_matrix();
            for (Eigen::Index i = 0; i < m.size(); ++i) {
                append_number(text, m.data()[i].real());
                append_number(text, m.data()[i].imag());
            }
            text += ")";
        } else if (const auto* measure = std::get_if<QMeasure>(&op)) {
            text += "M" + std::to_string(measure->get_qubit()) + ">" + std::to_string(measure->get_cbit());
        } else {
            text += "?";
        }
        text += ";";
    }
    append_number(text, std::remainder(phase, 2 * 3.141592653589793));
    uint64_t h = 1469598103934665603ULL;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

struct PinnedCase {
    const char* name;
    QProg prog;
    int level;
    std::size_t count;   // operations after the transpiler
    uint64_t transpiled; // digest of the transpiled program and its phase
    uint64_t blocks;     // digest of the grouping of its gates into blocks of four
};

QProg measured(QProg prog, uint64_t n)
{
    for (uint64_t q = 0; q < n; ++q)
        prog << QMeasure(q, q);
    return prog;
}

/// FNV-1a over the grouping: every block's qubits and its gates' positions.
uint64_t block_digest(const QProg& transpiled)
{
    std::vector<QGate> gates;
    for (QGate& g : transpiled.gate_operations(false))
        if (g.gate_type() != MEASURE_GATE)
            gates.push_back(std::move(g));
    std::vector<std::size_t> positions;
    const std::vector<GateBlock> blocks = collect_gate_blocks(std::move(gates), 4, &positions);
    uint64_t h = 1469598103934665603ULL;
    const auto mix = [&h](uint64_t v) {
        for (int k = 0; k < 8; ++k) {
            h ^= (v >> (8 * k)) & 0xFFU;
            h *= 1099511628211ULL;
        }
    };
    for (const GateBlock& block : blocks) {
        mix(block.gates.size());
        for (auto q : block.qubits)
            mix(q);
    }
    for (auto p : positions)
        mix(p);
    return h;
}

// No case routes onto a chip: the layout search there stops on a CPU-time
// budget, so its output may change with the machine's load.
std::vector<PinnedCase> pinned_cases()
{
    return {
        {"random_9", layered(9, 12, 11, false, false), 2, 48, 0x5e0e33c227c20338ULL, 0xc16907a119254686ULL},
        {"random_12", layered(12, 16, 12, false, false), 2, 135, 0xedb61a64dac6f7b6ULL, 0x879f4911e04707a6ULL},
        {"cheap_11", layered(11, 20, 13, true, false), 2, 127, 0x9e4a68729078eb80ULL, 0x4f5b74233d63ba79ULL},
        {"cheap_16", layered(16, 20, 14, true, false), 2, 230, 0x2eaa548fc63678b5ULL, 0x45535c6d53089ea2ULL},
        {"wide_10", layered(10, 12, 15, false, true), 2, 159, 0x12870fd6069277adULL, 0xc58f62d51cca3fbdULL},
        {"wide_cheap_10", measured(layered(10, 12, 16, true, true), 10), 2,
         180, 0xddf180e899dce8a7ULL, 0x5f89a7bf1e7c5f8cULL},
        {"qft_9", fourier(9), 2, 49, 0xef73d61c5cf5f0bfULL, 0xe9e514046ac4bcb7ULL},
        {"random_8_level_1", layered(8, 10, 17, false, false), 1, 52, 0x3bc5fcadd1dbffb9ULL, 0x5ae58923086092e4ULL},
    };
}

TEST(TranspilerPinnedOutput, TranspiledGatesAndBlocksStayAsPinned)
{
    for (const PinnedCase& c : pinned_cases()) {
        SCOPED_TRACE(c.name);
        const TranspiledProgram t = Transpiler().transpile_with_phase(c.prog, {}, {}, c.level, {});
        std::size_t count = 0;
        const uint64_t transpiled = digest(t.prog, t.global_phase, count);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(transpiled, c.transpiled) << std::hex << "digest 0x" << transpiled;
        EXPECT_EQ(block_digest(t.prog), c.blocks);
        // The machine's form: the same gates and measurements (which all
        // come last here), the program taken over.
        TranspiledGates lists = Transpiler().transpile_gates(QProg(c.prog), c.level);
        QProg joined;
        for (QGate& g : lists.gates)
            joined << std::move(g);
        for (QMeasure& m : lists.measurements)
            joined << std::move(m);
        EXPECT_EQ(digest(joined, lists.global_phase, count), c.transpiled);
        EXPECT_EQ(count, c.count);
    }
}

TEST(TranspilerPinnedOutput, GroupingOfRandomGateListsStaysAsPinned)
{
    // Random lists of one- and two-qubit gates on small and on scattered large
    // qubit numbers, and a list whose blocks wait for each other, grouped into
    // blocks of two to five qubits.
    std::mt19937_64 rng(4242);
    uint64_t h = 1469598103934665603ULL;
    const auto mix = [&h](uint64_t v) {
        for (int k = 0; k < 8; ++k) {
            h ^= (v >> (8 * k)) & 0xFFU;
            h *= 1099511628211ULL;
        }
    };
    std::vector<std::vector<Qubits>> lists = {
        {{1, 2}, {1}, {7, 0}, {1, 6}, {2, 4}, {2, 6}, {4}, {4}, {0, 1}, {4}, {1, 5}}};
    for (int trial = 0; trial < 200; ++trial) {
        const uint64_t qubits = 2 + rng() % 12;
        const uint64_t spread = trial % 4 == 3 ? 1000003 : 1;
        std::vector<Qubits> gates(1 + rng() % 120);
        for (Qubits& g : gates) {
            const uint64_t a = rng() % qubits;
            uint64_t b = rng() % qubits;
            if (rng() % 3 == 0 || b == a)
                g = {a * spread};
            else
                g = {a * spread, b * spread};
        }
        lists.push_back(std::move(gates));
    }
    for (const auto& gates : lists)
        for (int32_t n : {2, 3, 4, 5}) {
            const auto blocks = group_gate_blocks(gates, n);
            mix(blocks.size());
            for (const auto& block : blocks) {
                mix(block.size());
                for (auto g : block)
                    mix(g);
            }
        }
    EXPECT_EQ(h, 0x6b159f93a3ba4c9eULL) << std::hex << "digest 0x" << h;
}

} // namespace
} // namespace Tavrin3
