#pragma once
/// How the state-vector machine applies a program grouped into blocks of at
/// most four qubits: a plan (RoadPlan.h), made for the kernels this processor
/// runs, and the executor that applies it to the machine's state.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumMachine/CPUQVM/BlockRoad/RoadPlan.h"
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "Core/QuantumMachine/QuantumState.h"

namespace Tavrin3 {

/// Applies every call of the plan, in order, to the machine's state; a state
/// too small for the chunks and the qubits their calls need takes every step
/// whole.
template <class T>
void run_road_plan(const RoadPlan& plan, QuantumState<QStateCPU<T>>& machine);

/// The planned blocks of a gate list, and their application.
class BlockRoad {
public:
    /// Plans `gates` (see plan_block_road and RoadRequest for the arguments)
    /// for the kernel variant the machine's kernels run.
    BlockRoad(std::vector<QGate> gates, int32_t width, uint64_t state_qubits, std::size_t amplitude_bytes,
              int chunk_bits = -1, int gather_qubits = -1);
    /// Holds a plan made by plan_block_road.
    explicit BlockRoad(RoadPlan plan) : m_plan(std::move(plan)) {}

    const RoadPlan& plan() const { return m_plan; }
    /// The blocks in running order; when every block takes its gates one by
    /// one, a single step of all the gates in the program's order.
    const std::vector<BlockStep>& steps() const { return m_plan.steps; }
    /// How many blocks took each way, indexed by BlockWay.
    const std::vector<std::size_t>& way_counts() const { return m_plan.way_counts; }
    /// The model's cost of applying every gate with its own kernel, and of the
    /// chosen ways, in state passes.
    double plain_cost() const { return m_plan.plain_cost; }
    double road_cost() const { return m_plan.road_cost; }

    /// Qubits of a chunk: runs of steps that act on each chunk on its own are
    /// applied chunk after chunk while the chunk stays in a core's cache (0:
    /// no chunks).
    uint64_t chunk_bits() const { return m_plan.chunk_bits; }
    /// How many of the steps' calls run chunk by chunk, and how many on the
    /// whole state.
    std::size_t chunked_calls() const;
    std::size_t whole_calls() const;
    /// How many of the chunked calls go over first-level chunks inside each
    /// chunk, in runs of two or more.
    std::size_t inner_calls() const;
    /// How many whole-state calls were folded with their neighbours into
    /// sequences on up to six qubits, and how many such sequences run.
    std::size_t fused_calls() const { return m_plan.fused_calls; }
    std::size_t fused_sequences() const { return m_plan.fused.size(); }
    /// How many chunked runs go over gathered buffers (their qubits above the
    /// low ones are not the chunk's own), and how many calls they make.
    std::size_t gathered_runs() const;
    std::size_t gathered_calls() const;

    /// One call of the plan as apply makes it: a step (`fused` false) or one
    /// gate of a Gates step, on the whole state or chunk by chunk.
    struct PlannedCall {
        uint32_t step = 0;
        uint32_t gate = 0; ///< Gates: the gate's position in the step
        bool chunked = false;
        bool inner = false; ///< chunked, inside first-level chunks
        bool fused = false; ///< `step` indexes the fused sequences
        ChunkCall call;     ///< chunked: the call on each chunk
    };
    /// The calls in running order.
    std::vector<PlannedCall> planned_calls() const;

    /// Applies the plan to the machine's state (run_road_plan).
    template <class T>
    void apply(QuantumState<QStateCPU<T>>& machine) const
    {
        run_road_plan(m_plan, machine);
    }

private:
    RoadPlan m_plan;
};

extern template void run_road_plan<double>(const RoadPlan&, QuantumState<QStateCPU<double>>&);
extern template void run_road_plan<float>(const RoadPlan&, QuantumState<QStateCPU<float>>&);

} // namespace Tavrin3
