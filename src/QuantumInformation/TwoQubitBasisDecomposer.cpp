/*
 * Builds two-qubit circuits from CZ gates and U4 one-qubit gates that implement a given 4x4
 * unitary. A single shared instance holds the Weyl decomposition of CZ and precomputes fixed 2x2
 * factors from it. For each target, decompose takes the target's Weyl decomposition, scores 0 to 3
 * CZs with trace formulas, picks a count n, and builds 2(n+1) one-qubit matrices that alternate
 * with the n CZs. Global phase is folded into the last matrix, and factors that are identity up to
 * phase are left out, with their phase reported to the caller. num_basis_gates applies the same
 * counting rule to Weyl coordinates without building a circuit.
 */
#include "QuantumInformation/TwoQubitBasisDecomposer.h"

#include <cmath>
#include <stdexcept>

#include <Eigen/Dense>
#include <Eigen/Eigenvalues>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Utils/MathConstants.h"
#include "Utils/Tolerances.h"

namespace Tavrin3 {

namespace {

// Handed to the Weyl decomposition, which does not read it.
constexpr double kWeylTolerance = 1e-15;
// The basis counts as supercontrolled when its a is this close to pi/4 and its c to 0.
constexpr double kSupercontrolled = 1e-9;

using cd = std::complex<double>;
constexpr cd kI{0.0, 1.0};
using MathConstants::kPi;
constexpr double kPi4 = MathConstants::kQuarterPi;

Eigen::MatrixXcd cz_matrix()
{
    return QGateImplementation::getInstance().implement(CZ_GATE, {0, 1}, {}, {}).matrix(true);
}

// Diagonal rotation diag(e^{-i theta/2}, e^{i theta/2}).
Eigen::Matrix2cd rz(double theta)
{
    Eigen::Matrix2cd m;
    m << std::exp(-kI * (theta / 2)), 0, 0, std::exp(kI * (theta / 2));
    return m;
}

// Row-major fill: m2(a,b,c,d) is [[a,b],[c,d]].
Eigen::Matrix2cd m2(cd a, cd b, cd c, cd d)
{
    Eigen::Matrix2cd m;
    m << a, b, c, d;
    return m;
}

// Converts a stored dynamic matrix to a fixed 2x2; callers pass 2x2 factors.
Eigen::Matrix2cd fix(const Eigen::MatrixXcd& m) { return Eigen::Matrix2cd(m); }

/// Appends the U4 gate of m on qubit q unless m is the identity up to a
/// phase, whose phase is then added to `dropped_phase`.
void append_one_qubit(QCircuit& circuit, const Eigen::Matrix2cd& m, uint64_t q, double& dropped_phase)
{
    if (GateUnitaryMatrixUtils::is_identity_up_to_phase(m)) {
        dropped_phase += std::arg(m.trace());
        return;
    }
    circuit << QGateImplementation::getInstance().implement(U4_GATE, {q}, {}, GateUnitaryMatrixUtils::u4_parameters(m));
}

} // namespace

const TwoQubitBasisDecomposer& TwoQubitBasisDecomposer::getInstance()
{
    // Function-local static: built on first use, including CZ's Weyl decomposition and
    // computeMatrices.
    static TwoQubitBasisDecomposer instance;
    return instance;
}

TwoQubitBasisDecomposer::TwoQubitBasisDecomposer() : basis(cz_matrix(), kWeylTolerance)
{
    // True when CZ's a is within kSupercontrolled of pi/4 and its c within kSupercontrolled of 0.
    is_supercontrolled = std::abs(basis.a - kPi4) < kSupercontrolled && std::abs(basis.c) < kSupercontrolled;
    computeMatrices();
}

// Depends only on the basis's b and its k1/k2 factors, so it runs once at construction. Each p2_*
// and p3_* is a fixed 2x2 factor for the two- and three-CZ sequences. Where a target-dependent rz
// sits between fixed factors, the pair is stored as outer and inner parts so decomp2 and decomp3
// can place the rz between them.
void TwoQubitBasisDecomposer::computeMatrices()
{
    const double b = basis.b;
    // 1/sqrt(2).
    const double s = 1 / 1.4142135623730951;
    const cd inv1pi{0.5, -0.5};   // 1 / (1 + i)
    const cd inv1mi{0.5, 0.5};    // 1 / (1 - i)
    const cd emb = std::exp(-kI * b), epb = std::exp(kI * b);
    const cd em2b = std::exp(-2.0 * kI * b), ep2b = std::exp(2.0 * kI * b);

    const Eigen::Matrix2cd F1 = inv1pi * m2(-kI * emb, emb, -kI * epb, -epb);
    const Eigen::Matrix2cd F2 = s * m2(kI * emb, -emb, epb, -kI * epb);
    const Eigen::Matrix2cd F3 = inv1pi * m2(kI, kI, -1.0, 1.0);
    const Eigen::Matrix2cd F4 = s * m2(kI, 1.0, -1.0, -kI);
    const Eigen::Matrix2cd F5 = s * m2(1.0 + kI * std::cos(2 * b), kI * std::sin(2 * b), kI * std::sin(2 * b),
                                       1.0 - kI * std::cos(2 * b));
    const Eigen::Matrix2cd F6 = inv1mi * m2(-kI * em2b, em2b, kI * ep2b, ep2b);
    const Eigen::Matrix2cd F7 = s * m2(1.0, -1.0, 1.0, 1.0);
    const Eigen::Matrix2cd F8 = m2(0.0, 1.0, -1.0, 0.0);
    const Eigen::Matrix2cd F9 = s * m2(emb, emb, -epb, epb);
    const Eigen::Matrix2cd F10 = m2(kI * epb, 0.0, 0.0, -kI * emb);
    const Eigen::Matrix2cd F11 = inv1mi * m2(epb, -emb, -kI * epb, -kI * emb);

    // Adjoints of the basis's local factors, used to undo them around each CZ.
    const Eigen::Matrix2cd K1L = fix(basis.k1_left).adjoint();
    const Eigen::Matrix2cd K1R = fix(basis.k1_right).adjoint();
    const Eigen::Matrix2cd K2L = fix(basis.k2_left).adjoint();
    const Eigen::Matrix2cd K2R = fix(basis.k2_right).adjoint();
    const Eigen::Matrix2cd& iZ = WeylDetail::iZ();

    p3_0l = F9 * K1L;
    p3_0r = F10 * K1R;
    p3_1l = K2L * F5 * K1L;
    p3_1r_outer = K2R * F11;
    p3_1r_inner = F6 * K1R;
    p3_2l_outer = K2L * F7;
    p3_2l_inner = F1 * K1L;
    p3_2r_outer = K2R * F8;
    p3_2r_inner = F2 * K1R;
    p3_3l = K2L * F3;
    p3_3r = K2R * F4;

    p2_0l = F3.adjoint() * K1L;
    p2_0r = F4.adjoint() * iZ * K1R;
    p2_1l_outer = K2L * F1.adjoint();
    p2_1l_inner = F1 * K1L;
    p2_1r_outer = K2R * iZ * F2.adjoint();
    p2_1r_inner = F2 * K1R;
    p2_2l = K2L * F3;
    p2_2r = K2R * F4;
}

// Entry n is the trace of the target's Weyl core against the best n-CZ approximation: 0 compares
// with the identity, 1 with the point (pi/4, bb, 0) taken from the basis's b, 2 keeps only c, and
// 3 is exact, so its trace is always 4.
std::vector<cd> TwoQubitBasisDecomposer::traces(double a, double b, double c) const
{
    const double bb = basis.b;
    return {4.0 * cd(std::cos(a) * std::cos(b) * std::cos(c), std::sin(a) * std::sin(b) * std::sin(c)),
            4.0 * cd(std::cos(kPi4 - a) * std::cos(bb - b) * std::cos(c),
                     std::sin(kPi4 - a) * std::sin(bb - b) * std::sin(c)),
            cd(4.0 * std::cos(c), 0.0), cd(4.0, 0.0)};
}

std::vector<cd> TwoQubitBasisDecomposer::traces(const TwoQubitWeylDecomposition& target) const
{
    return traces(target.a, target.b, target.c);
}

// Picks the index with the highest average gate fidelity (4+|tr|^2)/20. The strict > keeps the
// lowest index on ties, so a lower count that already reaches fidelity 1 beats 3: for a=b=c=0,
// trace 0 is 4, fidelity is 1 and n = 0.
size_t TwoQubitBasisDecomposer::best_count(const std::vector<cd>& traces)
{
    size_t best = 0;
    double best_fidelity = -1;
    for (size_t n = 0; n < traces.size(); ++n) {
        const double fidelity = (4.0 + std::norm(traces[n])) / 20.0;
        if (fidelity > best_fidelity) {
            best_fidelity = fidelity;
            best = n;
        }
    }
    return best;
}

// With no CZ, the target's two factor layers merge into one one-qubit matrix per qubit; the
// unnamed tolerance is not read.
OneQubitMatrixList TwoQubitBasisDecomposer::decomp0(const TwoQubitWeylDecomposition& t, double) const
{
    // Entries come in pairs, right factor then left factor, in the order they are applied;
    // decompose places even entries on qubits[0] and odd entries on qubits[1].
    return {fix(t.k1_right) * fix(t.k2_right), fix(t.k1_left) * fix(t.k2_left)};
}

// Strips the basis's own local factors from the target's, leaving the target's factors around a
// single CZ.
OneQubitMatrixList TwoQubitBasisDecomposer::decomp1(const TwoQubitWeylDecomposition& t) const
{
    return {fix(basis.k2_right).adjoint() * fix(t.k2_right), fix(basis.k2_left).adjoint() * fix(t.k2_left),
            fix(t.k1_right) * fix(basis.k1_right).adjoint(), fix(t.k1_left) * fix(basis.k1_left).adjoint()};
}

// Six matrices: before the first CZ, between the two CZs, and after the second; the middle pair
// carries the target's b and a as z rotations.
OneQubitMatrixList TwoQubitBasisDecomposer::decomp2_supercontrolled(const TwoQubitWeylDecomposition& t) const
{
    return {fix(p2_2r) * fix(t.k2_right),
            fix(p2_2l) * fix(t.k2_left),
            fix(p2_1r_outer) * rz(2 * t.b) * fix(p2_1r_inner),
            fix(p2_1l_outer) * rz(-2 * t.a) * fix(p2_1l_inner),
            fix(t.k1_right) * fix(p2_0r),
            fix(t.k1_left) * fix(p2_0l)};
}

// Eight matrices for three CZs; the middle layers carry b, a and c as z rotations, while the left
// factor of the third layer, p3_1l, is fixed.
OneQubitMatrixList TwoQubitBasisDecomposer::decomp3_supercontrolled(const TwoQubitWeylDecomposition& t) const
{
    return {fix(p3_3r) * fix(t.k2_right),
            fix(p3_3l) * fix(t.k2_left),
            fix(p3_2r_outer) * rz(2 * t.b) * fix(p3_2r_inner),
            fix(p3_2l_outer) * rz(-2 * t.a) * fix(p3_2l_inner),
            fix(p3_1r_outer) * rz(-2 * t.c) * fix(p3_1r_inner),
            fix(p3_1l),
            fix(t.k1_right) * fix(p3_0r),
            fix(t.k1_left) * fix(p3_0l)};
}

QCircuit TwoQubitBasisDecomposer::decompose(const Eigen::MatrixXcd& target, const std::vector<uint64_t>& qubits) const
{
    // Forwards to the full overload with a local variable, so the dropped phase is discarded.
    double unused = 0;
    return decompose(target, qubits, unused);
}

QCircuit TwoQubitBasisDecomposer::decompose(const Eigen::MatrixXcd& target, const std::vector<uint64_t>& qubits,
                                            double& dropped_phase) const
{
    // Reset first so a reused variable never carries an old phase, including when a check below
    // throws.
    dropped_phase = 0;
    if (target.rows() != 4 || target.cols() != 4)
        throw std::invalid_argument("Expected a 4x4 matrix for target.");
    if (!target.isUnitary(Tolerances::kUnitarity))
        throw std::invalid_argument("Expected a unitary matrix for target.");
    // Only qubits[0] and qubits[1] are used; any further entries are ignored.
    if (qubits.size() < 2 || qubits[0] == qubits[1])
        throw std::invalid_argument("Expected two distinct qubits for the two-qubit decomposition.");

    const TwoQubitWeylDecomposition t(target, kWeylTolerance);
    const size_t n = best_count(traces(t));
    OneQubitMatrixList m;
    switch (n) {
    case 0: m = decomp0(t); break;
    case 1: m = decomp1(t); break;
    case 2: m = decomp2_supercontrolled(t); break;
    // best_count returns at most 3 because traces has four entries.
    default: m = decomp3_supercontrolled(t); break;
    }
    // Each CZ contributes basis.global_phase, so n of them are taken off the target's phase; the
    // two-CZ case adds pi on top.
    double phase = t.global_phase - static_cast<double>(n) * basis.global_phase;
    if (n == 2)
        phase += kPi;

    QCircuit circuit;
    // Gates are appended in application order: the pair 2i, 2i+1 comes before the i-th CZ.
    for (size_t i = 0; i < n; ++i) {
        append_one_qubit(circuit, m[2 * i], qubits[0], dropped_phase);
        append_one_qubit(circuit, m[2 * i + 1], qubits[1], dropped_phase);
        circuit << QGateImplementation::getInstance().implement(CZ_GATE, {qubits[0], qubits[1]}, {}, {});
    }
    append_one_qubit(circuit, m[2 * n], qubits[0], dropped_phase);
    // The residual phase is multiplied into the last factor on qubits[1]; if that factor is then
    // identity up to phase, its phase goes to dropped_phase instead of a gate.
    append_one_qubit(circuit, std::exp(kI * phase) * m[2 * n + 1], qubits[1], dropped_phase);
    return circuit;
}

// Repeats the first steps of the Weyl decomposition without eigenvectors or local factors: scale
// to determinant 1, move to the magic basis, take the eigenvalues of Up^T Up, and fold the chamber
// coordinates with no factors to update.
Eigen::Vector3d TwoQubitBasisDecomposer::weyl_coordinates(const Eigen::Matrix4cd& Uin) const
{
    const cd det = Uin.determinant();
    // Dividing by det^{1/4}, both modulus and phase, gives determinant 1.
    const Eigen::Matrix4cd U = Uin / std::exp(0.25 * cd(std::log(std::abs(det)), std::arg(det)));
    const Eigen::Matrix4cd Up = WeylDetail::magic_basis_half_adjoint() * U * WeylDetail::magic_basis();
    const Eigen::Matrix4cd M2 = Up.transpose() * Up;

    Eigen::ComplexEigenSolver<Eigen::Matrix4cd> solver(M2, false);
    Eigen::Vector4cd D = solver.eigenvalues();
    // Selection sort of the eigenvalues by modulus, ascending.
    for (int i = 0; i < 4; ++i) {
        int smallest = i;
        for (int j = i + 1; j < 4; ++j)
            if (std::abs(D[j]) < std::abs(D[smallest]))
                smallest = j;
        std::swap(D[i], D[smallest]);
    }

    const WeylDetail::ChamberCoordinates ch = WeylDetail::chamber_coordinates(D);
    double cs[3] = {ch.cs[0], ch.cs[1], ch.cs[2]};
    return WeylDetail::fold_into_chamber(cs, nullptr);
}

// Applies best_count to the coordinates from weyl_coordinates rather than to a full decomposition.
size_t TwoQubitBasisDecomposer::num_basis_gates(const Eigen::Matrix4cd& U) const
{
    const Eigen::Vector3d w = weyl_coordinates(U);
    return best_count(traces(w[0], w[1], w[2]));
}

} // namespace Tavrin3
