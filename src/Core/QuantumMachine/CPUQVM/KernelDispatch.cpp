// The kernel entry points: each calls the variant chosen once per process,
// the widest whose instructions the processor runs.

#include "KernelPrelude.h"

namespace Tavrin3::Kernels {

namespace {

// The processor's answers, asked once (the first caller initialises them).
// __builtin_cpu_supports also asks whether the operating system saves the
// registers of the set (xgetbv), so a yes means the instructions run.
struct IsaSupport {
    bool avx2;
    bool avx512;
    IsaSupport()
    {
        // Initialises the data __builtin_cpu_supports reads, which is required when this
        // constructor runs during static initialisation before the runtime's own setup.
        __builtin_cpu_init();
        avx2 = __builtin_cpu_supports("avx2") != 0;
        // AVX-512 counts only with all four subsets and AVX2 itself, so avx512 true implies avx2
        // true, which the fallback chain in Tables relies on.
        avx512 = avx2 && __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
                 __builtin_cpu_supports("avx512dq") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    }
};

const IsaSupport& isa_support() noexcept
{
    // As a function-local static it is built on the first call, thread-safe under C++11, and
    // shared by every later caller.
    static const IsaSupport support;
    return support;
}

// A variant's table() is compiled for its instruction set, so it is called
// only where the processor runs that set; elsewhere the variant's place holds
// the next narrower table.
template <class T>
struct Tables {
    // Members initialise in declaration order, so baseline exists before avx2 copies it and avx2
    // exists before avx512 copies it; reordering them would copy a table not yet built.
    KernelTable<T> baseline = Baseline::table<T>();
    KernelTable<T> avx2 = isa_support().avx2 ? Avx2::table<T>() : baseline;
    // On a processor with AVX2 but not AVX-512, avx2 holds Avx2's table and avx512 holds a copy of
    // it; with neither, all three hold the baseline table.
    KernelTable<T> avx512 = isa_support().avx512 ? Avx512::table<T>() : avx2;
};

template <class T>
const Tables<T>& tables() noexcept
{
    // There is one set of tables per element type, so the float and double sets are each built on
    // their own first use.
    static const Tables<T> all;
    return all;
}

template <class T>
const KernelTable<T>& selected() noexcept
{
    // Bound once per T to a member of the static Tables, so the reference stays valid for the
    // whole process and later calls skip both the detection and the switch.
    static const KernelTable<T>& chosen = kernel_table<T>(selected_isa());
    return chosen;
}

} // namespace

// Values outside the three enumerators give "unknown"; every result is a string literal with
// static storage, so the caller must not free it.
const char* isa_name(VectorIsa isa) noexcept
{
    switch (isa) {
    case VectorIsa::Baseline:
        return "baseline";
    case VectorIsa::Avx2:
        return "avx2";
    case VectorIsa::Avx512:
        return "avx512";
    }
    return "unknown";
}

// Baseline needs no check; values outside the enumerators report false.
bool isa_supported(VectorIsa isa) noexcept
{
    switch (isa) {
    case VectorIsa::Baseline:
        return true;
    case VectorIsa::Avx2:
        return isa_support().avx2;
    case VectorIsa::Avx512:
        return isa_support().avx512;
    }
    return false;
}

// Sets are tried from narrowest to widest, so the list is ascending. It is never empty, since
// Baseline always passes, and its last element is the widest set the processor runs.
std::vector<VectorIsa> supported_isas()
{
    std::vector<VectorIsa> isas;
    for (VectorIsa isa : {VectorIsa::Baseline, VectorIsa::Avx2, VectorIsa::Avx512})
        if (isa_supported(isa))
            isas.push_back(isa);
    return isas;
}

// The widest set is checked first and the first supported one wins, so the result equals the last
// element of supported_isas().
VectorIsa selected_isa() noexcept
{
    if (isa_supported(VectorIsa::Avx512))
        return VectorIsa::Avx512;
    if (isa_supported(VectorIsa::Avx2))
        return VectorIsa::Avx2;
    return VectorIsa::Baseline;
}

// Returns the slot for the requested set, which on a processor lacking that set holds the next
// narrower table rather than that variant. Baseline and any other value fall through to the
// baseline table. For example, on an AVX2-only processor kernel_table<double>(Avx512) yields the
// Avx2 table.
template <class T>
const KernelTable<T>& kernel_table(VectorIsa isa) noexcept
{
    switch (isa) {
    case VectorIsa::Avx512:
        return tables<T>().avx512;
    case VectorIsa::Avx2:
        return tables<T>().avx2;
    case VectorIsa::Baseline:
        break;
    }
    return tables<T>().baseline;
}

// These explicit instances let other translation units call kernel_table for float and double
// without seeing its definition.
template const KernelTable<float>& kernel_table<float>(VectorIsa) noexcept;
template const KernelTable<double>& kernel_table<double>(VectorIsa) noexcept;

// Each entry point below forwards its arguments unchanged to the member of the same name in the
// table chosen once per element type. The first call for a T pays for detection and table
// building; later calls go straight to the chosen table.
template <class T>
void one_qubit_matrix(StateView<T> s, uint64_t q, const Complex* m, uint64_t controls)
{
    selected<T>().one_qubit_matrix(s, q, m, controls);
}

template <class T>
void one_qubit_x(StateView<T> s, uint64_t q, uint64_t controls)
{
    selected<T>().one_qubit_x(s, q, controls);
}

template <class T>
void one_qubit_y(StateView<T> s, uint64_t q, uint64_t controls)
{
    selected<T>().one_qubit_y(s, q, controls);
}

template <class T>
void one_qubit_z(StateView<T> s, uint64_t q, uint64_t controls)
{
    selected<T>().one_qubit_z(s, q, controls);
}

template <class T>
void one_qubit_s(StateView<T> s, uint64_t q, bool adjoint, uint64_t controls)
{
    selected<T>().one_qubit_s(s, q, adjoint, controls);
}

template <class T>
void one_qubit_phase(StateView<T> s, uint64_t q, Complex phase, uint64_t controls)
{
    selected<T>().one_qubit_phase(s, q, phase, controls);
}

template <class T>
void one_qubit_diagonal(StateView<T> s, uint64_t q, Complex d0, Complex d1, uint64_t controls)
{
    selected<T>().one_qubit_diagonal(s, q, d0, d1, controls);
}

template <class T>
void one_qubit_hadamard(StateView<T> s, uint64_t q, uint64_t controls)
{
    selected<T>().one_qubit_hadamard(s, q, controls);
}

template <class T>
void two_qubit_matrix(StateView<T> s, uint64_t a, uint64_t b, const Complex* m, uint64_t controls)
{
    selected<T>().two_qubit_matrix(s, a, b, m, controls);
}

template <class T>
void two_qubit_cnot(StateView<T> s, uint64_t a, uint64_t b, uint64_t controls)
{
    selected<T>().two_qubit_cnot(s, a, b, controls);
}

template <class T>
void two_qubit_cz(StateView<T> s, uint64_t a, uint64_t b, uint64_t controls)
{
    selected<T>().two_qubit_cz(s, a, b, controls);
}

template <class T>
void two_qubit_swap(StateView<T> s, uint64_t a, uint64_t b, uint64_t controls)
{
    selected<T>().two_qubit_swap(s, a, b, controls);
}

template <class T>
void two_qubit_phase(StateView<T> s, uint64_t a, uint64_t b, Complex phase, uint64_t controls)
{
    selected<T>().two_qubit_phase(s, a, b, phase, controls);
}

template <class T>
void two_qubit_controlled_block(StateView<T> s, uint64_t a, uint64_t b, const Complex* u, uint64_t controls)
{
    selected<T>().two_qubit_controlled_block(s, a, b, u, controls);
}

template <class T>
void two_qubit_exchange(StateView<T> s, uint64_t a, uint64_t b, Complex e21, Complex e12, uint64_t controls)
{
    selected<T>().two_qubit_exchange(s, a, b, e21, e12, controls);
}

template <class T>
void two_qubit_partial_exchange(StateView<T> s, uint64_t a, uint64_t b, Complex m5, Complex m6, Complex m9,
                                Complex m10, uint64_t controls)
{
    selected<T>().two_qubit_partial_exchange(s, a, b, m5, m6, m9, m10, controls);
}

template <class T>
void dense_matrix(StateView<T> s, const uint64_t* qubits, std::size_t m, const Complex* u, bool adjoint,
                  uint64_t controls)
{
    selected<T>().dense_matrix(s, qubits, m, u, adjoint, controls);
}

template <class T>
void diagonal_matrix(StateView<T> s, const uint64_t* qubits, std::size_t m, const Complex* d, uint64_t controls)
{
    selected<T>().diagonal_matrix(s, qubits, m, d, controls);
}

template <class T>
void monomial_matrix(StateView<T> s, const uint64_t* qubits, std::size_t m, const uint8_t* source,
                     const Complex* phase, uint64_t controls)
{
    selected<T>().monomial_matrix(s, qubits, m, source, phase, controls);
}

template <class T>
void gate_sequence(StateView<T> s, const uint64_t* qubits, std::size_t m, const LocalOp* ops, std::size_t count,
                   uint64_t controls)
{
    selected<T>().gate_sequence(s, qubits, m, ops, count, controls);
}

// The two state views keep their order, psi then lambda, and each pointer travels with its own
// count.
template <class T>
void adjoint_sequence(StateView<T> psi, StateView<T> lambda, const uint64_t* qubits, std::size_t m,
                      const LocalOp* ops, std::size_t count, const AdjointProbe* probes, std::size_t probe_count,
                      double* imag)
{
    selected<T>().adjoint_sequence(psi, lambda, qubits, m, ops, count, probes, probe_count, imag);
}

// Explicitly instantiates every entry point for one element type. Each line's parameter list must
// match its template exactly, or the instantiation names no existing template and compilation
// fails.
#define TAVRIN_KERNEL_ENTRY_POINTS(T)                                                                      \
    template void one_qubit_matrix<T>(StateView<T>, uint64_t, const Complex*, uint64_t);                    \
    template void one_qubit_x<T>(StateView<T>, uint64_t, uint64_t);                                         \
    template void one_qubit_y<T>(StateView<T>, uint64_t, uint64_t);                                         \
    template void one_qubit_z<T>(StateView<T>, uint64_t, uint64_t);                                         \
    template void one_qubit_s<T>(StateView<T>, uint64_t, bool, uint64_t);                                   \
    template void one_qubit_phase<T>(StateView<T>, uint64_t, Complex, uint64_t);                            \
    template void one_qubit_diagonal<T>(StateView<T>, uint64_t, Complex, Complex, uint64_t);                \
    template void one_qubit_hadamard<T>(StateView<T>, uint64_t, uint64_t);                                  \
    template void two_qubit_matrix<T>(StateView<T>, uint64_t, uint64_t, const Complex*, uint64_t);          \
    template void two_qubit_cnot<T>(StateView<T>, uint64_t, uint64_t, uint64_t);                            \
    template void two_qubit_cz<T>(StateView<T>, uint64_t, uint64_t, uint64_t);                              \
    template void two_qubit_swap<T>(StateView<T>, uint64_t, uint64_t, uint64_t);                            \
    template void two_qubit_phase<T>(StateView<T>, uint64_t, uint64_t, Complex, uint64_t);                  \
    template void two_qubit_controlled_block<T>(StateView<T>, uint64_t, uint64_t, const Complex*, uint64_t); \
    template void two_qubit_exchange<T>(StateView<T>, uint64_t, uint64_t, Complex, Complex, uint64_t);      \
    template void two_qubit_partial_exchange<T>(StateView<T>, uint64_t, uint64_t, Complex, Complex, Complex, \
                                                Complex, uint64_t);                                         \
    template void dense_matrix<T>(StateView<T>, const uint64_t*, std::size_t, const Complex*, bool, uint64_t); \
    template void diagonal_matrix<T>(StateView<T>, const uint64_t*, std::size_t, const Complex*, uint64_t);  \
    template void monomial_matrix<T>(StateView<T>, const uint64_t*, std::size_t, const uint8_t*,           \
                                     const Complex*, uint64_t);                                             \
    template void gate_sequence<T>(StateView<T>, const uint64_t*, std::size_t, const LocalOp*, std::size_t, \
                                   uint64_t);                                                           \
    template void adjoint_sequence<T>(StateView<T>, StateView<T>, const uint64_t*, std::size_t, const LocalOp*,  \
                                      std::size_t, const AdjointProbe*, std::size_t, double*);

// Instantiated for float and double, the same two types kernel_table is instantiated for; the
// #undef keeps the macro out of later code in this translation unit.
TAVRIN_KERNEL_ENTRY_POINTS(float)
TAVRIN_KERNEL_ENTRY_POINTS(double)
#undef TAVRIN_KERNEL_ENTRY_POINTS

} // namespace Tavrin3::Kernels
