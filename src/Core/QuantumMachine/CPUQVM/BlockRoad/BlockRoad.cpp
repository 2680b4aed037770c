// The block road's facade: plans for the kernel variant this processor runs,
// and reports on the plan.

#include "Core/QuantumMachine/CPUQVM/BlockRoad/BlockRoad.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/Kernels/KernelVariants.h"

namespace Tavrin3 {

// Plans the whole road once, here, for the instruction set Kernels::selected_isa() reports; the
// gates move into the planner, and every accessor below only reads the resulting m_plan.
BlockRoad::BlockRoad(std::vector<QGate> gates, int32_t width, uint64_t state_qubits, std::size_t amplitude_bytes,
                     int chunk_bits, int gather_qubits)
    : m_plan(plan_block_road(std::move(gates), RoadRequest{width, state_qubits, amplitude_bytes, chunk_bits, gather_qubits},
                             Kernels::selected_isa()))
{
}

std::size_t BlockRoad::chunked_calls() const
{
    return static_cast<std::size_t>(
        std::count_if(m_plan.items.begin(), m_plan.items.end(), [](const RoadPlan::Item& item) { return item.chunked; }));
}

std::vector<BlockRoad::PlannedCall> BlockRoad::planned_calls() const
{
    std::vector<PlannedCall> calls;
    calls.reserve(m_plan.items.size());
    for (const RoadPlan::Item& item : m_plan.items)
        calls.push_back({item.step, item.gate, item.chunked, item.inner, item.fused, item.call});
    return calls;
}

// Every item is either chunked or whole, so the whole calls are the rest once the chunked ones are
// counted.
std::size_t BlockRoad::whole_calls() const { return m_plan.items.size() - chunked_calls(); }

std::size_t BlockRoad::gathered_runs() const
{
    return static_cast<std::size_t>(
        std::count_if(m_plan.runs.begin(), m_plan.runs.end(), [](const RoadPlan::Run& run) { return run.chunked && run.gathered; }));
}

// Runs hold items in [begin, end), so end - begin is each qualifying run's call count; for runs
// {chunked, gathered, 0..3} and {chunked, not gathered, 3..5} this gives 3.
std::size_t BlockRoad::gathered_calls() const
{
    std::size_t count = 0;
    for (const RoadPlan::Run& run : m_plan.runs)
        count += run.chunked && run.gathered ? run.end - run.begin : 0;
    return count;
}

// Counts only items in stretches of two or more consecutive inner items, so a lone inner item adds
// nothing: flags T, T, F, T give 2.
std::size_t BlockRoad::inner_calls() const
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < m_plan.items.size();) {
        std::size_t end = i;
        while (end < m_plan.items.size() && m_plan.items[end].inner)
            ++end;
        count += end >= i + 2 ? end - i : 0;
        // When item i is not inner, end equals i, and the max still moves on by one.
        i = std::max(end, i + 1);
    }
    return count;
}

} // namespace Tavrin3
