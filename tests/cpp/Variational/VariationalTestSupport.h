#pragma once
// Dense reference for variational tests: textbook matrices of the gates the
// tests use, states from |0..0>, expectation values and the parameter-shift
// rules, all independent of the library's simulator.

#include <cmath>
#include <stdexcept>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Operators/OperatorTestSupport.h"
#include "support/DenseReference.h"

namespace Tavrin3::TestSupport {

/// The dense operator of a concrete gate of kind H, X, Y, Z, S, CNOT, CZ, RX,
/// RY or RZ, with its controls and dagger flag, on n qubits.
inline Mat dense_gate(const QGate& gate, int n)
{
    std::vector<uint64_t> targets = gate.target_qubits();
    std::vector<uint64_t> controls = gate.control_qubits();
    Mat local;
    switch (gate.gate_type()) {
    case H_GATE: local = hadamard(); break;
    case X_GATE: local = pauli_x(); break;
    case Y_GATE: local = pauli_y(); break;
    case Z_GATE: local = pauli_z(); break;
    case S_GATE: local = phase_s(); break;
    case RX_GATE: local = rx(gate.parameters().at(0)); break;
    case RY_GATE: local = ry(gate.parameters().at(0)); break;
    case RZ_GATE: local = rz(gate.parameters().at(0)); break;
    case CNOT_GATE:
    case CZ_GATE:
        // First listed qubit controls the second.
        local = gate.gate_type() == CNOT_GATE ? pauli_x() : pauli_z();
        controls.push_back(targets.at(0));
        targets = {targets.at(1)};
        break;
    default: throw std::logic_error("dense_gate: kind not in the reference");
    }
    if (gate.is_dagger())
        local = local.adjoint().eval();
    return embed_controlled(local, targets, controls, n);
}

inline Vec zero_state(int n)
{
    Vec v = Vec::Zero(Eigen::Index(1) << n);
    v[0] = 1.0;
    return v;
}

inline Vec dense_state(const std::vector<QGate>& gates, int n)
{
    Vec v = zero_state(n);
    for (const auto& g : gates)
        v = dense_gate(g, n) * v;
    return v;
}

inline double dense_expectation(const Vec& psi, const Mat& observable)
{
    return psi.dot(observable * psi).real();
}

/// Parameter-shift derivative at 0 of f(shift), the expectation value with one
/// gate's angle moved by `shift`: two terms for a rotation exp(-i t P/2),
/// four terms when the rotation is controlled (generator eigenvalues 0, +-1/2).
template <class F>
double parameter_shift(F&& f, bool controlled)
{
    const double pi = M_PI;
    if (!controlled)
        return (f(pi / 2) - f(-pi / 2)) / 2;
    const double cp = (std::sqrt(2.0) + 1) / (4 * std::sqrt(2.0));
    const double cm = (std::sqrt(2.0) - 1) / (4 * std::sqrt(2.0));
    return cp * (f(pi / 2) - f(-pi / 2)) - cm * (f(3 * pi / 2) - f(-3 * pi / 2));
}

/// Fourth-order central difference of f at x with step h.
template <class F>
double central_difference(F&& f, double x, double h = 1e-3)
{
    return (-f(x + 2 * h) + 8 * f(x + h) - 8 * f(x - h) + f(x - 2 * h)) / (12 * h);
}

} // namespace Tavrin3::TestSupport
