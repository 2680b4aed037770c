/*
 * Builds the unitary matrices of gate kinds and puts them in the index order used for a gate's
 * targets, where index bit j belongs to the j-th smallest target qubit. Fixed matrices are made
 * once in a function-local static and read through accessors, while parameterised ones are
 * computed from angles on each call. get_unitary_matrix returns a kind's matrix in its natural
 * order; get_unitary_matrix_order first checks the gate's targets and parameters, then reorders
 * that matrix, or an oracle's own matrix, for the gate's qubits. one_qubit_unitary and
 * two_qubit_unitary are shortcuts for common uncontrolled or singly controlled gates that apply
 * the dagger flag themselves and hand every other gate to its matrix(true).
 */
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

using cd = std::complex<double>;


// cos(pi/4) and sin(pi/4) as the library's doubles: they differ in the last bit.
constexpr double kS = 0x1.6a09e667f3bcdp-1;
// kS serves as the cosine and kSPrime as the sine of pi/4 where both appear, as in T, T_DAGGER and
// U2.
constexpr double kSPrime = 0x1.6a09e667f3bccp-1;
static_assert(kS == 0.7071067811865476 && kSPrime == 0.7071067811865475,
              "the two doubles nearest 1/sqrt(2)");

const cd kI{0.0, 1.0};

// Unit phase e^{ix} from cos and sin, e.g. e(0) = 1 and e(pi/2) is about i.
cd e(double x) { return cd(std::cos(x), std::sin(x)); }

// Kinds with a matrix pass; a kind taking any number of targets, such as an oracle, passes only
// when oracle_allowed is true.
bool is_matrix_kind(GateType kind, bool oracle_allowed)
{
    const GateTraits& traits = gate_traits(kind);
    return traits.has_matrix && (oracle_allowed || traits.targets != kAnyTargets);
}

// Only a shortfall fails; extra parameters are accepted and later ignored.
void require_parameters(GateType type, const GateParams& params, const char* function)
{
    const int needed = GateUnitaryMatrix::required_parameter_count(type);
    if (params.size() < static_cast<std::size_t>(needed))
        TAVRIN_FAIL(function,
                       fmt::format("gate {} needs {} parameter(s), got {}.", gate_type_name(type),
                                   needed, params.size()));
}

// Exchanges the two qubits of a 4 x 4 matrix.
Eigen::MatrixXcd exchange_two_qubits(const Eigen::MatrixXcd& m)
{
    // Entry (row, c) of the result is read from the permuted row and column of m, so the whole
    // matrix is relabelled by one basis permutation.
    const auto& perm = SingletonPermutation::get_instance().two_qubit_exchange;
    Eigen::MatrixXcd r(4, 4);
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r(row, c) = m(perm[row], perm[c]);
    return r;
}

// The same exchange on a 4 x 4 matrix in place: the two middle rows and the
// two middle columns trade places.
void exchange_two_qubits_in_place(Eigen::Matrix4cd& m)
{
    // Swapping rows 1 and 2 and then columns 1 and 2 exchanges basis states 01 and 10; either step
    // alone would leave a matrix that is not the relabelled gate.
    m.row(1).swap(m.row(2));
    m.col(1).swap(m.col(2));
}

// Reorders a matrix written with target position k on bit natural_bit[k] so
// that bit j is the j-th smallest target. Ties keep their list order.
Eigen::MatrixXcd to_library_order(const Eigen::MatrixXcd& m, const Qubits& targets,
                                  const std::vector<int>& natural_bit)
{
    // by_qubit[rank] is the target position holding the rank-th smallest qubit; stable_sort keeps
    // equal qubits in list order. Example: targets {5, 2, 7} give by_qubit = {1, 0, 2}.
    const std::size_t n = targets.size();
    std::vector<std::size_t> by_qubit(n);
    std::iota(by_qubit.begin(), by_qubit.end(), 0);
    std::stable_sort(by_qubit.begin(), by_qubit.end(),
                     [&](std::size_t a, std::size_t b) { return targets[a] < targets[b]; });

    const Eigen::Index dim = Eigen::Index(1) << n;
    std::vector<Eigen::Index> natural_index(static_cast<std::size_t>(dim));
    // natural_index maps each library index to the natural index with the same qubit values. With
    // targets {5, 2, 7} and natural_bit {0, 1, 2}, library index 1 (qubit 2 set) sits at position
    // 1, so it maps to natural index 2.
    for (Eigen::Index lib = 0; lib < dim; ++lib) {
        Eigen::Index nat = 0;
        for (std::size_t rank = 0; rank < n; ++rank)
            if ((lib >> rank) & 1)
                nat |= Eigen::Index(1) << natural_bit[by_qubit[rank]];
        natural_index[static_cast<std::size_t>(lib)] = nat;
    }
    Eigen::MatrixXcd r(dim, dim);
    for (Eigen::Index c = 0; c < dim; ++c)
        for (Eigen::Index row = 0; row < dim; ++row)
            r(row, c) = m(natural_index[static_cast<std::size_t>(row)],
                          natural_index[static_cast<std::size_t>(c)]);
    return r;
}

// For an oracle the matrix must be square with side 2^n for n targets; n < 31 keeps the shift in
// range. Other kinds need exactly their trait's target count; repeated qubits are not checked
// here.
void require_targets(const QGate& gate)
{
    const GateType type = gate.m_gate_type;
    const std::size_t have = gate.m_targets.size();
    if (type == ORACLE_GATE) {
        const Eigen::MatrixXcd& m = gate.m_matrix;
        const bool fits = have < 31 && m.rows() == m.cols() &&
                          m.rows() == (Eigen::Index(1) << have);
        if (!fits)
            TAVRIN_FAIL("get_unitary_matrix_order",
                           fmt::format("oracle matrix of size {} x {} does not fit {} target "
                                       "qubit(s).",
                                       m.rows(), m.cols(), have));
        return;
    }
    const std::size_t needed = gate_traits(type).targets;
    if (have != needed)
        TAVRIN_FAIL("get_unitary_matrix_order",
                       fmt::format("gate {} needs {} target qubit(s), got {}.",
                                   gate_type_name(type), needed, have));
}

} // namespace

namespace GateUnitaryMatrix {

// Eigen's << fills row by row, and every matrix here is in natural order. CNOT exchanges indices 2
// and 3, flipping index bit 0 when bit 1 is set; TOFFOLI exchanges 6 and 7, flipping bit 0 when
// bits 1 and 2 are both set.
ConstUnitaryData::ConstUnitaryData()
{
    const cd s = kS;
    const cd is = kI * kS;
    P0 << 1, 0, 0, 0;
    P1 << 0, 0, 0, 1;
    P00 = Eigen::Matrix4cd::Identity();
    P00(3, 3) = 0;
    P11 = Eigen::Matrix4cd::Zero();
    P11(3, 3) = 1;
    I = Eigen::Matrix2cd::Identity();
    X << 0, 1, 1, 0;
    Y << 0, -kI, kI, 0;
    Z << 1, 0, 0, -1;
    X1 << s, -is, -is, s;
    Y1 << s, -s, s, s;
    Z1 << cd(kS, -kS), 0, 0, cd(kS, kS);
    H << s, s, s, -s;
    T << 1, 0, 0, cd(kS, kSPrime);
    T_DAGGER << 1, 0, 0, cd(kS, -kSPrime);
    S << 1, 0, 0, kI;
    S_DAGGER << 1, 0, 0, -kI;
    CZ = Eigen::Matrix4cd::Identity();
    CZ(3, 3) = -1;
    CNOT << 1, 0, 0, 0,
            0, 1, 0, 0,
            0, 0, 0, 1,
            0, 0, 1, 0;
    MS << s, 0, 0, -is,
          0, s, -is, 0,
          0, -is, s, 0,
          -is, 0, 0, s;
    SWAP << 1, 0, 0, 0,
            0, 0, 1, 0,
            0, 1, 0, 0,
            0, 0, 0, 1;
    ISWAP << 1, 0, 0, 0,
             0, 0, kI, 0,
             0, kI, 0, 0,
             0, 0, 0, 1;
    SQISWAP << 1, 0, 0, 0,
               0, s, is, 0,
               0, is, s, 0,
               0, 0, 0, 1;
    TOFFOLI = Eigen::MatrixXcd::Identity(8, 8);
    TOFFOLI(6, 6) = 0;
    TOFFOLI(7, 7) = 0;
    TOFFOLI(6, 7) = 1;
    TOFFOLI(7, 6) = 1;
}

// Built once on first call; every accessor below returns a reference into this object, so the
// references stay valid until program exit.
const ConstUnitaryData& get_const_unitary_data()
{
    static const ConstUnitaryData data;
    return data;
}

const Eigen::Matrix2cd& P0() { return get_const_unitary_data().P0; }
const Eigen::Matrix2cd& P1() { return get_const_unitary_data().P1; }
const Eigen::Matrix2cd& I() { return get_const_unitary_data().I; }
const Eigen::Matrix2cd& X() { return get_const_unitary_data().X; }
const Eigen::Matrix2cd& Y() { return get_const_unitary_data().Y; }
const Eigen::Matrix2cd& Z() { return get_const_unitary_data().Z; }
const Eigen::Matrix2cd& X1() { return get_const_unitary_data().X1; }
const Eigen::Matrix2cd& Y1() { return get_const_unitary_data().Y1; }
const Eigen::Matrix2cd& Z1() { return get_const_unitary_data().Z1; }
const Eigen::Matrix2cd& H() { return get_const_unitary_data().H; }
const Eigen::Matrix2cd& S() { return get_const_unitary_data().S; }
const Eigen::Matrix2cd& S_DAGGER() { return get_const_unitary_data().S_DAGGER; }
const Eigen::Matrix2cd& T() { return get_const_unitary_data().T; }
const Eigen::Matrix2cd& T_DAGGER() { return get_const_unitary_data().T_DAGGER; }
const Eigen::Matrix4cd& P00() { return get_const_unitary_data().P00; }
const Eigen::Matrix4cd& P11() { return get_const_unitary_data().P11; }
const Eigen::Matrix4cd& CZ() { return get_const_unitary_data().CZ; }
const Eigen::Matrix4cd& CNOT() { return get_const_unitary_data().CNOT; }
const Eigen::Matrix4cd& SWAP() { return get_const_unitary_data().SWAP; }
const Eigen::Matrix4cd& MS() { return get_const_unitary_data().MS; }
const Eigen::Matrix4cd& ISWAP() { return get_const_unitary_data().ISWAP; }
const Eigen::Matrix4cd& SQISWAP() { return get_const_unitary_data().SQISWAP; }
const Eigen::MatrixXcd& TOFFOLI() { return get_const_unitary_data().TOFFOLI; }

// diag(1, e^{i theta}); U1 below returns the same matrix.
Eigen::Matrix2cd P(double theta)
{
    Eigen::Matrix2cd m;
    m << 1, 0, 0, e(theta);
    return m;
}

Eigen::Matrix2cd U1(double theta) { return P(theta); }

// Half-angle rotation: theta = pi gives zero diagonal and -i off the diagonal.
Eigen::Matrix2cd RX(double theta)
{
    const double ch = std::cos(theta / 2), sh = std::sin(theta / 2);
    Eigen::Matrix2cd m;
    m << ch, -kI * sh, -kI * sh, ch;
    return m;
}

Eigen::Matrix2cd RY(double theta)
{
    const double ch = std::cos(theta / 2), sh = std::sin(theta / 2);
    Eigen::Matrix2cd m;
    m << ch, -sh, sh, ch;
    return m;
}

// diag(e^{-i theta/2}, e^{i theta/2}), which equals P(theta) times the global phase e^{-i
// theta/2}.
Eigen::Matrix2cd RZ(double theta)
{
    Eigen::Matrix2cd m;
    m << e(-theta / 2), 0, 0, e(theta / 2);
    return m;
}

// Rotation by theta about an axis in the x-y plane at angle phi; phi = 0 gives exactly RX(theta).
Eigen::Matrix2cd RPHI(double theta, double phi)
{
    const double ch = std::cos(theta / 2), sh = std::sin(theta / 2);
    Eigen::Matrix2cd m;
    m << ch, -kI * e(-phi) * sh, -kI * e(phi) * sh, ch;
    return m;
}

// U3 with theta = pi/2, using the constants kS and kSPrime in place of cos(theta/2) and
// sin(theta/2).
Eigen::Matrix2cd U2(double phi, double lambda)
{
    Eigen::Matrix2cd m;
    m << kS, -e(lambda) * kSPrime, e(phi) * kSPrime, e(phi + lambda) * kS;
    return m;
}

Eigen::Matrix2cd U3(double theta, double phi, double lambda)
{
    const double ch = std::cos(theta / 2), sh = std::sin(theta / 2);
    Eigen::Matrix2cd m;
    m << ch, -e(lambda) * sh, e(phi) * sh, e(phi + lambda) * ch;
    return m;
}

// Equals e^{i alpha} · RZ(beta) · RY(gamma) · RZ(delta); multiplying those three out gives these
// four entries.
Eigen::Matrix2cd U4(double alpha, double beta, double gamma, double delta)
{
    const double ch = std::cos(gamma / 2), sh = std::sin(gamma / 2);
    Eigen::Matrix2cd m;
    m << e(alpha - beta / 2 - delta / 2) * ch, -e(alpha - beta / 2 + delta / 2) * sh,
         e(alpha + beta / 2 - delta / 2) * sh, e(alpha + beta / 2 + delta / 2) * ch;
    return m;
}

Eigen::Matrix4cd CP(double theta) { return GateUnitaryMatrixUtils::get_controlled_unitary(P(theta)); }

Eigen::Matrix4cd CU(double alpha, double beta, double gamma, double delta)
{
    return GateUnitaryMatrixUtils::get_controlled_unitary(U4(alpha, beta, gamma, delta));
}

// exp(-i theta/2 · X⊗X): cos(theta/2) on the diagonal and -i sin(theta/2) on the anti-diagonal.
Eigen::Matrix4cd RXX(double theta)
{
    const cd ch = std::cos(theta / 2);
    const cd m_ish = -kI * std::sin(theta / 2);
    Eigen::Matrix4cd m;
    m << ch, 0, 0, m_ish,
         0, ch, m_ish, 0,
         0, m_ish, ch, 0,
         m_ish, 0, 0, ch;
    return m;
}

// exp(-i theta/2 · Y⊗Y); the outer anti-diagonal corners get +i sin(theta/2) because Y⊗Y has -1
// there.
Eigen::Matrix4cd RYY(double theta)
{
    const cd ch = std::cos(theta / 2);
    const cd ish = kI * std::sin(theta / 2);
    Eigen::Matrix4cd m;
    m << ch, 0, 0, ish,
         0, ch, -ish, 0,
         0, -ish, ch, 0,
         ish, 0, 0, ch;
    return m;
}

// exp(-i theta/2 · Z⊗Z): indices 0 and 3 (equal bits) get e^{-i theta/2}, and 1 and 2 get e^{i
// theta/2}.
Eigen::Matrix4cd RZZ(double theta)
{
    Eigen::Matrix4cd m = Eigen::Matrix4cd::Zero();
    m(0, 0) = e(-theta / 2);
    m(1, 1) = e(theta / 2);
    m(2, 2) = e(theta / 2);
    m(3, 3) = e(-theta / 2);
    return m;
}

// exp(-i theta/2 · X⊗Z), with X acting on index bit 1 and Z on index bit 0.
Eigen::Matrix4cd RZX(double theta)
{
    const cd ch = std::cos(theta / 2);
    const cd ish = kI * std::sin(theta / 2);
    Eigen::Matrix4cd m;
    m << ch, 0, -ish, 0,
         0, ch, 0, ish,
         -ish, 0, ch, 0,
         0, ish, 0, ch;
    return m;
}

int required_parameter_count(GateType type) noexcept { return gate_traits(type).params; }

} // namespace GateUnitaryMatrix

const SingletonPermutation& SingletonPermutation::get_instance()
{
    static const SingletonPermutation instance;
    return instance;
}

namespace {

// The matrix of a one-target kind in natural order; false for any other kind.
// `p` holds at least the kind's parameters.
bool one_target_matrix(GateType type, const GateParams& p, Eigen::Matrix2cd& m)
{
    namespace G = GateUnitaryMatrix;
    // The dagger kinds are not listed and fall to the default false. `p` is indexed without a
    // bounds check, so callers check the count first.
    const auto& c = G::get_const_unitary_data();
    switch (type) {
    case P0_GATE: m = c.P0; return true;
    case P1_GATE: m = c.P1; return true;
    case I_GATE: m = c.I; return true;
    case X_GATE: m = c.X; return true;
    case Y_GATE: m = c.Y; return true;
    case Z_GATE: m = c.Z; return true;
    case X1_GATE: m = c.X1; return true;
    case Y1_GATE: m = c.Y1; return true;
    case Z1_GATE: m = c.Z1; return true;
    case H_GATE: m = c.H; return true;
    case T_GATE: m = c.T; return true;
    case S_GATE: m = c.S; return true;
    case P_GATE: m = G::P(p[0]); return true;
    case RX_GATE: m = G::RX(p[0]); return true;
    case RY_GATE: m = G::RY(p[0]); return true;
    case RZ_GATE: m = G::RZ(p[0]); return true;
    case U1_GATE: m = G::U1(p[0]); return true;
    case RPHI_GATE: m = G::RPHI(p[0], p[1]); return true;
    case U2_GATE: m = G::U2(p[0], p[1]); return true;
    case U3_GATE: m = G::U3(p[0], p[1], p[2]); return true;
    case U4_GATE: m = G::U4(p[0], p[1], p[2], p[3]); return true;
    default: return false;
    }
}

// The matrix of a two-target kind in natural order; false for any other kind.
bool two_target_matrix(GateType type, const GateParams& p, Eigen::Matrix4cd& m)
{
    namespace G = GateUnitaryMatrix;
    const auto& c = G::get_const_unitary_data();
    switch (type) {
    case P00_GATE: m = c.P00; return true;
    case P11_GATE: m = c.P11; return true;
    case CNOT_GATE: m = c.CNOT; return true;
    case CZ_GATE: m = c.CZ; return true;
    case MS_GATE: m = c.MS; return true;
    case ISWAP_GATE: m = c.ISWAP; return true;
    case SQISWAP_GATE: m = c.SQISWAP; return true;
    case SWAP_GATE: m = c.SWAP; return true;
    case CU_GATE: m = G::CU(p[0], p[1], p[2], p[3]); return true;
    case RXX_GATE: m = G::RXX(p[0]); return true;
    case RYY_GATE: m = G::RYY(p[0]); return true;
    case RZZ_GATE: m = G::RZZ(p[0]); return true;
    case RZX_GATE: m = G::RZX(p[0]); return true;
    case CP_GATE: m = G::CP(p[0]); return true;
    default: return false;
    }
}

// A two-target kind's natural matrix put in library order over targets t.
void two_target_library_order(GateType type, const Qubits& t, Eigen::Matrix4cd& m)
{
    // Symmetric kinds are the same matrix under either qubit order, so no exchange is needed.
    if (gate_traits(type).symmetric)
        return;
    // Library order puts the larger qubit on the high bit.
    const bool high_first = first_target_high(type);
    // Example: if the first target is not the high one and targets are {5, 3}, 5 < 3 is false, so
    // the middle rows and columns are exchanged.
    const bool in_order = high_first ? t[1] < t[0] : t[0] < t[1];
    if (!in_order)
        exchange_two_qubits_in_place(m);
}

// Whether the gate's kind has a matrix of its own at fixed size that the
// general route would build without refusing: the kind takes exactly the
// gate's targets, every one of them distinct, and the gate carries the
// kind's parameters.
bool plain_matrix_gate(const QGate& gate, std::size_t targets)
{
    // is_matrix_kind with false rejects oracles, and the count checks reject a kind of another
    // size.
    const GateTraits& traits = gate_traits(gate.m_gate_type);
    if (!is_matrix_kind(gate.m_gate_type, false) || traits.targets != targets || gate.m_targets.size() != targets)
        return false;
    // Only the two-target case can repeat a qubit.
    if (targets == 2 && gate.m_targets[0] == gate.m_targets[1])
        return false;
    return gate.m_parameters.size() >= static_cast<std::size_t>(traits.params);
}

} // namespace

// Tries the 2 x 2 table, then the 4 x 4 table, then Toffoli, and returns the matrix in natural
// order with no reference to target qubits.
Eigen::MatrixXcd get_unitary_matrix(GateType type, const GateParams& params)
{
    if (!is_matrix_kind(type, false))
        report_failure(FailurePlaces::kUnitaryMatrixKind,
                       failure_message("invalid gate type : ", static_cast<int32_t>(type)));
    require_parameters(type, params, "get_unitary_matrix");
    Eigen::Matrix2cd one;
    if (one_target_matrix(type, params, one))
        return one;
    Eigen::Matrix4cd two;
    if (two_target_matrix(type, params, two))
        return two;
    if (type == TOFFOLI_GATE)
        return GateUnitaryMatrix::TOFFOLI();
    report_failure(FailurePlaces::kUnitaryMatrixOneAngle, "invalid type for gate_with_one_arg_functions.");
}

Eigen::MatrixXcd get_unitary_matrix_order(const QGate& gate, const GateParams& params)
{
    const GateType type = gate.m_gate_type;
    if (!is_matrix_kind(type, true))
        report_failure(FailurePlaces::kUnitaryMatrixOrderKind,
                       failure_message("invalid gate type : ", static_cast<int32_t>(type)));
    require_targets(gate);
    require_parameters(type, params, "get_unitary_matrix_order");
    const Qubits& t = gate.m_targets;
    const GateTraits& traits = gate_traits(type);
    // An oracle matrix is taken as written with target position k on bit k. Two targets are
    // exchanged when t[0] >= t[1], one target is returned as is, and three or more are fully
    // reordered.
    if (type == ORACLE_GATE) {
        if (t.size() == 2)
            return t[0] >= t[1] ? exchange_two_qubits(gate.m_matrix) : gate.m_matrix;
        if (t.size() < 3)
            return gate.m_matrix;
        std::vector<int> natural_bit(t.size());
        std::iota(natural_bit.begin(), natural_bit.end(), 0);
        return to_library_order(gate.m_matrix, t, natural_bit);
    }
    // Two-target kinds outside the table go through get_unitary_matrix.
    if (traits.targets == 2) {
        Eigen::Matrix4cd natural;
        if (!two_target_matrix(type, params, natural))
            return get_unitary_matrix(type, params);
        two_target_library_order(type, t, natural);
        return natural;
    }
    // One target needs no reordering; larger kinds such as Toffoli are remapped using the first
    // `targets` entries of natural_bits.
    Eigen::MatrixXcd natural = get_unitary_matrix(type, params);
    if (traits.targets == 1)
        return natural;
    const std::vector<int> natural_bit(traits.natural_bits.begin(), traits.natural_bits.begin() + traits.targets);
    return to_library_order(natural, t, natural_bit);
}

Eigen::Matrix2cd one_qubit_unitary(const QGate& gate)
{
    Eigen::Matrix2cd m;
    // Anything the general route would refuse, or build otherwise, takes it.
    if (!gate.m_controls.empty() || !plain_matrix_gate(gate, 1) ||
        !one_target_matrix(gate.m_gate_type, gate.m_parameters, m))
        return gate.matrix(true);
    // The dagger flag is applied last as the conjugate transpose.
    if (gate.m_dagger)
        m.adjointInPlace();
    return m;
}

Eigen::Matrix4cd two_qubit_unitary(const QGate& gate)
{
    Eigen::Matrix4cd m;
    if (gate.m_controls.empty()) {
        if (!plain_matrix_gate(gate, 2) || !two_target_matrix(gate.m_gate_type, gate.m_parameters, m))
            return gate.matrix(true);
        two_target_library_order(gate.m_gate_type, gate.m_targets, m);
    } else {
        Eigen::Matrix2cd u;
        const uint64_t control = gate.m_controls.front();
        // Only one control distinct from the single target takes this route; front() is read only
        // after the branch has already found controls non-empty.
        if (gate.m_controls.size() != 1 || !plain_matrix_gate(gate, 1) || control == gate.m_targets[0] ||
            !one_target_matrix(gate.m_gate_type, gate.m_parameters, u))
            return gate.matrix(true);
        // The identity with u where the control bit is 1; bit 0 is the lower qubit.
        const int control_bit = control < gate.m_targets[0] ? 1 : 2;
        const int positions[2] = {control_bit, 3};
        m = Eigen::Matrix4cd::Identity();
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i)
                m(positions[i], positions[j]) = u(i, j);
    }
    // The adjoint of the whole controlled matrix is the same control around u's adjoint, so the
    // dagger is applied once at the end.
    if (gate.m_dagger)
        m.adjointInPlace();
    return m;
}

} // namespace Tavrin3
