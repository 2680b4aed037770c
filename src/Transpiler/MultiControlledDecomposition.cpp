/*
 * Decomposes one-qubit gates under several controls into gates on fewer qubits. The SU(2) route
 * splits the controls into two halves, builds a multi-controlled X for each half that borrows the
 * other half as dirty ancillas, and interleaves those X circuits with a one-qubit gate S and its
 * adjoint, inside an H frame when needed. The phase route peels off one control at a time through
 * the SU(2) route, halving the angle at each step. The X and U2 routes reduce to these. Each
 * public routine ends with apply_dagger_step, so an adjoint input yields the reversed adjoint
 * sequence.
 */
#include <cmath>
#include <complex>

#include <Eigen/Core>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/MultiControlled.h"
#include "Utils/Failure.h"
#include "Utils/MathConstants.h"

namespace Tavrin3 {

namespace {

using cd = std::complex<double>;
// Tolerance for both the determinant-1 check and the test for which diagonal is real.
constexpr double kSu2Tol = 1e-10;
// A U2 step whose angle is below this is left out.
constexpr double kU2Tol = 1e-8;

void append(std::vector<QGate>& out, const std::vector<QGate>& gates)
{
    out.insert(out.end(), gates.begin(), gates.end());
}

// The circuit is flattened to its gates before it is appended.
void append(std::vector<QGate>& out, const QCircuit& circuit)
{
    append(out, circuit.gate_operations(false));
}

/// The S gate of the matrix route: a U4 on t that, interleaved with the four
/// X circuits, yields the special-unitary matrix of `gate`. Sets `framed` when
/// the sequence needs H on both sides.
QGate su2_matrix_gate(const QGate& gate, uint64_t t, bool& framed)
{
    const Eigen::MatrixXcd m = gate.matrix(false);
    if (m.rows() != 2 || m.cols() != 2)
        TAVRIN_FAIL("decompose_multi_controlled_su2",
                       "Unitary must have determinant 1.");
    const cd m00 = m(0, 0), m01 = m(0, 1), m10 = m(1, 0), m11 = m(1, 1);
    const cd det = m00 * m11 - m01 * m10;
    if (std::abs(det - 1.0) > kSu2Tol)
        TAVRIN_FAIL("decompose_multi_controlled_su2",
                       "Unitary must have determinant 1.");
    // If both diagonals are real, the secondary branch is taken. The other branch rewrites the
    // entries into the H-conjugated form and sets framed, so the caller adds H on both sides.
    const bool secondary_real = std::abs(m01.imag()) < kSu2Tol && std::abs(m10.imag()) < kSu2Tol;
    const bool main_real = std::abs(m00.imag()) < kSu2Tol && std::abs(m11.imag()) < kSu2Tol;
    if (!secondary_real && !main_real)
        TAVRIN_FAIL("decompose_multi_controlled_su2",
                       "Matrix must have one real diagonal.");
    cd x, z;
    if (secondary_real) {
        x = m01;
        z = m11;
        framed = false;
    } else {
        x = -m01.real();
        z = cd(m11.real(), m11.imag() - m01.imag());
        framed = true;
    }
    Eigen::Matrix2cd s;
    // Here z is -1, so r would be 0 and d zero, and the general formula would divide by zero; S is
    // then diag(1, i).
    if (std::abs(z + 1.0) < kSu2Tol) {
        s << 1, 0, 0, cd(0, 1);
    } else {
        // Example: the identity gives z = 1 and x = 0, so r = 2, sq = 2, d = 4, a = 1 and b = 0,
        // which makes S the identity.
        const double r = z.real() + 1;
        const double sq = std::sqrt(r / 2) + 1;
        const double d = 2 * std::sqrt(r * sq);
        const cd a(std::sqrt(sq / 2), z.imag() / d);
        const cd b = x / d;
        s << a, -std::conj(b), b, std::conj(a);
    }
    return QGateImplementation::getInstance().implement(U4_GATE, {t}, {},
                                                        GateUnitaryMatrixUtils::u4_parameters(s));
}

} // namespace

std::vector<QGate> decompose_multi_controlled_su2(const QGate& gate, int32_t n, const Qubits& controls,
                                                  uint64_t t)
{
    // With at most one control, the gate is already small enough and is returned unchanged.
    if (n <= 1)
        return {gate};
    // Only the first n controls are used; any further ones are ignored.
    if (controls.size() < size_t(n))
        TAVRIN_FAIL("decompose_multi_controlled_su2",
                       failure_message(n, " controls announced, ", controls.size(), " given."));
    bool framed = false;
    QGate s = [&] {
        const GateType kind = gate.gate_type();
        // For a one-target rotation, S is the same rotation axis by -theta/4. RX uses RZ instead
        // and sets framed, because H RZ H is RX.
        if (gate_traits(kind).generator != RotationGenerator::None && gate_traits(kind).targets == 1) {
            const double theta = gate.parameters().at(0);
            framed = kind == RX_GATE;
            return kind == RY_GATE ? RY(t, -theta / 4) : RZ(t, -theta / 4);
        }
        return su2_matrix_gate(gate, t, framed);
    }();
    const size_t N = size_t(n);
    // The halves are k1 = ceil(N/2) and k2 = floor(N/2). Example N = 8: ca = c0..c3 and cb =
    // c4..c7; aa = {c4, c5} and ab = {c2, c3}, the k - 2 ancillas each four-control X needs.
    const size_t k1 = (N + 1) / 2, k2 = N / 2;
    // Each half borrows dirty ancillas from the other half of the controls.
    const Qubits ca(controls.begin(), controls.begin() + std::ptrdiff_t(k1));
    const Qubits cb(controls.begin() + std::ptrdiff_t(k1), controls.begin() + std::ptrdiff_t(N));
    Qubits aa, ab;
    for (size_t i = k1; i + 3 <= 2 * k1; ++i)
        aa.push_back(controls[i]);
    for (size_t i = k1 - k2 + 2; i < k1; ++i)
        ab.push_back(controls[i]);
    const QCircuit xa = mcx_dirty_ancilla_circuit(int32_t(k1), ca, aa, t);
    const QCircuit xb = mcx_dirty_ancilla_circuit(int32_t(k2), cb, ab, t);
    const QGate s_dagger = s.dagger();

    // The order is xa, S, xb adjoint, S adjoint, xa, S, xb, S adjoint.
    std::vector<QGate> out;
    if (framed)
        out.push_back(H(t));
    append(out, xa);
    out.push_back(s);
    append(out, xb.dagger());
    out.push_back(s_dagger);
    append(out, xa);
    out.push_back(s);
    append(out, xb);
    out.push_back(s_dagger);
    if (framed)
        out.push_back(H(t));
    return out;
}

std::vector<QGate> decompose_multi_controlled_phase(const QGate& gate, const Qubits& controls, uint64_t t)
{
    // Example with two controls: the first step is an SU(2)-decomposed RZ(t, lambda) under {c0,
    // c1}; the second is RZ(c1, lambda/2) under c0; the last is P(c0, lambda/4). With no controls,
    // only P(t, lambda) is emitted.
    const double lambda = gate.parameters().at(0);
    const size_t m = controls.size();
    Qubits rest = controls;
    uint64_t u = t;
    std::vector<QGate> out;
    double theta = lambda;
    for (size_t k = 0; k < m; ++k, theta /= 2) {
        if (k + 1 == m) {
            out.push_back(RZ(u, theta).control(rest[0]));
            u = rest[0];
        } else {
            append(out, decompose_multi_controlled_su2(RZ(u, theta).control(rest), int32_t(rest.size()),
                                                       rest, u));
            u = rest.back();
            rest.pop_back();
        }
    }
    out.push_back(P(u, theta));
    apply_dagger_step(gate, out);
    return out;
}

std::vector<QGate> decompose_multi_controlled_x(const QGate& gate, const Qubits& controls, uint64_t t)
{
    std::vector<QGate> out;
    // Two controls give the 15-gate Toffoli network and three give the C3X circuit. Any other
    // count goes through H, the phase route and H.
    if (controls.size() == 2) {
        out = toffoli_network(controls[0], controls[1], t);
    } else if (controls.size() == 3) {
        out = c3x_circuit({controls[0], controls[1], controls[2], t}).gate_operations(false);
    } else {
        // X = H Z H, and Z under the controls is their phase of pi.
        out.push_back(H(t));
        append(out, decompose_multi_controlled_phase(P(t, MathConstants::kPi), controls, t));
        out.push_back(H(t));
    }
    apply_dagger_step(gate, out);
    return out;
}

std::vector<QGate> decompose_multi_controlled_u2(const QGate& gate, const Qubits& controls, uint64_t t)
{
    const Eigen::MatrixXcd m = gate.matrix_expanded();
    if (m.rows() != 2 || m.cols() != 2)
        TAVRIN_FAIL("decompose_multi_controlled_u2",
                       failure_message("a one-target gate needs a 2 x 2 matrix, got ", m.rows(), " x ",
                                       m.cols(), "."));
    const cd m00 = m(0, 0), m01 = m(0, 1), m10 = m(1, 0), m11 = m(1, 1);
    // delta is the phase of the determinant, and h is the rotation half-angle taken from the
    // column moduli. Example: X has det -1, so delta = pi and 2h = pi, which gives RY(pi); lambda
    // = mu = 0, so the RZ(lambda - mu) step is skipped and the last step is RZ(-pi).
    const double delta = std::arg(m00 * m11 - m01 * m10);
    const double h = std::atan2(std::abs(m10), std::abs(m00));
    const double lambda = std::arg(m11);
    const double mu = std::arg(m10);
    const int32_t n = int32_t(controls.size());

    std::vector<QGate> out;
    if (std::abs(delta / 2) > kU2Tol) {
        // e^{i delta/2} on the target under the controls.
        append(out, decompose_multi_controlled_phase(P(t, delta).control(controls), controls, t));
        // Together with the phase above, this controlled RZ(-delta) removes the determinant phase,
        // so the later steps act on an SU(2) part.
        append(out, decompose_multi_controlled_su2(RZ(t, -delta).control(controls), n, controls, t));
    }
    if (std::abs(lambda - mu) > kU2Tol)
        append(out, decompose_multi_controlled_su2(RZ(t, lambda - mu).control(controls), n, controls, t));
    if (std::abs(2 * h) > kU2Tol)
        append(out, decompose_multi_controlled_su2(RY(t, 2 * h).control(controls), n, controls, t));
    if (std::abs(lambda + mu - delta) > kU2Tol)
        append(out, decompose_multi_controlled_su2(RZ(t, lambda + mu - delta).control(controls), n,
                                                   controls, t));
    apply_dagger_step(gate, out);
    return out;
}

} // namespace Tavrin3
