#pragma once
/// The merge-and-translate walk behind the basic translation pass: a flat
/// gate list, already normalised so that no gate has controls, written in a
/// basis through a rule map, with runs of one-qubit gates on a qubit merged
/// into one 2x2 product, and appended to a program (or, for a chip, turned
/// into RPHI and CZ gates with phase frames on the way).
///
/// The gates go through up to `slices` contiguous slices on threads of their
/// own when the list is large; every slice starts with no pending run, so a
/// run that crosses a slice border comes out as two gates. The output keeps
/// the input order, except that a merged run comes out where it ends: before
/// the next gate on several qubits or projector that touches its qubit,
/// before a measurement, barrier, echo or idle on it (a run that is the
/// identity up to a global phase stays pending across those), or at the end
/// of its slice, by increasing qubit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/EquivalenceLibrary.h"
#include "Transpiler/RPhiDecomposition.h"

namespace Tavrin3 {

/// The U3 gate on `qubit` whose matrix equals the 2x2 unitary `m` up to a
/// global phase (the phase of `m` is dropped).
QGate matrix_to_u3(size_t qubit, const Eigen::Matrix2cd& m);

namespace MergeTranslation {

/// Above this many gates of a kind that counts toward it (GateTraits), or
/// above kGateLimit gates in all, the walk runs in parallel slices.
inline constexpr uint64_t kWeightedGateLimit = 2000;
inline constexpr uint64_t kGateLimit = 20000;
/// Slices of the main form, and of the chip and instruction-list forms.
inline constexpr size_t kMainSlices = 20;
inline constexpr size_t kChipSlices = 4;

/// Whether a call with these counts runs in parallel slices.
constexpr bool parallel_mode(uint64_t gate_count, uint64_t weighted_count)
{
    return weighted_count > kWeightedGateLimit || gate_count > kGateLimit;
}

/// What a merged run, and in the native forms an unmerged one-qubit gate,
/// becomes.
enum class RunForm {
    U4Chain, ///< its U4 gate, through the rule map's chain for U4
    U3,      ///< its U3 gate, through no chain
};

struct Settings {
    bool merge = false;           ///< merge runs of one-qubit gates (level not 0)
    RunForm runs = RunForm::U4Chain;
    /// An unmerged one-qubit gate becomes its run form instead of being
    /// translated through the rule map.
    bool native_one_qubit = false;
    size_t slices = kMainSlices;  ///< slices of the parallel mode
};

/// Phase frames and CZ compensation of an RPHI/CZ output.
struct ChipFrames {
    std::vector<double> frames; ///< one per qubit number, grown as qubits reach it
    const CzCompensationMap& compensation;
    bool compensate;
};

/// Replaces every run of one-qubit gates on a qubit in `prog` by its U4 gate
/// through the chain of `rules` for U4 (nothing for a run that is the
/// identity up to a global phase). Nested circuits are walked in place;
/// measurements, barriers, echoes, idles, projectors, Kraus operations and nested
/// branch or loop programs end the runs on their qubits and keep their
/// places. `prog` changes only when the whole walk succeeds.
void merge_program_runs(QProg& prog, const RuleMap& rules);

/// Appends `gates` to `prog` in the rule map's basis: Measure gates become
/// measurements of their first target into the bit of their first parameter.
void to_program(const RuleMap& rules, const Settings& settings, const std::vector<QGate>& gates,
                bool parallel, QProg& prog);

/// Appends `gates` to `prog` as RPHI and CZ gates through the U4 basis of
/// `rules` (which must bring every gate onto CZ and U4), RZ absorbed into the
/// phase frames of `chip`; measurements, barriers, echoes and idles as in
/// to_program.
void to_rphi_program(const RuleMap& rules, const Settings& settings, const std::vector<QGate>& gates,
                     bool parallel, ChipFrames& chip, QProg& prog);

/// Appends `gates` to `translated` in the U3 basis of `rules` (which must
/// bring every gate onto CZ and U3) and their RPHI/CZ form to `instructions`;
/// measurements, barriers, echoes and idles go to both.
void to_instructions(const RuleMap& rules, const Settings& settings, const std::vector<QGate>& gates,
                     bool parallel, ChipFrames& chip, QProg& translated,
                     QProg& instructions);

/// The measurement a Measure gate stands for: its first target into the bit
/// of its first parameter (truncated; negative and NaN give 0).
QMeasure measure_of(const QGate& gate);

} // namespace MergeTranslation
} // namespace Tavrin3
