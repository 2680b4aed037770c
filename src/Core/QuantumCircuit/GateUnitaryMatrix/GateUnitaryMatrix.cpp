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
constexpr double kSPrime = 0x1.6a09e667f3bccp-1;
static_assert(kS == 0.7071067811865476 && kSPrime == 0.7071067811865475,
              "the two doubles nearest 1/sqrt(2)");

const cd kI{0.0, 1.0};

cd e(double x) { return cd(std::cos(x), std::sin(x)); }

bool is_matrix_kind(GateType kind, bool oracle_allowed)
{
    const GateTraits& traits = gate_traits(kind);
    return traits.has_matrix && (oracle_allowed || traits.targets != kAnyTargets);
}

void require_parameters(GateType type, const GateParams& params, const char* function)
{
    const int needed = GateUnitaryMatrix::required_parameter_count(type);
    if (params.size() < static_cast<std::size_t>(needed))
        TAVRIN_FAIL(function,
                       fmt::format("gate {} needs {} parameter(s), got {}.", gate_type_name(type),
                                   needed, params.size()));
}

// The one-angle kinds; any other kind is refused with the caller's place.
Eigen::MatrixXcd one_angle_matrix(GateType type, double angle, const FailurePlace& place)
{
    namespace G = GateUnitaryMatrix;
    switch (type) {
    case P_GATE: return G::P(angle);
    case RX_GATE: return G::RX(angle);
    case RY_GATE: return G::RY(angle);
    case RZ_GATE: return G::RZ(angle);
    case U1_GATE: return G::U1(angle);
    case RXX_GATE: return G::RXX(angle);
    case RYY_GATE: return G::RYY(angle);
    case RZZ_GATE: return G::RZZ(angle);
    case RZX_GATE: return G::RZX(angle);
    case CP_GATE: return G::CP(angle);
    default:
        report_failure(place, "invalid type for gate_with_one_arg_functions.");
    }
}

// Exchanges the two qubits of a 4 x 4 matrix.
Eigen::MatrixXcd exchange_two_qubits(const Eigen::MatrixXcd& m)
{
    const auto& perm = SingletonPermutation::get_instance().two_qubit_exchange;
    Eigen::MatrixXcd r(4, 4);
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r(row, c) = m(perm[row], perm[c]);
    return r;
}

// The same exchange on a 4 x 4 matrix in place, through a copy on the stack.
void exchange_two_qubits_in_place(Eigen::MatrixXcd& m)
{
    const auto& perm = SingletonPermutation::get_instance().two_qubit_exchange;
    const Eigen::Matrix4cd before = m;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            m(row, c) = before(perm[row], perm[c]);
}

// Reorders a matrix written with target position k on bit natural_bit[k] so
// that bit j is the j-th smallest target. Ties keep their list order.
Eigen::MatrixXcd to_library_order(const Eigen::MatrixXcd& m, const Qubits& targets,
                                  const std::vector<int>& natural_bit)
{
    const std::size_t n = targets.size();
    std::vector<std::size_t> by_qubit(n);
    std::iota(by_qubit.begin(), by_qubit.end(), 0);
    std::stable_sort(by_qubit.begin(), by_qubit.end(),
                     [&](std::size_t a, std::size_t b) { return targets[a] < targets[b]; });

    const Eigen::Index dim = Eigen::Index(1) << n;
    std::vector<Eigen::Index> natural_index(static_cast<std::size_t>(dim));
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

Eigen::Matrix2cd P(double theta)
{
    Eigen::Matrix2cd m;
    m << 1, 0, 0, e(theta);
    return m;
}

Eigen::Matrix2cd U1(double theta) { return P(theta); }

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

Eigen::Matrix2cd RZ(double theta)
{
    Eigen::Matrix2cd m;
    m << e(-theta / 2), 0, 0, e(theta / 2);
    return m;
}

Eigen::Matrix2cd RPHI(double theta, double phi)
{
    const double ch = std::cos(theta / 2), sh = std::sin(theta / 2);
    Eigen::Matrix2cd m;
    m << ch, -kI * e(-phi) * sh, -kI * e(phi) * sh, ch;
    return m;
}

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

Eigen::Matrix4cd RZZ(double theta)
{
    Eigen::Matrix4cd m = Eigen::Matrix4cd::Zero();
    m(0, 0) = e(-theta / 2);
    m(1, 1) = e(theta / 2);
    m(2, 2) = e(theta / 2);
    m(3, 3) = e(-theta / 2);
    return m;
}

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

Eigen::MatrixXcd get_unitary_matrix(GateType type, const GateParams& params)
{
    namespace G = GateUnitaryMatrix;
    if (!is_matrix_kind(type, false))
        report_failure(FailurePlaces::kUnitaryMatrixKind,
                       failure_message("invalid gate type : ", static_cast<int32_t>(type)));
    require_parameters(type, params, "get_unitary_matrix");
    const auto& c = G::get_const_unitary_data();
    const GateParams& p = params;
    switch (type) {
    case P0_GATE: return c.P0;
    case P1_GATE: return c.P1;
    case I_GATE: return c.I;
    case X_GATE: return c.X;
    case Y_GATE: return c.Y;
    case Z_GATE: return c.Z;
    case X1_GATE: return c.X1;
    case Y1_GATE: return c.Y1;
    case Z1_GATE: return c.Z1;
    case H_GATE: return c.H;
    case T_GATE: return c.T;
    case S_GATE: return c.S;
    case P00_GATE: return c.P00;
    case P11_GATE: return c.P11;
    case CNOT_GATE: return c.CNOT;
    case CZ_GATE: return c.CZ;
    case MS_GATE: return c.MS;
    case ISWAP_GATE: return c.ISWAP;
    case SQISWAP_GATE: return c.SQISWAP;
    case SWAP_GATE: return c.SWAP;
    case TOFFOLI_GATE: return c.TOFFOLI;
    case RPHI_GATE: return G::RPHI(p[0], p[1]);
    case U2_GATE: return G::U2(p[0], p[1]);
    case U3_GATE: return G::U3(p[0], p[1], p[2]);
    case U4_GATE: return G::U4(p[0], p[1], p[2], p[3]);
    case CU_GATE: return G::CU(p[0], p[1], p[2], p[3]);
    default: return one_angle_matrix(type, p[0], FailurePlaces::kUnitaryMatrixOneAngle);
    }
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
    if (type == ORACLE_GATE) {
        if (t.size() == 2)
            return t[0] >= t[1] ? exchange_two_qubits(gate.m_matrix) : gate.m_matrix;
        if (t.size() < 3)
            return gate.m_matrix;
        std::vector<int> natural_bit(t.size());
        std::iota(natural_bit.begin(), natural_bit.end(), 0);
        return to_library_order(gate.m_matrix, t, natural_bit);
    }
    Eigen::MatrixXcd natural = get_unitary_matrix(type, params);
    if (traits.targets == 1 || traits.symmetric)
        return natural;
    if (traits.targets == 2) {
        // Library order puts the larger qubit on the high bit.
        const bool high_first = first_target_high(type);
        const bool in_order = high_first ? t[1] < t[0] : t[0] < t[1];
        if (!in_order)
            exchange_two_qubits_in_place(natural);
        return natural;
    }
    const std::vector<int> natural_bit(traits.natural_bits.begin(), traits.natural_bits.begin() + traits.targets);
    return to_library_order(natural, t, natural_bit);
}

} // namespace Tavrin3
