// The executor: applies a plan's calls to the machine's state in order,
// whole-state calls through the state's own entry points, chunked runs chunk
// by chunk over the state or over gathered buffers.

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ChunkCalls.h"
#include "Core/QuantumMachine/CPUQVM/BlockRoad/BlockRoad.h"

namespace Tavrin3 {

namespace {

template <class T>
void apply_whole(const RoadPlan& plan, QuantumState<QStateCPU<T>>& machine, const RoadPlan::Item& item)
{
    QStateCPU<T>& state = machine.state();
    if (item.fused) {
        const BlockStep& fused = plan.fused[item.step];
        state.apply_gate_sequence(fused.qubits, fused.ops);
        return;
    }
    const BlockStep& step = plan.steps[item.step];
    switch (step.way) {
    case BlockWay::Gates:
        machine.process_gate(step.gates[item.gate]);
        break;
    case BlockWay::Dense:
        machine.process_gate(step.gates.front());
        break;
    case BlockWay::Sequence:
        state.apply_gate_sequence(step.qubits, step.ops);
        break;
    case BlockWay::Diagonal:
        state.apply_diagonal(step.qubits, step.entries);
        break;
    case BlockWay::Monomial:
        state.apply_monomial(step.qubits, step.source, step.entries);
        break;
    }
}

template <class T>
void apply_calls(const RoadPlan& plan, std::complex<T>* chunk, uint64_t base, const RoadPlan::Run& run)
{
    const uint64_t bits = run.bits != 0 ? run.bits : plan.chunk_bits;
    const auto qubits_of = [&](const RoadPlan::Item& item) {
        return item.qubits == RoadPlan::kOwnQubits ? plan.steps[item.call.step].qubits.data() : plan.qubit_lists[item.qubits].data();
    };
    for (std::size_t i = run.begin; i < run.end;) {
        // Two or more calls in a row inside first-level chunks go over
        // those one after another.
        std::size_t end = i;
        while (end < run.end && plan.items[end].inner)
            ++end;
        if (end >= i + 2) {
            const uint64_t inner = uint64_t{1} << plan.inner_bits;
            for (uint64_t at = 0; at < (uint64_t{1} << bits); at += inner) {
                const Kernels::StateView<T> part{chunk + at, plan.inner_bits};
                for (std::size_t k = i; k < end; ++k) {
                    const RoadPlan::Item& item = plan.items[k];
                    if ((base & item.call.need) == item.call.need)
                        apply_chunk_call(part, item.call, plan.steps[item.call.step], qubits_of(item));
                }
            }
            i = end;
            continue;
        }
        const RoadPlan::Item& item = plan.items[i];
        if ((base & item.call.need) == item.call.need)
            apply_chunk_call(Kernels::StateView<T>{chunk, bits}, item.call, plan.steps[item.call.step], qubits_of(item));
        ++i;
    }
}

template <class T>
void apply_chunked(const RoadPlan& plan, QStateCPU<T>& state, const RoadPlan::Run& run, std::complex<T>* buffer)
{
    std::complex<T>* data = state.writable_state(true).data();
    const uint64_t bits = run.bits != 0 ? run.bits : plan.chunk_bits;
    const uint64_t chunk = uint64_t{1} << bits;
    const uint64_t end = uint64_t{1} << state.qubits_num();
    if (!run.gathered) {
        for (uint64_t base = 0; base < end; base += chunk)
            apply_calls(plan, data + base, base, run);
        return;
    }
    // Buffer `base` (as the run numbers the qubits) holds, for the qubits
    // outside it set as in base, 2^|high| segments of 2^low amplitudes, one
    // for each setting of the qubits of `high`; segment j lies at offsets[j]
    // from where those outside qubits put it.
    const uint64_t segment = uint64_t{1} << run.low;
    const uint64_t outside = (end - 1) & ~(segment - 1) & ~run.high;
    const uint64_t segments = chunk >> run.low;
    std::vector<uint64_t> offsets(segments);
    for (uint64_t j = 0, at = 0; j < segments; ++j, at = ((at | ~run.high) + 1) & run.high)
        offsets[j] = at;
    uint64_t from = 0; // the outside qubits of `base`, where they lie in the state
    for (uint64_t base = 0; base < end; base += chunk, from = ((from | ~outside) + 1) & outside) {
        bool acts = false;
        for (std::size_t i = run.begin; i < run.end && !acts; ++i)
            acts = (base & plan.items[i].call.need) == plan.items[i].call.need;
        if (!acts)
            continue;
        for (uint64_t j = 0; j < segments; ++j)
            std::copy_n(data + from + offsets[j], segment, buffer + (j << run.low));
        apply_calls(plan, buffer, base, run);
        for (uint64_t j = 0; j < segments; ++j)
            std::copy_n(buffer + (j << run.low), segment, data + from + offsets[j]);
    }
}

} // namespace

template <class T>
void run_road_plan(const RoadPlan& plan, QuantumState<QStateCPU<T>>& machine)
{
    QStateCPU<T>& state = machine.state();
    // Every call must lie inside the state, its chunk and the qubits it needs
    // (a buffer numbers a qubit no lower than the state does), and every
    // buffer's qubits inside the state.
    const bool chunks = state.qubits_num() > plan.chunk_bits && (plan.chunk_needs >> state.qubits_num()) == 0;
    const bool gathers = chunks && (plan.gather_high >> state.qubits_num()) == 0;
    std::vector<std::complex<T>> buffer;
    for (const auto& run : plan.runs) {
        if (run.chunked && chunks && (!run.gathered || gathers)) {
            if (run.gathered && buffer.size() < (std::size_t{1} << run.bits))
                buffer.resize(std::size_t{1} << plan.chunk_bits);
            apply_chunked(plan, state, run, buffer.data());
            continue;
        }
        for (std::size_t i = run.begin; i < run.end; ++i)
            apply_whole(plan, machine, plan.items[i]);
    }
}

template void run_road_plan<double>(const RoadPlan&, QuantumState<QStateCPU<double>>&);
template void run_road_plan<float>(const RoadPlan&, QuantumState<QStateCPU<float>>&);

} // namespace Tavrin3
