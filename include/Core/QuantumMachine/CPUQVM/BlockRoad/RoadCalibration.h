#pragma once
/// The numbers the block road's cost model is calibrated with: the kernels'
/// weights per vector variant and precision, the cache sizes that decide
/// where the state lives, and the thresholds of its planning decisions. The
/// model that reads them is RoadCostModel.h; how they were measured is in
/// benchmarks/HISTORY.md ("Cost model calibration").

#include <cstddef>
#include <cstdint>

namespace Tavrin3 {

/// One vector variant's weights in one precision, for states larger than a
/// core's cache.
struct KernelWeights {
    /// F: flops per amplitude that take as long as one pass over the state.
    double flops_per_pass;
    /// Passes a sequence spends moving its groups into lanes and back.
    double sequence_overhead;
    /// Least flops per amplitude a monomial op costs inside a sequence.
    double move_flops;
    /// The diagonal kernel's cost per pass of the amplitudes it touches.
    double element_passes;
    /// The monomial kernel's cost per pass of the amplitudes it touches.
    double monomial_passes;
    /// The sequence kernel's time against the model's figure.
    double sequence_weight;
    /// Again, for a sequence with a qubit inside a tile of groups.
    double scattered_sequence;
    /// The dense kernel's time against the model's figure.
    double dense_weight;
};

/// The cost model's calibration. A default-constructed one is the calibration
/// the machine plans with; a planner handed another plans by it instead.
struct RoadCalibration {
    /// Indexed [variant: baseline, AVX2, AVX-512][precision: double, float].
    KernelWeights weights[3][2] = {
        // Baseline: F read off its own kernels; the weights at the model's own figure, float's element kernels at 2.
        {{30.0, 0.5, 12.0, 1.0, 1.0, 1.0, 1.0, 1.0}, {18.0, 0.5, 12.0, 2.0, 2.0, 1.0, 1.0, 1.0}},
        // AVX2: read off its kernels at 24 qubits; sequences dearer than modelled, dense products in float cheaper.
        {{60.0, 0.5, 12.0, 1.0, 1.0, 1.4, 1.1, 1.5}, {24.0, 0.5, 12.0, 2.0, 2.0, 1.15, 2.0, 0.8}},
        // AVX-512: the block kernels on 512-bit vectors, read off the random circuit's blocks taken whole.
        {{60.0, 0.5, 12.0, 1.2, 1.8, 0.95, 1.1, 0.85}, {24.0, 0.5, 12.0, 1.25, 1.5, 0.65, 1.4, 0.75}},
    };

    /// A cache line: for a qubit inside one, halving the amplitudes a gate touches saves no line.
    std::size_t cache_line_bytes = 64;
    /// States up to this size take their gates as they stand: planning a block costs as much as a pass.
    double small_state_bytes = 256.0 * 1024;
    /// States up to this size stay in a core's cache, where the weights below replace the table's.
    double cached_state_bytes = 4.0 * 1024 * 1024;
    /// There a pass is this many times quicker against the arithmetic (F divided by it).
    double cached_arithmetic = 3.0;
    /// There the dense kernels' gathers and row sums cannot hide behind memory traffic.
    double cached_dense = 2.0;
    /// There the prefetchers follow the monomial kernel's rows (up to 16 lines) less well than a gate's.
    double cached_monomial = 2.5;
    /// There the sequence kernel costs a little more than the model gives.
    double cached_sequence = 1.15;
    /// There, in float, a sequence with a qubit inside a tile gathers its groups while the gates run on vectors.
    double cached_scattered_float_sequence = 2.0;
    /// There, with AVX-512 in float, a sequence's fixed part weighs more than F says.
    double cached_wide_float_sequence = 1.6;
    /// There, with AVX-512 in float, a sequence's arithmetic runs this many times quicker than F says.
    double cached_wide_float_arithmetic = 2.0;
    /// There, with AVX-512 in float, a sequence with a qubit among a vector's lanes exchanges lane bits at this cost.
    double cached_wide_scattered_float_sequence = 1.4;

    /// Chunks of states in a core's second-level cache, and inner chunks: a first-level data cache holds them.
    double first_level_chunk_bytes = 32.0 * 1024;
    /// Chunks of states larger than a core's cache: a second-level cache holds them.
    double second_level_chunk_bytes = 1024.0 * 1024;
    /// Qubits above the low ones a gathered buffer takes in: six made the Fourier transform's runs fewest.
    uint64_t gather_qubits = 6;
    /// Only states this large gather: the last-level cache holds smaller ones in part, where gathering lost.
    double gather_state_bytes = 64.0 * 1024 * 1024;
    /// A run over the state's own chunks costs a pass whatever its length.
    double chunked_run_passes = 1.0;
    /// A gathered run costs its copies in and out: about three passes.
    double gathered_run_passes = 3.0;

    /// Waiting calls a gathered run looks through for one that fits: wider windows seldom find more.
    std::size_t gather_lookahead = 64;
    /// Gates with more qubits above the low ones than this are tried only with all of them inside a buffer.
    std::size_t subset_qubits = 4;
    /// Calls further on that a fused sequence looks through to take in.
    std::size_t fuse_lookahead = 16;
};

} // namespace Tavrin3
