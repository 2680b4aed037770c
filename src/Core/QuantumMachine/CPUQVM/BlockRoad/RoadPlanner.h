#pragma once
// The block road's planner, whose parts live in their own files: block
// planning (BlockPlanning.cpp), the order and chunking of the calls
// (CallOrdering.cpp), gathered runs (GatheredRuns.cpp) and fused sequences
// (FusedCalls.cpp). plan_block_road is its one entry point.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumMachine/CPUQVM/BlockRoad/RoadPlan.h"
#include "RoadCostModel.h"

namespace Tavrin3 {

// A gate as an op on the block's local bits, with its flops per amplitude.
struct PlannedOp {
    Kernels::LocalOp op;
    double flops;
    bool diagonal;
    bool monomial;
};

PlannedOp plan_op(const QGate& gate, const Qubits& block);

class RoadPlanner {
public:
    RoadPlanner(RoadPlan& plan, const RoadRequest& request, Kernels::VectorIsa isa,
                const RoadCalibration& calibration);

    // Groups the gates into blocks and chooses a way for each.
    void plan_blocks(std::vector<QGate> gates);
    // Orders the steps' calls into runs, chunked or whole, then gathers and
    // fuses the whole ones where that pays.
    void plan_calls();

private:
    using Item = RoadPlan::Item;
    using Run = RoadPlan::Run;

    // The qubits an item acts on, as bits (qubits past 63 left out).
    uint64_t item_mask(const Item& item) const;
    void gather_whole_runs(uint64_t gather);
    void plan_gathered(const std::vector<Item>& items, const std::vector<uint64_t>& masks,
                       const std::vector<double>& gains, uint64_t gather);
    void close_gathered(const std::vector<Item>& items, const std::vector<double>& gains,
                        const std::vector<std::size_t>& run, uint64_t low, uint64_t high);
    void push_whole(Item item); // appends the item as a whole-state call
    void fuse_whole_calls();

    RoadPlan& m_plan;
    const RoadRequest m_request;
    const Kernels::VectorIsa m_isa;
    const RoadCalibration& m_calibration;
    const double m_state_bytes;
    const CostModel m_model; // for the whole state
};

} // namespace Tavrin3
