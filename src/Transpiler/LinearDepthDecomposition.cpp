/*
 * Builds the linear-depth construction of a multi-controlled one-qubit gate on q, with q[0] as the
 * first control and q[n-1] as the target. CnU expands into Qn, which is a chain of CnRx calls on
 * shorter prefixes, followed by controlled k-th roots of U from root_matrix and controlled RX
 * steps. CnRx recurses through Qn until the two-qubit base case. decompose picks the 2x2 matrix
 * for each kind, builds SWAP and iSWAP from several such layers, and sends other kinds to the
 * Shannon synthesis.
 */
#include "Transpiler/LinearDepthDecomposition.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "QuantumInformation/TwoQubitBasisDecomposer.h"
#include "Transpiler/Decomposition.h"
#include "Utils/EigenDecompositions.h"
#include "Utils/Failure.h"
#include "Utils/MathConstants.h"

namespace Tavrin3 {

namespace {

using cd = std::complex<double>;
using MathConstants::kPi;

QGate make_gate(GateType type, size_t target, const GateParams& params)
{
    return QGateImplementation::getInstance().implement(type, {target}, {}, params);
}

Eigen::Matrix2cd own_matrix(GateType type, const GateParams& params)
{
    return Eigen::Matrix2cd(make_gate(type, 0, params).matrix(false));
}

/// The one-qubit factor of the swap-like rules: a U4 with these angles, adjointed.
Eigen::Matrix2cd u4_adjoint(double a, double b, double c, double d)
{
    return Eigen::Matrix2cd(make_gate(U4_GATE, 0, {a, b, c, d}).dagger().matrix(true));
}

QCircuit finish(QCircuit circuit, bool inverse)
{
    if (inverse)
        circuit.dagger_in_place();
    return circuit;
}

} // namespace

QGate root_matrix(size_t target, size_t control, const Eigen::Matrix2cd& U, int k)
{
    // R = V diag(λ^{1/k}) V†, using the principal log of each eigenvalue. For U=X and k=2, the
    // eigenvalues 1 and -1 become 1 and i.
    Eigen::ComplexEigenSolver<Eigen::MatrixXcd> solver(Eigen::MatrixXcd(U), true);
    const Eigen::MatrixXcd V = solver.eigenvectors();
    Eigen::VectorXcd roots = solver.eigenvalues();
    const double inv_k = 1.0 / static_cast<double>(k);
    for (Eigen::Index i = 0; i < roots.size(); ++i) {
        const cd lambda = roots[i];
        const cd log_lambda(std::log(std::abs(lambda)), std::atan2(lambda.imag(), lambda.real()));
        roots[i] = std::exp(log_lambda * inv_k);
    }
    const Eigen::MatrixXcd R = V * roots.asDiagonal() * V.adjoint();
    const GateParams angles = GateUnitaryMatrixUtils::u4_parameters(Eigen::Matrix2cd(R));
    return make_gate(U4_GATE, target, angles).control(static_cast<uint64_t>(control));
}

QCircuit LinearDepthDecomposition::PnRx(const std::vector<size_t>& q, const Eigen::Matrix2cd&, bool inverse)
{
    QCircuit circuit;
    const size_t n = q.size();
    // For n=4 this places RX(π/4) from q[1] and RX(π/2) from q[2], both on q[3]; with fewer than
    // three qubits nothing is placed. The matrix argument is not read.
    if (n >= 3)
        for (size_t i = 1; i <= n - 2; ++i)
            circuit << make_gate(RX_GATE, q[n - 1], {kPi / std::pow(2.0, static_cast<double>(n - 1 - i))})
                           .control(static_cast<uint64_t>(q[i]));
    return finish(circuit, inverse);
}

QCircuit LinearDepthDecomposition::PnU(const std::vector<size_t>& q, const Eigen::Matrix2cd& U, bool inverse)
{
    QCircuit circuit;
    const size_t n = q.size();
    if (n >= 3)
        for (size_t i = 1; i <= n - 2; ++i)
            circuit << root_matrix(q[n - 1], q[i], U, 1 << (n - 1 - i));
    return finish(circuit, inverse);
}

QCircuit LinearDepthDecomposition::Qn(const std::vector<size_t>& q, const Eigen::Matrix2cd& U, bool inverse)
{
    QCircuit circuit;
    const size_t n = q.size();
    // Prefixes of length 2 .. n-1 each get a CnRx; for n=2 the loop is empty.
    for (size_t m = 2; m + 1 <= n; ++m)
        circuit << CnRx(std::vector<size_t>(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(m)), U);
    return finish(circuit, inverse);
}

QCircuit LinearDepthDecomposition::CnRx(const std::vector<size_t>& q, const Eigen::Matrix2cd& U)
{
    const size_t n = q.size();
    QCircuit circuit;
    circuit << Qn(q, U, true);
    circuit << PnRx(q, U, true);
    circuit << Qn(q, U, false);
    // The angle is π/2^{n-2}. For n=2 both Qn and PnRx are empty, so the recursion ends in a
    // single controlled RX(π).
    circuit << make_gate(RX_GATE, q[n - 1], {kPi / std::pow(2.0, static_cast<double>(n) - 2)})
                   .control(static_cast<uint64_t>(q[0]));
    circuit << PnRx(q, U, false);
    return circuit;
}

QCircuit LinearDepthDecomposition::CnU(const std::vector<size_t>& q, const Eigen::Matrix2cd& U, bool inverse)
{
    const size_t n = q.size();
    QCircuit circuit;
    circuit << Qn(q, U, true);
    circuit << PnU(q, U, true);
    circuit << Qn(q, U, false);
    // The root order is 2^{n-2}: for n=2 this is U itself under q[0], and for n=3 it is the square
    // root.
    circuit << root_matrix(q[n - 1], q[0], U, 1 << (n - 2));
    circuit << PnU(q, U, false);
    return finish(circuit, inverse);
}

std::vector<QGate> LinearDepthDecomposition::decompose(const QGate& gate)
{
    const Qubits all = gate.qubits();
    // A gate on one qubit is already as small as this construction makes gates.
    if (all.size() < 2)
        return {gate};
    if (all.size() > kMaxQubits)
        TAVRIN_FAIL("LinearDepthDecomposition::decompose",
                    failure_message("gate ", gate.name(), " with ", gate.control_qubits().size(),
                                    " control qubit(s) acts on ", all.size(), " qubits; the linear-depth "
                                    "decomposition takes at most ", kMaxQubits, "."));
    const std::vector<size_t> L(all.begin(), all.end());
    std::vector<size_t> Lp(gate.m_controls.begin(), gate.m_controls.end());
    // Lp is the controls followed by the targets reversed. With two targets this swaps which one
    // becomes the CnU target, which gives the reversed-direction layer.
    Lp.insert(Lp.end(), gate.m_targets.rbegin(), gate.m_targets.rend());

    const Eigen::Matrix2cd X = own_matrix(X_GATE, {});
    const Eigen::Matrix2cd Z = own_matrix(Z_GATE, {});
    const GateParams p = gate.parameters();
    QCircuit result;
    if (gate_traits(gate.gate_type()).controls_own_matrix) {
        // Kinds that control their own matrix use that matrix directly, adjointed when the gate is
        // daggered.
        Eigen::Matrix2cd M = gate.matrix(false);
        if (gate.is_dagger())
            M = M.adjoint().eval();
        result << CnU(L, M, false);
        return result.gate_operations(false);
    }
    switch (gate.gate_type()) {
    case I_GATE:
    case BARRIER_GATE:
        // Identity and barrier produce no gates.
        break;
    case CNOT_GATE:
        result << CnU(L, X, false);
        break;
    case CZ_GATE:
        result << CnU(L, Z, false);
        break;
    case CU_GATE:
        result << CnU(L, own_matrix(U4_GATE, {p.at(0), p.at(1), p.at(2), p.at(3)}), false);
        if (gate.is_dagger())
            result.dagger_in_place();
        break;
    case CP_GATE: {
        Eigen::Matrix2cd M = Eigen::Matrix2cd::Identity();
        M(1, 1) = std::exp(cd(0, p.at(0)));
        result << CnU(L, M, false);
        if (gate.is_dagger())
            result.dagger_in_place();
        break;
    }
    case SWAP_GATE:
        // SWAP becomes three controlled X layers with the middle direction reversed, all under the
        // gate's controls.
        result << CnU(L, X, false) << CnU(Lp, X, false) << CnU(L, X, false);
        if (gate.is_dagger())
            result.dagger_in_place();
        break;
    case ISWAP_GATE:
    case SQISWAP_GATE: {
        const bool full = gate.gate_type() == ISWAP_GATE;
        // iSWAP and √iSWAP each become four controlled one-qubit layers, and only the third layer
        // has the reversed target.
        result << CnU(L, u4_adjoint(kPi / 2, kPi, 0, 0), false);
        result << CnU(L, u4_adjoint(-kPi / 2, 2 * kPi, kPi, 0), false);
        result << (full ? CnU(Lp, u4_adjoint(-kPi / 2, kPi, kPi, 0), false)
                        : CnU(Lp, u4_adjoint(kPi / 2, 0, kPi / 2, kPi), false));
        result << CnU(L, u4_adjoint(kPi / 2, 2 * kPi, kPi, 0), false);
        if (gate.is_dagger())
            result.dagger_in_place();
        break;
    }
    default: {
        std::vector<size_t> sorted = L;
        std::sort(sorted.begin(), sorted.end());
        QSDecomposition synthesis;
        synthesis.decomposer = &TwoQubitBasisDecomposer::getInstance();
        // Any other kind synthesizes its full matrix on the qubits sorted ascending.
        result = synthesis.synthesize_qcircuit(gate.matrix(true), sorted, qsd, true);
        break;
    }
    }
    return result.gate_operations(false);
}

} // namespace Tavrin3
