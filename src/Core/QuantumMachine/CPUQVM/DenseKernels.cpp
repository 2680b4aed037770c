/*
 * Applies a dense 2^m x 2^m complex matrix to m qubits of a state vector, on each block of
 * amplitudes that for_each_run yields for the target and control bits. prepare splits the applied
 * matrix into real and imaginary columns and computes each local basis state's offset.
 * apply_blocks then gathers a block's 2^m amplitudes through those offsets, multiplies them lane
 * by lane and scatters the results back. dense_matrix picks a compile-time dimension with stack
 * scratch and FixedMatrix for m from 1 to 5, and heap scratch with DynamicMatrix otherwise.
 */
#include "Core/QuantumMachine/CPUQVM/StateKernels.h"

#include <vector>

#include "AppliedMatrix.h"
#include "BlockLoop.h"

namespace Tavrin3::Kernels {

namespace {

using Detail::for_each_run;

// Scratch of one call: the applied matrix column by column with its real and
// imaginary parts apart (so the product loop over the row index is a plain
// vector loop), the block's gathered amplitudes, the new amplitudes and the
// block's index offsets.
template <class T>
struct DenseScratch {
    T* ure;
    T* uim;
    T* vr;
    T* vi;
    T* accr;
    T* acci;
    // offset[c] is how far local basis state c lies from the block's base amplitude, counted in
    // amplitudes.
    uint64_t* offset;
};

template <class T>
void prepare(std::size_t dim, const uint64_t* qubits, std::size_t m, const Complex* u, bool adjoint,
             const DenseScratch<T>& w)
{
    // ure/uim[c * dim + r] hold entry (r, c) of the applied matrix.
    for (std::size_t c = 0; c < dim; ++c)
        for (std::size_t r = 0; r < dim; ++r) {
            const Complex e = Detail::applied_entry(u, dim, r, c, adjoint);
            w.ure[c * dim + r] = static_cast<T>(e.real());
            w.uim[c * dim + r] = static_cast<T>(e.imag());
        }
    // Bit k of c selects qubits[k]. For example, with qubits {3, 0}, c = 1 gives 8, c = 2 gives 1
    // and c = 3 gives 9.
    for (std::size_t c = 0; c < dim; ++c) {
        uint64_t off = 0;
        for (std::size_t k = 0; k < m; ++k)
            if ((c >> k) & 1U)
                off += uint64_t{1} << qubits[k];
        w.offset[c] = off;
    }
}

// Fixed sizes hold the matrix columns and the sums in generic vectors of the
// build target's vector width (at most one column), one lane per row; each
// lane computes exactly what block_product computes for its row.
#if defined(__AVX512F__)
constexpr std::size_t kVectorBytes = 64;
#elif defined(__AVX__)
constexpr std::size_t kVectorBytes = 32;
#else
constexpr std::size_t kVectorBytes = 16;
#endif

// A GCC vector extension type of Bytes bytes: arithmetic on it works lane by lane, and [l] reads
// or writes one lane.
template <class T, std::size_t Bytes>
struct Lanes {
    typedef T type __attribute__((vector_size(Bytes)));
};

template <std::size_t Dim, class T>
struct FixedMatrix {
    using V = typename Lanes<T, (Dim * sizeof(T) < kVectorBytes ? Dim * sizeof(T) : kVectorBytes)>::type;
    // For example, Dim 2 in double is 16 bytes, which gives two lanes and one vector per column.
    // Dim 32 in float with 32-byte vectors gives eight lanes and four vectors per column.
    static constexpr std::size_t kLanes = sizeof(V) / sizeof(T);
    static constexpr std::size_t kRows = Dim / kLanes;
    static_assert(Dim % kLanes == 0, "a column splits into whole vectors of lanes");
    V re[Dim][kRows]; // column c, rows k*kLanes ...
    V im[Dim][kRows];

    // Reads Dim * Dim values from each pointer in prepare's column-major layout, so it must follow
    // prepare.
    void load(const T* ure, const T* uim)
    {
        for (std::size_t c = 0; c < Dim; ++c)
            for (std::size_t k = 0; k < kRows; ++k)
                for (std::size_t l = 0; l < kLanes; ++l) {
                    re[c][k][l] = ure[c * Dim + k * kLanes + l];
                    im[c][k][l] = uim[c * Dim + k * kLanes + l];
                }
    }

    // Each row's sum starts from column 0's term and adds columns 1 onward in index order: sr gets
    // re*vr - im*vi and si gets re*vi + im*vr, the complex product term by term.
    void product(const T* __restrict vr, const T* __restrict vi, T* __restrict accr, T* __restrict acci) const
    {
        V sr[kRows], si[kRows];
        for (std::size_t k = 0; k < kRows; ++k) {
            sr[k] = re[0][k] * vr[0] - im[0][k] * vi[0];
            si[k] = re[0][k] * vi[0] + im[0][k] * vr[0];
        }
        for (std::size_t c = 1; c < Dim; ++c) {
            const T xr = vr[c], xi = vi[c];
            for (std::size_t k = 0; k < kRows; ++k) {
                sr[k] = sr[k] + (re[c][k] * xr - im[c][k] * xi);
                si[k] = si[k] + (re[c][k] * xi + im[c][k] * xr);
            }
        }
        // The lanes are spilled to plain arrays so that apply_blocks can scatter them through the
        // offsets.
        for (std::size_t k = 0; k < kRows; ++k)
            for (std::size_t l = 0; l < kLanes; ++l) {
                accr[k * kLanes + l] = sr[k][l];
                acci[k * kLanes + l] = si[k][l];
            }
    }
};

// The same per-row sums for a dimension known at run time (64 and up, so a
// whole number of vectors per column).
template <class T>
struct DynamicMatrix {
    using V = typename Lanes<T, kVectorBytes>::type;
    static constexpr std::size_t kLanes = sizeof(V) / sizeof(T);
    std::size_t dim, rows;
    std::vector<V> re, im, sr, si;

    // rows is the number of vectors per column. For example, dim 64 in float with 64-byte vectors
    // gives 16 lanes and 4 rows, so re and im each hold 256 vectors. sr and si are members reused
    // for every block, which is why product is not const.
    DynamicMatrix(std::size_t d, const T* ure, const T* uim)
        : dim(d), rows(d / kLanes), re(d * rows), im(d * rows), sr(rows), si(rows)
    {
        for (std::size_t c = 0; c < dim; ++c)
            for (std::size_t k = 0; k < rows; ++k)
                for (std::size_t l = 0; l < kLanes; ++l) {
                    re[c * rows + k][l] = ure[c * dim + k * kLanes + l];
                    im[c * rows + k][l] = uim[c * dim + k * kLanes + l];
                }
    }

    void product(const T* __restrict vr, const T* __restrict vi, T* __restrict accr, T* __restrict acci)
    {
        V* __restrict s_r = sr.data();
        V* __restrict s_i = si.data();
        const V* __restrict u_r = re.data();
        const V* __restrict u_i = im.data();
        for (std::size_t k = 0; k < rows; ++k) {
            s_r[k] = u_r[k] * vr[0] - u_i[k] * vi[0];
            s_i[k] = u_r[k] * vi[0] + u_i[k] * vr[0];
        }
        for (std::size_t c = 1; c < dim; ++c) {
            const T xr = vr[c], xi = vi[c];
            // Column c begins c * rows vectors in, the layout the constructor builds.
            const V* cr = u_r + c * rows;
            const V* ci = u_i + c * rows;
            for (std::size_t k = 0; k < rows; ++k) {
                s_r[k] = s_r[k] + (cr[k] * xr - ci[k] * xi);
                s_i[k] = s_i[k] + (cr[k] * xi + ci[k] * xr);
            }
        }
        for (std::size_t k = 0; k < rows; ++k)
            for (std::size_t l = 0; l < kLanes; ++l) {
                accr[k * kLanes + l] = s_r[k][l];
                acci[k * kLanes + l] = s_i[k][l];
            }
    }
};

// Dim > 0 fixes the dimension at compile time; Dim == 0 reads it from `dim`.
template <std::size_t Dim, class T, class Product>
void apply_blocks(StateView<T> s, std::size_t dim_arg, const uint64_t* qubits, std::size_t m,
                  uint64_t controls, const DenseScratch<T>& w, const Product& product)
{
    const std::size_t dim = Dim ? Dim : dim_arg;
    // std::complex<T> is laid out as a real then an imaginary T, so index 2 * i is amplitude i's
    // real part and 2 * i + 1 its imaginary part.
    T* data = reinterpret_cast<T*>(s.data);
    // fixed holds every bit the walk keeps out of the free index: the controls and the m targets.
    uint64_t fixed = controls;
    for (std::size_t k = 0; k < m; ++k)
        fixed |= uint64_t{1} << qubits[k];

    // Each run covers len blocks whose bases are base, base + step, and so on; a block's base is
    // its amplitude for local state 0, since offset[0] is 0.
    for_each_run(s.qubits, fixed, controls, [&](uint64_t base, uint64_t len, auto step) {
        const uint64_t* offset = w.offset;
        for (uint64_t j = 0; j < len; ++j) {
            T* block = data + 2 * (base + j * step.value);
            // Every input is gathered before any output is written, because each output row needs
            // all inputs and the outputs overwrite those same amplitudes.
            for (std::size_t c = 0; c < dim; ++c) {
                w.vr[c] = block[2 * offset[c]];
                w.vi[c] = block[2 * offset[c] + 1];
            }
            product(w.vr, w.vi, w.accr, w.acci);
            for (std::size_t r = 0; r < dim; ++r) {
                block[2 * offset[r]] = w.accr[r];
                block[2 * offset[r] + 1] = w.acci[r];
            }
        }
    });
}

template <std::size_t Dim, class T>
void dense_fixed(StateView<T> s, const uint64_t* qubits, std::size_t m, const Complex* u,
                 bool adjoint, uint64_t controls)
{
    // Scratch sized at compile time: for Dim 32 in double, ure and uim take 8 KiB each.
    alignas(64) T ure[Dim * Dim], uim[Dim * Dim], vr[Dim], vi[Dim], accr[Dim], acci[Dim];
    uint64_t offset[Dim];
    const DenseScratch<T> w{ure, uim, vr, vi, accr, acci, offset};
    prepare(Dim, qubits, m, u, adjoint, w);
    // Loaded after prepare, because load reads the ure and uim that prepare fills.
    FixedMatrix<Dim, T> matrix;
    matrix.load(ure, uim);
    apply_blocks<Dim>(s, Dim, qubits, m, controls, w,
                      [&](const T* vr_, const T* vi_, T* accr_, T* acci_) { matrix.product(vr_, vi_, accr_, acci_); });
}

template <class T>
void dense_any(StateView<T> s, const uint64_t* qubits, std::size_t m, const Complex* u,
               bool adjoint, uint64_t controls)
{
    const std::size_t dim = std::size_t{1} << m;
    // One allocation split into ure and uim of dim * dim each, then vr, vi, accr and acci of dim
    // each. For example, m = 6 gives 2 * 4096 + 4 * 64 = 8448 values.
    std::vector<T> values(2 * dim * dim + 4 * dim);
    std::vector<uint64_t> offset(dim);
    T* p = values.data();
    const DenseScratch<T> w{p, p + dim * dim, p + 2 * dim * dim, p + 2 * dim * dim + dim,
                            p + 2 * dim * dim + 2 * dim, p + 2 * dim * dim + 3 * dim, offset.data()};
    prepare(dim, qubits, m, u, adjoint, w);
    // The constructor copies ure and uim into its own vectors, so w's matrix part is not read
    // afterwards.
    DynamicMatrix<T> matrix(dim, w.ure, w.uim);
    apply_blocks<0>(s, dim, qubits, m, controls, w,
                    [&](const T* vr_, const T* vi_, T* accr_, T* acci_) { matrix.product(vr_, vi_, accr_, acci_); });
}

} // namespace

template <class T>
void dense_matrix(StateView<T> s, const uint64_t* qubits, std::size_t m, const Complex* u,
                  bool adjoint, uint64_t controls)
{
    // m from 1 to 5 gets a compile-time dimension from 2 to 32 with stack scratch; every other m
    // goes to dense_any.
    switch (m) {
    case 1:
        dense_fixed<2>(s, qubits, m, u, adjoint, controls);
        break;
    case 2:
        dense_fixed<4>(s, qubits, m, u, adjoint, controls);
        break;
    case 3:
        dense_fixed<8>(s, qubits, m, u, adjoint, controls);
        break;
    case 4:
        dense_fixed<16>(s, qubits, m, u, adjoint, controls);
        break;
    case 5:
        dense_fixed<32>(s, qubits, m, u, adjoint, controls);
        break;
    default:
        dense_any(s, qubits, m, u, adjoint, controls);
        break;
    }
}

// Instantiated for both float and double states.
template void dense_matrix<float>(StateView<float>, const uint64_t*, std::size_t, const Complex*, bool,
                                  uint64_t);
template void dense_matrix<double>(StateView<double>, const uint64_t*, std::size_t, const Complex*,
                                   bool, uint64_t);

} // namespace Tavrin3::Kernels
