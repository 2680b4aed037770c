/*
 * Holds a multi-dimensional parameter: its shape, optional labels for dimensions and single
 * elements, one bound set of values, and one accumulated gradient per element. reshape and
 * set_dims_info size the shape and the gradients. bind_data then copies the values and zeroes the
 * gradients and the expectation value. Gates read values and collect gradients by flat element
 * index. Each such access is checked against the current size, because a later reshape can shrink
 * the parameter under an index already handed out.
 */
#include "Variational/Parameter.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <unordered_set>

#include "Utils/CheckedLookup.h"

namespace Tavrin3 {

namespace {

// A gate keeps the flat element index its expression was made with; a later
// set_Param may leave fewer elements.
[[noreturn]] void refuse_element(const char* use, uint64_t flat, const NdArrayBase& shape)
{
    // Always throws. The message names the use, the stale flat index and the current shape with
    // its element count.
    throw IndexOutOfBoundsException("Parameter: " + std::string(use) + " element " + std::to_string(flat) +
                                    ", but the parameter of shape " + dims_text(shape.dims()) + " has " +
                                    std::to_string(shape.size()) +
                                    " element(s); was set_Param called after gates using it were added?");
}

} // namespace

uint64_t Parameter::Shape::element_index(const std::vector<uint64_t>& multi_index) const
{
    constexpr const char* what = "Parameter: element index";
    // An empty multi-index names element 0, which must exist too.
    if (multi_index.empty() && size() == 0)
        throw IndexOutOfBoundsException(std::string(what) + " [] names element 0, but the parameter has no shape");
    // Bounds-checks each coordinate against its dimension and flattens the coordinates into one
    // element index.
    return flat_index_checked(multi_index, true, what);
}

void Parameter::reshape(const std::vector<uint64_t>& dim_size_s)
{
    m_shape.set_dim_size_s(dim_size_s);
    // Gradients follow the new element count: existing entries are kept, and any new ones start at
    // 0.
    m_gradients.resize(m_shape.size(), 0.0);
}

void Parameter::set_dims_info(const std::vector<uint64_t>& dim_size_s)
{
    reshape(dim_size_s);
    // Dimensions added here get default-constructed labels.
    m_dim_labels.resize(dim_size_s.size());
}

void Parameter::set_dims_info(const std::vector<uint64_t>& dim_size_s,
                              const std::vector<std::string>& dim_label_s)
{
    // All checks run before any state changes, so a rejected call leaves the shape as it was. For
    // example, sizes {2,3} with labels {"a","a"} throw at the second "a".
    if (dim_size_s.size() != dim_label_s.size())
        throw std::runtime_error(
            "Parameter: Error, set_dims_info, dim_size_s.size() should be same with dim_label_s.size()");
    std::unordered_set<std::string> seen;
    for (const auto& label : dim_label_s)
        if (!seen.insert(label).second)
            throw std::runtime_error("Parameter: Error, set_dims_info, can't use same labels");
    reshape(dim_size_s);
    m_dim_labels.resize(dim_size_s.size());
    for (std::size_t k = 0; k < dim_label_s.size(); ++k) {
        m_dim_labels[k] = dim_label_s[k];
        // Maps each label back to its dimension: labels {"row","col"} give row→0 and col→1.
        m_dim_positions[dim_label_s[k]] = k;
    }
    // After new dimensions, val_at reads 0.0 until data is bound again.
    m_bound = false;
}

uint64_t Parameter::dim_size_of(uint64_t dim) const
{
    if (dim >= dims().size())
        throw std::runtime_error("Parameter: Error dim out range");
    return dims()[dim];
}

uint64_t Parameter::dim_size_of(std::string label) const
{
    const auto it = m_dim_positions.find(label);
    if (it == m_dim_positions.end())
        throw std::runtime_error("Parameter: no dim_label(" + label + ")");
    // The stored position is checked again against the current dims, since a later reshape with
    // fewer dimensions can leave it past the end.
    return Utils::vector_at(dims(), it->second);
}

std::string Parameter::label_of_dim(uint64_t dim) const
{
    if (dim >= m_dim_labels.size())
        throw std::runtime_error("Parameter: Error dim out range");
    return m_dim_labels[dim];
}

void Parameter::set_label_of_element(std::vector<uint64_t> multi_index, std::string label)
{
    // A bad index throws here, before either map changes.
    const uint64_t flat = m_shape.element_index(multi_index);
    m_element_labels[flat] = label;
    // Overwrites the label's entry, so a reused label now points only to the newer element.
    m_element_positions[std::move(label)] = flat;
}

std::string Parameter::label_of_element_at(uint64_t flat) const
{
    const auto it = m_element_labels.find(flat);
    // Unlabelled elements give an empty string.
    return it == m_element_labels.end() ? std::string() : it->second;
}

uint64_t Parameter::pos_at(std::string label) const
{
    const auto it = m_element_positions.find(label);
    if (it == m_element_positions.end())
        throw std::runtime_error("Parameter: Error, pos_at, no element with label(" + label + ")");
    return it->second;
}

uint64_t Parameter::pos_at(std::vector<uint64_t> multi_index) const
{
    return m_shape.element_index(multi_index);
}

uint64_t Parameter::pos_at(std::vector<uint64_t> multi_index, const std::string& label)
{
    // Unlike set_label_of_element, this refuses a label already in use.
    if (m_element_positions.count(label) != 0)
        throw std::runtime_error("Can't set same label to different data element of the parameter");
    set_label_of_element(multi_index, label);
    return m_shape.element_index(multi_index);
}

std::vector<uint64_t> Parameter::Nd_idx(uint64_t flat) const
{
    // An index greater than size() yields an empty vector instead of throwing.
    if (flat > size())
        return {};
    return m_shape.multi_index(flat);
}

void Parameter::bind_data(const double* data)
{
    // With the maximum as the count, the length check always passes, so the caller must supply at
    // least size() values.
    bind_data(data, std::numeric_limits<uint64_t>::max());
}

void Parameter::bind_data(const double* data, uint64_t available)
{
    m_bound = true;
    if (dims().empty())
        throw std::runtime_error("NdArray: Before bind data,should set dims first");
    // A refused binding leaves the Parameter marked bound; an earlier set stays readable.
    if (data == nullptr)
        throw std::runtime_error("NdArray: No data to bind");
    // Dims {2,3} need 6 values; passing 4 throws here.
    if (available < size())
        throw std::runtime_error("Parameter.bind_data : the values given hold " + std::to_string(available) +
                                 ", fewer than the " + std::to_string(size()) +
                                 " that one set of the parameter of dimensions " + dims_text(dims()) +
                                 " reads; was the parameter reshaped after the values were sized? Nothing is bound");
    // Copies exactly size() values and ignores any extra.
    m_values.assign(data, data + size());
    m_has_values = true;
    // A new binding restarts gradient accumulation and the expectation value from zero.
    std::fill(m_gradients.begin(), m_gradients.end(), 0.0);
    m_expectation_val = 0.0;
}

double Parameter::val_at(uint64_t flat) const
{
    // An unbound parameter, including one just given new dims, reads as 0.0 rather than throwing.
    if (!m_bound)
        return 0.0;
    if (!m_has_values)
        throw std::runtime_error("NdArray: No data is bound");
    // m_values keeps the size of the last binding, so a reshape that grows the shape still refuses
    // indices beyond the values held.
    if (flat >= size() || flat >= m_values.size())
        refuse_element("a gate reads", flat, m_shape);
    return m_values[flat];
}

double Parameter::gradient_at(uint64_t flat) const
{
    if (flat >= m_gradients.size())
        refuse_element("the gradient is read for", flat, m_shape);
    return m_gradients[flat];
}

void Parameter::collect_gradient(uint64_t flat, double g)
{
    if (flat >= m_gradients.size())
        refuse_element("a gradient is collected for", flat, m_shape);
    // Accumulates, so gates sharing an element add their contributions: 0.3 and -0.1 give 0.2.
    m_gradients[flat] += g;
}

void Parameter::set_gradient_zero(uint64_t flat)
{
    if (flat >= m_gradients.size())
        refuse_element("a gradient is cleared for", flat, m_shape);
    m_gradients[flat] = 0.0;
}

} // namespace Tavrin3
