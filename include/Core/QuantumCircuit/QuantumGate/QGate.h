#pragma once
/// The gate value type and the operation base it shares with measurements.

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"

namespace Tavrin3 {

using Qubits = std::vector<uint64_t>;
using CBits = std::vector<uint64_t>;
using GateParams = std::vector<double>;

/// First part of QGate and QMeasure: name, node kind, targets and controls.
class QOperationBase {
public:
    QOperationBase() = default;

    std::string m_name = "unknown";
    int32_t m_node_kind = 0;            ///< 0 in a gate, 1 in a measurement; never read
    Qubits m_targets;                   ///< in the order given
    Qubits m_controls;                  ///< in the order given
    Qubits m_reserved_qubits;           ///< always empty
};

/// One gate: kind, targets, controls, adjoint flag, parameters, and the
/// unitary of an oracle gate (0 x 0 otherwise).
///
/// The constructors do not check targets against controls; the gate factory
/// does. Operations ending in `_in_place` change the gate, the others return
/// a changed copy.
class QGate : public QOperationBase {
public:
    /// Kind on the given targets; an unnamed kind throws std::out_of_range.
    QGate(GateType type, Qubits qubits, const GateParams& params);
    /// Kind on the given targets and controls; an unnamed kind throws std::out_of_range.
    QGate(GateType type, Qubits targets, Qubits controls, const GateParams& params);
    /// Oracle gate from a matrix of size 2^n x 2^n on n qubits.
    QGate(Eigen::MatrixXcd matrix, Qubits qubits);

    QGate(const QGate&) = default;
    QGate(QGate&&) noexcept = default;
    QGate& operator=(const QGate&) = default;
    QGate& operator=(QGate&&) noexcept = default;

    std::string name() const { return m_name; }
    GateType gate_type() const { return m_gate_type; }
    bool is_dagger() const { return m_dagger; }
    Qubits target_qubits() const { return m_targets; }
    Qubits control_qubits() const { return m_controls; }
    /// Controls in their order, then targets in theirs; duplicates kept.
    Qubits qubits() const;
    size_t qubits_num() const { return m_controls.size() + m_targets.size(); }
    GateParams parameters() const { return m_parameters; }
    /// The matrix an oracle gate was built from (empty for other gates).
    const Eigen::MatrixXcd& oracle_matrix() const { return m_matrix; }

    QGate dagger() const;
    QGate& dagger_in_place();
    void set_dagger(bool dagger) { m_dagger = dagger; }

    /// Copy whose control list is replaced by `controls`; refused for kinds 55 and above.
    QGate control(const Qubits& controls) const;
    QGate& control_in_place(const Qubits& controls);
    /// Copy with `qubit` appended to the controls unless already there; refused for kinds 55 and above.
    QGate add_control(uint64_t qubit) const;
    QGate& add_control_in_place(uint64_t qubit);
    QGate& add_control_in_place(const Qubits& qubits);
    /// Copy controlled by `qubit` alone; refused when it is the first target.
    QGate control(uint64_t qubit) const;
    void clear_control() { m_controls.clear(); }

    /// Matrix of the gate's kind in natural order; controls and the adjoint flag not applied.
    Eigen::MatrixXcd matrix_not_expanded() const;
    /// Matrix of the gate's kind over its targets in library order; controls and the adjoint
    /// flag not applied.
    Eigen::MatrixXcd matrix_expanded() const;
    /// false: matrix_not_expanded(). true: the whole unitary over controls and targets in
    /// library order, conjugate-transposed when the adjoint flag is set.
    Eigen::MatrixXcd matrix(bool expanded) const;
    /// A one-target gate's own matrix (controls and adjoint flag dropped) raised to `exponent`,
    /// as a U4 gate on the same target; any other gate comes back as a copy.
    QGate power(double exponent) const;

    /// KestalIR text of the gate: its line, inside CONTROL and DAGGER lines when
    /// it is controlled or adjoint; parameters with `precision` decimals.
    /// Raises max_qubit to every qubit written.
    std::string ir_str(uint64_t& max_qubit, uint32_t precision) const;

    bool m_dagger = false;
    GateType m_gate_type = GATE_UNDEFINED;
    GateParams m_parameters;
    Eigen::MatrixXcd m_matrix;

private:
    void refuse_control_if_unsupported() const;
};

} // namespace Tavrin3
