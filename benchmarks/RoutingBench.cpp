// Layout and SABRE routing: SWAP counts and wall time.
//
// Hidden/{kind, nodes}: random two-qubit circuits whose gates lie on coupling
// edges of a line (kind 0) or a square grid (kind 1) under a hidden
// permutation of the qubits; the layout pass and the routing pass run as the
// transpiler runs them. "embedded" says whether the pre-layout found an
// embedding (then no SWAP is needed). HiddenRouted/{kind, nodes}: the same
// circuits routed by the two trials alone, without the pre-layout.
// QFT/n: the quantum Fourier transform (without its final reversal) on a
// line of n nodes; "bound" is n(n-1)/2.
// Grid/{nodes, gates}: random circuits on a square grid, half of the gates on
// two random qubits, against a naive router written here that walks the first
// qubit of each distant gate along a shortest path ("naive").
//
// Every benchmark reports "swaps" and runs the "decay" heuristic of level 2.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/LayoutPass.h"
#include "Transpiler/RoutingPass.h"
#include "Transpiler/Topology.h"
#include "Transpiler/TranspilationPass.h"

#include "MachineCircuits.h"

namespace {

using namespace Tavrin3;
using namespace Tavrin3::BenchCircuits;
using Edges = std::vector<std::vector<int>>;

TranspilationParameter chip(const Edges& edges)
{
    return TranspilationParameter(edges, "default", "default", "decay", "default", "default", "default", 2, {});
}

/// A chip of about `nodes` nodes: a line of exactly that many, or the square
/// grid whose side is the root of `nodes` (nodes a square).
Edges topology(int kind, int nodes)
{
    if (kind == 0)
        return generate_topology(nodes, "linear");
    const int side = int(std::lround(std::sqrt(double(nodes))));
    return generate_topology((side - 1) * (side - 1), "square");
}

DAGQCircuit dag_of(const std::vector<QGate>& gates)
{
    DAGQCircuit dag;
    for (const QGate& g : gates)
        dag.append_node(g);
    return dag;
}

size_t swaps_in(const DAGQCircuit& dag)
{
    size_t n = 0;
    for (const DAGNode& node : dag.node_list)
        n += node.gate.gate_type() == SWAP_GATE ? 1 : 0;
    return n;
}

void Hidden(benchmark::State& state)
{
    const int kind = int(state.range(0)), nodes = int(state.range(1));
    const Edges edges = topology(kind, nodes);
    const auto param = chip(edges);
    const std::vector<QGate> gates = hidden_circuit(edges, nodes, 4 * nodes, 11);
    size_t swaps = 0;
    bool embedded = false;
    for (auto _ : state) {
        DAGQCircuit dag = dag_of(gates);
        LayoutPass("default", 1).operate(dag, param);
        embedded = dag.layout_set;
        RoutingPass("default", 1).operate(dag, param);
        swaps = swaps_in(dag);
        benchmark::DoNotOptimize(dag);
    }
    state.counters["swaps"] = double(swaps);
    state.counters["embedded"] = embedded ? 1 : 0;
    state.counters["gates"] = double(gates.size());
}

void HiddenRouted(benchmark::State& state)
{
    const int kind = int(state.range(0)), nodes = int(state.range(1));
    const Edges edges = topology(kind, nodes);
    const auto param = chip(edges);
    const std::vector<QGate> gates = hidden_circuit(edges, nodes, 4 * nodes, 11);
    size_t swaps = 0;
    for (auto _ : state) {
        DAGQCircuit dag = dag_of(gates);
        RoutingPass("default", 1).operate(dag, param);
        swaps = swaps_in(dag);
    }
    state.counters["swaps"] = double(swaps);
    state.counters["gates"] = double(gates.size());
}

void QFT(benchmark::State& state)
{
    const int n = int(state.range(0));
    const auto param = chip(generate_topology(n, "linear"));
    std::vector<QGate> gates;
    for (int i = 0; i < n; ++i) {
        gates.push_back(H(uint64_t(i)));
        for (int j = i + 1; j < n; ++j)
            gates.push_back(CP(uint64_t(j), uint64_t(i), M_PI / std::pow(2.0, j - i)));
    }
    size_t swaps = 0;
    for (auto _ : state) {
        DAGQCircuit dag = dag_of(gates);
        LayoutPass("default", 1).operate(dag, param);
        RoutingPass("default", 1).operate(dag, param);
        swaps = swaps_in(dag);
    }
    state.counters["swaps"] = double(swaps);
    state.counters["bound"] = double(n * (n - 1) / 2);
}

/// Routes gate by gate from the identity placement: a gate on distant qubits
/// moves its first qubit along a shortest path until the two are coupled.
size_t naive_swaps(const std::vector<QGate>& gates, const CouplingGraph& graph)
{
    const auto& dist = graph.dist_mat();
    const auto& adj = graph.adj_mat();
    std::vector<int> where(adj.size()), who(adj.size());
    std::iota(where.begin(), where.end(), 0);
    std::iota(who.begin(), who.end(), 0);
    size_t swaps = 0;
    for (const QGate& g : gates) {
        const Qubits q = g.qubits();
        if (q.size() != 2)
            continue;
        const int b = where[size_t(q[1])];
        while (dist[size_t(where[size_t(q[0])])][size_t(b)] > 1) {
            const int a = where[size_t(q[0])];
            int next = -1;
            for (const int v : adj[size_t(a)])
                if (dist[size_t(v)][size_t(b)] == dist[size_t(a)][size_t(b)] - 1) {
                    next = v;
                    break;
                }
            std::swap(who[size_t(a)], who[size_t(next)]);
            where[size_t(who[size_t(a)])] = a;
            where[size_t(who[size_t(next)])] = next;
            ++swaps;
        }
    }
    return swaps;
}

void Grid(benchmark::State& state)
{
    const int nodes = int(state.range(0)), count = int(state.range(1));
    const auto param = chip(topology(1, nodes));
    const std::vector<QGate> gates = scattered_gates(nodes, count, 29);
    size_t swaps = 0;
    for (auto _ : state) {
        DAGQCircuit dag = dag_of(gates);
        RoutingPass("default", 1).operate(dag, param);
        swaps = swaps_in(dag);
    }
    const size_t naive = naive_swaps(gates, param.coupling_graph);
    state.counters["swaps"] = double(swaps);
    state.counters["naive"] = double(naive);
    state.counters["ratio"] = naive ? double(swaps) / double(naive) : 0.0;
}

BENCHMARK(Hidden)
    ->ArgsProduct({{0}, {10, 20, 50}})
    ->ArgsProduct({{1}, {9, 16, 25, 100}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(HiddenRouted)
    ->ArgsProduct({{0}, {10, 20, 50}})
    ->ArgsProduct({{1}, {9, 16, 25, 100}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(QFT)->DenseRange(5, 20)->Unit(benchmark::kMillisecond);
BENCHMARK(Grid)
    ->ArgsProduct({{100, 196, 400}, {10000, 100000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
