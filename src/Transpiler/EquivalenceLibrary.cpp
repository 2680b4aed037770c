// Placeholder bodies until the library lands.
#include "Transpiler/EquivalenceLibrary.h"

#include <stdexcept>

namespace Tavrin3 {

std::size_t Hasher::operator()(const GateKindSet& kinds) const noexcept
{
    std::size_t h = 0;
    for (GateType k : kinds)
        h ^= static_cast<std::size_t>(static_cast<int64_t>(k));
    return h;
}

bool LibraryNodeEqual::operator()(const GateKindSet& a, const GateKindSet& b) const noexcept
{
    return a == b;
}

std::vector<QGate> TranslationStep::operator()(const std::vector<QGate>&) const
{
    throw std::runtime_error("TranslationStep: not yet");
}

std::vector<QGate> apply_rule_chain(const RuleChain&, std::vector<QGate>)
{
    throw std::runtime_error("apply_rule_chain: not yet");
}

GateKindSet kinds_of_mask(GateKindMask) { throw std::runtime_error("kinds_of_mask: not yet"); }

EquivalenceLibrary::EquivalenceLibrary() = default;

void EquivalenceLibrary::add_equivalence(GateType, GateKindSet, TranslationRule)
{
    throw std::runtime_error("add_equivalence: not yet");
}

EquivalenceLibrary EquivalenceLibrary::get_std_library() { throw std::runtime_error("get_std_library: not yet"); }

RuleMap EquivalenceLibrary::basic_search(GateKindSet, std::vector<GateType>) const
{
    throw std::runtime_error("basic_search: not yet");
}

const std::vector<Candidate>* EquivalenceLibrary::candidates(GateType) const
{
    throw std::runtime_error("candidates: not yet");
}

} // namespace Tavrin3

Tavrin3::ScoreList calculate_score(const std::vector<Tavrin3::Candidate>&, const Tavrin3::GateKindSet&)
{
    throw std::runtime_error("calculate_score: not yet");
}

bool dfs(const Tavrin3::EquivalenceLibrary&, const Tavrin3::GateKindSet&, const Tavrin3::GateKindSet&,
         Tavrin3::OnPathMap&, Tavrin3::SearchPath&)
{
    throw std::runtime_error("dfs: not yet");
}
