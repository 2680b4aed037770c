// TAVRIN_KERNEL_ISA, the override of the kernel variant: how a value
// resolves on processors of every width, and a run of this test program
// with the variable set, since the choice is made once per process.

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/KernelVariants.h"
#include "Core/QuantumMachine/CPUQVM/VariantChild.h"

namespace Tavrin3 {
namespace {

using Kernels::VectorIsa;
using TestSupport::ChildRun;

constexpr VectorIsa B = VectorIsa::Baseline, A2 = VectorIsa::Avx2, A5 = VectorIsa::Avx512;

TEST(KernelSelection, RequestsResolveToAVariantTheProcessorRuns)
{
    struct Case {
        const char* request;
        VectorIsa widest;
        VectorIsa chosen;
        const char* note; // "" when nothing is said
    };
    const std::vector<Case> cases = {
        {nullptr, A5, A5, ""},
        {nullptr, B, B, ""},
        {"", A2, A2, ""},
        {"baseline", A5, B, ""},
        {"baseline", B, B, ""},
        {"avx2", A5, A2, ""},
        {"avx2", A2, A2, ""},
        {"avx512", A5, A5, ""},
        // Wider than the processor runs: its widest, never the instructions asked for.
        {"avx2", B, B, "TAVRIN_KERNEL_ISA=avx2: this processor does not run avx2; the kernels use baseline\n"},
        {"avx512", A2, A2, "TAVRIN_KERNEL_ISA=avx512: this processor does not run avx512; the kernels use avx2\n"},
        {"avx512", B, B, "TAVRIN_KERNEL_ISA=avx512: this processor does not run avx512; the kernels use baseline\n"},
        // Unknown values, names in another case or with blanks included, are ignored.
        {"sse2", A5, A5,
         "TAVRIN_KERNEL_ISA=sse2: unknown kernel variant (baseline, avx2 or avx512), ignored; the kernels use avx512\n"},
        {"AVX2", A2, A2,
         "TAVRIN_KERNEL_ISA=AVX2: unknown kernel variant (baseline, avx2 or avx512), ignored; the kernels use avx2\n"},
        {"avx2 ", A5, A5,
         "TAVRIN_KERNEL_ISA=avx2 : unknown kernel variant (baseline, avx2 or avx512), ignored; the kernels use avx512\n"},
        // Shown printable and short: control bytes, non-ASCII bytes and the
        // backslash escaped, and at most the first 40 bytes with the length.
        {"\x1b[2J\x1b]0;title\x07" "avx2", A2, A2,
         "TAVRIN_KERNEL_ISA=\\x1b[2J\\x1b]0;title\\x07avx2: unknown kernel variant (baseline, avx2 or avx512), "
         "ignored; the kernels use avx2\n"},
        {"a\\b\xc3\xa9\n", B, B,
         "TAVRIN_KERNEL_ISA=a\\x5cb\\xc3\\xa9\\x0a: unknown kernel variant (baseline, avx2 or avx512), ignored; "
         "the kernels use baseline\n"},
        {"0123456789012345678901234567890123456789", A5, A5,
         "TAVRIN_KERNEL_ISA=0123456789012345678901234567890123456789: unknown kernel variant (baseline, avx2 or "
         "avx512), ignored; the kernels use avx512\n"},
        {"0123456789012345678901234567890123456789x", A5, A5,
         "TAVRIN_KERNEL_ISA=0123456789012345678901234567890123456789... (41 bytes): unknown kernel variant "
         "(baseline, avx2 or avx512), ignored; the kernels use avx512\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.request ? c.request : "(unset)") << " on " << Kernels::isa_name(c.widest));
        const Kernels::IsaChoice choice = Kernels::choose_isa(c.request, c.widest);
        EXPECT_EQ(choice.isa, c.chosen);
        EXPECT_EQ(choice.note, c.note);
    }
}

// Also the probe the next test runs in a child: the choice this process
// made, printed, after kernels ran on it. Without the variable, the widest
// variant.
TEST(KernelSelection, TheSelectedVariantIsTheEnvironmentsChoice)
{
    QProg prog;
    prog << H(0) << CNOT(0, 1) << RY(2, 0.3) << CZ(1, 2);
    CPUQVM<double> qvm;
    qvm.run(prog, 1);
    const std::vector<VectorIsa> isas = Kernels::supported_isas();
    const VectorIsa selected = Kernels::selected_isa();
    EXPECT_EQ(selected, Kernels::choose_isa(std::getenv("TAVRIN_KERNEL_ISA"), isas.back()).isa);
    EXPECT_TRUE(Kernels::isa_supported(selected));
    EXPECT_EQ(Kernels::selected_isa(), selected);
    std::cout << "kernel variant: " << Kernels::isa_name(selected) << std::endl;
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

TEST(KernelSelection, ARunWithTheVariableSetUsesTheVariantItNames)
{
    const VectorIsa widest = Kernels::supported_isas().back();
    const std::string long_value(5000, 'x');
    for (const char* value : {"baseline", "avx2", "avx512", "", "fastest", "\x1b[31mred", long_value.c_str()}) {
        SCOPED_TRACE(std::string(value).substr(0, 20));
        const Kernels::IsaChoice expected = Kernels::choose_isa(value, widest);
        const ChildRun run =
            TestSupport::run_test_with_variant("KernelSelection.TheSelectedVariantIsTheEnvironmentsChoice", value);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_EQ(occurrences(run.out, std::string("kernel variant: ") + Kernels::isa_name(expected.isa) + "\n"), 1u)
            << run.out;
        // The note once on standard error, though every kernel call asks for the choice.
        EXPECT_EQ(occurrences(run.err, "TAVRIN_KERNEL_ISA="), expected.note.empty() ? 0u : 1u) << run.err;
        if (!expected.note.empty()) {
            EXPECT_NE(run.err.find(expected.note), std::string::npos) << run.err;
        }
        EXPECT_EQ(run.out.find("TAVRIN_KERNEL_ISA="), std::string::npos) << run.out;
        // Neither the long value nor the escape byte reaches the terminal.
        EXPECT_LT(run.err.size(), 1000u);
        EXPECT_EQ(run.err.find('\x1b'), std::string::npos);
    }
}

} // namespace
} // namespace Tavrin3
