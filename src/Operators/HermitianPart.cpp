#include "Operators/HermitianPart.h"

#include <algorithm>
#include <cstdint>

#include "Core/QuantumMachine/CPUQVM/Kernels/OverlapKernels.h"
#include "PauliMasks.h"

namespace Tavrin3 {

namespace {

using cd = std::complex<double>;
using HamiltonianPauli::PauliMasks;

// Amplitudes per chunk: the chunk being written (64 KiB) stays in the
// second-level cache while every term adds to it.
constexpr uint64_t kChunk = 4096;

// A term c P as the chunk loop adds it: out[i] += k(i) in[i ^ flip], with
// k(i) = (-1)^|i & sign| scale, times i when `imaginary`. Both the sign and
// the source's offset stay fixed over aligned runs of `run` indices, run
// being the term's lowest letter bit (or the whole vector without letters).
struct ChunkTerm {
    uint64_t flip, sign, run;
    double scale; // multiplier times (-i)^y, which is real or imaginary
    bool imaginary;
};

ChunkTerm chunk_term(const PauliMasks& m, double multiplier, uint64_t size)
{
    const cd a = HamiltonianPauli::times_minus_i_power(m.y_count, cd(multiplier, 0.0));
    const uint64_t letters = m.flip | m.sign;
    const uint64_t run = letters == 0 ? size : uint64_t{1} << __builtin_ctzll(letters);
    const bool imaginary = m.y_count % 2 == 1;
    return {m.flip, m.sign, run, imaginary ? a.imag() : a.real(), imaginary};
}

// A letter flipping a qubit beyond the vector maps every amplitude outside it.
bool flips_outside(const PauliMasks& m, uint64_t size)
{
    return (m.flip != 0 || m.flip_beyond_64) && !HamiltonianPauli::flips_stay_inside(m, size);
}

// Runs shorter than this (a letter on one of the lowest qubits) are taken a
// block of this many amplitudes at a time instead.
constexpr uint64_t kBlock = 8;

// One amplitude, (real, imaginary), at the alignment of a double.
typedef double Pair __attribute__((vector_size(16), aligned(8)));
typedef int64_t PairIndex __attribute__((vector_size(16)));

// The term added to dst[i - begin] for i in [begin, begin + len), one run
// at a time: src[i ^ flip] times +-scale, its parts swapped first for an
// imaginary scale, i s (a + ib) = (-s b, s a).
template <bool Imaginary>
void add_runs(const ChunkTerm& t, const double* src, uint64_t begin, uint64_t len, double* dst)
{
    const uint64_t run = std::min(t.run, len);
    const Pair scale = Imaginary ? Pair{-t.scale, t.scale} : Pair{t.scale, t.scale};
    const Pair* pairs = reinterpret_cast<const Pair*>(src);
    for (uint64_t base = begin; base < begin + len; base += run) {
        const Pair k = (__builtin_popcountll(base & t.sign) & 1) ? -scale : scale;
        const Pair* __restrict x = pairs + (base ^ t.flip);
        Pair* __restrict y = reinterpret_cast<Pair*>(dst) + (base - begin);
        for (uint64_t j = 0; j < run; ++j) {
            if constexpr (Imaginary)
                y[j] += k * __builtin_shuffle(x[j], PairIndex{1, 0});
            else
                y[j] += k * x[j];
        }
    }
}

// The same for a term whose runs are shorter than a block (len a multiple of
// kBlock): inside every block the letters below the block's size swap and
// sign the amplitudes in one pattern, so the sign of the letters above is
// found once per block, not once per short run. Each product is the same
// (+-scale times an amplitude part) as run by run.
template <bool Imaginary>
void add_blocks(const ChunkTerm& t, const double* src, uint64_t begin, uint64_t len, double* dst)
{
    const uint64_t low_flip = t.flip & (kBlock - 1);
    // Amplitude j of a block gains pattern[j] times its source, as above.
    Pair pattern[kBlock];
    for (uint64_t j = 0; j < kBlock; ++j) {
        const double k = (__builtin_popcountll(j & t.sign) & 1) ? -t.scale : t.scale;
        pattern[j] = Imaginary ? Pair{-k, k} : Pair{k, k};
    }
    const Pair* pairs = reinterpret_cast<const Pair*>(src);
    for (uint64_t base = begin; base < begin + len; base += kBlock) {
        const bool negate = (__builtin_popcountll(base & t.sign) & 1) != 0;
        const Pair* __restrict x = pairs + (base ^ (t.flip & ~(kBlock - 1)));
        Pair* __restrict y = reinterpret_cast<Pair*>(dst) + (base - begin);
        for (uint64_t j = 0; j < kBlock; ++j) {
            Pair from = x[j ^ low_flip];
            if constexpr (Imaginary)
                from = __builtin_shuffle(from, PairIndex{1, 0});
            y[j] += (negate ? -pattern[j] : pattern[j]) * from;
        }
    }
}

// dst[i - begin] += sum over terms of k(i) src[i ^ flip] for i in [begin,
// begin + len), len a power of two no longer than the vector; both as
// interleaved real and imaginary parts.
void add_terms(const std::vector<ChunkTerm>& terms, const double* src, uint64_t begin, uint64_t len, double* dst)
{
    for (const ChunkTerm& t : terms) {
        const bool blocks = t.run < kBlock && len >= kBlock;
        if (t.imaginary)
            (blocks ? add_blocks<true> : add_runs<true>)(t, src, begin, len, dst);
        else
            (blocks ? add_blocks<false> : add_runs<false>)(t, src, begin, len, dst);
    }
}

// <in| T |in> for the sum T of the terms, one chunk of T in at a time, so
// that T in is never stored whole.
cd chunked_overlap(const std::vector<ChunkTerm>& terms, const std::vector<cd>& in)
{
    const uint64_t size = in.size();
    if (terms.empty() || size == 0)
        return 0.0;
    const uint64_t chunk = std::min<uint64_t>(size, kChunk);
    const uint64_t chunk_qubits = static_cast<uint64_t>(__builtin_ctzll(chunk));
    std::vector<cd> part(chunk);
    const double* src = reinterpret_cast<const double*>(in.data());
    double* dst = reinterpret_cast<double*>(part.data());
    cd total = 0.0;
    for (uint64_t begin = 0; begin < size; begin += chunk) {
        std::fill(part.begin(), part.end(), cd(0.0, 0.0));
        add_terms(terms, src, begin, chunk, dst);
        total += Kernels::inner_product<double>(in.data() + begin, part.data(), chunk_qubits);
    }
    return total;
}

} // namespace

void apply_hermitian_part(const PauliOperator& op, const std::vector<cd>& in, std::vector<cd>& out)
{
    const uint64_t size = in.size();
    std::vector<ChunkTerm> terms;
    for (const auto& entry : op.term_map()) {
        const PauliMasks m = HamiltonianPauli::pauli_masks(entry.second);
        if (!flips_outside(m, size))
            terms.push_back(chunk_term(m, entry.second.coef().real(), size));
    }
    out.assign(size, cd(0.0, 0.0));
    const double* src = reinterpret_cast<const double*>(in.data());
    double* dst = reinterpret_cast<double*>(out.data());
    const uint64_t chunk = std::min<uint64_t>(size, kChunk);
    for (uint64_t begin = 0; begin < size; begin += chunk)
        add_terms(terms, src, begin, chunk, dst + 2 * begin);
}

double hermitian_part_expectation(const PauliOperator& op, const std::vector<cd>& in)
{
    const uint64_t size = in.size();
    std::vector<ChunkTerm> terms;
    double letterless = 0.0;
    for (const auto& entry : op.term_map()) {
        const PauliMasks m = HamiltonianPauli::pauli_masks(entry.second);
        const double re_coef = entry.second.coef().real();
        if (m.flip == 0 && !m.flip_beyond_64 && m.sign == 0)
            letterless += re_coef;
        else if (!flips_outside(m, size))
            terms.push_back(chunk_term(m, re_coef, size));
    }
    return chunked_overlap(terms, in).real() + letterless;
}

cd pauli_string_expectation(const HamiltonianPauli::PauliTerm& term, const std::vector<cd>& in)
{
    const PauliMasks m = HamiltonianPauli::pauli_masks(term);
    if (flips_outside(m, in.size()))
        return 0.0;
    return chunked_overlap({chunk_term(m, 1.0, in.size())}, in);
}

} // namespace Tavrin3
