#pragma once
/// The gate list of a variational circuit: fixed and parametric gates over one
/// Parameter, turned into concrete circuits at the bound values.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Variational/VariationalQuantumGate.h"

namespace Tavrin3 {

/// Ordered parametric gates (fixed gates are held without angles), tied to one
/// Parameter. A value: copies share the Parameter and the expression nodes.
class OstrevanTemplate {
public:
    /// No gates, no Parameter, unlocked.
    OstrevanTemplate() = default;
    /// No gates, tied and locked to `parameter`.
    explicit OstrevanTemplate(const std::shared_ptr<const Parameter>& parameter);

    /// Ties the template to `parameter`; refused while locked with
    /// "OstrevanTemplate : set_parameter , locked , please use reset() to
    /// unlock for reset parameter".
    void set_parameter(std::shared_ptr<const Parameter> parameter);
    std::shared_ptr<const Parameter> parameter() const { return m_parameter; }

    /// Appends a fixed gate.
    void append(const QGate& gate);
    /// Appends every gate of the circuit, flattened, as fixed gates.
    void append(const QCircuit& circuit);
    /// Appends a parametric gate. A gate with angles on another Parameter than
    /// the template's throws "OstrevanTemplate::append : parameters should be
    /// same. " and changes nothing; the first gate with angles ties an untied
    /// template to its Parameter.
    void append(VariationalQuantumGate gate);
    /// Appends a copy of each gate of another template.
    void append(const OstrevanTemplate& other);
    /// Merges the gate's variables into the template's set.
    void collect_variables(const VariationalQuantumGate& gate);

    /// Clears `circuit`, then to_qcircuit_by_append.
    void to_qcircuit_by_reset(QCircuit& circuit, bool dagger);
    /// Appends the concrete gates at the bound values: in order, or with
    /// `dagger` in reverse order each with its dagger flag toggled. A failure
    /// leaves the gates appended before it.
    void to_qcircuit_by_append(QCircuit& circuit, bool dagger);

    /// The gates' texts with precision 8, concatenated.
    std::string to_string() const;
    uint64_t size() const { return m_vqgates.size(); }
    /// Removes every gate and the Parameter, unlocks; the variable set stays.
    void reset();
    /// True once a gate with angles has been appended.
    bool has_mutable_param() const { return m_has_mutable_param; }
    std::vector<VariationalQuantumGate>& vqgates() { return m_vqgates; }
    const std::vector<VariationalQuantumGate>& vqgates() const { return m_vqgates; }
    /// Reverses the gates and toggles each one's dagger flag.
    OstrevanTemplate& dagger_in_place();
    /// Element count of the Parameter. Precondition: the template has one.
    uint64_t parameter_count() const { return m_parameter->size(); }
    OTRParamSystem::VariableSet& variables() { return m_variables; }
    const OTRParamSystem::VariableSet& variables() const { return m_variables; }

    /// A new template whose gates are re-targeted onto `parameter` through the
    /// index map; this template is unchanged.
    OstrevanTemplate another_object(const std::shared_ptr<Parameter>& parameter,
                                    const OTRParamSystem::IndexMap& index_map) const;

private:
    std::vector<VariationalQuantumGate> m_vqgates;
    std::shared_ptr<const Parameter> m_parameter;
    bool m_locked = false;
    bool m_has_mutable_param = false;
    OTRParamSystem::VariableSet m_variables;
};

} // namespace Tavrin3
