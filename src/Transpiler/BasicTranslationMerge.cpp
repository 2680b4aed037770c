// The merging members of the basic translation pass: the basis of each form,
// the kinds searched, and the choice between serial and parallel walks.

#include "Transpiler/BasicTranslationPass.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Transpiler/MergeTranslation.h"

namespace Tavrin3 {

namespace {

bool holds(const std::vector<GateType>& kinds, GateType kind)
{
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

/// `basis` followed by the kinds no merge-and-translate call rewrites.
std::vector<GateType> with_directives(std::vector<GateType> basis)
{
    for (const GateTraits& t : kGateTraits)
        if (t.directive)
            basis.push_back(t.type);
    return basis;
}

MergeTranslation::Settings settings_of(int optimization_level, size_t slices)
{
    MergeTranslation::Settings settings;
    settings.merge = optimization_level != 0;
    settings.slices = slices;
    return settings;
}

/// The rule map of `kinds` into `basis`. When merging added U4 to the kinds
/// and U4 is what has no chain, the refusal says where the U4 comes from.
RuleMap search_merging(const EquivalenceLibrary& library, const std::unordered_set<GateType>& kinds,
                       const std::vector<GateType>& basis, bool merging)
{
    try {
        return library.basic_search(kinds, basis);
    } catch (const std::runtime_error&) {
        if (!merging)
            throw;
        try {
            library.basic_search(GateKindSet{U4_GATE}, basis);
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(std::string(e.what()) +
                                     " (at optimization levels 1 and 2 each run of one-qubit gates becomes one U4 "
                                     "gate before translation; level 0 translates every gate as it is)");
        }
        throw;
    }
}

} // namespace

void BasicTranslationPass::optimization_q1_gate(QProg& prog, const std::vector<GateType>& basic_gate_types) const
{
    const RuleMap rules = m_library.basic_search(GateKindSet{U4_GATE}, basic_gate_types);
    MergeTranslation::merge_program_runs(prog, rules);
}

void BasicTranslationPass::merage_and_translation(std::vector<QGate>& gates, QProg& prog,
                                                  std::unordered_set<GateType>& kinds_in_use, uint64_t /*max_qubit*/,
                                                  uint64_t above_cz_count, const int& optimization_level,
                                                  const std::vector<GateType>& basic_gate_types) const
{
    if (basic_gate_types.empty()) {
        prog.m_operations.reserve(prog.m_operations.size() + gates.size());
        for (const QGate& g : gates)
            prog << g;
        return;
    }
    if (optimization_level != 0)
        kinds_in_use.insert(U4_GATE);
    const RuleMap rules =
        search_merging(m_library, kinds_in_use, with_directives(basic_gate_types), optimization_level != 0);
    MergeTranslation::to_program(rules, settings_of(optimization_level, MergeTranslation::kMainSlices), gates,
                                 MergeTranslation::parallel_mode(gates.size(), above_cz_count), prog);
}

void BasicTranslationPass::merage_and_translation(std::vector<QGate>& gates, QProg& prog,
                                                  std::unordered_set<GateType>& kinds_in_use, uint64_t /*max_qubit*/,
                                                  uint64_t above_cz_count, int optimization_level,
                                                  const std::vector<GateType>& basic_gate_types,
                                                  const CzCompensationMap& compensation, const bool& compensate) const
{
    if (basic_gate_types.empty())
        return;
    // With RPHI and CZ among the basic kinds every gate goes onto CZ and U4
    // first, and from there onto the chip's RPHI and CZ.
    const bool rphi = holds(basic_gate_types, RPHI_GATE) && holds(basic_gate_types, CZ_GATE);
    if (optimization_level != 0 || rphi)
        kinds_in_use.insert(U4_GATE);
    const RuleMap rules =
        search_merging(m_library, kinds_in_use,
                       with_directives(rphi ? std::vector<GateType>{CZ_GATE, U4_GATE} : basic_gate_types),
                       optimization_level != 0);
    if (gates.empty())
        return;
    MergeTranslation::Settings settings = settings_of(optimization_level, MergeTranslation::kChipSlices);
    const bool parallel = MergeTranslation::parallel_mode(gates.size(), above_cz_count);
    if (!rphi) {
        MergeTranslation::to_program(rules, settings, gates, parallel, prog);
        return;
    }
    settings.native_one_qubit = true;
    // Frames and pending runs grow to the qubits the gates use, so a large
    // qubit number costs no more than a small one.
    MergeTranslation::ChipFrames chip{{}, compensation, compensate};
    MergeTranslation::to_rphi_program(rules, settings, gates, parallel, chip, prog);
}

std::string BasicTranslationPass::merage_and_translation_to_json(
    std::vector<QGate>& gates, QProg& translated, QProg& instructions, std::unordered_set<GateType>& kinds_in_use,
    uint64_t /*max_qubit*/, uint64_t above_cz_count, int optimization_level,
    const std::vector<GateType>& basic_gate_types, const CzCompensationMap& compensation, const bool& compensate,
    int rphi_duration, int cz_duration, int echo_duration, int, const CzGroupMap& cz_groups) const
{
    if (basic_gate_types.empty())
        return "";
    // The instruction list holds RPHI and CZ gates only: without RPHI and RZ
    // among the basic kinds there is nothing to list the gates as.
    if (!holds(basic_gate_types, RPHI_GATE) || !holds(basic_gate_types, RZ_GATE))
        throw std::runtime_error("merage_and_translation_to_json: the basic gates must include RPHI and RZ");
    kinds_in_use.insert(U3_GATE);
    const RuleMap rules = m_library.basic_search(kinds_in_use, with_directives({CZ_GATE, U3_GATE}));
    if (!gates.empty()) {
        MergeTranslation::Settings settings = settings_of(optimization_level, MergeTranslation::kChipSlices);
        settings.runs = MergeTranslation::RunForm::U3;
        settings.native_one_qubit = true;
        MergeTranslation::ChipFrames chip{{}, compensation, compensate};
        MergeTranslation::to_instructions(rules, settings, gates,
                                          MergeTranslation::parallel_mode(gates.size(), above_cz_count), chip,
                                          translated, instructions);
    }
    ChipBackend chip;
    chip.cz_compensation = compensation;
    chip.cz_groups = cz_groups;
    chip.rphi_duration = rphi_duration;
    chip.cz_duration = cz_duration;
    chip.echo_duration = echo_duration;
    return instructions.to_instruction(chip, 1, !cz_groups.empty());
}

} // namespace Tavrin3
