#pragma once
/// What each gate kind means, in one constant table indexed by GateType:
/// targets, parameters, natural bit order, matrix properties, the kernel of
/// the dense state that applies it, how it inverts, what it rotates about and
/// how KestalIR spells it. Every dispatch on gate kinds reads it instead of
/// keeping its own list or range of kinds; a `case` on kinds elsewhere picks
/// what differs per kind (a kernel, a matrix, a rewrite rule).
///
/// Reading it:
///   const GateTraits& t = gate_traits(gate.gate_type());
///   if (t.directive) ...                 // BARRIER, Measure, ECHO, IDLE
///   if (t.has_matrix && t.targets == 2) ...
///   switch (t.kernel) { case GateKernel::Cnot: ... }
/// `for (const GateTraits& t : kGateTraits)` walks every kind 0..58 in order.

#include <array>
#include <cstddef>
#include <cstdint>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Utils/MathConstants.h"

namespace Tavrin3 {

/// The class the predicates is_single_gate / is_double_gate give a kind.
enum class GateClass : uint8_t { Neither, OneQubit, TwoQubit };

/// The kernel family of the dense state vector that applies a kind.
enum class GateKernel : uint8_t {
    None,            ///< no kernel: the one- and two-qubit dispatches refuse the kind
    NoOp,            ///< changes no amplitude
    Matrix,          ///< the general matrix of its target count
    PauliX,          ///< exchanges the amplitude pair
    PauliY,
    PauliZ,
    Hadamard,
    PhaseS,          ///< S, or its adjoint
    Phase,           ///< diag(1, m[3])
    Diagonal,        ///< diag(m[0], m[3])
    Cnot,            ///< first target the control
    Cz,
    Swap,
    ControlledPhase, ///< diag(1, 1, 1, m[15])
    ControlledBlock, ///< the lower 2 x 2 block, first target the control
    Exchange,        ///< the exchange with phases m[6], m[9] (ISWAP)
    PartialExchange, ///< the middle 2 x 2 block (SQISWAP)
    Dense,           ///< the dense kernel over three or more targets
};

/// The Pauli operator a rotation kind turns about, the first target's factor
/// first: RX about X, RXX about X (x) X, RZX about Z (x) X.
enum class RotationGenerator : uint8_t { None, X, Y, Z, XX, YY, ZZ, ZX };

/// How a kind is undone when a circuit is walked backwards.
enum class Inversion : uint8_t {
    Adjoint,   ///< by its conjugate transpose (every unitary kind, and those that change no amplitude)
    Never,     ///< a projector: it has no inverse
    IfUnitary, ///< an oracle: by its conjugate transpose when its matrix is unitary
};

/// `targets` of the kinds that take any number of targets (ORACLE, BARRIER).
inline constexpr uint8_t kAnyTargets = 0xFF;

/// Natural bit order of a kind's matrix: natural_bits[k] is the bit of the
/// matrix index that the k-th listed target stands for.
using NaturalBits = std::array<uint8_t, 3>;
inline constexpr NaturalBits kListOrder = {0, 1, 2};
inline constexpr NaturalBits kFirstTargetHigh = {1, 0, 0};
inline constexpr NaturalBits kFirstTargetsHigh = {2, 1, 0};

/// One row of the table. Matrix properties hold for every value of the angles.
struct GateTraits {
    GateType type;
    GateClass gate_class;
    uint8_t targets;          ///< target qubits; kAnyTargets; 0 for kinds no gate is built of
    uint8_t params;           ///< angles the kind's matrix reads
    /// Parameters every gate of the kind carries: its angles, and the
    /// duration of an IDLE gate. A gate with fewer is malformed; the passes
    /// and kernels read these and ignore any beyond them, which the
    /// constructor for callers outside the library refuses (GateCheck.h).
    uint8_t gate_params;
    bool has_matrix;          ///< acts through a matrix (the kind's own, or an oracle's)
    bool unitary;             ///< its fixed matrix is unitary (false for projectors and oracles)
    bool no_op;               ///< changes no amplitude
    bool directive;           ///< an instruction to the machine, not an operator: simulators and noise skip it
    bool diagonal;            ///< its fixed matrix is diagonal
    bool permutation;         ///< its fixed matrix is a 0/1 permutation matrix
    bool symmetric;           ///< two targets, and exchanging them leaves the matrix unchanged
    NaturalBits natural_bits; ///< natural bit order of the targets (list order for kAnyTargets)
    GateKernel kernel;
    /// A parameterless kind that equals the one-angle kind `angle_family` at
    /// `fixed_angle`: X1, Y1, Z1 = RX, RY, RZ at pi/2; T, S = P at pi/4, pi/2;
    /// their controlled kinds 41..43, 45, 46 = 48..50, CP at the same angles.
    bool has_fixed_angle = false;
    GateType angle_family = GATE_NOP;
    double fixed_angle = 0.0;
    bool pre_handle_basis = false; ///< one of the fixed kinds pre_handle translates every gate into
    /// The kind a gate of this kind on one target with one control becomes in
    /// basis translation: a two-qubit kind (control first among its targets)
    /// or one of the unnamed controlled kinds 40..54 (control kept in the
    /// control list); the kind itself when it has no such form.
    GateType controlled_kind = GATE_UNDEFINED;
    /// Gates of this kind count toward the number that sends a
    /// merge-and-translate call to its parallel slices: every kind numbered
    /// above CZ (the wider and controlled kinds, oracles and directives).
    bool counts_toward_parallel_translation = false;
    bool self_inverse = false;             ///< equal to its own inverse (it takes no angle)
    bool commutation_cancellable = false;  ///< takes part in the commuting groups of commutation cancellation
    /// The linear-depth decomposition controls the gate's own 2 x 2 matrix
    /// directly (other kinds take their own rule or the general synthesis).
    bool controls_own_matrix = false;
    RotationGenerator generator = RotationGenerator::None;
    Inversion inversion = Inversion::Adjoint;
    /// The KestalIR keyword of the kind (letter case aside: the language
    /// writes RPhi), nullptr when the language has none, and the qubits and
    /// angles a statement of it names.
    const char* keyword = nullptr;
    uint8_t keyword_qubits = 0;
    uint8_t keyword_params = 0;

    /// This row with `kind` as its controlled form.
    constexpr GateTraits controlled_as(GateType kind) const
    {
        GateTraits t = *this;
        t.controlled_kind = kind;
        return t;
    }
    /// This row for gates that carry `count` parameters beyond the angles.
    constexpr GateTraits carrying(uint8_t count) const
    {
        GateTraits t = *this;
        t.gate_params = count;
        return t;
    }
    /// This row marked as its own inverse.
    constexpr GateTraits inverse_of_itself() const
    {
        GateTraits t = *this;
        t.self_inverse = true;
        return t;
    }
    /// This row marked as taking part in commutation cancellation.
    constexpr GateTraits cancellable() const
    {
        GateTraits t = *this;
        t.commutation_cancellable = true;
        return t;
    }
    /// This row marked as controlled through its own matrix.
    constexpr GateTraits controlled_by_matrix() const
    {
        GateTraits t = *this;
        t.controls_own_matrix = true;
        return t;
    }
    /// This row as a rotation about `g`.
    constexpr GateTraits turning_about(RotationGenerator g) const
    {
        GateTraits t = *this;
        t.generator = g;
        return t;
    }
    /// This row undone as `how` says.
    constexpr GateTraits inverted_by(Inversion how) const
    {
        GateTraits t = *this;
        t.inversion = how;
        return t;
    }
    /// This row with its KestalIR keyword, naming its targets and angles.
    constexpr GateTraits spelled(const char* word) const { return spelled(word, targets, params); }
    /// This row with its KestalIR keyword and the qubits and angles it names.
    constexpr GateTraits spelled(const char* word, uint8_t qubits, uint8_t angles) const
    {
        GateTraits t = *this;
        t.keyword = word;
        t.keyword_qubits = qubits;
        t.keyword_params = angles;
        return t;
    }
};

inline constexpr std::size_t kGateTypeCount = 59;

namespace detail {

enum : unsigned {
    kMat = 1U << 0,
    kUni = 1U << 1,
    kNop = 1U << 2,
    kDir = 1U << 3,
    kDiag = 1U << 4,
    kPerm = 1U << 5,
    kSym = 1U << 6,
    kPre = 1U << 7,
};

constexpr GateTraits row(GateType type, GateClass cls, uint8_t targets, uint8_t params, unsigned flags,
                         GateKernel kernel, NaturalBits bits = kListOrder)
{
    return {type,
            cls,
            targets,
            params,
            params,
            (flags & kMat) != 0,
            (flags & kUni) != 0,
            (flags & kNop) != 0,
            (flags & kDir) != 0,
            (flags & kDiag) != 0,
            (flags & kPerm) != 0,
            (flags & kSym) != 0,
            bits,
            kernel,
            false,
            GATE_NOP,
            0.0,
            (flags & kPre) != 0,
            type,
            static_cast<unsigned>(type) > static_cast<unsigned>(CZ_GATE)};
}

// The row with the angle of its rotation family set.
constexpr GateTraits at_angle(GateTraits t, GateType family, double angle)
{
    t.has_fixed_angle = true;
    t.angle_family = family;
    t.fixed_angle = angle;
    return t;
}

using MathConstants::kHalfPi;
using MathConstants::kQuarterPi;

// A kind no gate is built of (unnamed, or reserved for the variational layer).
constexpr GateTraits none(GateType type)
{
    return row(type, GateClass::Neither, 0, 0, 0, GateKernel::None);
}

constexpr GateTraits one(GateType type, uint8_t params, unsigned flags, GateKernel kernel)
{
    return row(type, GateClass::OneQubit, 1, params, kMat | flags, kernel);
}

constexpr GateTraits two(GateType type, uint8_t params, unsigned flags, GateKernel kernel,
                         NaturalBits bits = kListOrder)
{
    return row(type, GateClass::TwoQubit, 2, params, kMat | flags, kernel, bits);
}

using C = GateClass;
using K = GateKernel;

} // namespace detail

/// Every kind 0..58, row i for kind i.
inline constexpr std::array<GateTraits, kGateTypeCount> kGateTraits = {{
    detail::none(GATE_NOP),
    detail::none(GATE_UNDEFINED),
    detail::row(P0_GATE, detail::C::Neither, 1, 0, detail::kMat | detail::kDiag, detail::K::Matrix).inverted_by(Inversion::Never),
    detail::row(P1_GATE, detail::C::Neither, 1, 0, detail::kMat | detail::kDiag, detail::K::Matrix).inverted_by(Inversion::Never),
    detail::one(I_GATE, 0, detail::kUni | detail::kNop | detail::kDiag | detail::kPerm | detail::kPre, detail::K::NoOp).inverse_of_itself().spelled("I"),
    detail::one(X_GATE, 0, detail::kUni | detail::kPerm | detail::kPre, detail::K::PauliX).controlled_as(CNOT_GATE).inverse_of_itself().cancellable().controlled_by_matrix().spelled("X"),
    detail::one(Y_GATE, 0, detail::kUni | detail::kPre, detail::K::PauliY).controlled_as(UNNAMED_GATE_40).inverse_of_itself().cancellable().controlled_by_matrix().spelled("Y"),
    detail::one(Z_GATE, 0, detail::kUni | detail::kDiag | detail::kPre, detail::K::PauliZ).controlled_as(CZ_GATE).inverse_of_itself().cancellable().controlled_by_matrix().spelled("Z"),
    detail::at_angle(detail::one(X1_GATE, 0, detail::kUni | detail::kPre, detail::K::Matrix), RX_GATE, detail::kHalfPi).controlled_as(UNNAMED_GATE_41).controlled_by_matrix().spelled("X1"),
    detail::at_angle(detail::one(Y1_GATE, 0, detail::kUni | detail::kPre, detail::K::Matrix), RY_GATE, detail::kHalfPi).controlled_as(UNNAMED_GATE_42).controlled_by_matrix().spelled("Y1"),
    detail::at_angle(detail::one(Z1_GATE, 0, detail::kUni | detail::kDiag | detail::kPre, detail::K::Diagonal), RZ_GATE, detail::kHalfPi).controlled_as(UNNAMED_GATE_43).controlled_by_matrix().spelled("Z1"),
    detail::one(H_GATE, 0, detail::kUni | detail::kPre, detail::K::Hadamard).controlled_as(UNNAMED_GATE_44).inverse_of_itself().cancellable().controlled_by_matrix().spelled("H"),
    detail::at_angle(detail::one(T_GATE, 0, detail::kUni | detail::kDiag | detail::kPre, detail::K::Phase), P_GATE, detail::kQuarterPi).controlled_as(UNNAMED_GATE_45).cancellable().controlled_by_matrix().spelled("T"),
    detail::at_angle(detail::one(S_GATE, 0, detail::kUni | detail::kDiag | detail::kPre, detail::K::PhaseS), P_GATE, detail::kHalfPi).controlled_as(UNNAMED_GATE_46).cancellable().controlled_by_matrix().spelled("S"),
    detail::none(UNNAMED_GATE_14).controlled_as(UNNAMED_GATE_47).cancellable(),
    detail::one(P_GATE, 1, detail::kUni | detail::kDiag | detail::kPre, detail::K::Phase).controlled_as(CP_GATE).cancellable().spelled("P"),
    detail::one(RX_GATE, 1, detail::kUni | detail::kPre, detail::K::Matrix).controlled_as(CRX_GATE).cancellable().controlled_by_matrix().turning_about(RotationGenerator::X).spelled("RX"),
    detail::one(RY_GATE, 1, detail::kUni | detail::kPre, detail::K::Matrix).controlled_as(CRY_GATE).cancellable().controlled_by_matrix().turning_about(RotationGenerator::Y).spelled("RY"),
    detail::one(RZ_GATE, 1, detail::kUni | detail::kDiag | detail::kPre, detail::K::Diagonal).controlled_as(CRZ_GATE).cancellable().controlled_by_matrix().turning_about(RotationGenerator::Z).spelled("RZ"),
    detail::one(RPHI_GATE, 2, detail::kUni, detail::K::Matrix).controlled_as(UNNAMED_GATE_51).controlled_by_matrix().spelled("RPhi"),
    detail::one(U1_GATE, 1, detail::kUni | detail::kDiag | detail::kPre, detail::K::Phase).controlled_as(UNNAMED_GATE_52).cancellable().controlled_by_matrix().spelled("U1"),
    detail::one(U2_GATE, 2, detail::kUni | detail::kPre, detail::K::Matrix).controlled_as(UNNAMED_GATE_53).controlled_by_matrix().spelled("U2"),
    detail::one(U3_GATE, 3, detail::kUni | detail::kPre, detail::K::Matrix).controlled_as(UNNAMED_GATE_54).controlled_by_matrix().spelled("U3"),
    detail::one(U4_GATE, 4, detail::kUni | detail::kPre, detail::K::Matrix).controlled_as(CU_GATE).controlled_by_matrix().spelled("U4"),
    detail::row(P00_GATE, detail::C::Neither, 2, 0, detail::kMat | detail::kDiag | detail::kSym, detail::K::Matrix).inverted_by(Inversion::Never),
    detail::row(P11_GATE, detail::C::Neither, 2, 0, detail::kMat | detail::kDiag | detail::kSym, detail::K::Matrix).inverted_by(Inversion::Never),
    detail::two(CNOT_GATE, 0, detail::kUni | detail::kPerm | detail::kPre, detail::K::Cnot, kFirstTargetHigh).inverse_of_itself().cancellable().spelled("CNOT"),
    detail::two(CZ_GATE, 0, detail::kUni | detail::kDiag | detail::kSym | detail::kPre, detail::K::Cz).inverse_of_itself().cancellable().spelled("CZ"),
    detail::two(CU_GATE, 4, detail::kUni | detail::kPre, detail::K::ControlledBlock, kFirstTargetHigh).spelled("CU"),
    detail::two(CP_GATE, 1, detail::kUni | detail::kDiag | detail::kSym | detail::kPre, detail::K::ControlledPhase).spelled("CP"),
    detail::two(MS_GATE, 0, detail::kUni | detail::kSym, detail::K::Matrix),
    detail::two(RYY_GATE, 1, detail::kUni | detail::kSym, detail::K::Matrix).turning_about(RotationGenerator::YY).spelled("RYY"),
    detail::two(RXX_GATE, 1, detail::kUni | detail::kSym, detail::K::Matrix).turning_about(RotationGenerator::XX).spelled("RXX"),
    detail::two(RZZ_GATE, 1, detail::kUni | detail::kDiag | detail::kSym, detail::K::Matrix).turning_about(RotationGenerator::ZZ).spelled("RZZ"),
    detail::two(RZX_GATE, 1, detail::kUni, detail::K::Matrix).turning_about(RotationGenerator::ZX).spelled("RZX"),
    detail::two(ISWAP_GATE, 0, detail::kUni | detail::kSym, detail::K::Exchange).spelled("ISWAP"),
    detail::two(SQISWAP_GATE, 0, detail::kUni | detail::kSym, detail::K::PartialExchange).spelled("SQISWAP"),
    detail::two(SWAP_GATE, 0, detail::kUni | detail::kPerm | detail::kSym, detail::K::Swap).inverse_of_itself().cancellable().spelled("SWAP"),
    detail::row(ORACLE_GATE, detail::C::Neither, kAnyTargets, 0, detail::kMat | detail::kPre, detail::K::Matrix).inverted_by(Inversion::IfUnitary),
    detail::row(TOFFOLI_GATE, detail::C::Neither, 3, 0, detail::kMat | detail::kUni | detail::kPerm | detail::kPre,
                detail::K::Dense, kFirstTargetsHigh).inverse_of_itself().spelled("TOFFOLI"),
    detail::none(UNNAMED_GATE_40),
    detail::at_angle(detail::none(UNNAMED_GATE_41), CRX_GATE, detail::kHalfPi),
    detail::at_angle(detail::none(UNNAMED_GATE_42), CRY_GATE, detail::kHalfPi),
    detail::at_angle(detail::none(UNNAMED_GATE_43), CRZ_GATE, detail::kHalfPi),
    detail::none(UNNAMED_GATE_44),
    detail::at_angle(detail::none(UNNAMED_GATE_45), CP_GATE, detail::kQuarterPi),
    detail::at_angle(detail::none(UNNAMED_GATE_46), CP_GATE, detail::kHalfPi),
    detail::none(UNNAMED_GATE_47),
    detail::none(CRX_GATE).spelled("CRX", 2, 1),
    detail::none(CRY_GATE).spelled("CRY", 2, 1),
    detail::none(CRZ_GATE).spelled("CRZ", 2, 1),
    detail::none(UNNAMED_GATE_51),
    detail::none(UNNAMED_GATE_52),
    detail::none(UNNAMED_GATE_53),
    detail::none(UNNAMED_GATE_54),
    detail::row(BARRIER_GATE, detail::C::Neither, kAnyTargets, 0, detail::kNop | detail::kDir | detail::kPre, detail::K::NoOp),
    detail::row(MEASURE_GATE, detail::C::Neither, 1, 0, detail::kDir | detail::kPre, detail::K::None),
    detail::row(ECHO_GATE, detail::C::Neither, 1, 0, detail::kNop | detail::kDir, detail::K::NoOp).spelled("ECHO"),
    detail::row(IDLE_GATE, detail::C::Neither, 1, 0, detail::kNop | detail::kDir, detail::K::None).carrying(1).spelled("IDLE", 1, 1),
}};

/// The row of a kind outside 0..58: no gate, no matrix, no kernel.
inline constexpr GateTraits kUnknownGateTraits = detail::none(static_cast<GateType>(-1));

/// The traits of a kind; any value outside 0..58 gives kUnknownGateTraits.
constexpr const GateTraits& gate_traits(GateType type) noexcept
{
    const auto v = static_cast<uint32_t>(type);
    return v < kGateTypeCount ? kGateTraits[v] : kUnknownGateTraits;
}

/// True for the one-qubit kinds (4..13 and 15..23).
constexpr bool is_single_gate(GateType type) noexcept
{
    return gate_traits(type).gate_class == GateClass::OneQubit;
}

/// True for the two-qubit kinds (26..37).
constexpr bool is_double_gate(GateType type) noexcept
{
    return gate_traits(type).gate_class == GateClass::TwoQubit;
}

/// True for the kinds that act through a matrix (2..39 but the unnamed 14,
/// the oracle included); BARRIER, Measure, ECHO, IDLE and the rest have none.
constexpr bool has_gate_matrix(GateType type) noexcept { return gate_traits(type).has_matrix; }

/// True for the kinds with a fixed matrix of their own: those with a matrix
/// but the oracle, whose matrix each gate carries.
constexpr bool has_own_matrix(GateType type) noexcept
{
    return gate_traits(type).has_matrix && gate_traits(type).targets != kAnyTargets;
}

namespace detail {

// Letters equal regardless of ASCII case.
constexpr bool same_letters(const char* a, const char* b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (lower(*a) != lower(*b))
            return false;
    return *a == *b;
}

} // namespace detail

/// The row whose KestalIR keyword is `word` (letter case aside), nullptr when
/// no kind has that keyword.
constexpr const GateTraits* gate_traits_by_keyword(const char* word) noexcept
{
    for (const GateTraits& t : kGateTraits)
        if (t.keyword != nullptr && detail::same_letters(t.keyword, word))
            return &t;
    return nullptr;
}

/// Whether the kind's matrix reads its first listed target as the high bit
/// (CNOT, CU: the control; TOFFOLI: the first control).
constexpr bool first_target_high(GateType type) noexcept
{
    return gate_traits(type).natural_bits[0] != 0;
}

/// The one-target kind of which `type` is the controlled form, when `type`
/// is one of the unnamed controlled kinds (40..54) that keep their control in
/// the control list; GATE_UNDEFINED for every other kind.
constexpr GateType controlled_form_base(GateType type) noexcept
{
    if (gate_traits(type).targets != 0)
        return GATE_UNDEFINED;
    for (const GateTraits& t : kGateTraits)
        if (t.controlled_kind == type && t.type != type)
            return t.type;
    return GATE_UNDEFINED;
}

namespace detail {

constexpr bool is_named(GateType type)
{
    for (const auto& entry : kGateNameTable)
        if (entry.type == type)
            return true;
    return false;
}

constexpr bool traits_consistent()
{
    for (std::size_t i = 0; i < kGateTypeCount; ++i) {
        const GateTraits& t = kGateTraits[i];
        if (static_cast<std::size_t>(t.type) != i)
            return false;
        // One-qubit and two-qubit kinds are gates of that many targets with a matrix.
        if ((t.gate_class == GateClass::OneQubit && (t.targets != 1 || !t.has_matrix)) ||
            (t.gate_class == GateClass::TwoQubit && (t.targets != 2 || !t.has_matrix)))
            return false;
        // Self-inverse kinds are unitary and take no angle; rotations take one.
        if (t.self_inverse && (!t.unitary || t.params != 0))
            return false;
        if (t.generator != RotationGenerator::None && (!t.unitary || t.params != 1))
            return false;
        // Only the projectors have no inverse; only the oracle depends on its matrix.
        if ((t.inversion == Inversion::Never) != (t.has_matrix && !t.unitary && t.targets != kAnyTargets) ||
            (t.inversion == Inversion::IfUnitary) != (t.has_matrix && t.targets == kAnyTargets))
            return false;
        if (t.controls_own_matrix && t.gate_class != GateClass::OneQubit)
            return false;
        // A keyword names at least one qubit, and no two kinds share one.
        if (t.keyword != nullptr && (t.keyword_qubits == 0 || gate_traits_by_keyword(t.keyword) != &t))
            return false;
        // Only kinds with a matrix read angles or have matrix properties.
        if (!t.has_matrix && (t.params != 0 || t.unitary || t.diagonal || t.permutation || t.symmetric))
            return false;
        if (t.symmetric && t.targets != 2)
            return false;
        if (t.directive && t.has_matrix)
            return false;
        // A fixed member of a rotation family takes no angle of its own.
        if (t.has_fixed_angle && (t.params != 0 || t.angle_family == GATE_NOP))
            return false;
        // Gates are built of the named kinds only (GATE_NOP and GATE_UNDEFINED
        // aside), and only those have targets and kernels.
        const bool built = is_named(t.type) && t.type != GATE_NOP && t.type != GATE_UNDEFINED;
        if (built != (t.targets != 0) || (!built && t.kernel != GateKernel::None))
            return false;
        // Natural bits: a permutation of the target positions.
        const std::size_t k = t.targets == kAnyTargets ? 3 : t.targets;
        unsigned seen = 0;
        for (std::size_t j = 0; j < k && j < 3; ++j)
            seen |= 1U << t.natural_bits[j];
        if (k <= 3 && seen != (1U << k) - 1)
            return false;
    }
    return true;
}

} // namespace detail

namespace detail {

constexpr std::size_t pre_handle_basis_size()
{
    std::size_t n = 0;
    for (const GateTraits& t : kGateTraits)
        n += t.pre_handle_basis ? 1 : 0;
    return n;
}

// Controlled forms: one-target kinds only; each becomes a named two-qubit
// kind or one unnamed kind of its own in 40..54, and all of 40..54 are used.
constexpr bool controlled_kinds_consistent()
{
    unsigned used = 0;
    for (const GateTraits& t : kGateTraits) {
        if (t.controlled_kind == t.type)
            continue;
        const bool one_target = t.gate_class == GateClass::OneQubit || t.type == UNNAMED_GATE_14;
        const GateTraits& c = gate_traits(t.controlled_kind);
        const auto v = static_cast<unsigned>(t.controlled_kind);
        if (!one_target)
            return false;
        if (c.gate_class == GateClass::TwoQubit)
            continue;
        if (v < 40 || v > 54 || (used & (1U << (v - 40))) != 0)
            return false;
        used |= 1U << (v - 40);
    }
    return used == (1U << 15) - 1;
}

} // namespace detail

static_assert(detail::pre_handle_basis_size() == 26, "the pre-handling basis holds 26 kinds");
static_assert(detail::controlled_kinds_consistent(), "controlled forms: one per one-target kind, 40..54 each once");
static_assert(controlled_form_base(CRY_GATE) == RY_GATE && controlled_form_base(CNOT_GATE) == GATE_UNDEFINED,
              "controlled_form_base inverts the unnamed controlled forms only");
static_assert(detail::traits_consistent(), "gate traits: one row per kind, in order, agreeing with the predicates");
static_assert(kGateTraits[kGateTypeCount - 1].type == IDLE_GATE, "IDLE is the last kind");
static_assert(is_single_gate(P_GATE) && !is_single_gate(UNNAMED_GATE_14) && is_double_gate(SWAP_GATE) &&
                  has_gate_matrix(ORACLE_GATE) && !has_own_matrix(ORACLE_GATE) && !has_gate_matrix(BARRIER_GATE),
              "the predicates read the table");

} // namespace Tavrin3
