#pragma once
/// The variational circuit: a Parameter array, a template of fixed and
/// parametric gates over it, and its adjoint gradient engine. Batches of
/// parameter sets become concrete circuits; gradients of expectation values
/// come from one forward run and one backward walk per set.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Operators/Hamiltonian.h"
#include "Operators/PauliOperator.h"
#include "Variational/OstrevanResult.h"
#include "Variational/OstrevanResultOld.h"
#include "Variational/OstrevanTemplate.h"
#include "Variational/ParamExpression.h"
#include "Variational/Parameter.h"
#include "Variational/ReverseEstimatorGradient.h"
#include "Variational/VariationalQuantumGate.h"

namespace Tavrin3 {

/// Differentiation methods; the gradient operations always run the adjoint method.
enum DiffMethod : int32_t { ADJOINT_DIFF = 1 };

/// A variational circuit. Copies share the Parameter and the template (gates
/// appended through one appear in all) and hold a copy of the engine.
///
/// Parameter values arrive as a pointer and are copied by the Parameter when
/// bound; a parameter set is size() values in row-major element order, and
/// sets follow one another. The forms with a count read no further than it;
/// the others take the buffer to hold every set they read. Failures are
/// exceptions; nothing is written to standard error. Not thread-safe.
class VariationalQuantumCircuit {
public:
    using IndexMap = std::unordered_map<uint64_t, uint64_t>;
    using ExpressionPairs = std::vector<std::tuple<OTRParamSystem::ParamExpression, OTRParamSystem::ParamExpression>>;

    /// A new Parameter without dimensions and a new template tied to it.
    /// `pre_split` is kept and changes nothing.
    explicit VariationalQuantumCircuit(bool pre_split = true);

    /// Appends a fixed gate.
    VariationalQuantumCircuit& operator<<(const QGate& gate);
    /// Appends the circuit's gates, flattened, as fixed gates.
    VariationalQuantumCircuit& operator<<(const QCircuit& circuit);
    /// Appends a copy of the parametric gate; one on another Parameter throws
    /// "OstrevanTemplate::append : parameters should be same. ".
    VariationalQuantumCircuit& operator<<(const VariationalQuantumGate& gate);
    /// Appends the gates of another variational circuit on the same Parameter
    /// (a copy of this one, or this one itself: its gates as they stand before
    /// the call). One on another Parameter is refused before anything is
    /// appended, with the template's "parameters should be same. " text; use
    /// append() with an element map for it.
    VariationalQuantumCircuit& operator<<(const VariationalQuantumCircuit& sub);

    /// Appends the sub-circuit's gates re-targeted onto this Parameter: the map
    /// sends the sub-circuit's flat element indices to this circuit's. Every
    /// entry must lie inside both Parameters, else "Ostrevan.append : the dict
    /// for mapping placeholders of self and subotr are invalid."; every element
    /// a gate uses must be mapped (std::out_of_range "unordered_map::at: key
    /// not found"). All gates are re-targeted before the first is appended, so
    /// a failure appends nothing; the sub-circuit may be this circuit itself.
    VariationalQuantumCircuit& append(const VariationalQuantumCircuit& sub, const IndexMap& index_map);
    /// The map from pairs (sub-circuit element, this circuit's element), each a
    /// bare element; every element of the sub-circuit must be mapped. Refusals
    /// carry the texts beginning "Ostrevan.append : the placeholders' map".
    VariationalQuantumCircuit& append(const VariationalQuantumCircuit& sub, const ExpressionPairs& pairs);

    /// One circuit per parameter set into `output`; returns the number of batch
    /// dimensions b (the shape's entries beyond the Parameter's own). The shape
    /// describes the buffer: with b > 0 its last entries must be the
    /// Parameter's dimensions; with b = 0 it must hold at least one set and
    /// may be longer in its first dimension only. A Parameter without elements
    /// takes at most one set.
    /// A shape with fewer entries than the Parameter has dimensions throws
    /// std::out_of_range "vector". Checks run before any circuit is built.
    uint64_t generate_qcircuit(const double* data, const std::vector<uint64_t>& shape,
                               std::vector<QCircuit>& output);
    /// The same for a buffer of `count` values: every set is bound only when
    /// the values left hold all the Parameter reads (see Parameter::bind_data).
    uint64_t generate_qcircuit(const double* data, uint64_t count, const std::vector<uint64_t>& shape,
                               std::vector<QCircuit>& output);
    /// The circuits of all sets with the batch shape ({1} for a single set).
    OstrevanResultOld apply_params(const double* data, const std::vector<uint64_t>& shape);
    /// The same for a buffer of `count` values, read no further.
    OstrevanResultOld apply_params(const double* data, uint64_t count, const std::vector<uint64_t>& shape);
    OstrevanResultOld apply_params(const double* data, std::vector<uint64_t>&& shape);
    OstrevanResultOld operator()(const double* data, const std::vector<uint64_t>& shape);

    /// Gradients of <O> for the set at `data` (size() values), index shape {1}.
    OstrevanResult::ResGradients get_gradients(const double* data, const PauliOperator& observable,
                                               DiffMethod method);
    /// The same for `sets` consecutive sets; an empty list for 0. A Parameter
    /// without elements takes at most one set (std::runtime_error otherwise).
    OstrevanResult::ResN<OstrevanResult::ResGradients> get_gradients(const double* data,
                                                                     const PauliOperator& observable, uint64_t sets,
                                                                     DiffMethod method);
    OstrevanResult::ResGradientsAndExpectation get_gradients_and_expectation(const double* data,
                                                                             const PauliOperator& observable,
                                                                             DiffMethod method);
    OstrevanResult::ResN<OstrevanResult::ResGradientsAndExpectation>
    get_gradients_and_expectation(const double* data, const PauliOperator& observable, uint64_t sets,
                                  DiffMethod method);
    /// The four forms above for a buffer of `count` values, read no further:
    /// a set is bound only when the values left hold all the Parameter reads.
    OstrevanResult::ResGradients get_gradients(const double* data, uint64_t count, const PauliOperator& observable,
                                               DiffMethod method);
    OstrevanResult::ResN<OstrevanResult::ResGradients> get_gradients(const double* data, uint64_t count,
                                                                     const PauliOperator& observable, uint64_t sets,
                                                                     DiffMethod method);
    OstrevanResult::ResGradientsAndExpectation get_gradients_and_expectation(const double* data, uint64_t count,
                                                                             const PauliOperator& observable,
                                                                             DiffMethod method);
    OstrevanResult::ResN<OstrevanResult::ResGradientsAndExpectation>
    get_gradients_and_expectation(const double* data, uint64_t count, const PauliOperator& observable, uint64_t sets,
                                  DiffMethod method);
    OstrevanResult::ResGradients get_gradients(const double* data, const Hamiltonian& observable, DiffMethod method);
    OstrevanResult::ResN<OstrevanResult::ResGradients> get_gradients(const double* data,
                                                                     const Hamiltonian& observable, uint64_t sets,
                                                                     DiffMethod method);
    OstrevanResult::ResGradientsAndExpectation get_gradients_and_expectation(const double* data,
                                                                             const Hamiltonian& observable,
                                                                             DiffMethod method);
    OstrevanResult::ResN<OstrevanResult::ResGradientsAndExpectation>
    get_gradients_and_expectation(const double* data, const Hamiltonian& observable, uint64_t sets,
                                  DiffMethod method);

    /// The number of parameter elements.
    uint64_t mutable_parameter_total() const;
    std::vector<uint64_t> get_Param_dims() const;
    void set_Param(const std::vector<uint64_t>& dim_size_s);
    void set_Param(const std::vector<uint64_t>& dim_size_s, const std::vector<std::string>& dim_label_s);

    /// The element carrying the label.
    OTRParamSystem::ParamExpression Param(std::string label) const;
    /// The element at the multi-index; "Ostrevan Param: index out of bounds" past the last element.
    OTRParamSystem::ParamExpression Param(std::vector<uint64_t> multi_index) const;
    /// Labels the element at the multi-index, then names it.
    OTRParamSystem::ParamExpression Param(std::vector<uint64_t> multi_index, const std::string& label);

    /// The template's text, also written to standard output as it stands.
    std::string display_ansatz();
    std::string display_debug_info() { return display_ansatz(); }

    const std::shared_ptr<Parameter>& parameter() const { return m_parameter; }
    const std::shared_ptr<OstrevanTemplate>& circuit_template() const { return m_template; }
    bool pre_split() const { return m_pre_split; }

private:
    template <class Result>
    Result gradients_of_set(const PauliOperator& observable, bool with_expectation);
    template <class Result>
    OstrevanResult::ResN<Result> gradients_of_sets(const double* data, uint64_t count,
                                                   const PauliOperator& observable, uint64_t sets,
                                                   const char* method);

    std::shared_ptr<Parameter> m_parameter;
    std::shared_ptr<OstrevanTemplate> m_template;
    ReverseEstimatorGradient m_gradient_engine;
    bool m_pre_split = true;
};

} // namespace Tavrin3
