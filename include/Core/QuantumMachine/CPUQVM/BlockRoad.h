#pragma once
/// How the state-vector machine applies a program grouped into blocks of at
/// most four qubits: every block the cheapest of five ways, by a cost model
/// of memory passes and arithmetic per amplitude (see BlockRoad.cpp).

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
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

/// The planned blocks of a gate list.
class BlockRoad {
public:
    /// Groups `gates` (one or two distinct qubits each, unitary) into blocks of
    /// at most `width` qubits (QProg::collect_nq_blocks' grouping) and chooses
    /// a way for each, for a state of `state_qubits` qubits whose amplitudes
    /// take `amplitude_bytes` bytes each. Runs of steps that act on chunks of
    /// 2^chunk_bits amplitudes on their own go chunk by chunk; a negative
    /// `chunk_bits` takes the size that suits the state and the caches.
    /// With `gather_qubits` above 0, every run of whole-state calls that can
    /// goes over buffers of chunk_bits qubits gathered from the state: its
    /// lowest chunk_bits - gather_qubits qubits and up to gather_qubits
    /// others; a negative one gathers the runs that repay it, with the
    /// automatic chunks on states larger than the caches; 0 never.
    BlockRoad(std::vector<QGate> gates, int32_t width, uint64_t state_qubits, std::size_t amplitude_bytes,
              int chunk_bits = -1, int gather_qubits = -1);

    /// The blocks in running order; when every block takes its gates one by
    /// one, a single step of all the gates in the program's order.
    const std::vector<BlockStep>& steps() const { return m_steps; }
    /// How many blocks took each way, indexed by BlockWay.
    const std::vector<std::size_t>& way_counts() const { return m_way_counts; }
    /// The model's cost of applying every gate with its own kernel, and of the
    /// chosen ways, in state passes.
    double plain_cost() const { return m_plain_cost; }
    double road_cost() const { return m_road_cost; }

    /// Qubits of a chunk: runs of steps that act on each chunk on its own are
    /// applied chunk after chunk while the chunk stays in a core's cache (0:
    /// no chunks).
    uint64_t chunk_bits() const { return m_chunk_bits; }
    /// How many of the steps' calls run chunk by chunk, and how many on the
    /// whole state.
    std::size_t chunked_calls() const;
    std::size_t whole_calls() const;
    /// How many of the chunked calls go over first-level chunks inside each
    /// chunk, in runs of two or more.
    std::size_t inner_calls() const;
    /// How many whole-state calls were folded with their neighbours into
    /// sequences on up to six qubits, and how many such sequences run.
    std::size_t fused_calls() const { return m_fused_calls; }
    std::size_t fused_sequences() const { return m_fused.size(); }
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

    /// Applies every block, in order, to the machine's state; a state too
    /// small for the chunks and the qubits their calls need takes every
    /// step whole.
    template <class T>
    void apply(QuantumState<QStateCPU<T>>& machine) const;

private:
    /// A step, or one gate of a Gates step, applied to the whole state
    /// (`chunked` false) or one call applied chunk by chunk.
    struct Item {
        bool chunked = false;
        bool inner = false; ///< chunked, and inside an inner chunk (inner_bits)
        bool fused = false; ///< whole, `step` indexes m_fused
        uint32_t step = 0;
        uint32_t gate = 0; ///< Gates: the gate's position in the step
        uint32_t qubits = kOwnQubits; ///< chunked block step: its qubits in m_qubit_lists
        ChunkCall call;
    };
    static constexpr uint32_t kOwnQubits = ~uint32_t{0}; ///< the step's own qubits
    /// Consecutive items of one kind. A chunked run goes over buffers of 2^bits
    /// amplitudes (0: chunk_bits()): the state's qubits below `low` and those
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

    /// The qubits an item acts on, as bits (qubits past 63 left out).
    uint64_t item_mask(const Item& item) const;
    void plan_chunks(std::size_t amplitude_bytes, int chunk_bits);
    void gather_whole_runs(std::size_t amplitude_bytes, uint64_t gather);
    void plan_gathered(const std::vector<Item>& items, const std::vector<uint64_t>& masks,
                       const std::vector<double>& gains, uint64_t gather);
    void close_gathered(const std::vector<Item>& items, const std::vector<double>& gains,
                        const std::vector<std::size_t>& run, uint64_t low, uint64_t high);
    void push_whole(Item item); ///< appends the item as a whole-state call
    void fuse_whole_calls(std::size_t amplitude_bytes);
    template <class T>
    void apply_whole(QuantumState<QStateCPU<T>>& machine, const Item& item) const;
    template <class T>
    void apply_chunked(QStateCPU<T>& state, const Run& run, std::complex<T>* buffer) const;
    template <class T>
    void apply_calls(std::complex<T>* chunk, uint64_t base, const Run& run) const;

    std::vector<BlockStep> m_steps;
    std::vector<BlockStep> m_fused; ///< sequences of several whole-state calls' ops
    std::size_t m_fused_calls = 0;
    std::vector<Item> m_items;
    std::vector<Run> m_runs;
    uint64_t m_state_qubits = 0;
    uint64_t m_chunk_bits = 0;
    uint64_t m_inner_bits = 0; ///< qubits of a first-level chunk inside a chunk (0: none)
    uint64_t m_chunk_needs = 0; ///< the qubits any chunked call needs
    int m_gather_qubits = -1;   ///< the constructor's gather_qubits
    uint64_t m_gather_high = 0; ///< the qubits above the low ones any gathered buffer takes in
    std::vector<Qubits> m_qubit_lists; ///< block steps' qubits as gathered buffers number them
    std::vector<std::size_t> m_way_counts;
    double m_plain_cost = 0;
    double m_road_cost = 0;
};

extern template void BlockRoad::apply<double>(QuantumState<QStateCPU<double>>&) const;
extern template void BlockRoad::apply<float>(QuantumState<QStateCPU<float>>&) const;

} // namespace Tavrin3
