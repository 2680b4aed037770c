#pragma once
/// The gate kernels compiled for several vector instruction sets, and the
/// choice among them made once per process from what the processor offers.
///
/// Every variant forms each amplitude with the same operations in the same
/// order and no fused multiply-add, so all of them give bit-identical
/// amplitudes; they differ in how many lanes one instruction works on and in
/// how the lanes are filled. The entry points of StateKernels.h call the
/// selected variant.
///
/// The AVX-512 variant compiles every kernel for 512-bit vectors; only its
/// gate_sequence hands a block to the AVX2 kernel, when it would gather the
/// block's groups one amplitude at a time (a control among a vector's lanes,
/// or a block qubit there and too few free qubits in the state to stand in
/// for it), since narrower vectors take fewer of the block's qubits in.
/// GCC 12 turns products of complex values into fused multiply-subtract-adds
/// whenever AVX-512 is enabled, -ffp-contract=off notwithstanding (AVX-512
/// carries its own FMA encoding), which would change the rounding: the
/// kernels compiled for it form their products as separate real vector
/// operations and leave nothing to the vectoriser.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/Kernels/AdjointKernels.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/KernelList.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/StateKernels.h"

namespace Tavrin3::Kernels {

/// Vector instruction sets the kernels are compiled for, narrowest first.
enum class VectorIsa : uint8_t {
    Baseline, ///< the x86-64 baseline (SSE2, 128-bit vectors); runs everywhere
    Avx2,     ///< AVX2 without FMA, 256-bit vectors
    Avx512,   ///< AVX-512 F/VL/DQ/BW: 512-bit vectors, AVX2 for the sequences gathered amplitude by amplitude
};

/// Printable name of a variant ("baseline", "avx2", "avx512").
const char* isa_name(VectorIsa isa) noexcept;

/// Whether this processor runs the variant: the processor's answer, asked once
/// and cached.
bool isa_supported(VectorIsa isa) noexcept;

/// Every variant this processor runs, narrowest first (Baseline always).
std::vector<VectorIsa> supported_isas();

/// The variant the entry points use: the widest this processor runs, unless
/// the environment variable TAVRIN_KERNEL_ISA names another (see
/// choose_isa). Chosen once per process, at the first call; its note, if
/// any, goes to standard error then.
VectorIsa selected_isa() noexcept;

/// The variant a request resolves to, and the line (ending in a newline) to
/// tell the user when it is not the one asked for; empty when nothing is to be
/// said.
struct IsaChoice {
    VectorIsa isa;
    std::string note;
};

/// Resolves a value of TAVRIN_KERNEL_ISA ("baseline", "avx2" or "avx512";
/// null or empty: no request) on a processor whose widest variant is
/// `widest`. A variant wider than `widest` gives `widest`, so unsupported
/// instructions never run; any other value is ignored and gives `widest`.
/// Both cases come with a note naming the value: its first 40 bytes at most,
/// non-printing ones escaped (\xNN).
IsaChoice choose_isa(const char* request, VectorIsa widest);

/// One variant's kernels: a pointer per line of KernelList.h, in its order.
template <class T>
struct KernelTable {
#define TAVRIN_KERNEL_TABLE_ENTRY(T, name, avx512, parameters, arguments) void(*name) parameters;
    TAVRIN_STATE_KERNELS(TAVRIN_KERNEL_TABLE_ENTRY, T)
#undef TAVRIN_KERNEL_TABLE_ENTRY
};

/// The kernels of one variant. Calling them on a processor that does not run
/// the variant (isa_supported false) is outside the contract.
template <class T>
const KernelTable<T>& kernel_table(VectorIsa isa) noexcept;

} // namespace Tavrin3::Kernels
