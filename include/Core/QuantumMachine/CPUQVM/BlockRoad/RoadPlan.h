#pragma once
/// The plan of the block road: a program grouped into blocks of at most four
/// qubits, each with the way it is applied, and the kernel calls that apply
/// them in running order, whole or chunk by chunk. plan_block_road makes it
/// from its arguments alone; BlockRoad (BlockRoad.h) holds one and runs it.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumMachine/CPUQVM/BlockRoad/RoadCalibration.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/KernelVariants.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/StateKernels.h"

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
    std::vector<Kernels::LocalOp> ops;   ///< Sequence, Diagonal, Monomial: its gates as ops on its qubits
    /// Diagonal: the diagonal; Monomial: the row phases; Dense: its matrix,
    /// row-major; Gates: the 4 x 4 matrices of its two-target matrix gates
    /// that run chunk by chunk (see ChunkCall::matrix)
    std::vector<std::complex<double>> entries;
    std::vector<uint8_t> source;         ///< Monomial: the column of each row
    double cost = 0;                     ///< the model's cost of the chosen way, in state passes
    double flops = 0;                    ///< Sequence, Diagonal, Monomial: flops per amplitude of its ops in a sequence
};

/// One kernel call that acts on every chunk of the state (2^chunk_bits
/// neighbouring amplitudes) on its own: a gate or a block on qubits inside a
/// chunk, or a gate whose qubits above the chunk only select the chunks it
/// acts on (a control, or a qubit of a CZ or controlled phase).
struct ChunkCall {
    enum class Kind : uint8_t {
        Gate,     ///< `kernel` on targets a (and b), entries in m
        Dense,    ///< the step's block matrix (its entries)
        Sequence, ///< the step's ops
        Diagonal, ///< the step's diagonal
        Monomial, ///< the step's monomial matrix
    };
    Kind kind = Kind::Gate;
    GateKernel kernel = GateKernel::NoOp;
    uint8_t targets = 1;   ///< Gate: 1 or 2
    bool adjoint = false;  ///< Gate: the S kernel's adjoint flag
    uint32_t step = 0;     ///< the step it belongs to
    uint32_t matrix = 0;   ///< Gate, two-target Matrix kernel: where its 16 entries start in the step's entries
    uint64_t a = 0, b = 0; ///< Gate: targets, inside the chunk
    uint64_t controls = 0; ///< controls inside the chunk
    uint64_t need = 0;     ///< qubits above the chunk that must all be 1 where it acts
    /// Gate: a 2 x 2 matrix, row-major: a one-target gate's own; the block a
    /// two-target gate's kernel acts with (rows and columns 2 and 3 of its
    /// matrix for a controlled block or phase, 1 and 2 for an exchange).
    std::complex<double> m[4] = {};
};

/// A plan. Items are the calls in running order: a step, or one gate of a
/// Gates step, applied to the whole state or chunk by chunk; runs group
/// consecutive items of one kind.
struct RoadPlan {
    struct Item {
        bool chunked = false;
        bool inner = false; ///< chunked, and inside an inner chunk (inner_bits)
        bool fused = false; ///< whole, `step` indexes `fused`
        uint32_t step = 0;
        uint32_t gate = 0; ///< Gates: the gate's position in the step
        uint32_t qubits = kOwnQubits; ///< chunked block step: its qubits in qubit_lists
        ChunkCall call;
    };
    static constexpr uint32_t kOwnQubits = ~uint32_t{0}; ///< the step's own qubits
    /// Consecutive items of one kind. A chunked run goes over buffers of 2^bits
    /// amplitudes (0: chunk_bits): the state's qubits below `low` and those
    /// of `high` in ascending order above them, all other qubits numbered after
    /// those; the buffers are the state's own chunks unless `gathered`.
    struct Run {
        bool chunked;
        std::size_t begin, end;
        uint64_t bits = 0;
        uint64_t low = 0;
        uint64_t high = 0;
        bool gathered = false;
    };

    /// The blocks in running order; when every block takes its gates one by
    /// one, a single step of all the gates in the program's order.
    std::vector<BlockStep> steps;
    std::vector<BlockStep> fused; ///< sequences of several whole-state calls' ops
    std::size_t fused_calls = 0;  ///< whole-state calls folded into them
    std::vector<Item> items;
    std::vector<Run> runs;
    uint64_t state_qubits = 0;
    uint64_t chunk_bits = 0;  ///< qubits of a chunk (0: no chunks)
    uint64_t inner_bits = 0;  ///< qubits of a first-level chunk inside a chunk (0: none)
    uint64_t chunk_needs = 0; ///< the qubits any chunked call needs
    uint64_t gather_high = 0; ///< the qubits above the low ones any gathered buffer takes in
    std::vector<Qubits> qubit_lists; ///< block steps' qubits as gathered buffers number them
    std::vector<std::size_t> way_counts; ///< blocks per way, indexed by BlockWay
    double plain_cost = 0; ///< the model's cost of every gate with its own kernel, in state passes
    double road_cost = 0;  ///< and of the plan
};

/// What a plan is made for.
struct RoadRequest {
    /// Most qubits of a block (QProg::collect_nq_blocks' grouping).
    int32_t width = 4;
    uint64_t state_qubits = 0;
    /// Bytes of one amplitude: 16 in double, 8 in float.
    std::size_t amplitude_bytes = 16;
    /// Runs of steps that act on chunks of 2^chunk_bits amplitudes on their
    /// own go chunk by chunk; a negative one takes the size that suits the
    /// state and the caches.
    int chunk_bits = -1;
    /// Above 0, every run of whole-state calls that can goes over buffers of
    /// chunk_bits qubits gathered from the state: its lowest chunk_bits -
    /// gather_qubits qubits and up to gather_qubits others; a negative one
    /// gathers the runs that repay it, with the automatic chunks on states
    /// larger than the caches; 0 never.
    int gather_qubits = -1;
};

/// Plans `gates` (one or two distinct qubits each, unitary) for the kernels
/// of vector variant `isa` by the cost model calibrated with `calibration`:
/// every block the cheapest of the five ways, the calls ordered, chunked,
/// fused and gathered. Reads nothing but its arguments.
RoadPlan plan_block_road(std::vector<QGate> gates, const RoadRequest& request, Kernels::VectorIsa isa,
                         const RoadCalibration& calibration = RoadCalibration{});

} // namespace Tavrin3
