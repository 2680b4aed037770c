/*
 * Wraps a QGate whose angles may be constants or expressions over one shared Parameter. The held
 * gate carries the qubits, controls and dagger flag with placeholder angles, while m_params keeps
 * the real angle list. to_qgate evaluates that list into a fresh copy whenever a concrete gate is
 * needed. to_string prints the gate with CONTROL and DAGGER blocks, and another_object rebuilds it
 * with its expressions moved onto another Parameter.
 */
#include "Variational/VariationalQuantumGate.h"

#include <stdexcept>

#include <fmt/format.h>

namespace Tavrin3 {

namespace {

/// The gate of a default parametric gate: kind GATE_UNDEFINED, no qubits,
/// no parameters, the name of a gate that was never named.
QGate undefined_gate()
{
    QGate gate(GATE_UNDEFINED, Qubits{}, GateParams{});
    gate.m_name = "unknown";
    return gate;
}

void append_qubits(std::string& out, const Qubits& qubits)
{
    const char* sep = "";
    for (uint64_t q : qubits) {
        out += sep;
        out += "q[" + std::to_string(q) + "]";
        sep = ",";
    }
}

std::string number_text(double value, uint32_t precision)
{
    return fmt::format("{:.{}f}", value, precision);
}

} // namespace

VariationalQuantumGate::VariationalQuantumGate() : m_gate(undefined_gate()) {}

VariationalQuantumGate::VariationalQuantumGate(const QGate& gate) : m_gate_type(gate.gate_type()), m_gate(gate) {}

VariationalQuantumGate::VariationalQuantumGate(const QGate& gate, const ParamVariants& params, GateType type)
    : m_gate(gate)
{
    // Without angles this is a plain gate: its kind comes from the held gate, and `type` is
    // ignored.
    if (params.empty()) {
        m_gate_type = gate.gate_type();
        return;
    }
    m_params.reserve(params.size());
    for (const ParamVariant& angle : params) {
        // Variant index 0 holds a double and index 1 holds an expression.
        if (angle.index() == 0) {
            m_params.push_back(std::get<0>(angle));
            continue;
        }
        const OTRParamSystem::ParamExpression& expression = std::get<1>(angle);
        const std::shared_ptr<Parameter> parameter = expression.parameter();
        // The first expression with a Parameter fixes it; constants may only come before.
        if (m_parameter && parameter != m_parameter)
            throw std::runtime_error(" VariationalQuantumGate: the mutalbe params has different parameter.\n");
        if (!m_parameter)
            m_parameter = parameter;
        m_params.push_back(expression);
        // Variables build up across all expressions of the gate.
        collect_variables(expression);
    }
    // The recorded kind is set only once every angle has been accepted.
    m_gate_type = type;
}

VariationalQuantumGate& VariationalQuantumGate::operator=(const QGate& gate)
{
    // Clearing first drops any Parameter and angles, so the assigned gate's own parameters are
    // used from then on.
    reset();
    m_gate = gate;
    m_gate_type = gate.gate_type();
    return *this;
}

void VariationalQuantumGate::reset()
{
    m_parameter.reset();
    m_gate_type = GATE_UNDEFINED;
    m_gate = undefined_gate();
    m_params.clear();
}

QGate VariationalQuantumGate::to_qgate()
{
    if (m_params.empty())
        return m_gate;
    GateParams values;
    values.reserve(m_params.size());
    for (ParamVariant& angle : m_params) {
        if (angle.index() == 0) {
            values.push_back(std::get<0>(angle));
        } else {
            OTRParamSystem::ParamExpression& expression = std::get<1>(angle);
            // Recalculated on each call, so the value follows the set bound most recently.
            expression.calculate_expression_val();
            values.push_back(expression.get_expression_val());
        }
    }
    // Only the copy gets the values; the held gate keeps its placeholder zeros.
    QGate gate = m_gate;
    gate.m_parameters = std::move(values);
    return gate;
}

std::string VariationalQuantumGate::to_string(uint32_t precision) const
{
    std::string out;
    const Qubits controls = m_gate.control_qubits();
    if (!controls.empty()) {
        out += "CONTROL ";
        append_qubits(out, controls);
        out += "\n";
    }
    if (m_gate.is_dagger())
        out += "DAGGER\n";
    // Other kinds print the held gate's name, so CRX(c, t) prints as RX q[t] inside a CONTROL q[c]
    // block.
    if (m_gate_type == CP_GATE)
        out += "CR ";
    else if (m_gate_type == RPHI_GATE)
        out += "RPhi ";
    else
        out += m_gate.name() + " ";
    append_qubits(out, m_gate.target_qubits());
    // The wrapper's angles take priority; the held gate's numbers are printed only for plain
    // gates.
    if (!m_params.empty()) {
        out += ",(";
        const char* sep = "";
        for (const ParamVariant& angle : m_params) {
            out += sep;
            out += angle.index() == 0 ? number_text(std::get<0>(angle), precision) : std::get<1>(angle).to_string();
            sep = ",";
        }
        out += ")";
    } else if (!m_gate.m_parameters.empty()) {
        out += ",(";
        const char* sep = "";
        for (double value : m_gate.m_parameters) {
            out += sep;
            out += number_text(value, precision);
            sep = ",";
        }
        out += ")";
    }
    out += "\n";
    if (m_gate.is_dagger())
        out += "ENDDAGGER\n";
    if (!controls.empty())
        out += "ENDCONTROL\n";
    return out;
}

void VariationalQuantumGate::get_params(std::vector<double>& out) const
{
    // Doubles are returned only for plain gates; a gate with wrapper angles yields an empty
    // vector.
    out.clear();
    if (m_params.empty())
        out = m_gate.m_parameters;
}

void VariationalQuantumGate::get_params(ParamVariants& out) const
{
    if (&out != &m_params)
        out = m_params;
}

VariationalQuantumGate VariationalQuantumGate::another_object(const std::shared_ptr<Parameter>& parameter,
                                                              const OTRParamSystem::IndexMap& index_map) const
{
    ParamVariants params;
    params.reserve(m_params.size());
    for (const ParamVariant& angle : m_params) {
        if (angle.index() == 0)
            params.push_back(std::get<0>(angle));
        else
            params.push_back(std::get<1>(angle).another_object(parameter, index_map));
    }
    // Rebuilding through the main constructor derives the new Parameter and variables again, and
    // constants keep their positions.
    return VariationalQuantumGate(m_gate, params, m_gate_type);
}

void VariationalQuantumGate::collect_variables(const OTRParamSystem::ParamExpression& expression)
{
    const OTRParamSystem::VariableSet& variables = expression.variables();
    m_variables.insert(variables.begin(), variables.end());
}

} // namespace Tavrin3
