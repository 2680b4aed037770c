#pragma once
/// The equivalence library: for each gate kind, the rewrite rules that
/// replace a gate of that kind, each tagged with the set of kinds it emits;
/// and the basis search, which finds for every kind outside a basis a chain
/// of rules that ends in basic kinds only.

#include <array>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/TranslationRules.h"

namespace Tavrin3 {

/// A set of gate kinds.
using GateKindSet = std::unordered_set<GateType>;

/// Hash of a gate-kind set, independent of the order of its members.
struct Hasher {
    std::size_t operator()(const GateKindSet& kinds) const noexcept;
};

/// Two gate-kind sets with the same members.
struct LibraryNodeEqual {
    bool operator()(const GateKindSet& a, const GateKindSet& b) const noexcept;
};

/// A registered rule with the kinds it emits.
using Candidate = std::pair<GateKindSet, TranslationRule>;

/// Candidates of one kind with their scores, highest score first; equal
/// scores keep the order of registration.
using ScoreList = std::vector<std::pair<uint64_t, Candidate>>;

/// Gate-kind sets being expanded on the current search path.
using OnPathMap = std::unordered_map<GateKindSet, bool, Hasher, LibraryNodeEqual>;

/// The rules chosen by a search, each with the kind it rewrites, in the order found.
using SearchPath = std::vector<std::pair<GateType, TranslationRule>>;

/// One step of a rule chain: every gate of `kind` in a list is replaced by
/// what `rule` returns for it; other gates are copied unchanged, in place.
struct TranslationStep {
    GateType kind;
    TranslationRule rule;

    std::vector<QGate> operator()(const std::vector<QGate>& gates) const;
};

/// The steps that bring gates of one kind into a basis, applied in order.
using RuleChain = std::vector<TranslationStep>;

/// A chain per source kind outside the basis; kinds in the basis have no entry.
using RuleMap = std::unordered_map<GateType, RuleChain>;

/// `gates` with every step of `chain` applied in turn.
std::vector<QGate> apply_rule_chain(const RuleChain& chain, std::vector<QGate> gates);

/// Rule table keyed by the one-member set of a source kind.
using RuleTable = std::unordered_map<GateKindSet, std::vector<Candidate>, Hasher, LibraryNodeEqual>;

/// Rewrite rules per gate kind, and the search for chains into a basis. A value:
/// copies are independent; searching never changes it, so any number of
/// threads may search one library while none adds to it.
class EquivalenceLibrary {
public:
    EquivalenceLibrary();

    /// Appends the candidate (basis, rule) under `source`; nothing is validated.
    void add_equivalence(GateType source, GateKindSet basis, TranslationRule rule);

    /// A new library holding the standard registrations (kStandardEquivalences, in order).
    static EquivalenceLibrary get_std_library();

    /// The rule chain of every kind of `sources` that is not in `basis`.
    /// A kind that cannot be brought into the basis throws std::runtime_error
    /// "Cannot convert to the current basic gates"; a kind outside the basis
    /// without registrations, met at any depth, throws
    /// "gate type<name> cannot convert to the current basic gates".
    RuleMap basic_search(GateKindSet sources, std::vector<GateType> basis) const;

    /// The candidates registered under `source` in registration order, or
    /// nullptr when it has none.
    const std::vector<Candidate>* candidates(GateType source) const;

private:
    RuleTable m_rules;
};

/// The global phase of a rule's output: when `fixed`, the product of the
/// emitted gates is e^(i angle) times the source gate's matrix; otherwise
/// the factor depends on the gate's parameters.
struct RulePhase {
    bool fixed;
    double angle;
};

inline constexpr RulePhase kPhaseExact{true, 0.0};
inline constexpr RulePhase kPhaseVaries{false, 0.0};
constexpr RulePhase phase_factor(double angle) { return {true, angle}; }

/// Bit mask of gate kinds (every kind is below 64).
using GateKindMask = uint64_t;

constexpr GateKindMask kind_mask() { return 0; }
template <class... Kinds>
constexpr GateKindMask kind_mask(GateType first, Kinds... rest)
{
    return (GateKindMask{1} << static_cast<unsigned>(first)) | kind_mask(rest...);
}

/// The kinds of a mask as a set.
GateKindSet kinds_of_mask(GateKindMask mask);

/// One registration of the standard library.
struct Equivalence {
    GateType source;
    GateKindMask emits;
    TranslationRule rule;
    RulePhase phase;
};

/// The standard registrations, in order of registration.
inline constexpr std::array<Equivalence, 62> kStandardEquivalences = {{
    {U3_GATE, kind_mask(RZ_GATE, RX_GATE), &translate_u3_to_rx_rz, kPhaseVaries},
    {U3_GATE, kind_mask(U4_GATE), &translate_u3_to_u4, kPhaseVaries},
    {H_GATE, kind_mask(RZ_GATE, X1_GATE), &translate_h_to_RZ_X1, phase_factor(-RuleAngles::kPi / 2)},
    {S_GATE, kind_mask(RZ_GATE), &translate_s_to_RZ, phase_factor(-RuleAngles::kPi / 4)},
    {T_GATE, kind_mask(RZ_GATE), &translate_t_to_RZ, phase_factor(-RuleAngles::kPi / 8)},
    {P_GATE, kind_mask(RZ_GATE), &translate_p_to_RZ, kPhaseVaries},
    {X_GATE, kind_mask(X1_GATE), &translate_x_to_x1, phase_factor(-RuleAngles::kPi / 2)},
    {Y_GATE, kind_mask(RZ_GATE, X1_GATE), &translate_y_to_x1_rz, phase_factor(-RuleAngles::kPi / 2)},
    {Z_GATE, kind_mask(RZ_GATE), &translate_z_to_rz, phase_factor(RuleAngles::kPi / 2)},
    {I_GATE, kind_mask(U1_GATE), &translate_i_to_u1, kPhaseExact},
    {U3_GATE, kind_mask(RPHI_GATE, RZ_GATE), &translate_u3_to_rphi_rz, kPhaseVaries},
    {Y1_GATE, kind_mask(RZ_GATE, X1_GATE), &translate_y1_to_rz_x1, kPhaseExact},
    {Z1_GATE, kind_mask(RZ_GATE), &translate_z1_to_rz, kPhaseExact},
    {RX_GATE, kind_mask(RZ_GATE, X1_GATE), &translate_rx_to_rz_x1, kPhaseVaries},
    {RY_GATE, kind_mask(RZ_GATE, X1_GATE), &translate_ry_to_rz_x1, kPhaseVaries},
    {RPHI_GATE, kind_mask(U3_GATE), &translate_rphi_to_u3, kPhaseVaries},
    {RZ_GATE, kind_mask(U1_GATE), &translate_rz_to_u1, kPhaseVaries},
    {Z_GATE, kind_mask(U1_GATE), &translate_z_to_u1, kPhaseExact},
    {T_GATE, kind_mask(U1_GATE), &translate_t_to_u1, kPhaseExact},
    {P_GATE, kind_mask(U1_GATE), &translate_p_to_u1, kPhaseExact},
    {S_GATE, kind_mask(U1_GATE), &translate_s_to_u1, kPhaseExact},
    {U1_GATE, kind_mask(U3_GATE), &translate_u1_to_u3, kPhaseExact},
    {U2_GATE, kind_mask(U3_GATE), &translate_u2_to_u3, kPhaseExact},
    {U4_GATE, kind_mask(U3_GATE), &translate_u4_to_u3, kPhaseVaries},
    {Y_GATE, kind_mask(U3_GATE), &translate_y_to_u3, kPhaseExact},
    {RY_GATE, kind_mask(U3_GATE), &translate_ry_to_u3, kPhaseExact},
    {X_GATE, kind_mask(U3_GATE), &translate_x_to_u3, kPhaseExact},
    {RX_GATE, kind_mask(U3_GATE), &translate_rx_to_u3, kPhaseExact},
    {H_GATE, kind_mask(U2_GATE), &translate_h_to_u2, kPhaseExact},
    {X_GATE, kind_mask(RX_GATE), &translate_x_to_rx, phase_factor(-RuleAngles::kPi / 2)},
    {X1_GATE, kind_mask(RX_GATE), &translate_x1_to_rx, kPhaseExact},
    {Y_GATE, kind_mask(RY_GATE), &translate_y_to_ry, phase_factor(-RuleAngles::kPi / 2)},
    {H_GATE, kind_mask(RX_GATE, RY_GATE), &translate_h_to_rx_ry, phase_factor(-RuleAngles::kPi / 2)},
    {UNNAMED_GATE_44, kind_mask(CNOT_GATE, H_GATE, P_GATE), &translate_ch_to_cx_h_p, kPhaseExact},
    {UNNAMED_GATE_52, kind_mask(CNOT_GATE, U1_GATE), &translate_cu1_to_cx_u1, kPhaseExact},
    {UNNAMED_GATE_53, kind_mask(CNOT_GATE, U1_GATE, U3_GATE), &translate_cu2_to_cx_u1_u3, kPhaseExact},
    {UNNAMED_GATE_54, kind_mask(CNOT_GATE, U1_GATE, U3_GATE), &translate_cu3_to_cx_u1_u3, kPhaseExact},
    {CU_GATE, kind_mask(CNOT_GATE, P_GATE, U3_GATE), &translate_cu4_to_cx_p_u3, kPhaseExact},
    {CP_GATE, kind_mask(CNOT_GATE, P_GATE), &translate_cp_to_cx_p, kPhaseExact},
    {UNNAMED_GATE_45, kind_mask(CNOT_GATE, P_GATE), &translate_cp_to_cx_p, kPhaseExact},
    {UNNAMED_GATE_46, kind_mask(CNOT_GATE, P_GATE), &translate_cp_to_cx_p, kPhaseExact},
    {UNNAMED_GATE_40, kind_mask(CNOT_GATE, P_GATE), &translate_cy_to_cx_p, kPhaseExact},
    {CZ_GATE, kind_mask(CNOT_GATE, H_GATE), &translate_cz_to_cx_h, kPhaseExact},
    {CRX_GATE, kind_mask(CNOT_GATE, U1_GATE, U3_GATE), &translate_crx_to_cx_u1_u3, kPhaseExact},
    {UNNAMED_GATE_41, kind_mask(CNOT_GATE, U1_GATE, U3_GATE), &translate_crx_to_cx_u1_u3, kPhaseExact},
    {CRY_GATE, kind_mask(CNOT_GATE, RY_GATE), &translate_cry_to_cx_ry, kPhaseExact},
    {UNNAMED_GATE_42, kind_mask(CNOT_GATE, RY_GATE), &translate_cry_to_cx_ry, kPhaseExact},
    {CRZ_GATE, kind_mask(CNOT_GATE, RZ_GATE), &translate_crz_to_cx_rz, kPhaseExact},
    {UNNAMED_GATE_43, kind_mask(CNOT_GATE, RZ_GATE), &translate_crz_to_cx_rz, kPhaseExact},
    {UNNAMED_GATE_51, kind_mask(ORACLE_GATE), &translate_crphi_to_oracle, kPhaseExact},
    {RXX_GATE, kind_mask(CNOT_GATE, RZ_GATE, H_GATE), &translate_rxx_to_cx_rz_h, kPhaseExact},
    {RYY_GATE, kind_mask(CNOT_GATE, RX_GATE, RZ_GATE), &translate_ryy_to_cx_rx_rz, kPhaseExact},
    {RZX_GATE, kind_mask(CNOT_GATE, RZ_GATE, H_GATE), &translate_rzx_to_cx_rz_h, kPhaseExact},
    {RZZ_GATE, kind_mask(CNOT_GATE, RZ_GATE), &translate_rzz_to_cx_rz, kPhaseExact},
    {MS_GATE, kind_mask(CZ_GATE, U3_GATE), &translate_ms_to_cz_u3, phase_factor(-RuleAngles::kPi / 4)},
    {CZ_GATE, kind_mask(MS_GATE, RPHI_GATE), &translate_cz_to_ms_u3, phase_factor(RuleAngles::kPi / 4)},
    {ISWAP_GATE, kind_mask(CNOT_GATE, S_GATE, H_GATE), &translate_iswap_to_cx_s_h, kPhaseExact},
    {SQISWAP_GATE, kind_mask(CZ_GATE, RZ_GATE, X1_GATE), &translate_sqiswap_to_cz_rz_x1, phase_factor(RuleAngles::kPi)},
    {SWAP_GATE, kind_mask(CNOT_GATE), &translate_swap_to_cx, kPhaseExact},
    {CNOT_GATE, kind_mask(CZ_GATE, RZ_GATE, X1_GATE), &translate_cx_to_cz_rz_x1, phase_factor(RuleAngles::kPi)},
    {CNOT_GATE, kind_mask(CP_GATE, U3_GATE), &translate_cx_to_cp_u3, kPhaseExact},
    {ORACLE_GATE, kind_mask(CZ_GATE, U4_GATE), &translate_oracle_to_cz_u4, kPhaseVaries},
}};

namespace detail {
constexpr bool standard_equivalences_sound()
{
    for (const Equivalence& e : kStandardEquivalences) {
        const auto source = static_cast<unsigned>(e.source);
        // Rule pointers are left to the tests, which run every row: under the
        // sanitizers a function's address is no constant expression.
        if (source >= 64 || e.emits == 0)
            return false;
        // A rule never emits its own kind, so no chain can loop on one rule.
        if ((e.emits & (GateKindMask{1} << source)) != 0)
            return false;
    }
    return true;
}
} // namespace detail

static_assert(detail::standard_equivalences_sound(),
              "standard equivalences: kinds below 64, emitting something, never their source");

} // namespace Tavrin3

/// Scores each candidate against `basis` (100 per member that is CNOT, CZ or
/// CP and in the basis, 1 per other member in it) and orders them, highest
/// first, equal scores in list order.
Tavrin3::ScoreList calculate_score(const std::vector<Tavrin3::Candidate>& candidates,
                                   const Tavrin3::GateKindSet& basis);

/// Depth-first expansion of `kinds`: true when every member is in `basis` or
/// can be brought there; the rules chosen are appended to `path`, each ahead
/// of the rules that rewrite what it emits. Sets flagged in `on_path` are
/// not entered again. An unregistered kind outside the basis throws.
bool dfs(const Tavrin3::EquivalenceLibrary& library, const Tavrin3::GateKindSet& kinds,
         const Tavrin3::GateKindSet& basis, Tavrin3::OnPathMap& on_path, Tavrin3::SearchPath& path);
