// Placeholder bodies of the merging members until they are written.
#include "Transpiler/BasicTranslationPass.h"

#include <stdexcept>

namespace Tavrin3 {

namespace {
[[noreturn]] void not_written(const char* what)
{
    throw std::logic_error(std::string("BasicTranslationPass::") + what + " is not available yet");
}
} // namespace

void BasicTranslationPass::optimization_q1_gate(QProg&, const std::vector<GateType>&) const
{
    not_written("optimization_q1_gate");
}

void BasicTranslationPass::merage_and_translation(std::vector<QGate>&, QProg&, std::unordered_set<GateType>&,
                                                  uint64_t, uint64_t, const int&,
                                                  const std::vector<GateType>&) const
{
    not_written("merage_and_translation");
}

void BasicTranslationPass::merage_and_translation(std::vector<QGate>&, QProg&, std::unordered_set<GateType>&,
                                                  uint64_t, uint64_t, int, const std::vector<GateType>&,
                                                  const CzCompensationMap&, const bool&) const
{
    not_written("merage_and_translation");
}

std::string BasicTranslationPass::merage_and_translation_to_json(
    std::vector<QGate>&, QProg&, QProg&, std::unordered_set<GateType>&, uint64_t, uint64_t, int,
    const std::vector<GateType>&, const CzCompensationMap&, const bool&, int, int, int, int, const CzGroupMap&) const
{
    not_written("merage_and_translation_to_json");
}

} // namespace Tavrin3
