/*
 * Holds a parametric circuit as a template of gates sharing one Parameter, and turns flat double
 * buffers into bound circuits or gradients. The constructor creates the Parameter and the template
 * and hands both to the gradient engine, so later appends, the placeholders made by Param and
 * every binding act on that one Parameter. apply_params and generate_qcircuit check the caller's
 * shape against the Parameter's dimensions, then bind one set after another and render each into a
 * circuit; the gradient methods bind each set and run the engine on it. Overloads without a count
 * treat the buffer as unbounded, and the Hamiltonian overloads forward its Pauli form.
 */
#include "Variational/VariationalQuantumCircuit.h"

#include <iostream>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace Tavrin3 {

namespace {

using OTRParamSystem::ParamExpression;
using OTRParamSystem::ParamPlaceholder;

// Every shape error of apply_params passes through here, so its messages share one prefix; the
// function always throws.
[[noreturn]] void refuse_shape(const std::string& text)
{
    throw std::runtime_error("Ostrevan.apply_params : " + text);
}

// Product of shape[begin, end); a product beyond 64 bits is refused.
uint64_t checked_product(const std::vector<uint64_t>& shape, std::size_t begin, std::size_t end)
{
    // Example: shape {5,2,3} over [0,1) gives 5, and an empty range gives 1, so a shape without
    // batch dimensions counts as one set. A zero entry makes the product 0 and skips the overflow
    // test, since dividing by it is never needed.
    uint64_t product = 1;
    for (std::size_t i = begin; i < end; ++i) {
        if (shape[i] != 0 && product > std::numeric_limits<uint64_t>::max() / shape[i])
            refuse_shape("the shape " + dims_text(shape) + " holds more values than can be counted");
        product *= shape[i];
    }
    return product;
}

// A parameter without elements has one set of values, the empty one: more
// sets would only read it again, and a count near 2^64 would never finish.
void refuse_sets_without_values(uint64_t set_size, uint64_t sets, const char* method)
{
    // Only the empty-parameter case is refused, so zero sets or one set pass; the method name goes
    // into the message.
    if (set_size == 0 && sets > 1)
        throw std::runtime_error(std::string("Ostrevan.") + method +
                                 " : a parameter without elements takes at most one set, got " +
                                 std::to_string(sets) + ".");
}

// A buffer whose end the caller does not know: it vouches for every set read.
constexpr uint64_t kUnbounded = std::numeric_limits<uint64_t>::max();

// The values of a buffer of `count` left after `used` of them (none once past it).
uint64_t values_left(uint64_t count, uint64_t used)
{
    // Example: count 10 with used 4 leaves 6, and used 12 leaves 0 instead of wrapping around.
    // kUnbounded minus a set size still exceeds any real buffer, so unbounded calls stay
    // unbounded.
    return used < count ? count - used : 0;
}

// A gate without a mutable parameter always passes. A gate bound to any other Parameter is refused
// before anything is appended, so the circuit is left as it was.
void refuse_foreign_gates(const std::vector<VariationalQuantumGate>& gates, const std::shared_ptr<Parameter>& parameter)
{
    for (const auto& gate : gates)
        if (gate.has_mutable_param() && gate.parameter() != parameter)
            throw std::runtime_error("OstrevanTemplate::append : parameters should be same. ");
}

} // namespace

VariationalQuantumCircuit::VariationalQuantumCircuit(bool pre_split) : m_pre_split(pre_split)
{
    m_parameter = std::make_shared<Parameter>();
    m_template = std::make_shared<OstrevanTemplate>();
    m_template->set_parameter(m_parameter);
    // The engine gets the same shared template and Parameter, so gates appended after construction
    // are part of every gradient run.
    m_gradient_engine = ReverseEstimatorGradient(m_template, m_parameter);
}

VariationalQuantumCircuit& VariationalQuantumCircuit::operator<<(const QGate& gate)
{
    m_template->append(gate);
    return *this;
}

VariationalQuantumCircuit& VariationalQuantumCircuit::operator<<(const QCircuit& circuit)
{
    m_template->append(circuit);
    return *this;
}

VariationalQuantumCircuit& VariationalQuantumCircuit::operator<<(const VariationalQuantumGate& gate)
{
    m_template->append(gate);
    return *this;
}

VariationalQuantumCircuit& VariationalQuantumCircuit::operator<<(const VariationalQuantumCircuit& sub)
{
    // A snapshot: `sub` may share this template, which grows below.
    const std::vector<VariationalQuantumGate> gates = sub.m_template->vqgates();
    refuse_foreign_gates(gates, m_parameter);
    for (const auto& gate : gates)
        m_template->append(gate);
    return *this;
}

VariationalQuantumCircuit& VariationalQuantumCircuit::append(const VariationalQuantumCircuit& sub,
                                                             const IndexMap& index_map)
{
    // Indices are flat positions. Example: with sub size 3 and own size 2, {2→1} passes, while
    // {3→0} and {0→2} throw. Source indices absent from the map are not checked here.
    const uint64_t sub_size = sub.m_parameter->size();
    const uint64_t own_size = m_parameter->size();
    for (const auto& [from, to] : index_map)
        if (from >= sub_size || to >= own_size)
            throw std::runtime_error(
                "Ostrevan.append : the dict for mapping placeholders of self and subotr are invalid.");
    // Every gate is re-targeted first (a snapshot, since `sub` may share this
    // template), so a failure leaves the circuit as it was.
    std::vector<VariationalQuantumGate> gates;
    gates.reserve(sub.m_template->size());
    for (const auto& gate : sub.m_template->vqgates())
        gates.push_back(gate.another_object(m_parameter, index_map));
    // The check runs on the re-targeted gates, so only gates still bound to another Parameter are
    // refused.
    refuse_foreign_gates(gates, m_parameter);
    for (auto& gate : gates)
        m_template->append(std::move(gate));
    return *this;
}

VariationalQuantumCircuit& VariationalQuantumCircuit::append(const VariationalQuantumCircuit& sub,
                                                             const ExpressionPairs& pairs)
{
    IndexMap index_map;
    for (const auto& [left, right] : pairs) {
        ParamPlaceholder from;
        ParamPlaceholder to;
        // Each side must be a single placeholder; is_variable fills `from` and `to` when it is.
        if (!left.is_variable(from) || !right.is_variable(to))
            throw std::runtime_error("Ostrevan.append : the placeholders' map of self and subotr are invalid. Here, "
                                     "ParamExpression object should just have only one placeholder ");
        // The left side belongs to `sub` and the right side to this circuit; swapped or foreign
        // pairs throw.
        if (from.m_parameter != sub.m_parameter || to.m_parameter != m_parameter)
            throw std::runtime_error(
                "Ostrevan.append : the placeholders' map of self and subotr are invalid.parameters of self and "
                "subotr are error. ParamExpression object with one subotr's placeholder should be at left, and "
                "ParamExpression object with one self's placeholder should be at right");
        // A repeated left placeholder overwrites its earlier target and counts once toward the
        // size test below.
        index_map[from.m_index] = to.m_index;
    }
    // Every placeholder of `sub` must be mapped. Example: a sub of size 3 needs three distinct
    // left placeholders; the range checks are left to the index-map append.
    if (index_map.size() != sub.m_parameter->size())
        throw std::runtime_error("Ostrevan.append : the placeholders' map of self and subotr are invalid. Should set "
                                 "all placeholders of subotr");
    return append(sub, index_map);
}

uint64_t VariationalQuantumCircuit::generate_qcircuit(const double* data, const std::vector<uint64_t>& shape,
                                                      std::vector<QCircuit>& output)
{
    // Without a count, binding trusts the pointer for every set it reads.
    return generate_qcircuit(data, kUnbounded, shape, output);
}

uint64_t VariationalQuantumCircuit::generate_qcircuit(const double* data, uint64_t count,
                                                      const std::vector<uint64_t>& shape, std::vector<QCircuit>& output)
{
    const std::vector<uint64_t>& dims = m_parameter->dims();
    if (shape.size() < dims.size())
        throw std::out_of_range("vector: Ostrevan.apply_params : the array of shape " + dims_text(shape) + " has " +
                                std::to_string(shape.size()) + " dimension(s), fewer than the parameter's " +
                                dims_text(dims) + "; pass one parameter set of that shape, or a batch of them "
                                "with the batch dimensions first");
    // Batch dimensions are the leading entries of shape beyond the Parameter's. Example: with dims
    // {2,3}, shape {5,2,3} gives one batch dimension and 5 sets, and shape {2,3} gives none and 1
    // set.
    const std::size_t batch_dims = shape.size() - dims.size();
    const uint64_t sets = checked_product(shape, 0, batch_dims);
    const uint64_t set_size = m_parameter->size();
    // The shape describes the caller's buffer. A batch must be made of sets of
    // the parameter's shape; a single set may be longer in its first
    // dimension only (its first size() values in row-major order are then the
    // parameter's elements).
    const std::size_t first_checked = batch_dims > 0 ? 0 : 1;
    // A single set may be longer only in its first dimension. Example: with dims {2,3}, shape
    // {4,3} holds 12 ≥ 6 values and passes, and its first 6 values are bound; shape {1,3} holds 3
    // and is refused.
    if (batch_dims == 0 && checked_product(shape, 0, shape.size()) < set_size)
        refuse_shape("the shape " + dims_text(shape) + " holds " +
                     std::to_string(checked_product(shape, 0, shape.size())) + " values, fewer than the " +
                     std::to_string(set_size) + " of one parameter set");
    // With batch dimensions every trailing entry must match; without them the first entry is
    // skipped, as allowed above.
    for (std::size_t i = first_checked; i < dims.size(); ++i)
        if (shape[batch_dims + i] != dims[i])
            refuse_shape("the shape " + dims_text(shape) + " does not lay out parameter sets of dimensions " +
                         dims_text(dims));
    // This is the same rule as refuse_sets_without_values, reported through the shape message.
    if (set_size == 0 && sets > 1)
        refuse_shape("the shape " + dims_text(shape) + " lays out " + std::to_string(sets) +
                     " parameter sets, but a parameter without elements takes at most one");

    // The binding refuses a set the values left do not hold, so `data` never
    // moves past the end of the buffer.
    std::vector<QCircuit> circuits(sets);
    for (uint64_t k = 0; k < sets; ++k) {
        m_parameter->bind_data(data, count);
        // The template reads the values bound just above, so binding must come before each render.
        m_template->to_qcircuit_by_reset(circuits[k], false);
        // Sets are packed back to back at set_size values each; the extra values of a longer
        // single set are never read.
        data += set_size;
        count = values_left(count, set_size);
    }
    // The output is replaced only after every set has been bound, so a throw leaves the caller's
    // vector untouched.
    output = std::move(circuits);
    // apply_params uses the batch-dimension count to cut the batch shape out of `shape`.
    return batch_dims;
}

OstrevanResultOld VariationalQuantumCircuit::apply_params(const double* data, const std::vector<uint64_t>& shape)
{
    return apply_params(data, kUnbounded, shape);
}

OstrevanResultOld VariationalQuantumCircuit::apply_params(const double* data, uint64_t count,
                                                          const std::vector<uint64_t>& shape)
{
    OstrevanResultOld result;
    std::vector<QCircuit> circuits;
    const uint64_t batch_dims = generate_qcircuit(data, count, shape, circuits);
    // Example: shape {5,2,3} with dims {2,3} gives batch shape {5}.
    std::vector<uint64_t> batch_shape(shape.begin(), shape.begin() + static_cast<std::ptrdiff_t>(batch_dims));
    // A single set is reported as a batch of shape {1}.
    if (batch_dims == 0)
        batch_shape = {1};
    result.set_data(std::move(circuits), batch_shape);
    return result;
}

OstrevanResultOld VariationalQuantumCircuit::apply_params(const double* data, std::vector<uint64_t>&& shape)
{
    const std::vector<uint64_t> kept(std::move(shape));
    return apply_params(data, kept);
}

OstrevanResultOld VariationalQuantumCircuit::operator()(const double* data, const std::vector<uint64_t>& shape)
{
    return apply_params(data, shape);
}

template <class Result>
Result VariationalQuantumCircuit::gradients_of_set(const PauliOperator& observable, bool with_expectation)
{
    // The engine works on the values bound last; gradients and the expectation are read back from
    // the Parameter afterwards, with batch shape {1}.
    m_gradient_engine.run_unique(observable, with_expectation);
    if constexpr (std::is_same_v<Result, OstrevanResult::ResGradients>)
        return Result(m_parameter->gradients(), {1});
    else
        return Result(m_parameter->gradients(), {1}, m_parameter->expectation_val());
}

template <class Result>
OstrevanResult::ResN<Result> VariationalQuantumCircuit::gradients_of_sets(const double* data, uint64_t count,
                                                                          const PauliOperator& observable,
                                                                          uint64_t sets, const char* method)
{
    // Refused before anything is split or bound, so a bad call changes no state.
    refuse_sets_without_values(m_parameter->size(), sets, method);
    // split runs once per call, before the loop; the single-set overloads run it after binding.
    m_gradient_engine.split();
    constexpr bool with_expectation = std::is_same_v<Result, OstrevanResult::ResGradientsAndExpectation>;
    OstrevanResult::ResN<Result> results;
    // As in generate_qcircuit: a set the values left do not hold is refused
    // before `data` could move past the buffer.
    for (uint64_t k = 0; k < sets; ++k) {
        m_parameter->bind_data(data, count);
        results.push_back(gradients_of_set<Result>(observable, with_expectation));
        // Same stride as generate_qcircuit: one Parameter's worth of values per set.
        data += m_parameter->size();
        count = values_left(count, m_parameter->size());
    }
    return results;
}

OstrevanResult::ResGradients VariationalQuantumCircuit::get_gradients(const double* data, uint64_t count,
                                                                      const PauliOperator& observable, DiffMethod)
{
    // Only one set is read, so no set-count check is needed here.
    m_parameter->bind_data(data, count);
    m_gradient_engine.split();
    return gradients_of_set<OstrevanResult::ResGradients>(observable, false);
}

OstrevanResult::ResN<OstrevanResult::ResGradients>
VariationalQuantumCircuit::get_gradients(const double* data, uint64_t count, const PauliOperator& observable,
                                         uint64_t sets, DiffMethod)
{
    return gradients_of_sets<OstrevanResult::ResGradients>(data, count, observable, sets, "get_gradients");
}

OstrevanResult::ResGradientsAndExpectation
VariationalQuantumCircuit::get_gradients_and_expectation(const double* data, uint64_t count,
                                                         const PauliOperator& observable, DiffMethod)
{
    m_parameter->bind_data(data, count);
    m_gradient_engine.split();
    return gradients_of_set<OstrevanResult::ResGradientsAndExpectation>(observable, true);
}

OstrevanResult::ResN<OstrevanResult::ResGradientsAndExpectation>
VariationalQuantumCircuit::get_gradients_and_expectation(const double* data, uint64_t count,
                                                         const PauliOperator& observable, uint64_t sets, DiffMethod)
{
    return gradients_of_sets<OstrevanResult::ResGradientsAndExpectation>(data, count, observable, sets,
                                                                         "get_gradients_and_expectation");
}

OstrevanResult::ResGradients VariationalQuantumCircuit::get_gradients(const double* data,
                                                                      const PauliOperator& observable,
                                                                      DiffMethod method)
{
    return get_gradients(data, kUnbounded, observable, method);
}

OstrevanResult::ResN<OstrevanResult::ResGradients>
VariationalQuantumCircuit::get_gradients(const double* data, const PauliOperator& observable, uint64_t sets,
                                         DiffMethod method)
{
    return get_gradients(data, kUnbounded, observable, sets, method);
}

OstrevanResult::ResGradientsAndExpectation
VariationalQuantumCircuit::get_gradients_and_expectation(const double* data, const PauliOperator& observable,
                                                         DiffMethod method)
{
    return get_gradients_and_expectation(data, kUnbounded, observable, method);
}

OstrevanResult::ResN<OstrevanResult::ResGradientsAndExpectation>
VariationalQuantumCircuit::get_gradients_and_expectation(const double* data, const PauliOperator& observable,
                                                         uint64_t sets, DiffMethod method)
{
    return get_gradients_and_expectation(data, kUnbounded, observable, sets, method);
}

OstrevanResult::ResGradients VariationalQuantumCircuit::get_gradients(const double* data,
                                                                      const Hamiltonian& observable,
                                                                      DiffMethod method)
{
    // Each Hamiltonian overload forwards its Pauli form to the matching unbounded PauliOperator
    // overload.
    return get_gradients(data, observable.paulis(), method);
}

OstrevanResult::ResN<OstrevanResult::ResGradients>
VariationalQuantumCircuit::get_gradients(const double* data, const Hamiltonian& observable, uint64_t sets,
                                         DiffMethod method)
{
    return get_gradients(data, observable.paulis(), sets, method);
}

OstrevanResult::ResGradientsAndExpectation
VariationalQuantumCircuit::get_gradients_and_expectation(const double* data, const Hamiltonian& observable,
                                                         DiffMethod method)
{
    return get_gradients_and_expectation(data, observable.paulis(), method);
}

OstrevanResult::ResN<OstrevanResult::ResGradientsAndExpectation>
VariationalQuantumCircuit::get_gradients_and_expectation(const double* data, const Hamiltonian& observable,
                                                         uint64_t sets, DiffMethod method)
{
    return get_gradients_and_expectation(data, observable.paulis(), sets, method);
}

uint64_t VariationalQuantumCircuit::mutable_parameter_total() const
{
    // This is the Parameter's total element count, the stride of one set in every buffer.
    return m_parameter->size();
}

std::vector<uint64_t> VariationalQuantumCircuit::get_Param_dims() const
{
    return m_parameter->dims();
}

void VariationalQuantumCircuit::set_Param(const std::vector<uint64_t>& dim_size_s)
{
    m_parameter->set_dims_info(dim_size_s);
}

void VariationalQuantumCircuit::set_Param(const std::vector<uint64_t>& dim_size_s,
                                          const std::vector<std::string>& dim_label_s)
{
    m_parameter->set_dims_info(dim_size_s, dim_label_s);
}

ParamExpression VariationalQuantumCircuit::Param(std::string label) const
{
    // The label resolves to a flat index. The placeholder holds the Parameter and that index, so
    // the expression reads that element of whatever set is bound.
    const uint64_t index = m_parameter->pos_at(std::move(label));
    return ParamExpression(ParamPlaceholder{m_parameter, index});
}

ParamExpression VariationalQuantumCircuit::Param(std::vector<uint64_t> multi_index) const
{
    uint64_t index = 0;
    try {
        // Only out-of-bounds errors are rewritten as runtime_error; any other exception passes
        // through unchanged.
        index = m_parameter->pos_at(std::move(multi_index));
    } catch (const IndexOutOfBoundsException&) {
        throw std::runtime_error("Ostrevan Param: index out of bounds");
    }
    return ParamExpression(ParamPlaceholder{m_parameter, index});
}

ParamExpression VariationalQuantumCircuit::Param(std::vector<uint64_t> multi_index, const std::string& label)
{
    uint64_t index = 0;
    try {
        // Same as the unlabelled overload, with the label also passed to the lookup.
        index = m_parameter->pos_at(std::move(multi_index), label);
    } catch (const IndexOutOfBoundsException&) {
        throw std::runtime_error("Ostrevan Param: index out of bounds");
    }
    return ParamExpression(ParamPlaceholder{m_parameter, index});
}

std::string VariationalQuantumCircuit::display_ansatz()
{
    const std::string text = m_template->to_string();
    // Flushed at once; the same text is also returned for the caller.
    std::cout << text << std::flush;
    return text;
}

} // namespace Tavrin3
