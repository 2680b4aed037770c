#include "Operators/HermitianPart.h"

#include <algorithm>
#include <cstdint>

#include "Core/QuantumMachine/CPUQVM/OverlapKernels.h"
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

// dst[i - begin] += sum over terms of k(i) src[i ^ flip] for i in [begin,
// begin + len), len a power of two no longer than the vector; both as
// interleaved real and imaginary parts.
void add_terms(const std::vector<ChunkTerm>& terms, const double* src, uint64_t begin, uint64_t len, double* dst)
{
    for (const ChunkTerm& t : terms) {
        const uint64_t run = std::min(t.run, len);
        for (uint64_t base = begin; base < begin + len; base += run) {
            const double k = (__builtin_popcountll(base & t.sign) & 1) ? -t.scale : t.scale;
            const double* x = src + 2 * (base ^ t.flip);
            double* y = dst + 2 * (base - begin);
            if (t.imaginary) {
                for (uint64_t j = 0; j < 2 * run; j += 2) {
                    y[j] += -k * x[j + 1];
                    y[j + 1] += k * x[j];
                }
            } else {
                for (uint64_t j = 0; j < 2 * run; ++j)
                    y[j] += k * x[j];
            }
        }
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
