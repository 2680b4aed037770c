#include "Core/QuantumMachine/CPUQVM/BlockRoad.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <iterator>
#include <utility>

#include "ChunkCalls.h"
#include "Core/QuantumCircuit/BlockCollection.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumMachine/CPUQVM/KernelVariants.h"
#include "Core/QuantumMachine/CPUQVM/LocalOps.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

// The cost model. Time is counted in state passes: one pass reads and writes
// every amplitude once, the least any gate costs when the state is larger
// than the caches. A way of applying a block costs
//
//     touched * (1 + flops / F)
//
// where `touched` is the fraction of the state's cache lines it reads and
// writes, `flops` the real additions and multiplications per touched
// amplitude, and F the flops per amplitude that take as long as one pass.
// Per way, for a block on k qubits:
//   Gates     the sum over its gates; a gate touches the amplitudes its kernel
//             changes (CZ one in four, CNOT and SWAP two in four, a phase one
//             in two, each control halving that), all of them when one of its
//             qubits lies inside a cache line (below 4 double or 8 float
//             amplitudes), with the kernel's flops (a 2 x 2 matrix 14 per
//             amplitude, a 4 x 4 one 30, a phase 6, an exchange 0);
//   Sequence  one pass plus the flops of all its gates (a 4 x 4 matrix's
//             rows summing only their entries other than 0), and a fixed
//             overhead for moving each group into lanes and back;
//   Dense     one pass, 8 * 2^k - 2 flops (2^k complex products and sums);
//   Diagonal  the lines holding entries other than 1, 6 flops each;
//   Monomial  the lines holding rows that move or change, 6 flops on the
//             rows with a phase other than 1;
// with per-variant corrections measured on the kernels: a monomial op inside
// a sequence costs at least `move_flops` (measured as its loads and stores,
// before the sequence did an op's moves by renaming the tile's rows; the
// floor also keeps blocks of exchanges and Hadamards on their gates, which
// a weight of 0 gave to the sequence unmeasured), and the
// diagonal and monomial kernels, which gather a block's rows from scattered
// lines (or permute whole vectors inside a window), cost `element_passes`
// and `monomial_passes` times their pass on large states.
// Diagonal and Monomial are open only to blocks whose gates are all diagonal
// or all monomial. On states larger than a core's cache, consecutive
// whole-state calls (after the reordering) whose qubits together number at
// most six then run as one sequence on their union when its Sequence cost is
// below the sum of theirs, each call added only while that holds. Before
// that, on states of 64 MiB and more, a run of whole-state calls may go over
// gathered buffers instead: a second-level chunk's worth of amplitudes
// holding the state's qubits below chunk_bits - 6 and up to six others the
// run's calls act on, copied in, gone over by every call of the run as a
// chunk is, and copied back; it is taken where its calls' memory traffic
// that their arithmetic does not hide, touched * (1 - flops / F) summed,
// exceeds the three passes the copies cost. F and the overhead were read
// off the kernels at 24 and 22 qubits (tavrin3_kernel_bench: the dense
// four-qubit kernel, 126 flops per amplitude, against the streaming
// reference, and gate_sequence on four qubits) for each vector variant and
// precision; tavrin3_machine_bench prints the model's costs beside the
// measured times.
namespace {

struct Calibration {
    double flops_per_pass;    // F
    double sequence_overhead; // passes, for moving groups into lanes and back
    double move_flops;        // per amplitude, for a monomial op inside a sequence
    double element_passes;    // per touched amplitude of the diagonal kernel
    double monomial_passes;   // and of the monomial kernel
    // On states larger than a core's cache, the sequence and dense kernels'
    // time against the model's, with the gates' as the yardstick, and the
    // sequence's again where a qubit of the block lies inside a tile.
    double sequence_weight;
    double scattered_sequence;
    double dense_weight;
};

// [variant: baseline, AVX2, AVX-512][precision: double, float]
// The AVX2 weights were measured at 24 qubits after the one- and two-qubit
// kernels went to whole vectors (tavrin3_machine_bench's SequenceBlock rows:
// four and eight 2 x 2 matrices on four qubits, as a sequence and as gates;
// tavrin3_kernel_bench's dense four-qubit kernel against U3): a gate costs
// about one pass there, a sequence 1.2-1.6 times and in double a dense
// product 1.5 times the model's figure; in float the dense product 0.6-0.9
// times, and a sequence with a qubit inside a tile 55-64 ms whatever its
// length, against 23-37 ms above the tiles.
// The AVX-512 weights were read off the random circuit at 24 qubits (every
// block taken whole, its time against the model's figure, a pass being the
// time of one 2 x 2 matrix on the whole state): there the sequence, dense,
// diagonal and monomial kernels run on 512-bit vectors, the gates on the
// AVX2 kernels. Per block, against the AVX2 weights, a sequence took 0.6-0.7
// of its figure, a dense product 0.5-0.65 in double and 0.8-1.0 in float, a
// diagonal 1.0-1.3 (double) and 0.5-0.7 (float), a monomial 1.5-2.3 and
// 0.7-0.85.
// Since the gates run on 512-bit vectors too, their arithmetic hides behind
// memory traffic (at 24 qubits U3 takes as long as X: 19.3 against 19.0 ms
// in double, 9.45 against 9.29 in float; at 16 qubits a 2 x 2 matrix takes
// 0.0117 ms in float, 0.019 before). Re-weighing them (an F of their own,
// two to eight times this one) moved blocks to the gates but made no whole
// run measurably quicker, and the random circuit at 24 qubits in float 3 %
// slower, so these weights stand.
// A sequence with a qubit inside a tile weighed 2.0 in float while the AVX2
// kernel gathered its groups amplitude by amplitude; on 512-bit vectors with
// its lane bits exchanged in registers it took 1.3-1.5 times one above the
// tiles (tavrin3_machine_bench's SequenceBlock rows at 24 qubits), and 1.4
// made the random circuit's road 10-17 % quicker at 16 and 20 qubits and no
// slower at 24.
constexpr Calibration kCalibration[3][2] = {
    {{30.0, 0.5, 12.0, 1.0, 1.0, 1.0, 1.0, 1.0}, {18.0, 0.5, 12.0, 2.0, 2.0, 1.0, 1.0, 1.0}},
    {{60.0, 0.5, 12.0, 1.0, 1.0, 1.4, 1.1, 1.5}, {24.0, 0.5, 12.0, 2.0, 2.0, 1.15, 2.0, 0.8}},
    {{60.0, 0.5, 12.0, 1.2, 1.8, 0.95, 1.1, 0.85}, {24.0, 0.5, 12.0, 1.25, 1.5, 0.65, 1.4, 0.75}},
};

using Matrix = std::vector<std::complex<double>>;

struct KernelCost {
    double touched; // fraction of the amplitudes of the gate's qubits written
    double flops;   // per written amplitude
};

KernelCost kernel_cost(GateKernel kernel, std::size_t targets)
{
    switch (kernel) {
    case GateKernel::NoOp:
        return {0.0, 0.0};
    case GateKernel::PauliX:
    case GateKernel::PauliY:
        return {1.0, 0.0};
    case GateKernel::PauliZ:
    case GateKernel::PhaseS:
        return {0.5, 0.0};
    case GateKernel::Hadamard:
        return {1.0, 2.0};
    case GateKernel::Phase:
        return {0.5, 6.0};
    case GateKernel::Diagonal:
        return {1.0, 6.0};
    case GateKernel::Cnot:
    case GateKernel::Swap:
        return {0.5, 0.0};
    case GateKernel::Cz:
        return {0.25, 0.0};
    case GateKernel::ControlledPhase:
        return {0.25, 6.0};
    case GateKernel::ControlledBlock:
    case GateKernel::PartialExchange:
        return {0.5, 14.0};
    case GateKernel::Exchange:
        return {0.5, 6.0};
    case GateKernel::Matrix:
    case GateKernel::Dense:
        return {1.0, targets == 1 ? 14.0 : 30.0};
    case GateKernel::None:
        break;
    }
    TAVRIN_FAIL("BlockRoad", "a gate kind without a kernel reached the block road");
}

struct Model {
    double flops_per_pass;
    double dense_weight;
    double sequence_overhead;
    double move_flops;
    double element_passes;
    double monomial_passes;  // the same for the monomial kernel
    double sequence_arithmetic; // how many times quicker its arithmetic runs than F says
    double sequence_weight;  // the sequence kernel's cost against the model's
    double scattered_sequence; // and again where its groups are scattered
    uint64_t line_bits; // qubits inside one cache line
    uint64_t tile_bits; // qubits inside one tile of groups (Kernels::gate_sequence)

    double cost(double touched, double flops) const { return touched * (1.0 + flops / flops_per_pass); }

    // A sequence of `flops` per amplitude; `scattered` where a qubit of its
    // block lies inside a tile (its groups gathered, or its lane bits
    // exchanged with partners', on the way in and out).
    double sequence_cost(double flops, bool scattered) const
    {
        return (scattered ? scattered_sequence : 1.0) * sequence_weight *
               (cost(1.0, flops / sequence_arithmetic) + sequence_overhead);
    }

    // Doubles the touched fraction back for each halving that a qubit inside
    // a cache line cannot save.
    double line_touched(double touched, const Qubits& qubits) const
    {
        const bool inside = std::any_of(qubits.begin(), qubits.end(), [&](uint64_t q) { return q < line_bits; });
        return inside ? std::min(1.0, touched * 2.0) : touched;
    }

    double gate_cost(const QGate& gate) const
    {
        const GateTraits& traits = gate_traits(gate.gate_type());
        const std::size_t targets = gate.m_targets.size();
        KernelCost k = kernel_cost(traits.kernel, targets);
        double touched = k.touched;
        for (auto c : gate.m_controls)
            touched *= c < line_bits ? 1.0 : 0.5;
        if (touched < 1.0)
            touched = line_touched(touched, gate.m_targets);
        return cost(touched, k.flops);
    }
};

// States of at most this many bytes stay in a core's cache, where a pass is
// so quick that arithmetic weighs kCachedArithmetic times more against it
// (the dense kernels take 2-3 times more passes at 20 qubits than at 24 in
// the kernel benchmark, and more again from the second-level cache).
constexpr double kCachedStateBytes = 4.0 * 1024 * 1024;
constexpr double kSmallStateBytes = 256.0 * 1024;
constexpr double kCachedArithmetic = 3.0;
// There the dense kernels, whose per-group gathers and row sums cannot hide
// behind memory traffic, took twice what the model gave them besides
// (16 qubits, against the gates of the same block).
constexpr double kCachedDense = 2.0;
// And the monomial kernel, whose rows (up to 16 cache lines of a group at
// once) the prefetchers follow less well than a gate's two to four, took
// 2.5-4 passes where the model gave 1 (16 qubits, blocks of the machine
// benchmark's circuits, against their gates); the sequence kernel about 15 %
// more than the model gave.
constexpr double kCachedMonomial = 2.5;
constexpr double kCachedSequence = 1.15;
// In float a sequence on a block with a qubit inside a tile of groups (below
// 4 with AVX2) took twice that of one above it (one diagonal op on qubits
// (1, 2) against (8, 9): 107-111 us against 46 us), while the gates it
// replaces run on whole vectors there; in double the gathers cost less.
constexpr double kCachedScatteredFloatSequence = 2.0;
// With AVX-512 in float, a sequence above the tiles took 0.026, 0.055 and
// 0.094 ms for one, four and eight 2 x 2 matrices at 16 qubits where each
// matrix as a gate took 0.019 ms: its arithmetic on 512-bit vectors costs
// half what F (read off the AVX2 gates) says, its fixed part more.
constexpr double kCachedWideFloatSequence = 1.6;
constexpr double kCachedWideFloatArithmetic = 2.0;
// There a sequence with a qubit among a vector's lanes moves whole vectors
// too, exchanging the lane bits in registers: at 16 qubits in float, one,
// four and eight 2 x 2 matrices on qubits 0-3 or 2-5 took 1.6-1.75, 1.35-1.4
// and 1.25 times what they took on qubits 8-11, with the same 512-bit
// arithmetic.
constexpr double kCachedWideScatteredFloatSequence = 1.4;

// Chunks that runs of steps on low qubits go over one after another: a
// first-level data cache's worth (48 KiB here) where the state stays in the
// core's second-level cache, else a second-level cache's worth.
constexpr double kFirstLevelChunkBytes = 32.0 * 1024;
constexpr double kSecondLevelChunkBytes = 1024.0 * 1024;
// On states larger than a core's cache, a gathered buffer of a second-level
// chunk's size holds the state's low qubits and up to this many others
// (segments of 16 KiB in both precisions). Five and six gave the same times
// on the random circuit at 24 qubits; six made the Fourier transform's runs
// fewer (10 against 16 with every whole call gathered).
constexpr uint64_t kGatherQubits = 6;
// Only states of at least this many bytes gather: on smaller ones, which the
// last-level cache holds in part, the Fourier transform took 6-9 % longer
// gathered (20 qubits in both precisions, 22 in float: 32 MiB), where from
// 64 MiB (22 qubits in double, 24 in both) it took 9-19 % less.
constexpr double kGatherStateBytes = 64.0 * 1024 * 1024;

Model model_for(std::size_t amplitude_bytes, uint64_t state_qubits)
{
    const Kernels::VectorIsa isa = Kernels::selected_isa();
    const bool wide = isa != Kernels::VectorIsa::Baseline;
    const bool is_double = amplitude_bytes >= 16;
    // 64-byte lines: 4 double or 8 float amplitudes.
    const Calibration& c = kCalibration[isa == Kernels::VectorIsa::Avx512 ? 2 : wide ? 1 : 0][is_double ? 0 : 1];
    const double state_bytes = std::ldexp(static_cast<double>(amplitude_bytes), static_cast<int>(state_qubits));
    const bool cached = state_bytes <= kCachedStateBytes;
    const double f = cached ? c.flops_per_pass / kCachedArithmetic : c.flops_per_pass;
    // In a core's cache the element-wise kernels cost as many passes in float
    // as in double (16 qubits: 1.4-1.7 passes for a block of five phases), and
    // the monomial and sequence kernels more than the model gives them.
    const bool wide_float = isa == Kernels::VectorIsa::Avx512 && !is_double;
    return {f,
            cached ? kCachedDense : c.dense_weight,
            c.sequence_overhead,
            c.move_flops,
            cached ? 1.0 : c.element_passes,
            cached ? kCachedMonomial : c.monomial_passes,
            cached && wide_float ? kCachedWideFloatArithmetic : 1.0,
            cached ? (wide_float ? kCachedWideFloatSequence : kCachedSequence) : c.sequence_weight,
            cached ? (is_double ? 1.0 : wide_float ? kCachedWideScatteredFloatSequence : kCachedScatteredFloatSequence)
                   : c.scattered_sequence,
            is_double ? 2U : 3U,
            static_cast<uint64_t>(wide ? (is_double ? 3 : 4) : (is_double ? 2 : 3))};
}

bool is_one(const std::complex<double>& c) { return c.real() == 1.0 && c.imag() == 0.0; }
bool is_zero(const std::complex<double>& c) { return c.real() == 0.0 && c.imag() == 0.0; }

// A gate as an op on the block's local bits, with its flops per amplitude.
struct PlannedOp {
    Kernels::LocalOp op;
    double flops;
    bool diagonal;
    bool monomial;
};

PlannedOp plan_op(const QGate& gate, const Qubits& block)
{
    Qubits ascending;
    const Matrix m = gate_local_matrix(gate, ascending);
    const std::size_t d = m.size() == 4 ? 2 : 4;
    PlannedOp p{};
    p.op = make_local_op(m.data(), ascending, block);
    const Kernels::LocalOp& op = p.op;
    if (op.kind == Kernels::LocalOp::Kind::Monomial) {
        std::size_t phased = 0;
        p.diagonal = true;
        for (std::size_t r = 0; r < d; ++r) {
            phased += is_one(op.m[r]) ? 0 : 1;
            p.diagonal = p.diagonal && op.source[r] == r;
        }
        p.monomial = true;
        p.flops = 6.0 * static_cast<double>(phased) / static_cast<double>(d);
        return p;
    }
    if (op.control != 0) {
        // A controlled 2 x 2 block.
        p.flops = 7.0;
        return p;
    }
    // A two-bit matrix's rows sum only their entries that are not 0.
    double terms = 0;
    for (const auto& e : m)
        terms += is_zero(e) ? 0.0 : 1.0;
    p.flops = d == 2 ? 14.0 : 8.0 * terms / 4.0 - 2.0;
    return p;
}

// The block's matrix when every op is monomial: each column followed through
// the ops. Row `row` of the result takes column source[row] times phase[row].
void compose_monomial(const std::vector<Kernels::LocalOp>& ops, std::size_t dim, uint8_t* source,
                      std::complex<double>* phase)
{
    for (std::size_t column = 0; column < dim; ++column) {
        std::size_t index = column;
        std::complex<double> factor = 1.0;
        for (const auto& op : ops) {
            const std::size_t a = (index >> op.a) & 1U;
            const std::size_t e = op.width == 2 ? a | (((index >> op.b) & 1U) << 1) : a;
            std::size_t r = 0;
            while (op.source[r] != e)
                ++r;
            index &= ~(std::size_t{1} << op.a);
            index |= (r & 1U) << op.a;
            if (op.width == 2) {
                index &= ~(std::size_t{1} << op.b);
                index |= ((r >> 1) & 1U) << op.b;
            }
            factor = op.m[r] * factor;
        }
        source[index] = static_cast<uint8_t>(column);
        phase[index] = factor;
    }
}

bool dense_kernel(const QGate& gate)
{
    const GateKernel kernel = gate_traits(gate.gate_type()).kernel;
    return kernel == GateKernel::Matrix || kernel == GateKernel::Dense;
}

// Fraction of a block's groups' amplitudes in rows that change (flag set),
// widened to whole cache lines.
double changed_fraction(const std::vector<bool>& changed, const Qubits& qubits, const Model& model)
{
    const auto count = static_cast<double>(std::count(changed.begin(), changed.end(), true));
    if (count == 0)
        return 0.0;
    return model.line_touched(count / static_cast<double>(changed.size()), qubits);
}

BlockStep plan_block(GateBlock&& block, const Model& model, double& plain)
{
    const std::size_t k = block.qubits.size();
    const std::size_t dim = std::size_t{1} << k;
    double costs[kBlockWays];
    std::fill(costs, costs + kBlockWays, std::numeric_limits<double>::infinity());

    costs[static_cast<int>(BlockWay::Gates)] = 0.0;
    for (const auto& gate : block.gates)
        costs[static_cast<int>(BlockWay::Gates)] += model.gate_cost(gate);
    plain += costs[static_cast<int>(BlockWay::Gates)];

    // Planning the other ways costs a matrix per gate; it is skipped where
    // they cannot win: a lone gate whose kernel is not a dense product (a
    // diagonal or monomial way may beat that one: the transpiler returns its
    // two-qubit blocks as such gates), or gates no dearer than the least the
    // sequence and dense ways can cost that are not all diagonal or
    // permutations (the only ways that can cost less).
    const bool sparse_kinds = std::all_of(block.gates.begin(), block.gates.end(), [](const QGate& g) {
        const GateTraits& t = gate_traits(g.gate_type());
        return t.diagonal || t.permutation;
    });
    // Without matrices, the sequence costs at least a pass, its overhead and
    // the least flops of its ops (a move for an exchange or phase, a
    // controlled 2 x 2 product for any other), and the dense product is known.
    double least_flops = 0;
    for (const auto& gate : block.gates) {
        const GateTraits& t = gate_traits(gate.gate_type());
        least_flops += t.diagonal || t.permutation ? model.move_flops : 7.0;
    }
    const double least_other = std::min(model.sequence_cost(least_flops, false),
                                        model.dense_weight * model.cost(1.0, 8.0 * static_cast<double>(dim) - 2.0));
    const bool lone = block.gates.size() == 1 && !dense_kernel(block.gates.front());
    if (lone || (costs[static_cast<int>(BlockWay::Gates)] <= least_other && !sparse_kinds)) {
        BlockStep step;
        step.cost = costs[static_cast<int>(BlockWay::Gates)];
        step.qubits = std::move(block.qubits);
        step.gates = std::move(block.gates);
        return step;
    }

    std::vector<Kernels::LocalOp> ops;
    ops.reserve(block.gates.size());
    double sequence_flops = 0;
    bool diagonal = true, monomial = true;
    for (const auto& gate : block.gates) {
        const PlannedOp p = plan_op(gate, block.qubits);
        ops.push_back(p.op);
        sequence_flops += p.monomial ? std::max(p.flops, model.move_flops) : p.flops;
        diagonal = diagonal && p.diagonal;
        monomial = monomial && p.monomial;
    }
    costs[static_cast<int>(BlockWay::Sequence)] =
        model.sequence_cost(sequence_flops, block.qubits.front() < model.tile_bits);
    costs[static_cast<int>(BlockWay::Dense)] = model.dense_weight * model.cost(1.0, 8.0 * static_cast<double>(dim) - 2.0);

    std::vector<uint8_t> source(dim);
    Matrix phase(dim);
    if (monomial) {
        compose_monomial(ops, dim, source.data(), phase.data());
        std::vector<bool> changed(dim), phased(dim);
        for (std::size_t r = 0; r < dim; ++r) {
            phased[r] = !is_one(phase[r]);
            changed[r] = phased[r] || source[r] != r;
            diagonal = diagonal && source[r] == r;
        }
        const double touched = changed_fraction(changed, block.qubits, model);
        const auto moved = std::count(changed.begin(), changed.end(), true);
        const double flops = 6.0 * static_cast<double>(std::count(phased.begin(), phased.end(), true)) /
                             static_cast<double>(std::max<std::ptrdiff_t>(1, moved));
        costs[static_cast<int>(diagonal ? BlockWay::Diagonal : BlockWay::Monomial)] =
            (diagonal ? model.element_passes : model.monomial_passes) * model.cost(touched, flops);
    }

    BlockWay best = BlockWay::Gates;
    for (BlockWay way : {BlockWay::Sequence, BlockWay::Diagonal, BlockWay::Monomial, BlockWay::Dense})
        if (costs[static_cast<int>(way)] < costs[static_cast<int>(best)])
            best = way;

    BlockStep step;
    step.way = best;
    step.cost = costs[static_cast<int>(best)];
    step.qubits = block.qubits;
    step.flops = sequence_flops;
    switch (best) {
    case BlockWay::Gates:
        step.gates = std::move(block.gates);
        break;
    case BlockWay::Sequence:
        step.ops = std::move(ops);
        break;
    case BlockWay::Dense: {
        Qubits qubits = block.qubits;
        step.gates.push_back(block_gate(block.gates, qubits));
        // Its row-major matrix, as the whole-state road reads it, for chunks.
        const QGate& gate = step.gates.front();
        step.entries = GateUnitaryMatrixUtils::row_major(qubits.size() <= 2 ? gate.matrix(false) : gate.matrix_expanded());
        break;
    }
    case BlockWay::Diagonal:
    case BlockWay::Monomial:
        // Its ops too, for a sequence that takes it in with its neighbours.
        step.ops = std::move(ops);
        step.source = std::move(source);
        step.entries = std::move(phase);
        break;
    }
    return step;
}

} // namespace

const char* block_way_name(BlockWay way) noexcept
{
    switch (way) {
    case BlockWay::Gates:
        return "gates";
    case BlockWay::Sequence:
        return "sequence";
    case BlockWay::Dense:
        return "dense";
    case BlockWay::Diagonal:
        return "diagonal";
    case BlockWay::Monomial:
        return "monomial";
    }
    return "unknown";
}

BlockRoad::BlockRoad(std::vector<QGate> gates, int32_t width, uint64_t state_qubits, std::size_t amplitude_bytes,
                     int chunk_bits, int gather_qubits)
{
    const Model model = model_for(amplitude_bytes, state_qubits);
    m_state_qubits = state_qubits;
    m_gather_qubits = gather_qubits;
    // A state this small is gone over in a few microseconds, about what
    // planning a block and setting up its kernel take, so no way can repay
    // them: the gates run as they stand.
    if (std::ldexp(static_cast<double>(amplitude_bytes), static_cast<int>(state_qubits)) <= kSmallStateBytes) {
        BlockStep all;
        all.gates.reserve(gates.size());
        for (auto& gate : gates)
            if (!gate_traits(gate.gate_type()).directive) {
                all.cost += model.gate_cost(gate);
                all.gates.push_back(std::move(gate));
            }
        m_plain_cost = m_road_cost = all.cost;
        m_way_counts.assign(kBlockWays, 0);
        m_steps.clear();
        m_steps.push_back(std::move(all));
        plan_chunks(amplitude_bytes, chunk_bits);
        return;
    }
    std::vector<std::size_t> positions;
    // A block inside a second-level chunk runs on a state of the chunk's size,
    // in a core's cache, and is weighed as there (measured at 22 and 24
    // qubits: 10-15 % less time on the Fourier transform, 4-8 % in float on
    // the random and cheap circuits, 5 % more on the cheap one in double).
    const double state_bytes = std::ldexp(static_cast<double>(amplitude_bytes), static_cast<int>(state_qubits));
    const auto chunk_qubits =
        static_cast<uint64_t>(std::log2(kSecondLevelChunkBytes / static_cast<double>(amplitude_bytes)));
    const Model chunk_model = model_for(amplitude_bytes, chunk_qubits);
    const bool second_level = chunk_bits < 0 && state_bytes > kCachedStateBytes && chunk_qubits < state_qubits;
    for (auto& block : collect_gate_blocks(std::move(gates), width, &positions)) {
        const bool inside = second_level && block.qubits.back() < chunk_qubits;
        m_steps.push_back(plan_block(std::move(block), inside ? chunk_model : model, m_plain_cost));
        m_road_cost += m_steps.back().cost;
    }
    m_way_counts.assign(kBlockWays, 0);
    for (const auto& step : m_steps)
        ++m_way_counts[static_cast<std::size_t>(step.way)];
    // When no block is worth changing, the gates keep the program's order:
    // the grouping's order leaves the work the same but, measured, reuses
    // the cache less (for the Fourier transform, 20 % more time at 24 qubits).
    if (std::all_of(m_steps.begin(), m_steps.end(), [](const BlockStep& s) { return s.way == BlockWay::Gates; })) {
        BlockStep all;
        all.way = BlockWay::Gates;
        all.cost = m_road_cost;
        std::vector<QGate*> in_order(positions.size());
        std::size_t k = 0;
        for (auto& step : m_steps)
            for (auto& gate : step.gates)
                in_order[positions[k++]] = &gate;
        all.gates.reserve(in_order.size());
        for (QGate* gate : in_order)
            all.gates.push_back(std::move(*gate));
        m_steps.clear();
        m_steps.push_back(std::move(all));
    }
    plan_chunks(amplitude_bytes, chunk_bits);
}

uint64_t BlockRoad::item_mask(const Item& item) const
{
    const auto mask_of = [](const Qubits& qubits) {
        uint64_t mask = 0;
        for (auto q : qubits)
            mask |= q < 64 ? uint64_t{1} << q : 0;
        return mask;
    };
    const BlockStep& step = m_steps[item.step];
    if (step.way != BlockWay::Gates)
        return mask_of(step.qubits);
    const QGate& gate = step.gates[item.gate];
    return mask_of(gate.m_targets) | mask_of(gate.m_controls);
}

void BlockRoad::plan_chunks(std::size_t amplitude_bytes, int chunk_bits)
{
    const double state_bytes = std::ldexp(static_cast<double>(amplitude_bytes), static_cast<int>(m_state_qubits));
    const bool first_level = state_bytes <= kCachedStateBytes;
    const double chunk_bytes = first_level ? kFirstLevelChunkBytes : kSecondLevelChunkBytes;
    const auto bits = chunk_bits >= 0 ? static_cast<uint64_t>(chunk_bits)
                                      : static_cast<uint64_t>(std::log2(chunk_bytes / static_cast<double>(amplitude_bytes)));
    m_chunk_bits = bits < m_state_qubits ? bits : 0;
    // Inside second-level chunks, runs of calls on qubits inside a
    // first-level chunk go over those one after another.
    const auto inner = static_cast<uint64_t>(std::log2(kFirstLevelChunkBytes / static_cast<double>(amplitude_bytes)));
    m_inner_bits = chunk_bits < 0 && !first_level && inner < m_chunk_bits ? inner : 0;
    std::size_t count = 0;
    for (const BlockStep& step : m_steps)
        count += step.way == BlockWay::Gates ? step.gates.size() : 1;
    // The items in the program's order, with the qubits each acts on.
    std::vector<Item> items;
    std::vector<uint64_t> masks;
    items.reserve(count);
    masks.reserve(count);
    m_items.reserve(count);
    const auto add = [&](Item item) {
        masks.push_back(item_mask(item));
        if (item.chunked && m_inner_bits != 0)
            item.inner = goes_inner(item.call, masks.back(), m_inner_bits);
        items.push_back(item);
    };
    for (std::size_t s = 0; s < m_steps.size(); ++s) {
        const BlockStep& step = m_steps[s];
        Item item;
        item.step = static_cast<uint32_t>(s);
        item.call.step = item.step;
        if (step.way == BlockWay::Gates) {
            for (std::size_t g = 0; g < step.gates.size(); ++g) {
                item.gate = static_cast<uint32_t>(g);
                item.chunked = m_chunk_bits != 0 && gate_chunk_call(step.gates[g], m_chunk_bits, m_state_qubits,
                                                                    item.call, m_steps[s].entries);
                item.call.step = item.step;
                add(item);
            }
            continue;
        }
        // A diagonal or monomial block sets up its tables per call, which a
        // first-level chunk does not repay (the Fourier transform at 16
        // qubits: 20 % more time with them chunked).
        const bool tables = step.way == BlockWay::Diagonal || step.way == BlockWay::Monomial;
        item.chunked = m_chunk_bits != 0 && step.qubits.back() < m_chunk_bits && !(tables && first_level);
        switch (step.way) {
        case BlockWay::Dense:
            item.call.kind = ChunkCall::Kind::Dense;
            break;
        case BlockWay::Sequence:
            item.call.kind = ChunkCall::Kind::Sequence;
            break;
        case BlockWay::Diagonal:
            item.call.kind = ChunkCall::Kind::Diagonal;
            break;
        case BlockWay::Monomial:
            item.call.kind = ChunkCall::Kind::Monomial;
            break;
        case BlockWay::Gates:
            break;
        }
        add(item);
    }
    // Each run of chunked calls costs a pass over the state whatever its
    // length, so items on disjoint qubits (which commute) are reordered to
    // make the runs fewer: the next item is the first one of the current
    // run's kind that acts on no qubit of an item before it still waiting,
    // and only when there is none does a run of the other kind begin. Within
    // a chunked run, one inside first-level chunks after another such goes
    // first, so that they go over those together.
    //
    // An item waits for no earlier one once the item before it on each of
    // its qubits is placed (the items placed on a qubit are always the first
    // ones on it), so the items free to go are kept by kind, chunked or not
    // and inside first-level chunks or not, each kind's lowest first.
    const std::size_t n = items.size();
    std::vector<uint32_t> waits(n, 0);
    std::vector<uint32_t> next_begin(n + 1, 0), next_on;
    {
        // The successors of each item: the next item on each of its qubits.
        std::vector<std::pair<uint32_t, uint32_t>> edges;
        edges.reserve(2 * n);
        uint32_t last[64];
        std::fill(std::begin(last), std::end(last), ~uint32_t{0});
        for (std::size_t i = 0; i < n; ++i)
            for (uint64_t m = masks[i]; m != 0; m &= m - 1) {
                uint32_t& before = last[__builtin_ctzll(m)];
                if (before != ~uint32_t{0}) {
                    edges.emplace_back(before, static_cast<uint32_t>(i));
                    ++next_begin[before + 1];
                    ++waits[i];
                }
                before = static_cast<uint32_t>(i);
            }
        for (std::size_t i = 0; i < n; ++i)
            next_begin[i + 1] += next_begin[i];
        next_on.resize(edges.size());
        std::vector<uint32_t> fill(next_begin.begin(), next_begin.end() - 1);
        for (const auto& [from, to] : edges)
            next_on[fill[from]++] = to;
    }
    // Items free to go by kind (2 * chunked + inner), each a heap of the lowest first.
    std::vector<uint32_t> ready[4];
    const auto kind_of = [&](std::size_t i) { return (items[i].chunked ? 2 : 0) + (items[i].inner ? 1 : 0); };
    const auto lowest_first = [](uint32_t x, uint32_t y) { return x > y; };
    const auto release = [&](std::size_t i) {
        std::vector<uint32_t>& heap = ready[kind_of(i)];
        heap.push_back(static_cast<uint32_t>(i));
        std::push_heap(heap.begin(), heap.end(), lowest_first);
    };
    for (std::size_t i = 0; i < n; ++i)
        if (waits[i] == 0)
            release(i);
    bool chunked = !items.empty() && items.front().chunked;
    bool last_inner = false;
    for (std::size_t placed = 0; placed < n; ++placed) {
        const int run = chunked ? 2 : 0, other = chunked ? 0 : 2;
        std::vector<uint32_t>* from = &ready[run + (last_inner ? 1 : 0)];
        if (from->empty())
            from = &ready[run + (last_inner ? 0 : 1)];
        if (from->empty()) {
            // The first waiting item, which starts a run of the other kind.
            std::vector<uint32_t>& outside = ready[other];
            std::vector<uint32_t>& inside = ready[other + 1];
            from = inside.empty() || (!outside.empty() && outside.front() < inside.front()) ? &outside : &inside;
        }
        std::pop_heap(from->begin(), from->end(), lowest_first);
        const std::size_t next = from->back();
        from->pop_back();
        for (uint32_t e = next_begin[next]; e < next_begin[next + 1]; ++e)
            if (--waits[next_on[e]] == 0)
                release(next_on[e]);
        const Item& item = items[next];
        chunked = item.chunked;
        last_inner = item.inner;
        if (m_runs.empty() || m_runs.back().chunked != item.chunked)
            m_runs.push_back({item.chunked, m_items.size(), m_items.size()});
        m_items.push_back(item);
        ++m_runs.back().end;
        if (item.chunked)
            m_chunk_needs |= item.call.need;
    }
    // Where the state is larger than the caches, runs of whole-state calls
    // may go over gathered buffers.
    if (m_chunk_bits != 0 && m_gather_qubits > 0)
        gather_whole_runs(amplitude_bytes, std::min<uint64_t>(static_cast<uint64_t>(m_gather_qubits), m_chunk_bits));
    else if (m_chunk_bits != 0 && m_gather_qubits < 0 && chunk_bits < 0 && state_bytes >= kGatherStateBytes)
        gather_whole_runs(amplitude_bytes, std::min(kGatherQubits, m_chunk_bits));
    fuse_whole_calls(amplitude_bytes);
}

namespace {

// Qubits of the largest sequence several whole-state calls are fused into
// (Kernels::gate_sequence takes groups of up to 64 amplitudes).
constexpr std::size_t kMaxFusedQubits = 6;
// How far ahead a group looks for calls to take in.
constexpr std::size_t kFuseLookahead = 16;

// `op`, an op on the bits of `from`, as one on the same qubits among `to`.
Kernels::LocalOp reframe(Kernels::LocalOp op, const Qubits& from, const Qubits& to)
{
    const auto bit = [&](std::size_t local) {
        return static_cast<uint8_t>(std::lower_bound(to.begin(), to.end(), from[local]) - to.begin());
    };
    uint8_t control = 0;
    for (std::size_t k = 0; k < from.size(); ++k)
        if ((op.control >> k) & 1U)
            control = static_cast<uint8_t>(control | (1U << bit(k)));
    op.a = bit(op.a);
    op.b = op.width == 2 ? bit(op.b) : 0;
    op.control = control;
    return op;
}

} // namespace

// A whole-state call costs at least a pass from memory, so consecutive whole
// calls whose qubits together are at most six go as one sequence when the
// model says that is cheaper: every call's ops on groups of up to 64
// amplitudes, one pass instead of one per call. Calls of the Sequence,
// Diagonal and Monomial ways bring their ops, gates and two-qubit dense
// blocks their matrices; dense blocks of three and four qubits stay whole
// (their 16 x 16 products are no ops). Only where the state is larger than a
// core's cache: there a pass is what each call costs.
void BlockRoad::fuse_whole_calls(std::size_t amplitude_bytes)
{
    const double state_bytes = std::ldexp(static_cast<double>(amplitude_bytes), static_cast<int>(m_state_qubits));
    if (state_bytes <= kCachedStateBytes)
        return;
    const Model model = model_for(amplitude_bytes, m_state_qubits);
    const auto qubits_of = [&](const Item& item) {
        const BlockStep& step = m_steps[item.step];
        if (step.way != BlockWay::Gates)
            return step.qubits;
        const QGate& gate = step.gates[item.gate];
        Qubits qubits = gate.m_targets;
        qubits.insert(qubits.end(), gate.m_controls.begin(), gate.m_controls.end());
        std::sort(qubits.begin(), qubits.end());
        return qubits;
    };
    // The gate an item applies when it is one gate of at most two qubits.
    const auto lone_gate = [&](const Item& item) -> const QGate* {
        const BlockStep& step = m_steps[item.step];
        const QGate* gate = step.way == BlockWay::Gates                                  ? &step.gates[item.gate]
                            : step.way == BlockWay::Dense && step.qubits.size() <= 2 ? &step.gates.front()
                                                                                       : nullptr;
        if (gate == nullptr || gate->m_targets.size() + gate->m_controls.size() > 2 ||
            gate_traits(gate->gate_type()).kernel == GateKernel::NoOp)
            return nullptr;
        return gate;
    };
    const auto fusible = [&](const Item& item) {
        if (item.chunked)
            return false;
        const BlockWay way = m_steps[item.step].way;
        return way == BlockWay::Sequence || way == BlockWay::Diagonal || way == BlockWay::Monomial ||
               lone_gate(item) != nullptr;
    };
    const auto flops_of = [&](const Item& item) {
        if (const QGate* gate = lone_gate(item)) {
            const PlannedOp p = plan_op(*gate, qubits_of(item));
            return p.monomial ? std::max(p.flops, model.move_flops) : p.flops;
        }
        return m_steps[item.step].flops;
    };
    const auto cost_of = [&](const Item& item) {
        const BlockStep& step = m_steps[item.step];
        return step.way == BlockWay::Gates ? model.gate_cost(step.gates[item.gate]) : step.cost;
    };
    const auto sequence_cost = [&](const Qubits& qubits, double flops) {
        return model.sequence_cost(flops, qubits.front() < model.tile_bits);
    };
    const auto merge = [](const Qubits& a, const Qubits& b) {
        Qubits u;
        std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(u));
        return u;
    };

    const auto mask_of = [](const Qubits& qubits) {
        uint64_t mask = 0;
        for (auto q : qubits)
            mask |= q < 64 ? uint64_t{1} << q : ~uint64_t{0};
        return mask;
    };

    std::vector<Item> items;
    std::vector<Run> runs;
    std::vector<bool> taken(m_items.size(), false);
    std::vector<std::size_t> group;
    items.reserve(m_items.size());
    for (const Run& run : m_runs) {
        runs.push_back(run);
        runs.back().begin = runs.back().end = items.size();
        for (std::size_t i = run.begin; i < run.end; ++i) {
            if (taken[i])
                continue;
            if (run.chunked || !fusible(m_items[i])) {
                items.push_back(m_items[i]);
                continue;
            }
            // Calls further on join the group while each costs less in it
            // than on its own and commutes with the calls it moves ahead of
            // (no qubit in common).
            Qubits qubits = qubits_of(m_items[i]);
            double flops = flops_of(m_items[i]);
            double cost = cost_of(m_items[i]);
            group.assign(1, i);
            uint64_t passed = 0;
            for (std::size_t j = i + 1; j < run.end && j <= i + kFuseLookahead; ++j) {
                if (taken[j])
                    continue;
                const Qubits other = qubits_of(m_items[j]);
                const uint64_t mask = mask_of(other);
                bool joins = fusible(m_items[j]) && (mask & passed) == 0;
                Qubits wider;
                double more = 0, fused = 0;
                if (joins) {
                    wider = merge(qubits, other);
                    more = flops + flops_of(m_items[j]);
                    fused = sequence_cost(wider, more);
                    joins = wider.size() <= kMaxFusedQubits && fused < cost + cost_of(m_items[j]);
                }
                if (!joins) {
                    passed |= mask;
                    continue;
                }
                qubits = std::move(wider);
                flops = more;
                cost = fused;
                group.push_back(j);
            }
            if (group.size() == 1) {
                items.push_back(m_items[i]);
                continue;
            }
            BlockStep step;
            step.way = BlockWay::Sequence;
            step.cost = cost;
            step.flops = flops;
            double parts = 0;
            for (std::size_t k : group) {
                taken[k] = true;
                const Item& item = m_items[k];
                parts += cost_of(item);
                if (const QGate* gate = lone_gate(item)) {
                    step.ops.push_back(plan_op(*gate, qubits).op);
                    continue;
                }
                const BlockStep& part = m_steps[item.step];
                for (const auto& op : part.ops)
                    step.ops.push_back(reframe(op, part.qubits, qubits));
            }
            step.qubits = std::move(qubits);
            m_road_cost += cost - parts;
            m_fused_calls += group.size();
            Item item;
            item.fused = true;
            item.step = static_cast<uint32_t>(m_fused.size());
            m_fused.push_back(std::move(step));
            items.push_back(item);
        }
        runs.back().end = items.size();
    }
    m_items = std::move(items);
    m_runs = std::move(runs);
}

// Runs of whole-state calls (after the reordering) go over gathered buffers
// where that saves more passes than the buffers cost: a call's saving is the
// memory traffic its arithmetic does not hide (the fraction of the state it
// touches times 1 - flops / F), so runs of phases, exchanges and single gates
// gather and runs of arithmetic-bound blocks stay whole. Measured at 24
// qubits, gathering every call in a cache-sized buffer made the random and
// cheap circuits no quicker in float and slower in double: their sequences
// and dense blocks cost about as much in a core's cache as from memory.
void BlockRoad::gather_whole_runs(std::size_t amplitude_bytes, uint64_t gather)
{
    const Model model = model_for(amplitude_bytes, m_state_qubits);
    const auto gain_of = [&](const Item& item) {
        const BlockStep& step = m_steps[item.step];
        double touched = 1.0, flops = 0.0;
        switch (step.way) {
        case BlockWay::Gates: {
            const QGate& gate = step.gates[item.gate];
            const KernelCost k = kernel_cost(gate_traits(gate.gate_type()).kernel, gate.m_targets.size());
            touched = k.touched;
            for (auto c : gate.m_controls)
                touched *= c < model.line_bits ? 1.0 : 0.5;
            if (touched < 1.0)
                touched = model.line_touched(touched, gate.m_targets);
            flops = k.flops;
            break;
        }
        case BlockWay::Dense:
            flops = 8.0 * std::ldexp(1.0, static_cast<int>(step.qubits.size())) - 2.0;
            break;
        case BlockWay::Sequence:
            flops = step.flops;
            break;
        case BlockWay::Diagonal:
        case BlockWay::Monomial:
            flops = 6.0;
            break;
        }
        return touched * std::max(0.0, 1.0 - flops / model.flops_per_pass);
    };
    std::vector<Item> items = std::move(m_items);
    std::vector<Run> runs = std::move(m_runs);
    m_items.clear();
    m_runs.clear();
    std::vector<Item> part;
    std::vector<uint64_t> masks;
    std::vector<double> gains;
    for (const Run& run : runs) {
        if (run.chunked) {
            m_runs.push_back(run);
            m_runs.back().begin = m_items.size();
            m_items.insert(m_items.end(), items.begin() + static_cast<std::ptrdiff_t>(run.begin),
                           items.begin() + static_cast<std::ptrdiff_t>(run.end));
            m_runs.back().end = m_items.size();
            continue;
        }
        part.assign(items.begin() + static_cast<std::ptrdiff_t>(run.begin),
                    items.begin() + static_cast<std::ptrdiff_t>(run.end));
        masks.clear();
        gains.clear();
        // Sizes given by the caller gather every run.
        const bool weigh = m_gather_qubits < 0;
        for (const Item& item : part) {
            masks.push_back(item_mask(item));
            if (weigh)
                gains.push_back(gain_of(item));
        }
        const std::size_t items_before = m_items.size(), runs_before = m_runs.size();
        plan_gathered(part, masks, gains, gather);
        // A run that gathers nothing keeps its order, and so its fusing.
        if (std::none_of(m_runs.begin() + static_cast<std::ptrdiff_t>(runs_before), m_runs.end(),
                         [](const Run& r) { return r.chunked; })) {
            m_items.resize(items_before);
            m_runs.resize(runs_before);
            for (const Item& item : part)
                push_whole(item);
        }
    }
}

std::size_t BlockRoad::chunked_calls() const
{
    return static_cast<std::size_t>(
        std::count_if(m_items.begin(), m_items.end(), [](const Item& item) { return item.chunked; }));
}

std::vector<BlockRoad::PlannedCall> BlockRoad::planned_calls() const
{
    std::vector<PlannedCall> calls;
    calls.reserve(m_items.size());
    for (const Item& item : m_items)
        calls.push_back({item.step, item.gate, item.chunked, item.inner, item.fused, item.call});
    return calls;
}

std::size_t BlockRoad::whole_calls() const { return m_items.size() - chunked_calls(); }

std::size_t BlockRoad::gathered_runs() const
{
    return static_cast<std::size_t>(
        std::count_if(m_runs.begin(), m_runs.end(), [](const Run& run) { return run.chunked && run.gathered; }));
}

std::size_t BlockRoad::gathered_calls() const
{
    std::size_t count = 0;
    for (const Run& run : m_runs)
        count += run.chunked && run.gathered ? run.end - run.begin : 0;
    return count;
}

std::size_t BlockRoad::inner_calls() const
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < m_items.size();) {
        std::size_t end = i;
        while (end < m_items.size() && m_items[end].inner)
            ++end;
        count += end >= i + 2 ? end - i : 0;
        i = std::max(end, i + 1);
    }
    return count;
}

template <class T>
void BlockRoad::apply_whole(QuantumState<QStateCPU<T>>& machine, const Item& item) const
{
    QStateCPU<T>& state = machine.state();
    if (item.fused) {
        const BlockStep& fused = m_fused[item.step];
        state.apply_gate_sequence(fused.qubits, fused.ops);
        return;
    }
    const BlockStep& step = m_steps[item.step];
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
void BlockRoad::apply_calls(std::complex<T>* chunk, uint64_t base, const Run& run) const
{
    const uint64_t bits = run.bits != 0 ? run.bits : m_chunk_bits;
    const auto qubits_of = [&](const Item& item) {
        return item.qubits == kOwnQubits ? m_steps[item.call.step].qubits.data() : m_qubit_lists[item.qubits].data();
    };
    for (std::size_t i = run.begin; i < run.end;) {
        // Two or more calls in a row inside first-level chunks go over
        // those one after another.
        std::size_t end = i;
        while (end < run.end && m_items[end].inner)
            ++end;
        if (end >= i + 2) {
            const uint64_t inner = uint64_t{1} << m_inner_bits;
            for (uint64_t at = 0; at < (uint64_t{1} << bits); at += inner) {
                const Kernels::StateView<T> part{chunk + at, m_inner_bits};
                for (std::size_t k = i; k < end; ++k) {
                    const Item& item = m_items[k];
                    if ((base & item.call.need) == item.call.need)
                        apply_chunk_call(part, item.call, m_steps[item.call.step], qubits_of(item));
                }
            }
            i = end;
            continue;
        }
        const Item& item = m_items[i];
        if ((base & item.call.need) == item.call.need)
            apply_chunk_call(Kernels::StateView<T>{chunk, bits}, item.call, m_steps[item.call.step], qubits_of(item));
        ++i;
    }
}

template <class T>
void BlockRoad::apply_chunked(QStateCPU<T>& state, const Run& run, std::complex<T>* buffer) const
{
    std::complex<T>* data = state.writable_state(true).data();
    const uint64_t bits = run.bits != 0 ? run.bits : m_chunk_bits;
    const uint64_t chunk = uint64_t{1} << bits;
    const uint64_t end = uint64_t{1} << state.qubits_num();
    if (!run.gathered) {
        for (uint64_t base = 0; base < end; base += chunk)
            apply_calls(data + base, base, run);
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
            acts = (base & m_items[i].call.need) == m_items[i].call.need;
        if (!acts)
            continue;
        for (uint64_t j = 0; j < segments; ++j)
            std::copy_n(data + from + offsets[j], segment, buffer + (j << run.low));
        apply_calls(buffer, base, run);
        for (uint64_t j = 0; j < segments; ++j)
            std::copy_n(buffer + (j << run.low), segment, data + from + offsets[j]);
    }
}

template <class T>
void BlockRoad::apply(QuantumState<QStateCPU<T>>& machine) const
{
    QStateCPU<T>& state = machine.state();
    // Every call must lie inside the state, its chunk and the qubits it needs
    // (a buffer numbers a qubit no lower than the state does), and every
    // buffer's qubits inside the state.
    const bool chunks = state.qubits_num() > m_chunk_bits && (m_chunk_needs >> state.qubits_num()) == 0;
    const bool gathers = chunks && (m_gather_high >> state.qubits_num()) == 0;
    std::vector<std::complex<T>> buffer;
    for (const auto& run : m_runs) {
        if (run.chunked && chunks && (!run.gathered || gathers)) {
            if (run.gathered && buffer.size() < (std::size_t{1} << run.bits))
                buffer.resize(std::size_t{1} << m_chunk_bits);
            apply_chunked(state, run, buffer.data());
            continue;
        }
        for (std::size_t i = run.begin; i < run.end; ++i)
            apply_whole(machine, m_items[i]);
    }
}

template void BlockRoad::apply<double>(QuantumState<QStateCPU<double>>&) const;
template void BlockRoad::apply<float>(QuantumState<QStateCPU<float>>&) const;

} // namespace Tavrin3
