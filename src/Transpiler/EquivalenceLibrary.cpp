// The equivalence library, its standard registrations and the basis search.

#include "Transpiler/EquivalenceLibrary.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"

namespace Tavrin3 {

std::size_t Hasher::operator()(const GateKindSet& kinds) const noexcept
{
    // XOR of the kinds' values does not depend on iteration order, matching the order-free
    // equality below; for example, {1, 3} hashes to 2.
    uint64_t h = 0;
    for (GateType k : kinds)
        h ^= static_cast<uint64_t>(static_cast<int64_t>(k));
    return static_cast<std::size_t>(h);
}

bool LibraryNodeEqual::operator()(const GateKindSet& a, const GateKindSet& b) const noexcept
{
    if (a.size() != b.size())
        return false;
    // Equal sizes plus every kind of a being found in b decide equality, so order never matters.
    return std::all_of(a.begin(), a.end(), [&](GateType k) { return b.count(k) != 0; });
}

// Replaces each gate of this step's kind by the rule's output and passes all others through
// unchanged, keeping their order; the rule's output is not scanned again within the same step.
std::vector<QGate> TranslationStep::operator()(const std::vector<QGate>& gates) const
{
    std::vector<QGate> out;
    out.reserve(gates.size());
    for (const QGate& gate : gates) {
        if (gate.gate_type() != kind) {
            out.push_back(gate);
            continue;
        }
        std::vector<QGate> replaced = rule(gate);
        out.insert(out.end(), std::make_move_iterator(replaced.begin()), std::make_move_iterator(replaced.end()));
    }
    return out;
}

std::vector<QGate> apply_rule_chain(const RuleChain& chain, std::vector<QGate> gates)
{
    // Steps run in chain order, each over the whole output of the one before, so a later step can
    // rewrite gates that an earlier step emitted.
    for (const TranslationStep& step : chain)
        gates = step(gates);
    return gates;
}

GateKindSet kinds_of_mask(GateKindMask mask)
{
    GateKindSet kinds;
    // Bit k of the mask stands for the kind with value k; for example, mask 0b101 gives kinds 0
    // and 2.
    for (unsigned k = 0; k < 64; ++k)
        if ((mask >> k) & 1U)
            kinds.insert(static_cast<GateType>(k));
    return kinds;
}

EquivalenceLibrary::EquivalenceLibrary() = default;

void EquivalenceLibrary::add_equivalence(GateType source, GateKindSet basis, TranslationRule rule)
{
    // Rules are keyed by the one-kind set of their source, and several rules for one source
    // accumulate in registration order.
    m_rules[GateKindSet{source}].emplace_back(std::move(basis), rule);
}

EquivalenceLibrary EquivalenceLibrary::get_std_library()
{
    EquivalenceLibrary library;
    for (const Equivalence& e : kStandardEquivalences)
        library.add_equivalence(e.source, kinds_of_mask(e.emits), e.rule);
    return library;
}

const std::vector<Candidate>* EquivalenceLibrary::candidates(GateType source) const
{
    const auto it = m_rules.find(GateKindSet{source});
    // nullptr when no rule was registered for the kind.
    return it == m_rules.end() ? nullptr : &it->second;
}

namespace {

/// The kind's name; for the unnamed controlled kinds, the kind they control.
std::string kind_text(GateType kind)
{
    const auto& names = gate_type_names();
    const auto named = names.find(kind);
    if (named != names.end())
        return named->second;
    const GateType base = controlled_form_base(kind);
    const auto base_named = names.find(base);
    if (base_named != names.end())
        return "controlled " + base_named->second;
    // Falls back to the numeric value when neither the kind nor its base has a name.
    return "kind " + std::to_string(static_cast<int>(kind));
}

/// The basis as asked for: its kinds in order, once each, without the
/// directives every caller adds to let measurements and barriers through.
std::string basis_text(const std::vector<GateType>& basis)
{
    std::string text;
    std::vector<GateType> seen;
    for (const GateType kind : basis) {
        if (gate_traits(kind).directive || std::find(seen.begin(), seen.end(), kind) != seen.end())
            continue;
        seen.push_back(kind);
        text += (text.empty() ? "" : ", ") + kind_text(kind);
    }
    return "[" + text + "]";
}

} // namespace

// Runs one depth-first search per source kind, each with fresh path state, and throws at the first
// kind that fails; the path is a list of (kind, rule) steps in the order they were taken.
RuleMap EquivalenceLibrary::basic_search(GateKindSet sources, std::vector<GateType> basis) const
{
    const GateKindSet basis_set(basis.begin(), basis.end());
    RuleMap rule_map;
    for (GateType source : sources) {
        OnPathMap on_path;
        SearchPath path;
        if (!dfs(*this, GateKindSet{source}, basis_set, on_path, path))
            throw std::runtime_error("Cannot convert to the current basic gates: no chain of rules takes " +
                                     kind_text(source) + " into the basis " + basis_text(basis));
        // Of repeated (kind, rule) pairs only the last stays, so each rewrite
        // runs after every step that may emit its kind.
        for (std::size_t i = 0; i < path.size(); ++i) {
            // For example, the path [(A, r1), (B, r2), (A, r1)] keeps (B, r2) and then (A, r1).
            const bool repeated_later = std::find(path.begin() + static_cast<std::ptrdiff_t>(i) + 1, path.end(),
                                                  path[i]) != path.end();
            if (!repeated_later)
                rule_map[source].push_back(TranslationStep{path[i].first, path[i].second});
        }
    }
    return rule_map;
}

} // namespace Tavrin3

namespace {

// The two-qubit kinds that weigh a hundred times more in a candidate's score.
constexpr Tavrin3::GateKindMask kTwoQubitBasic =
    Tavrin3::kind_mask(Tavrin3::CNOT_GATE, Tavrin3::CZ_GATE, Tavrin3::CP_GATE);

} // namespace

// A candidate's score counts its emitted kinds that are already in the basis, 100 for CNOT, CZ or
// CP and 1 for any other; a candidate emitting CZ plus one other basis kind scores 101.
// stable_sort puts higher scores first and keeps registration order among ties.
Tavrin3::ScoreList calculate_score(const std::vector<Tavrin3::Candidate>& candidates,
                                   const Tavrin3::GateKindSet& basis)
{
    Tavrin3::ScoreList scored;
    scored.reserve(candidates.size());
    for (const Tavrin3::Candidate& candidate : candidates) {
        uint64_t score = 0;
        for (Tavrin3::GateType kind : candidate.first)
            if (basis.count(kind) != 0)
                score += (kTwoQubitBasic & Tavrin3::kind_mask(kind)) != 0 ? 100 : 1;
        scored.emplace_back(score, candidate);
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    return scored;
}

// on_path marks the sets being expanded on the current path. Every kind outside the basis must be
// reached through one of its candidates, tried best-scored first, and a failed candidate's steps
// are cut back off path.
bool dfs(const Tavrin3::EquivalenceLibrary& library, const Tavrin3::GateKindSet& kinds,
         const Tavrin3::GateKindSet& basis, Tavrin3::OnPathMap& on_path, Tavrin3::SearchPath& path)
{
    using namespace Tavrin3;
    on_path[kinds] = true;
    const auto in_basis = [&](GateType k) { return basis.count(k) != 0; };
    // An empty set counts as reached; with an empty basis, no non-empty set is ever reached
    // directly.
    if (kinds.empty() || (!basis.empty() && std::all_of(kinds.begin(), kinds.end(), in_basis))) {
        on_path[kinds] = false;
        return true;
    }
    bool all_reached = true;
    for (GateType kind : kinds) {
        if (in_basis(kind))
            continue;
        const std::vector<Candidate>* candidates = library.candidates(kind);
        // A kind with no rule at all throws instead of returning false.
        if (candidates == nullptr)
            throw std::runtime_error("gate type" + gate_type_name(kind) + " cannot convert to the current basic gates");
        const std::size_t mark = path.size();
        bool reached = false;
        for (const auto& scored : calculate_score(*candidates, basis)) {
            const Candidate& candidate = scored.second;
            // A set already being expanded further up this path would loop.
            if (on_path.emplace(candidate.first, false).first->second)
                continue;
            path.emplace_back(kind, candidate.second);
            // The first candidate that reaches the basis is kept, and its steps stay on path.
            if (dfs(library, candidate.first, basis, on_path, path)) {
                reached = true;
                break;
            }
            // Drops every step that this candidate and its descendants appended.
            path.resize(mark);
        }
        // A kind with no working candidate makes the whole set fail, though the remaining kinds
        // are still searched.
        if (!reached)
            all_reached = false;
    }
    // Unmarked on exit so that other branches may expand this set again.
    on_path[kinds] = false;
    return all_reached;
}
