// The kernel entry points, one per line of KernelList.h: each calls the
// variant chosen once per process, the widest whose instructions the
// processor runs unless TAVRIN_KERNEL_ISA asks for a narrower one.

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <type_traits>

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
        __builtin_cpu_init();
        avx2 = __builtin_cpu_supports("avx2") != 0;
        avx512 = avx2 && __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512vl") != 0 &&
                 __builtin_cpu_supports("avx512dq") != 0 && __builtin_cpu_supports("avx512bw") != 0;
    }
};

const IsaSupport& isa_support() noexcept
{
    static const IsaSupport support;
    return support;
}

// A variant's table() is compiled for its instruction set, so it is called
// only where the processor runs that set; elsewhere the variant's place holds
// the next narrower table.
template <class T>
struct Tables {
    KernelTable<T> baseline = Baseline::table<T>();
    KernelTable<T> avx2 = isa_support().avx2 ? Avx2::table<T>() : baseline;
    KernelTable<T> avx512 = isa_support().avx512 ? Avx512::table<T>() : avx2;
};

template <class T>
const Tables<T>& tables() noexcept
{
    static const Tables<T> all;
    return all;
}

template <class T>
const KernelTable<T>& selected() noexcept
{
    static const KernelTable<T>& chosen = kernel_table<T>(selected_isa());
    return chosen;
}

/// A value as the note shows it: at most its first kShownBytes bytes,
/// bytes outside printable ASCII (and the backslash) as \xNN, so that neither
/// a long value nor escape sequences reach the terminal; a cut value ends in
/// "..." and its full length.
std::string shown_value(const char* value)
{
    constexpr std::size_t kShownBytes = 40;
    const std::size_t length = std::strlen(value);
    std::string out;
    for (std::size_t i = 0; i < length && i < kShownBytes; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
            continue;
        }
        static constexpr char kHex[] = "0123456789abcdef";
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
    }
    if (length > kShownBytes)
        out += "... (" + std::to_string(length) + " bytes)";
    return out;
}

} // namespace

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

std::vector<VectorIsa> supported_isas()
{
    std::vector<VectorIsa> isas;
    for (VectorIsa isa : {VectorIsa::Baseline, VectorIsa::Avx2, VectorIsa::Avx512})
        if (isa_supported(isa))
            isas.push_back(isa);
    return isas;
}

IsaChoice choose_isa(const char* request, VectorIsa widest)
{
    if (request == nullptr || *request == '\0')
        return {widest, {}};
    const std::string asked = "TAVRIN_KERNEL_ISA=" + shown_value(request);
    for (VectorIsa isa : {VectorIsa::Baseline, VectorIsa::Avx2, VectorIsa::Avx512}) {
        if (std::strcmp(request, isa_name(isa)) != 0)
            continue;
        if (isa <= widest)
            return {isa, {}};
        return {widest, asked + ": this processor does not run " + isa_name(isa) + "; the kernels use " +
                            isa_name(widest) + "\n"};
    }
    return {widest, asked + ": unknown kernel variant (baseline, avx2 or avx512), ignored; the kernels use " +
                        isa_name(widest) + "\n"};
}

VectorIsa selected_isa() noexcept
{
    static const VectorIsa chosen = [] {
        const std::vector<VectorIsa> isas = supported_isas();
        const IsaChoice choice = choose_isa(std::getenv("TAVRIN_KERNEL_ISA"), isas.back());
        if (!choice.note.empty()) {
            std::cerr << choice.note;
            std::cerr.flush();
        }
        return choice.isa;
    }();
    return chosen;
}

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

template const KernelTable<float>& kernel_table<float>(VectorIsa) noexcept;
template const KernelTable<double>& kernel_table<double>(VectorIsa) noexcept;

// The declarations of StateKernels.h and AdjointKernels.h carry the kernels'
// documentation; a forwarder generated from a list line that differs from its
// declaration would overload it instead of defining it.
#define TAVRIN_KERNEL_AS_DECLARED(T, name, avx512, parameters, arguments)                                     \
    static_assert(std::is_same_v<decltype(name<T>), void parameters>,                                          \
                  "the declaration of " #name " differs from its line in KernelList.h");
TAVRIN_STATE_KERNELS(TAVRIN_KERNEL_AS_DECLARED, float)
#undef TAVRIN_KERNEL_AS_DECLARED

#define TAVRIN_KERNEL_ENTRY_POINT(T, name, avx512, parameters, arguments)                                     \
    template <class T>                                                                                         \
    void name parameters                                                                                       \
    {                                                                                                          \
        selected<T>().name arguments;                                                                          \
    }
TAVRIN_STATE_KERNELS(TAVRIN_KERNEL_ENTRY_POINT, T)
#undef TAVRIN_KERNEL_ENTRY_POINT

#define TAVRIN_KERNEL_INSTANCE(T, name, avx512, parameters, arguments) template void name<T> parameters;
TAVRIN_STATE_KERNELS(TAVRIN_KERNEL_INSTANCE, float)
TAVRIN_STATE_KERNELS(TAVRIN_KERNEL_INSTANCE, double)
#undef TAVRIN_KERNEL_INSTANCE

} // namespace Tavrin3::Kernels
