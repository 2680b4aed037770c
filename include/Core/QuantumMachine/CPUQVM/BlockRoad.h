#pragma once
/// How the state-vector machine applies a program grouped into blocks of at
/// most four qubits: every block the cheapest of five ways, by a cost model
/// of memory passes and arithmetic per amplitude (see BlockRoad.cpp).

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "Core/QuantumMachine/QuantumState.h"

namespace Tavrin3 {

/// The ways a block can be applied.
enum class BlockWay : uint8_t {
    Gates,    ///< its gates one after another, each with its own kernel
    Sequence, ///< its gates group by group in one pass (Kernels::gate_sequence)
    Dense,    ///< its unitary as one dense product
    Diagonal, ///< its unitary, diagonal, as one pass of products
    Monomial, ///< its unitary, one entry per row, as one pass of moves and products
};

inline constexpr std::size_t kBlockWays = 5;

/// Printable name of a way ("gates", "sequence", "dense", "diagonal", "monomial").
const char* block_way_name(BlockWay way) noexcept;

/// One block and the way chosen for it.
struct BlockStep {
    BlockWay way = BlockWay::Gates;
    Qubits qubits;                       ///< ascending
    std::vector<QGate> gates;            ///< Gates: the block's gates; Dense: the block gate
    std::vector<Kernels::LocalOp> ops;   ///< Sequence
    std::vector<std::complex<double>> entries; ///< Diagonal: the diagonal; Monomial: the row phases
    std::vector<uint8_t> source;         ///< Monomial: the column of each row
    double cost = 0;                     ///< the model's cost of the chosen way, in state passes
};

/// The planned blocks of a gate list.
class BlockRoad {
public:
    /// Groups `gates` (one or two distinct qubits each, unitary) into blocks of
    /// at most `width` qubits (QProg::collect_nq_blocks' grouping) and chooses
    /// a way for each, for a state of `state_qubits` qubits whose amplitudes
    /// take `amplitude_bytes` bytes each.
    BlockRoad(const std::vector<QGate>& gates, int32_t width, uint64_t state_qubits, std::size_t amplitude_bytes);

    /// The blocks in running order; when every block takes its gates one by
    /// one, a single step of all the gates in the program's order.
    const std::vector<BlockStep>& steps() const { return m_steps; }
    /// How many blocks took each way, indexed by BlockWay.
    const std::vector<std::size_t>& way_counts() const { return m_way_counts; }
    /// The model's cost of applying every gate with its own kernel, and of the
    /// chosen ways, in state passes.
    double plain_cost() const { return m_plain_cost; }
    double road_cost() const { return m_road_cost; }

    /// Applies every block, in order, to the machine's state.
    template <class T>
    void apply(QuantumState<QStateCPU<T>>& machine) const;

private:
    std::vector<BlockStep> m_steps;
    std::vector<std::size_t> m_way_counts;
    double m_plain_cost = 0;
    double m_road_cost = 0;
};

extern template void BlockRoad::apply<double>(QuantumState<QStateCPU<double>>&) const;
extern template void BlockRoad::apply<float>(QuantumState<QStateCPU<float>>&) const;

} // namespace Tavrin3
