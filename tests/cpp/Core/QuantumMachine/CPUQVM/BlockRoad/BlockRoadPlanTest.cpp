// The block road's plan on states that fit a core's cache: the ways, the
// blocks' ops and tables, and the order and chunking of its calls. Work that
// only makes the planning faster must leave the plan exactly as it was: one
// test pins digests of whole plans for each vector variant (the cost model is
// calibrated per variant, and the planner takes the variant as an argument,
// so every variant's plans are checked on every processor); the others check
// that the calls come in the order of the plainly written rule that orders
// them, and that every variant's plan, run on this processor's kernels, gives
// the gates' amplitudes.

#include "Core/QuantumMachine/CPUQVM/BlockRoad/BlockRoad.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/KernelVariants.h"
#include "Transpiler/Transpiler.h"

namespace Tavrin3 {
namespace {

using Pair = std::function<void(std::vector<QGate>&, uint64_t, uint64_t, std::mt19937_64&)>;

/// Twenty layers pairing the qubits at random, each pair handed to `pair`.
std::vector<QGate> layered(uint64_t n, uint64_t seed, const Pair& pair)
{
    std::mt19937_64 rng(seed);
    std::vector<uint64_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::vector<QGate> gates;
    for (int layer = 0; layer < 20; ++layer) {
        std::shuffle(order.begin(), order.end(), rng);
        for (std::size_t i = 0; i + 1 < n; i += 2)
            pair(gates, order[i], order[i + 1], rng);
    }
    return gates;
}

void rotations(std::vector<QGate>& g, uint64_t a, uint64_t b, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
    switch (rng() % 4) {
    case 0: g.push_back(CNOT(a, b)); break;
    case 1: g.push_back(CZ(a, b)); break;
    case 2: g.push_back(RZZ(a, b, angle(rng))); break;
    default: g.push_back(RX(a, angle(rng))); g.push_back(RY(b, angle(rng))); break;
    }
}

void cheap(std::vector<QGate>& g, uint64_t a, uint64_t b, std::mt19937_64& rng)
{
    switch (rng() % 6) {
    case 0: g.push_back(CNOT(a, b)); break;
    case 1: g.push_back(CZ(a, b)); break;
    case 2: g.push_back(SWAP(a, b)); break;
    case 3: g.push_back(X(a)); g.push_back(H(b)); break;
    case 4: g.push_back(S(a)); g.push_back(T(b)); break;
    default: g.push_back(H(a)); g.push_back(CNOT(a, b)); break;
    }
}

/// Gates of many kernels, adjoint and controlled ones among them.
void mixed(std::vector<QGate>& g, uint64_t a, uint64_t b, std::mt19937_64& rng)
{
    std::uniform_real_distribution<double> angle(-3.14159, 3.14159);
    switch (rng() % 12) {
    case 0: g.push_back(S(a).dagger()); break;
    case 1: g.push_back(U3(a, angle(rng), angle(rng), angle(rng)).dagger()); break;
    case 2: g.push_back(P(a, angle(rng)).control(b)); break;
    case 3: g.push_back(RX(a, angle(rng)).control(b)); break;
    case 4: g.push_back(CP(a, b, angle(rng))); break;
    case 5: g.push_back(ISWAP(a, b).dagger()); break;
    case 6: g.push_back(SQISWAP(a, b)); break;
    case 7: g.push_back(RXX(a, b, angle(rng))); break;
    case 8: g.push_back(CU(a, b, angle(rng), angle(rng), angle(rng), angle(rng))); break;
    case 9: g.push_back(CRY(a, b, angle(rng))); break;
    case 10: g.push_back(Y(a)); g.push_back(RZ(b, angle(rng))); break;
    default: g.push_back(H(a)); g.push_back(Z(b)); break;
    }
}

std::vector<QGate> fourier(uint64_t n)
{
    std::vector<QGate> gates;
    for (uint64_t j = n; j-- > 0;) {
        gates.push_back(H(j));
        for (uint64_t k = j; k-- > 0;)
            gates.push_back(CP(k, j, 3.141592653589793 / static_cast<double>(uint64_t{1} << (j - k))));
    }
    for (uint64_t q = 0; q < n / 2; ++q)
        gates.push_back(SWAP(q, n - 1 - q));
    return gates;
}

/// The gates as the machine's run hands them to the road: transpiled at
/// level 2, after the gate of the global phase.
std::vector<QGate> transpiled(const std::vector<QGate>& gates)
{
    QProg prog;
    for (const QGate& g : gates)
        prog << g;
    TranspiledGates t = Transpiler().transpile_gates(std::move(prog), 2);
    return take_gates_with_phase(t, 0);
}

struct PlanCase {
    const char* name;
    std::vector<QGate> gates;
    uint64_t qubits;
    std::size_t amplitude_bytes;
    int chunk_bits;
};

std::vector<PlanCase> plan_cases()
{
    const std::size_t d = sizeof(std::complex<double>), f = sizeof(std::complex<float>);
    const auto random16 = transpiled(layered(16, 1016, rotations));
    const auto cheap16 = transpiled(layered(16, 2016, cheap));
    const auto qft16 = transpiled(fourier(16));
    const auto mixed14 = layered(14, 3014, mixed);
    return {
        {"random_16_double", random16, 16, d, -1},
        {"random_16_float", random16, 16, f, -1},
        {"cheap_16_double", cheap16, 16, d, -1},
        {"cheap_16_float", cheap16, 16, f, -1},
        {"qft_16_double", qft16, 16, d, -1},
        {"qft_16_float", qft16, 16, f, -1},
        {"mixed_14_double", mixed14, 14, d, -1},
        {"mixed_14_float_chunks_of_6", mixed14, 14, f, 6},
        {"mixed_18_double", layered(18, 3018, mixed), 18, d, -1},
        {"cheap_13_small_state", layered(13, 2013, cheap), 13, d, -1},
    };
}

/// FNV-1a over a text form of the whole plan.
class Digest {
public:
    void add(const std::string& s)
    {
        for (unsigned char c : s) {
            m_h ^= c;
            m_h *= 1099511628211ULL;
        }
        m_h ^= ';';
        m_h *= 1099511628211ULL;
    }
    void add(uint64_t v) { add(std::to_string(v)); }
    /// Nine significant digits, without a negative zero.
    void add_number(double x)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%.9g", x == 0.0 ? 0.0 : x);
        add(buffer);
    }
    void add_complex(const std::complex<double>& c)
    {
        add_number(std::round(c.real() * 1e9) / 1e9);
        add_number(std::round(c.imag() * 1e9) / 1e9);
    }
    uint64_t value() const { return m_h; }

private:
    uint64_t m_h = 1469598103934665603ULL;
};

uint64_t plan_digest(const BlockRoad& road)
{
    Digest h;
    h.add(road.chunk_bits());
    h.add_number(road.plain_cost());
    h.add_number(road.road_cost());
    for (auto count : road.way_counts())
        h.add(count);
    for (const BlockStep& step : road.steps()) {
        h.add(static_cast<uint64_t>(step.way));
        h.add_number(step.cost);
        h.add_number(step.flops);
        for (auto q : step.qubits)
            h.add(q);
        for (const QGate& g : step.gates) {
            h.add(static_cast<uint64_t>(g.gate_type()) * 2 + (g.is_dagger() ? 1 : 0));
            for (auto q : g.m_targets)
                h.add(q);
            h.add("|");
            for (auto q : g.m_controls)
                h.add(q);
            for (double p : g.parameters())
                h.add_number(p);
        }
        for (const Kernels::LocalOp& op : step.ops) {
            h.add(static_cast<uint64_t>(op.kind));
            h.add((uint64_t{op.width} << 24) | (uint64_t{op.a} << 16) | (uint64_t{op.b} << 8) | op.control);
            for (uint8_t s : op.source)
                h.add(s);
            for (const auto& c : op.m)
                h.add_complex(c);
        }
        // A Gates step's entries are its gates' chunk calls' (see below).
        if (step.way != BlockWay::Gates)
            for (const auto& c : step.entries)
                h.add_complex(c);
        for (uint8_t s : step.source)
            h.add(s);
    }
    for (const BlockRoad::PlannedCall& p : road.planned_calls()) {
        h.add(p.step);
        h.add(p.gate);
        h.add((p.chunked ? 4U : 0U) | (p.inner ? 2U : 0U) | (p.fused ? 1U : 0U));
        if (!p.chunked)
            continue;
        const ChunkCall& c = p.call;
        h.add(static_cast<uint64_t>(c.kind));
        h.add(static_cast<uint64_t>(c.kernel));
        h.add((uint64_t{c.targets} << 1) | (c.adjoint ? 1U : 0U));
        h.add(c.step);
        h.add(c.a);
        h.add(c.b);
        h.add(c.controls);
        h.add(c.need);
        // The entries a gate's call reads come from its gate, digested with
        // the step; the amplitude tests check the calls' arithmetic.
    }
    return h.value();
}

constexpr Kernels::VectorIsa kIsas[] = {Kernels::VectorIsa::Baseline, Kernels::VectorIsa::Avx2,
                                         Kernels::VectorIsa::Avx512};

BlockRoad planned(const PlanCase& c, Kernels::VectorIsa isa)
{
    return BlockRoad(plan_block_road(c.gates, RoadRequest{4, c.qubits, c.amplitude_bytes, c.chunk_bits, -1}, isa));
}

// Digests of the plans each variant's cost model gives, taken from the code
// that read the variant inside the model, with each variant selected.
struct Pinned {
    const char* name;
    uint64_t digests[3]; // baseline, AVX2, AVX-512
};

TEST(BlockRoadPlan, PlansStayAsPinned)
{
    const std::vector<Pinned> pinned = {
        {"random_16_double", {0xb1f788be013e977cULL, 0x4407174556421e15ULL, 0x4407174556421e15ULL}},
        {"random_16_float", {0x9087abc5483d2f09ULL, 0x450ecc6ec1229df3ULL, 0x242331bd3bc07713ULL}},
        {"cheap_16_double", {0x39892c7b480230cfULL, 0xbd0cb293301518a5ULL, 0xbd0cb293301518a5ULL}},
        {"cheap_16_float", {0xf157d0333afa4ccdULL, 0xedab1a77204a3dd5ULL, 0x0d2cbb0e42e6eb8bULL}},
        {"qft_16_double", {0x41e2e9701a9addc2ULL, 0x939614c84af907c5ULL, 0x939614c84af907c5ULL}},
        {"qft_16_float", {0x8fd3404321fa95feULL, 0xba3dbcb9bca276edULL, 0xba3dbcb9bca276edULL}},
        {"mixed_14_double", {0x6e81dfca2abf7de6ULL, 0xecd2b8dda8cb4ad0ULL, 0xecd2b8dda8cb4ad0ULL}},
        {"mixed_14_float_chunks_of_6", {0xe879af5088b49b09ULL, 0x485db9a2a33b5110ULL, 0x485db9a2a33b5110ULL}},
        {"mixed_18_double", {0x07e5249bfa1f8657ULL, 0x4fcc9bb5287b97c2ULL, 0x4fcc9bb5287b97c2ULL}},
        {"cheap_13_small_state", {0x3bdc61070239bedfULL, 0x83c8b2d02593966fULL, 0x83c8b2d02593966fULL}},
    };
    const std::vector<PlanCase> cases = plan_cases();
    ASSERT_EQ(cases.size(), pinned.size());
    for (std::size_t v = 0; v < 3; ++v)
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const PlanCase& c = cases[i];
            SCOPED_TRACE(std::string(c.name) + " for " + Kernels::isa_name(kIsas[v]));
            ASSERT_STREQ(c.name, pinned[i].name);
            const uint64_t digest = plan_digest(planned(c, kIsas[v]));
            EXPECT_EQ(digest, pinned[i].digests[v]) << std::hex << "digest 0x" << digest;
        }
}

// The machine's road plans for the variant its kernels run.
TEST(BlockRoadPlan, TheRoadPlansForTheSelectedVariant)
{
    for (const PlanCase& c : plan_cases()) {
        SCOPED_TRACE(c.name);
        const BlockRoad road(c.gates, 4, c.qubits, c.amplitude_bytes, c.chunk_bits);
        EXPECT_EQ(plan_digest(road), plan_digest(planned(c, Kernels::selected_isa())));
    }
}

// The gates one by one, or the road, applied to |+>^n.
template <class T>
std::vector<std::complex<T>> amplitudes(const PlanCase& c, const BlockRoad* road)
{
    QProg prog;
    for (uint64_t q = 0; q < c.qubits; ++q)
        prog << H(q);
    if (road == nullptr)
        for (const QGate& g : c.gates)
            prog << g;
    CPUQVM<T> machine;
    machine.set_block_prepass(false);
    machine.run(prog, 1);
    if (road != nullptr)
        road->apply(machine);
    return std::as_const(machine).state().current_state();
}

template <class T>
void expect_the_gates_amplitudes(const PlanCase& c, const BlockRoad& road, double tol)
{
    const auto want = amplitudes<T>(c, nullptr), got = amplitudes<T>(c, &road);
    ASSERT_EQ(got.size(), want.size());
    double most = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        most = std::max(most, static_cast<double>(std::abs(got[i] - want[i])));
    EXPECT_LT(most, tol);
}

// A plan is the same program whichever variant's costs chose its ways.
TEST(BlockRoadPlan, EveryVariantsPlanGivesTheGatesAmplitudes)
{
    for (const PlanCase& c : plan_cases())
        for (Kernels::VectorIsa isa : kIsas) {
            SCOPED_TRACE(std::string(c.name) + " for " + Kernels::isa_name(isa));
            const BlockRoad road = planned(c, isa);
            if (c.amplitude_bytes == sizeof(std::complex<double>))
                expect_the_gates_amplitudes<double>(c, road, 1e-12);
            else
                expect_the_gates_amplitudes<float>(c, road, 2e-5);
        }
}

// The rule that orders the calls, written plainly: the calls in the
// program's order (steps in order, a Gates step's gates in order); the next
// call is the first waiting one of the current run's kind (chunked or whole)
// that shares no qubit with a waiting call before it, preferring one inside
// first-level chunks after such a call and one outside after one outside;
// when there is none, the first waiting call, which starts a run of its kind.
std::vector<std::size_t> reference_order(const std::vector<BlockRoad::PlannedCall>& program,
                                         const std::vector<uint64_t>& masks)
{
    std::vector<bool> done(program.size(), false);
    std::vector<std::size_t> order;
    bool chunked = !program.empty() && program.front().chunked;
    bool last_inner = false;
    while (order.size() < program.size()) {
        std::size_t preferred = program.size(), other = program.size(), first = program.size();
        uint64_t waiting = 0;
        for (std::size_t i = 0; i < program.size(); ++i) {
            if (done[i])
                continue;
            if (first == program.size())
                first = i;
            if (program[i].chunked == chunked && (masks[i] & waiting) == 0) {
                if (program[i].inner == last_inner && preferred == program.size())
                    preferred = i;
                if (other == program.size())
                    other = i;
            }
            waiting |= masks[i];
        }
        const std::size_t next = preferred != program.size() ? preferred : other != program.size() ? other : first;
        done[next] = true;
        chunked = program[next].chunked;
        last_inner = program[next].inner;
        order.push_back(next);
    }
    return order;
}

TEST(BlockRoadPlan, CallsComeInTheOrderOfTheRule)
{
    for (const PlanCase& c : plan_cases())
        for (Kernels::VectorIsa isa : kIsas) {
            SCOPED_TRACE(std::string(c.name) + " for " + Kernels::isa_name(isa));
            const BlockRoad road = planned(c, isa);
            const std::vector<BlockRoad::PlannedCall> calls = road.planned_calls();
            // Every step's call, or every gate's of a Gates step, exactly once.
            std::vector<BlockRoad::PlannedCall> program = calls;
            std::sort(program.begin(), program.end(), [](const auto& x, const auto& y) {
                return x.step != y.step ? x.step < y.step : x.gate < y.gate;
            });
            std::size_t expected = 0;
            for (const BlockStep& step : road.steps())
                expected += step.way == BlockWay::Gates ? step.gates.size() : 1;
            ASSERT_EQ(program.size(), expected);
            for (std::size_t i = 0; i < program.size(); ++i) {
                ASSERT_FALSE(program[i].fused);
                ASSERT_LT(program[i].step, road.steps().size());
                if (i > 0) {
                    ASSERT_TRUE(program[i].step != program[i - 1].step || program[i].gate != program[i - 1].gate);
                }
            }
            std::vector<uint64_t> masks;
            for (const auto& p : program) {
                const BlockStep& step = road.steps()[p.step];
                uint64_t mask = 0;
                const auto add = [&mask](const Qubits& qubits) {
                    for (auto q : qubits)
                        mask |= uint64_t{1} << q;
                };
                if (step.way == BlockWay::Gates) {
                    add(step.gates[p.gate].m_targets);
                    add(step.gates[p.gate].m_controls);
                } else {
                    add(step.qubits);
                }
                masks.push_back(mask);
            }
            const std::vector<std::size_t> order = reference_order(program, masks);
            std::size_t chunked = 0;
            for (std::size_t i = 0; i < calls.size(); ++i) {
                const auto& want = program[order[i]];
                EXPECT_TRUE(calls[i].step == want.step && calls[i].gate == want.gate) << "call " << i;
                chunked += calls[i].chunked ? 1 : 0;
            }
            // The cases reorder something: chunked and whole calls both occur.
            EXPECT_GT(chunked, 0u);
            EXPECT_LT(chunked, calls.size());
        }
}

} // namespace
} // namespace Tavrin3
