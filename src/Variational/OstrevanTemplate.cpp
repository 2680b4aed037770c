/*
 * A gate list tied to at most one Parameter. Appending a gate with mutable parameters adopts that
 * gate's Parameter and locks it, and every later such gate must share it. reset() empties the list
 * and unlocks the template. The list can be written to a QCircuit forward or as its adjoint,
 * daggered in place, or rebuilt against another Parameter.
 */
#include "Variational/OstrevanTemplate.h"

#include <algorithm>
#include <stdexcept>

namespace Tavrin3 {

OstrevanTemplate::OstrevanTemplate(const std::shared_ptr<const Parameter>& parameter)
    : m_parameter(parameter), m_locked(true)
{
}

// Only an unlocked template, fresh or after reset, accepts a parameter, and setting one locks it.
void OstrevanTemplate::set_parameter(std::shared_ptr<const Parameter> parameter)
{
    if (m_locked)
        throw std::runtime_error(
            "OstrevanTemplate : set_parameter , locked , please use reset() to unlock for reset parameter");
    m_parameter = std::move(parameter);
    m_locked = true;
}

// Plain gates are wrapped without parameter checks or variable collection.
void OstrevanTemplate::append(const QGate& gate) { m_vqgates.emplace_back(gate); }

// Appends each gate of the circuit in order as a plain gate.
void OstrevanTemplate::append(const QCircuit& circuit)
{
    for (const QGate& gate : circuit.gate_operations(false))
        append(gate);
}

void OstrevanTemplate::append(VariationalQuantumGate gate)
{
    if (gate.has_mutable_param()) {
        // Parameters are compared as pointers, so two distinct Parameter objects never match.
        if (m_parameter && gate.parameter() != m_parameter)
            throw std::runtime_error("OstrevanTemplate::append : parameters should be same. ");
        if (!m_parameter) {
            m_parameter = gate.parameter();
            m_locked = true;
        }
        m_has_mutable_param = true;
    }
    collect_variables(gate);
    m_vqgates.push_back(std::move(gate));
}

void OstrevanTemplate::append(const OstrevanTemplate& other)
{
    // A snapshot, so appending a template to itself appends its gates once.
    const std::vector<VariationalQuantumGate> gates = other.m_vqgates;
    for (const VariationalQuantumGate& gate : gates)
        append(gate);
}

void OstrevanTemplate::collect_variables(const VariationalQuantumGate& gate)
{
    m_variables.insert(gate.variables().begin(), gate.variables().end());
}

void OstrevanTemplate::to_qcircuit_by_reset(QCircuit& circuit, bool dagger)
{
    circuit.clear();
    to_qcircuit_by_append(circuit, dagger);
}

void OstrevanTemplate::to_qcircuit_by_append(QCircuit& circuit, bool dagger)
{
    if (!dagger) {
        for (VariationalQuantumGate& gate : m_vqgates)
            circuit << gate.to_qgate();
        return;
    }
    // The adjoint of A·B·C is C†·B†·A†, so gates are emitted last first and each is daggered.
    for (auto it = m_vqgates.rbegin(); it != m_vqgates.rend(); ++it) {
        QGate gate = it->to_qgate();
        gate.dagger_in_place();
        circuit << std::move(gate);
    }
}

std::string OstrevanTemplate::to_string() const
{
    std::string out;
    for (const VariationalQuantumGate& gate : m_vqgates)
        out += gate.to_string(8);
    return out;
}

void OstrevanTemplate::reset()
{
    m_parameter.reset();
    m_locked = false;
    m_has_mutable_param = false;
    m_vqgates.clear();
}

OstrevanTemplate& OstrevanTemplate::dagger_in_place()
{
    // Applies the same reversal and dagger as the dagger branch of to_qcircuit_by_append, but to
    // the stored list.
    std::reverse(m_vqgates.begin(), m_vqgates.end());
    for (VariationalQuantumGate& gate : m_vqgates)
        gate.dagger_in_place();
    return *this;
}

OstrevanTemplate OstrevanTemplate::another_object(const std::shared_ptr<Parameter>& parameter,
                                                  const OTRParamSystem::IndexMap& index_map) const
{
    // Building through append makes the new template adopt and lock the new parameter at its first
    // mutable gate.
    OstrevanTemplate result;
    for (const VariationalQuantumGate& gate : m_vqgates)
        result.append(gate.another_object(parameter, index_map));
    return result;
}

} // namespace Tavrin3
