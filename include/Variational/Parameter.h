#pragma once
/// The multi-dimensional parameter array of a variational circuit: shape,
/// dimension and element labels, the last bound parameter set, a gradient
/// array of the same shape and an accumulated expectation value.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Variational/NdArray.h"

namespace Tavrin3 {

/// Parameter array shared (by shared pointer) between a variational circuit,
/// its template, its gradient engine and every expression over its elements.
///
/// Binding copies the caller's parameter set, so the values stay readable
/// after the caller's buffer is gone: they are the set applied last. Every
/// flat-index accessor is bounds-checked and throws IndexOutOfBoundsException,
/// so expressions made before a re-shape can never reach outside the array.
/// Failures throw; nothing is written to any stream.
class Parameter {
public:
    Parameter() = default;

    /// Shape without labels; dimension labels are resized (kept, new ones empty).
    /// The binding state is kept.
    void set_dims_info(const std::vector<uint64_t>& dim_size_s);
    /// Shape with one label per dimension; marks the Parameter unbound.
    void set_dims_info(const std::vector<uint64_t>& dim_size_s,
                       const std::vector<std::string>& dim_label_s);

    /// Element count (0 before a shape is set).
    uint64_t size() const { return m_shape.size(); }
    const std::vector<uint64_t>& dims() const { return m_shape.dims(); }
    uint64_t dims_total() const { return m_shape.dims_total(); }
    /// The shape of the values (and of the gradients).
    const NdArrayBase& shape() const { return m_shape; }

    /// Size of a dimension; "Parameter: Error dim out range" past the last one.
    uint64_t dim_size_of(uint64_t dim) const;
    /// Size of the dimension carrying `label`; "Parameter: no dim_label(<label>)"
    /// for an unknown label, std::out_of_range "vector" for a label whose
    /// dimension no longer exists.
    uint64_t dim_size_of(std::string label) const;
    /// Label of a dimension (possibly empty); "Parameter: Error dim out range" past the last one.
    std::string label_of_dim(uint64_t dim) const;

    /// Gives the element at `multi_index` the label (moving the label from any
    /// other element it named).
    void set_label_of_element(std::vector<uint64_t> multi_index, std::string label);
    /// The element's label, empty when it has none.
    std::string label_of_element_at(uint64_t flat) const;

    /// Flat index of the element carrying `label`; "Parameter: Error, pos_at,
    /// no element with label(<label>)" when none does.
    uint64_t pos_at(std::string label) const;
    /// Flat index of a multi-index; IndexOutOfBoundsException unless it names an
    /// existing element, std::out_of_range "vector" for too many entries.
    uint64_t pos_at(std::vector<uint64_t> multi_index) const;
    /// Labels the element and returns its flat index; a label already in use
    /// throws "Can't set same label to different data element of the parameter".
    uint64_t pos_at(std::vector<uint64_t> multi_index, const std::string& label);

    uint64_t operator()(std::string label) const { return pos_at(std::move(label)); }
    uint64_t operator()(std::vector<uint64_t> multi_index) const { return pos_at(std::move(multi_index)); }
    uint64_t operator()(std::vector<uint64_t> multi_index, const std::string& label)
    {
        return pos_at(std::move(multi_index), label);
    }

    /// Multi-index of a flat index; empty when the index is greater than size().
    std::vector<uint64_t> Nd_idx(uint64_t flat) const;

    /// Binds a parameter set: copies size() values from `data`, zeroes the
    /// gradients and the expectation value. No shape: "NdArray: Before bind
    /// data,should set dims first"; null data: "NdArray: No data to bind"
    /// (the Parameter is then marked bound without values).
    /// Precondition: `data` holds at least size() values.
    void bind_data(const double* data);
    /// The same for a block of which only `available` values may be read: it
    /// is checked against the size() this binding reads, in this step, since
    /// the shape may have changed after the caller sized the block. Fewer
    /// values refuse with std::runtime_error naming both counts, after the
    /// two refusals above and before any value is read (the Parameter stays
    /// marked bound, with its earlier set).
    void bind_data(const double* data, uint64_t available);
    /// Whether a parameter set has been bound.
    bool is_bound() const { return m_bound; }
    /// The bound value of an element: 0.0 before any binding, "NdArray: No data
    /// is bound" when marked bound without values, IndexOutOfBoundsException
    /// for an index outside the bound set.
    double val_at(uint64_t flat) const;
    /// The bound parameter set (empty before a successful binding).
    const std::vector<double>& values() const { return m_values; }

    /// Gradient array, one entry per element in flat order.
    const std::vector<double>& gradients() const { return m_gradients; }
    /// Gradient of one element; IndexOutOfBoundsException outside the array.
    double gradient_at(uint64_t flat) const;
    /// Adds g to one element's gradient; IndexOutOfBoundsException outside the array.
    void collect_gradient(uint64_t flat, double g);
    /// Zeroes one element's gradient; IndexOutOfBoundsException outside the array.
    void set_gradient_zero(uint64_t flat);

    double expectation_val() const { return m_expectation_val; }
    void collect_expectation_val(double x) { m_expectation_val += x; }

private:
    /// Shape step shared by both set_dims_info forms; commits nothing on failure.
    void reshape(const std::vector<uint64_t>& dim_size_s);

    /// NdArrayBase with the Parameter's strict rule: every flat index it hands
    /// out names an existing element.
    class Shape : public NdArrayBase {
    public:
        uint64_t element_index(const std::vector<uint64_t>& multi_index) const;
    };

    std::unordered_map<uint64_t, std::string> m_element_labels;
    std::unordered_map<std::string, uint64_t> m_element_positions;
    std::vector<std::string> m_dim_labels;
    std::unordered_map<std::string, uint64_t> m_dim_positions;
    Shape m_shape;
    std::vector<double> m_values;
    bool m_has_values = false;
    std::vector<double> m_gradients;
    bool m_bound = false;
    double m_expectation_val = 0.0;
};

} // namespace Tavrin3
