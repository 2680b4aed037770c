// Time of one gate on a 20- and a 24-qubit state, per kernel family and
// precision, beside a streaming pass that reads and writes every amplitude
// once (the memory-bound floor of any gate).
//
// Arguments of every benchmark: {qubit count, placement}; placement 0 puts the
// gate on the lowest qubits, 1 on the highest.
//
// Dense<m>/<precision> rows go through the machine's entry point (the widest
// variant the processor runs); Dense<m>.<variant>/<precision> rows call one
// variant's dense kernel, for every variant the processor runs, so that
// variants are compared within one run.

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <numeric>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/Kernels/KernelVariants.h"
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"

namespace {

using namespace Tavrin3;
using Matrix = std::vector<std::complex<double>>;
using Qubits = std::vector<uint64_t>;

// Builds an n-qubit state whose amplitudes are all equal and real, so it stays normalised.
// ldexp(1.0, n) is 2^n, so for n = 20 each amplitude is 1/sqrt(2^20) = 1/1024. init_state runs
// first, then every amplitude is overwritten.
template <class T>
QStateCPU<T> uniform_state(uint64_t n)
{
    QStateCPU<T> s(n);
    s.init_state();
    const T a = static_cast<T>(1.0 / std::sqrt(std::ldexp(1.0, static_cast<int>(n))));
    for (auto& x : s.current_state())
        x = std::complex<T>(a, 0);
    return s;
}

// One-qubit unitary in row-major order, entry r[row * 2 + col]: [[cos(θ/2), -e^{iφ} sin(θ/2)],
// [e^{iφ} sin(θ/2), e^{2iφ} cos(θ/2)]], so it uses half angles like the usual U3 form.
Matrix rotation(double theta, double phi)
{
    const std::complex<double> i{0, 1};
    return {std::cos(theta / 2), -std::exp(i * phi) * std::sin(theta / 2),
            std::exp(i * phi) * std::sin(theta / 2), std::exp(i * 2.0 * phi) * std::cos(theta / 2)};
}

/// Dense unitary on m qubits: the Kronecker product of m one-qubit rotations.
Matrix dense_unitary(std::size_t m)
{
    // Starts from the 1×1 matrix [1] and grows by one qubit per step, so after m steps it is 2^m ×
    // 2^m with 4^m entries (m = 6 gives 64 × 64 = 4096).
    Matrix u{1.0};
    std::size_t dim = 1;
    for (std::size_t k = 0; k < m; ++k) {
        // Each qubit gets a different rotation (θ = 0.3 + 0.2k, φ = 0.1k), so no factor repeats; k
        // = 0 has φ = 0 and is real.
        const Matrix r = rotation(0.3 + 0.2 * k, 0.1 * k);
        // Row a*dim + r0 and column b*dim + c0 make the new rotation the high factor, so next = r
        // ⊗ u.
        Matrix next(4 * dim * dim);
        const std::size_t nd = 2 * dim;
        for (std::size_t a = 0; a < 2; ++a)
            for (std::size_t b = 0; b < 2; ++b)
                for (std::size_t r0 = 0; r0 < dim; ++r0)
                    for (std::size_t c0 = 0; c0 < dim; ++c0)
                        next[(a * dim + r0) * nd + (b * dim + c0)] = r[a * 2 + b] * u[r0 * dim + c0];
        u.swap(next);
        dim = nd;
    }
    return u;
}

// Gives m consecutive qubits at the bottom (placement 0) or top of the register; n = 20, m = 3,
// placement 1 gives {17, 18, 19}.
Qubits placed(uint64_t n, std::size_t m, int64_t placement)
{
    Qubits q(m);
    std::iota(q.begin(), q.end(), placement == 0 ? uint64_t{0} : n - m);
    return q;
}

// Counts one read and one write of the whole state per iteration: 2 · sizeof(complex<T>) · 2^n
// bytes. For n = 24 in double this is 2 · 16 · 2^24 bytes, 512 MiB.
template <class T>
void set_bytes(benchmark::State& st, uint64_t n)
{
    st.SetBytesProcessed(static_cast<int64_t>(st.iterations()) * 2 *
                         static_cast<int64_t>(sizeof(std::complex<T>) << n));
}

// The floor: every amplitude read, scaled by a factor unknown at compile time, written back.
template <class T>
__attribute__((noinline)) void stream(std::complex<T>* v, std::size_t count, T f)
{
    // Walks the complex array as 2·count real scalars, so real and imaginary parts are scaled
    // alike.
    T* p = reinterpret_cast<T*>(v);
    for (std::size_t k = 0; k < 2 * count; ++k)
        p[k] = p[k] * f;
}

template <class T>
void Reference(benchmark::State& st)
{
    const auto n = static_cast<uint64_t>(st.range(0));
    auto s = uniform_state<T>(n);
    // The factor is 1, so amplitudes are unchanged across iterations. It is read through a
    // volatile, so the compiler cannot prove it is 1 and drop the multiply.
    volatile T one = 1;
    for (auto _ : st) {
        stream(s.current_state().data(), s.current_state().size(), static_cast<T>(one));
        // Forces the stores to count as done, so the loop is not removed as dead writes.
        benchmark::ClobberMemory();
    }
    set_bytes<T>(st, n);
}

template <class T>
void OneQubit(benchmark::State& st, GateType type, Matrix m, bool control)
{
    const auto n = static_cast<uint64_t>(st.range(0));
    auto s = uniform_state<T>(n);
    const uint64_t q = placed(n, 1, st.range(1))[0];
    // The control sits at the opposite end from the target: placement 0 gives target 0 and control
    // n-1, placement 1 gives target n-1 and control 0. The two never coincide for n ≥ 2.
    Qubits controls{st.range(1) == 0 ? n - 1 : 0};
    for (auto _ : st) {
        if (control)
            s.apply_single_gate_with_control(q, controls, m, false, type);
        else
            s.apply_single_gate(q, m, false, type);
        benchmark::ClobberMemory();
    }
    set_bytes<T>(st, n);
}

template <class T>
void TwoQubit(benchmark::State& st, GateType type, Matrix m)
{
    const auto n = static_cast<uint64_t>(st.range(0));
    auto s = uniform_state<T>(n);
    const Qubits q = placed(n, 2, st.range(1));
    for (auto _ : st) {
        s.apply_double_gate(q[0], q[1], m, false, type);
        benchmark::ClobberMemory();
    }
    set_bytes<T>(st, n);
}

template <class T>
void Dense(benchmark::State& st, std::size_t m)
{
    const auto n = static_cast<uint64_t>(st.range(0));
    auto s = uniform_state<T>(n);
    Matrix u = dense_unitary(m);
    const Qubits base = placed(n, m, st.range(1));
    for (auto _ : st) {
        // Rebuilt from base each iteration, so every call starts from the same qubit list.
        Qubits q = base;
        s.apply_gate(q, u, false);
        benchmark::ClobberMemory();
    }
    set_bytes<T>(st, n);
}

template <class T>
void DenseVariant(benchmark::State& st, std::size_t m, Kernels::VectorIsa isa)
{
    const auto n = static_cast<uint64_t>(st.range(0));
    auto s = uniform_state<T>(n);
    const Matrix u = dense_unitary(m);
    const Qubits q = placed(n, m, st.range(1));
    // Picks one variant's table directly, bypassing the machine's dispatch, so each variant is
    // timed on the same state and matrix.
    const Kernels::KernelTable<T>& kernels = Kernels::kernel_table<T>(isa);
    for (auto _ : st) {
        kernels.dense_matrix({s.current_state().data(), n}, q.data(), m, u.data(), false, 0);
        benchmark::ClobberMemory();
    }
    set_bytes<T>(st, n);
}

// Four runs per benchmark: {20, 0}, {20, 1}, {24, 0}, {24, 1}.
void args(benchmark::internal::Benchmark* b)
{
    for (int64_t n : {20, 24})
        for (int64_t placement : {0, 1})
            b->Args({n, placement});
    b->Unit(benchmark::kMillisecond);
}

template <class T>
void register_all(const char* precision)
{
    const std::string p = precision;
    const std::complex<double> i{0, 1};
    // All matrices are row-major. CNOT below gets only the 2×2 X as its matrix and relies on its
    // gate type.
    const Matrix x{0.0, 1.0, 1.0, 0.0};
    const Matrix h{M_SQRT1_2, M_SQRT1_2, M_SQRT1_2, -M_SQRT1_2};
    const Matrix sgate{1.0, 0.0, 0.0, i};
    // diag(e^{-0.35i}, e^{0.35i}), an RZ of angle 0.7.
    const Matrix rz{std::exp(-0.35 * i), 0.0, 0.0, std::exp(0.35 * i)};
    const Matrix u3 = rotation(0.7, 0.4);
    const Matrix diag16 = [] {
        // Indices 5k (0, 5, 10, 15) are the diagonal of a 4×4, giving diag(1, 1, 1, -1).
        Matrix m(16, 0.0);
        for (int k = 0; k < 4; ++k)
            m[5 * k] = k == 3 ? -1.0 : 1.0;
        return m;
    }();
    const Matrix swap16 = [] {
        Matrix m(16, 0.0);
        // Entries 6 (row 1, col 2) and 9 (row 2, col 1) swap the middle basis states; 0 and 15
        // keep |00> and |11>.
        m[0] = m[6] = m[9] = m[15] = 1.0;
        return m;
    }();
    const Matrix dense4 = dense_unitary(2);

    benchmark::RegisterBenchmark(("Reference/" + p).c_str(), Reference<T>)->Apply(args);
    // The registered closures capture type, matrix and flag by value ([=]), because these locals
    // are gone once register_all returns and the benchmarks run later.
    auto one = [&](const char* name, GateType type, const Matrix& m, bool control) {
        benchmark::RegisterBenchmark((std::string(name) + "/" + p).c_str(),
                                     [=](benchmark::State& st) { OneQubit<T>(st, type, m, control); })
            ->Apply(args);
    };
    one("X", X_GATE, x, false);
    one("H", H_GATE, h, false);
    one("S", S_GATE, sgate, false);
    one("RZ", RZ_GATE, rz, false);
    one("U3", U3_GATE, u3, false);
    one("ControlledX", X_GATE, x, true);
    one("ControlledU3", U3_GATE, u3, true);
    auto two = [&](const char* name, GateType type, const Matrix& m) {
        benchmark::RegisterBenchmark((std::string(name) + "/" + p).c_str(),
                                     [=](benchmark::State& st) { TwoQubit<T>(st, type, m); })
            ->Apply(args);
    };
    two("CNOT", CNOT_GATE, x);
    two("CZ", CZ_GATE, diag16);
    two("SWAP", SWAP_GATE, swap16);
    two("Oracle2", ORACLE_GATE, dense4);
    for (std::size_t m : {3, 4, 5, 6})
        benchmark::RegisterBenchmark(("Dense" + std::to_string(m) + "/" + p).c_str(),
                                     [=](benchmark::State& st) { Dense<T>(st, m); })
            ->Apply(args);
    // One row per variant the processor supports, for each m, so Dense<m>.<variant> rows come out
    // only for variants that can run here.
    for (std::size_t m : {3, 4, 5, 6})
        for (Kernels::VectorIsa isa : Kernels::supported_isas())
            benchmark::RegisterBenchmark(
                ("Dense" + std::to_string(m) + "." + Kernels::isa_name(isa) + "/" + p).c_str(),
                [=](benchmark::State& st) { DenseVariant<T>(st, m, isa); })
                ->Apply(args);
}

} // namespace

int main(int argc, char** argv)
{
    // Both precisions are registered before Initialize, so command-line filters apply to all rows.
    register_all<double>("double");
    register_all<float>("float");
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
