/*
 * Builds gates from a kind with targets, controls and parameters, or from an oracle matrix, and
 * checks the qubit indices passed in. It also derives new gates by toggling the dagger flag,
 * replacing or adding controls, or raising a one-target gate to a real power. The const methods
 * return a modified copy and leave the gate alone. The _in_place methods change the gate and
 * return it for chaining. matrix(false) gives the kind's bare unitary, while matrix(true) expands
 * it over controls and targets and then applies the dagger flag.
 */
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <utility>

#include <Eigen/Eigenvalues>
#include <fmt/format.h>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/GateCheck.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumCircuit/QuantumGate/QubitLimit.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

// z^e on the principal branch, as exp(e * ln z).
std::complex<double> principal_power(std::complex<double> z, double e)
{
    // The log of the modulus scales the length and the argument from atan2 scales the angle. For z
    // = -1 and e = 0.5: a = 0 and b = pi/2, so the result is about cos(pi/2) + i sin(pi/2) = i.
    const double a = e * std::log(std::abs(z));
    const double b = e * std::atan2(z.imag(), z.real());
    if (b == 0.0)
        return {std::exp(a), 0.0};
    return std::exp(a) * std::complex<double>(std::cos(b), std::sin(b));
}

} // namespace

// Same as the four-argument constructor with an empty control list.
QGate::QGate(GateType type, Qubits qubits, const GateParams& params)
    : QGate(type, std::move(qubits), Qubits{}, params)
{
}

// Only qubit indices are checked here, after the members are stored. Target count, parameter count
// and repeated qubits are left to check_gate, which checked_gate runs.
QGate::QGate(GateType type, Qubits targets, Qubits controls, const GateParams& params)
{
    m_name = gate_type_name(type);
    m_node_kind = 0;
    m_targets = std::move(targets);
    m_controls = std::move(controls);
    m_gate_type = type;
    m_parameters = params;
    check_qubit_indices(m_targets, "QGate");
    check_qubit_indices(m_controls, "QGate");
}

// No controls and no parameters are set. The shape check requires 2^n x 2^n for n targets, so two
// targets need a 4 x 4 matrix. Unitarity is checked by QOracle, not here.
QGate::QGate(Eigen::MatrixXcd matrix, Qubits qubits)
{
    m_name = gate_type_name(ORACLE_GATE);
    m_node_kind = 0;
    m_targets = std::move(qubits);
    check_qubit_indices(m_targets, "QGate");
    m_gate_type = ORACLE_GATE;
    m_matrix = std::move(matrix);
    if (auto fault = oracle_shape_fault(m_targets.size(), m_matrix))
        TAVRIN_FAIL("QGate", *fault);
}

// Controls come first, then targets. For controls [0] and targets [2, 3] the result is [0, 2, 3].
Qubits QGate::qubits() const
{
    Qubits all = m_controls;
    all.insert(all.end(), m_targets.begin(), m_targets.end());
    return all;
}

// Toggling rather than setting the flag means two daggers give back the original gate.
QGate QGate::dagger() const
{
    QGate copy(*this);
    copy.m_dagger = !copy.m_dagger;
    return copy;
}

QGate& QGate::dagger_in_place()
{
    m_dagger = !m_dagger;
    return *this;
}

void QGate::refuse_control_if_unsupported() const
{
    // Directives take no control, nor do kinds past the table.
    const GateTraits& traits = gate_traits(m_gate_type);
    // A kind counts as unknown exactly when gate_traits hands back the kUnknownGateTraits object
    // itself, hence the address comparison.
    if (traits.directive || &traits == &kUnknownGateTraits)
        throw std::runtime_error(fmt::format("Gate {} not support control.", m_name));
}

// The given list replaces any existing controls rather than extending them.
QGate QGate::control(const Qubits& controls) const
{
    refuse_control_if_unsupported();
    check_qubit_indices(controls, "QGate::control");
    QGate copy(*this);
    copy.m_controls = controls;
    return copy;
}

QGate& QGate::control_in_place(const Qubits& controls)
{
    refuse_control_if_unsupported();
    check_qubit_indices(controls, "QGate::control_in_place");
    m_controls = controls;
    return *this;
}

QGate QGate::add_control(uint64_t qubit) const
{
    // The refusal runs on this gate before copying; add_control_in_place does not run it itself.
    refuse_control_if_unsupported();
    QGate copy(*this);
    copy.add_control_in_place(qubit);
    return copy;
}

QGate& QGate::add_control_in_place(uint64_t qubit)
{
    check_qubit_index(qubit, "QGate::add_control");
    // A qubit already among the controls is skipped. With controls [1], adding 1 leaves [1] and
    // adding 2 gives [1, 2].
    if (std::find(m_controls.begin(), m_controls.end(), qubit) == m_controls.end())
        m_controls.push_back(qubit);
    return *this;
}

QGate& QGate::add_control_in_place(const Qubits& qubits)
{
    // Every index is checked before any is added, so a list with one bad index adds none.
    check_qubit_indices(qubits, "QGate::add_control");
    for (auto q : qubits)
        add_control_in_place(q);
    return *this;
}

QGate QGate::control(uint64_t qubit) const
{
    // A gate without targets has nothing the control could collide with.
    if (!m_targets.empty() && m_targets.front() == qubit)
        throw std::runtime_error("Control error!!!!");
    check_qubit_index(qubit, "QGate::control");
    QGate copy(*this);
    // The single qubit replaces any controls the gate already had.
    copy.m_controls = Qubits{qubit};
    return copy;
}

Eigen::MatrixXcd QGate::matrix_not_expanded() const
{
    // An oracle returns its stored matrix as is; other kinds are computed from their parameters.
    if (m_gate_type == ORACLE_GATE)
        return m_matrix;
    if (!has_own_matrix(m_gate_type))
        report_failure(FailurePlaces::kGateMatrixNotExpanded,
                       failure_message("QGate::matrix() error gate identifier : ",
                                       static_cast<int32_t>(m_gate_type)));
    return get_unitary_matrix(m_gate_type, m_parameters);
}

Eigen::MatrixXcd QGate::matrix_expanded() const
{
    // The oracle's matrix is requested with an empty parameter list.
    if (m_gate_type == ORACLE_GATE)
        return get_unitary_matrix_order(*this, GateParams{});
    if (!has_own_matrix(m_gate_type))
        report_failure(FailurePlaces::kGateMatrixExpanded, "QGate::matrix() error gate identifier.");
    return get_unitary_matrix_order(*this, m_parameters);
}

Eigen::MatrixXcd QGate::matrix(bool expanded) const
{
    // The unexpanded matrix ignores both the controls and the dagger flag.
    if (!expanded)
        return matrix_not_expanded();
    Eigen::MatrixXcd r =
        GateUnitaryMatrixUtils::get_multi_controlled_unitary(matrix_expanded(), m_controls, m_targets);
    if (m_dagger)
        r.adjointInPlace();
    return r;
}

// A gate without exactly one target comes back unchanged. The result is rebuilt from the bare
// matrix, so it has no controls and no dagger flag.
QGate QGate::power(double exponent) const
{
    if (m_targets.size() != 1)
        return *this;
    const Eigen::MatrixXcd m = matrix_not_expanded();
    if (m.rows() != 2 || m.cols() != 2)
        TAVRIN_FAIL("power",
                       fmt::format("QGate::power needs a 2 x 2 matrix, got {} x {}.", m.rows(),
                                   m.cols()));

    // M = V T V^H with V unitary. For a gate's unitary (a normal matrix) T is
    // diagonal, so V holds orthonormal eigenvectors even when the eigenvalues
    // (nearly) coincide, where eigenvectors solved for one by one lose their
    // orthogonality and V D V^H no longer rebuilds M.
    const Eigen::ComplexSchur<Eigen::Matrix2cd> schur(Eigen::Matrix2cd(m), true);
    const Eigen::Matrix2cd& v = schur.matrixU();
    Eigen::Matrix2cd d = Eigen::Matrix2cd::Zero();
    // Only the diagonal of T is raised, elementwise. For Z, T is diag(1, -1); with exponent 0.5
    // this gives diag(1, i), which is S up to the order V puts the eigenvalues in.
    d(0, 0) = principal_power(schur.matrixT()(0, 0), exponent);
    d(1, 1) = principal_power(schur.matrixT()(1, 1), exponent);
    const Eigen::Matrix2cd powered = v * d * v.adjoint();

    // The powered matrix is turned back into U4 parameters and built through the factory, so
    // implement's checks apply.
    return QGateImplementation::getInstance().implement(
        U4_GATE, m_targets, Qubits{}, GateUnitaryMatrixUtils::u4_parameters(powered));
}

} // namespace Tavrin3
