// Basis translation of DAG circuits.
//
// Pass/{n, basis}: BasicTranslationPass::operate on a DAG of n random gates
// (one control on a third of the one-target gates, a quarter adjoint) into
// basis 0 {U3, CNOT} or 1 {RZ, X1, CZ}; from 2001 gates on it runs ten
// slices at once. SerialLoop/{n, basis}: the same gates translated one by one
// on one thread with the same rule map, phases summed and nodes appended as
// the pass does.
// PreHandle/n: pre_handle of the same gates, a third of them with one or two
// extra controls. Each iteration rebuilds its DAG with the timer paused.
// Merge/{n, mode} and MergeChip/{n, mode}: merage_and_translation at level 1
// of the same gates (controls normalised once) into {U3, CNOT}, and the chip
// form into RPHI and CZ with phase frames; mode 0 forces the serial walk,
// mode 1 the parallel slices (20, and 4 in the chip form).
// Chain/{n, alternating, level}: the whole transpiler without a chip or basis
// on n CNOT(0, 1) in a row (alternating 0), where level 1 cancels every pair,
// or CNOT(0, 1) and CNOT(1, 0) in turn (alternating 1), where nothing cancels;
// one long chain is the shape on which a walk per start node costs n^2.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/BasicTranslationPass.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/PreHandle.h"
#include "Transpiler/TranslationStep.h"
#include "Transpiler/Transpiler.h"

#include "MachineCircuits.h"

namespace {

using namespace Tavrin3;

constexpr uint64_t kQubits = 8;

std::vector<QGate> random_gates(size_t n, int max_controls, uint64_t seed)
{
    return BenchCircuits::random_controlled_gates(n, max_controls, seed, kQubits);
}

std::vector<GateType> basis_of(int64_t index)
{
    return index == 0 ? std::vector<GateType>{U3_GATE, CNOT_GATE} : std::vector<GateType>{RZ_GATE, X1_GATE, CZ_GATE};
}

DAGQCircuit dag_of(const std::vector<QGate>& gates)
{
    DAGQCircuit dag;
    for (const QGate& g : gates)
        dag.append_node(g);
    return dag;
}

const BasicTranslationPass& pass()
{
    static const BasicTranslationPass p("default", 1);
    return p;
}

void Pass(benchmark::State& state)
{
    const std::vector<QGate> gates = random_gates(size_t(state.range(0)), 1, 7);
    const TranspilationParameter param({}, "default", "default", "default", "default", "default", "default", 0,
                                       basis_of(state.range(1)));
    size_t out = 0;
    for (auto _ : state) {
        state.PauseTiming();
        DAGQCircuit dag = dag_of(gates);
        state.ResumeTiming();
        pass().operate(dag, param);
        out = dag.get_num_gates();
        benchmark::DoNotOptimize(out);
    }
    state.counters["out_gates"] = double(out);
}

void SerialLoop(benchmark::State& state)
{
    std::vector<QGate> gates = random_gates(size_t(state.range(0)), 1, 7);
    GateKindSet sources;
    for (QGate& g : gates) {
        pass().handle_control(g);
        sources.insert(g.gate_type());
    }
    std::vector<GateType> basis = basis_of(state.range(1));
    basis.push_back(MEASURE_GATE);
    basis.push_back(BARRIER_GATE);
    for (auto _ : state) {
        // The search is part of the pass's work too.
        const RuleMap rules = pass().library().basic_search(sources, basis);
        DAGQCircuit dag;
        dag.node_slots.reserve(10 * gates.size());
        double phase = 0;
        for (const QGate& g : gates)
            for (const QGate& h : translate_gate(g, rules, phase))
                dag.append_node(h);
        dag.global_phase = phase;
        benchmark::DoNotOptimize(dag.next_index);
    }
}

void PreHandle(benchmark::State& state)
{
    const std::vector<QGate> gates = random_gates(size_t(state.range(0)), 2, 11);
    for (auto _ : state) {
        state.PauseTiming();
        DAGQCircuit dag = dag_of(gates);
        state.ResumeTiming();
        pre_handle(dag);
        benchmark::DoNotOptimize(dag.next_index);
    }
}

/// Above the weighted threshold, so the call runs its parallel slices.
constexpr uint64_t kForceParallel = 2001;

void Merge(benchmark::State& state)
{
    const MergeInput in = merge_input(pass(), random_gates(size_t(state.range(0)), 1, 7));
    const uint64_t count = state.range(1) == 0 ? 0 : kForceParallel;
    const int level = 1;
    size_t out = 0;
    for (auto _ : state) {
        std::vector<QGate> gates = in.gates;
        std::unordered_set<GateType> kinds = in.kinds;
        QProg prog;
        pass().merage_and_translation(gates, prog, kinds, in.max_qubit, count, level, {U3_GATE, CNOT_GATE});
        out = prog.m_operations.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["out_gates"] = double(out);
}

void MergeChip(benchmark::State& state)
{
    const MergeInput in = merge_input(pass(), random_gates(size_t(state.range(0)), 1, 7));
    const uint64_t count = state.range(1) == 0 ? 0 : kForceParallel;
    const bool compensate = false;
    size_t out = 0;
    for (auto _ : state) {
        std::vector<QGate> gates = in.gates;
        std::unordered_set<GateType> kinds = in.kinds;
        QProg prog;
        pass().merage_and_translation(gates, prog, kinds, in.max_qubit, count, 1, {RPHI_GATE, CZ_GATE},
                                      CzCompensationMap{}, compensate);
        out = prog.m_operations.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["out_gates"] = double(out);
}

void Chain(benchmark::State& state)
{
    const auto n = static_cast<size_t>(state.range(0));
    const bool alternating = state.range(1) != 0;
    const int level = static_cast<int>(state.range(2));
    QProg prog;
    for (size_t i = 0; i < n; ++i)
        prog << (alternating && i % 2 == 1 ? CNOT(1, 0) : CNOT(0, 1));
    size_t out = 0;
    for (auto _ : state) {
        const QProg transpiled = Transpiler().transpile(prog, {}, {}, level, {});
        out = transpiled.m_operations.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["out_gates"] = double(out);
}

void chain_sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t level : {1, 2})
        for (int64_t alternating : {0, 1})
            for (int64_t n : {100000, 1000000})
                b->Args({n, alternating, level});
}

void merge_sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t n : {2000, 20000, 100000})
        for (int64_t mode : {0, 1})
            b->Args({n, mode});
}

void sizes(benchmark::internal::Benchmark* b)
{
    for (int64_t basis : {0, 1})
        for (int64_t n : {1000, 2000, 2001, 8000, 20000})
            b->Args({n, basis});
}

BENCHMARK(Pass)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(SerialLoop)->Apply(sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PreHandle)->Arg(2000)->Arg(2001)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Merge)->Apply(merge_sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MergeChip)->Apply(merge_sizes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Chain)->Apply(chain_sizes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
