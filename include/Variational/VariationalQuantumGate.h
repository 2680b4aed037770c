#pragma once
/// A gate of a variational circuit whose angles are numbers or parameter
/// expressions over one Parameter.

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Variational/ParamExpression.h"

namespace Tavrin3 {

/// One angle: a fixed number (alternative 0) or an expression (alternative 1).
using ParamVariant = std::variant<double, OTRParamSystem::ParamExpression>;
using ParamVariants = std::vector<ParamVariant>;

/// A held QGate (kind, qubits, controls, dagger flag) plus angles. The recorded
/// kind may differ from the held gate's: the controlled rotations hold an RX,
/// RY or RZ with one control and record CRX_GATE, CRY_GATE or CRZ_GATE.
///
/// Every expression angle that has a Parameter has the gate's Parameter; an
/// expression without one (a constant) may only precede the first that has one.
class VariationalQuantumGate {
public:
    /// No angles, no Parameter, kind GATE_UNDEFINED, a default gate.
    VariationalQuantumGate();
    /// A fixed gate: no angles, the gate's own kind.
    explicit VariationalQuantumGate(const QGate& gate);
    /// The gate with angles and a recorded kind. An empty angle list gives a
    /// fixed gate with the gate's own kind. Expressions over different
    /// Parameters throw " VariationalQuantumGate: the mutalbe params has
    /// different parameter.\n".
    VariationalQuantumGate(const QGate& gate, const ParamVariants& params, GateType type);

    VariationalQuantumGate(const VariationalQuantumGate&) = default;
    VariationalQuantumGate(VariationalQuantumGate&&) noexcept = default;
    VariationalQuantumGate& operator=(const VariationalQuantumGate&) = default;
    VariationalQuantumGate& operator=(VariationalQuantumGate&&) noexcept = default;

    /// reset(), then holds the gate as a fixed gate.
    VariationalQuantumGate& operator=(const QGate& gate);
    /// Back to a fixed default gate; the variable set keeps its entries.
    void reset();

    /// The Parameter of the expression angles (null when there is none).
    std::shared_ptr<Parameter> parameter() const { return m_parameter; }
    /// True when the gate has angles (also when they are all numbers).
    bool has_mutable_param() const { return !m_params.empty(); }
    /// The recorded kind.
    GateType gate_type() const { return m_gate_type; }
    /// Control qubits, then target qubits, of the held gate.
    Qubits qubits() const { return m_gate.qubits(); }
    /// The held gate as it stands (its parameters are placeholders when the gate has angles).
    const QGate& gate() const { return m_gate; }
    /// The angles in order.
    const ParamVariants& params() const { return m_params; }

    /// The held gate with its parameter list replaced by the angles' current
    /// values; expressions are evaluated (their nodes cache the values).
    QGate to_qgate();
    /// KestalIR-like text of the gate, numbers with `precision` decimals,
    /// expressions as their text.
    std::string to_string(uint32_t precision) const;

    /// Without angles: the held gate's parameters; with angles: empty.
    void get_params(std::vector<double>& out) const;
    /// A copy of the angle list.
    void get_params(ParamVariants& out) const;

    /// Toggles the held gate's dagger flag.
    void dagger_in_place() { m_gate.dagger_in_place(); }
    OTRParamSystem::VariableSet& variables() { return m_variables; }
    const OTRParamSystem::VariableSet& variables() const { return m_variables; }

    /// A copy whose expressions are re-targeted onto `parameter` through the
    /// index map (old flat index -> new flat index).
    VariationalQuantumGate another_object(const std::shared_ptr<Parameter>& parameter,
                                          const OTRParamSystem::IndexMap& index_map) const;
    /// Adds the expression's variables to the gate's set.
    void collect_variables(const OTRParamSystem::ParamExpression& expression);

private:
    ParamVariants m_params;
    std::shared_ptr<Parameter> m_parameter;
    OTRParamSystem::VariableSet m_variables;
    GateType m_gate_type = GATE_UNDEFINED;
    QGate m_gate;
};

} // namespace Tavrin3
