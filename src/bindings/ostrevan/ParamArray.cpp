#include "ostrevan/ParamArray.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>

#include "Variational/NdArray.h"

namespace py = pybind11;

namespace Tavrin3::Ostrevan {

namespace {

const std::string kBlanks25(25, ' ');

std::string count_text(uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

/// "{k, 2, 3}": the shape of k sets of a parameter of dimensions {2, 3}.
std::string batch_text(const std::vector<uint64_t>& dims)
{
    return "{k, " + dims_text(dims).substr(1);
}

/// Refuses the call when Python run since the check (`when`) reshaped the
/// parameter the values were checked against: reading on would lay them out
/// in a shape nobody checked.
void refuse_reshaped(const std::string& prefix, const std::vector<uint64_t>& checked, const Parameter& parameter,
                     const char* when)
{
    if (parameter.dims() != checked)
        throw std::runtime_error(prefix + "the parameter's dimensions changed from " + dims_text(checked) + " to " +
                                 dims_text(parameter.dims()) + " while " + when +
                                 ", after the values were checked against them; nothing is read");
}

/// Takes the first `n` values into the block; taking them may run Python.
void take_checked(ParamBlock& block, uint64_t n, const std::string& prefix, const std::vector<uint64_t>& checked,
                  const Parameter& parameter)
{
    block.take_first(n);
    refuse_reshaped(prefix, checked, parameter, "the values were taken");
}

/// Issues a UserWarning about values already checked against the parameter
/// and taken. The warning runs the caller's Python (warnings.showwarning, a
/// logging handler, a filter); a handler that reshapes the parameter or
/// resizes the array refuses the call, one that raises stops it.
void warn_then_recheck(const std::string& prefix, const std::string& text, const ParamBlock& block,
                       const std::vector<uint64_t>& checked, const Parameter& parameter)
{
    py::module_::import("warnings").attr("warn")(prefix + text);
    refuse_reshaped(prefix, checked, parameter, "the warning was handled");
    const std::vector<uint64_t> now = block.current_dims();
    if (now != block.dims())
        throw std::runtime_error(prefix + "the array's shape changed from " + dims_text(block.dims()) + " to " +
                                 dims_text(now) +
                                 " while the warning was handled, after the values were checked against it; "
                                 "nothing is read");
}

} // namespace

ParamBlock::ParamBlock(const ParamValues& array)
    : m_array(array.value), m_dims(current_dims()), m_count(static_cast<uint64_t>(m_array.size()))
{
}

void ParamBlock::take_first(uint64_t n)
{
    m_values.reset();
    m_held = 0;
    if (n == 0)
        return;
    // An array whose dtype was changed in place since it was converted:
    // NumPy casts it (running Python, see the class), then the values are
    // copied out in one step bounded by what the cast array holds. The
    // converting constructor, not ensure(): ensure() clears NumPy's error (an
    // array too large to copy dense), which must reach the caller.
    py::array source = m_array;
    if (!m_array.dtype().equal(py::dtype::of<double>()))
        source = py::array_t<double, py::array::c_style | py::array::forcecast>(m_array);
    // From here on no Python runs: shape, strides and data are read together.
    const uint64_t held = std::min<uint64_t>(n, static_cast<uint64_t>(source.size()));
    if (held > std::numeric_limits<std::size_t>::max() / sizeof(double))
        throw std::bad_alloc();
    std::unique_ptr<double[]> values(new (std::nothrow) double[held]);
    if (!values)
        throw std::bad_alloc();
    const char* base = static_cast<const char*>(source.data());
    if (source.flags() & py::array::c_style) {
        std::memcpy(values.get(), base, held * sizeof(double));
    } else {
        // Row-major walk over any strides (negative, or 0 for a broadcast).
        const auto nd = static_cast<std::size_t>(source.ndim());
        std::vector<py::ssize_t> index(nd, 0);
        py::ssize_t offset = 0;
        for (uint64_t k = 0; k < held; ++k) {
            std::memcpy(&values[k], base + offset, sizeof(double)); // the array need not be aligned
            for (std::size_t d = nd; d-- > 0;) {
                if (++index[d] < source.shape(d)) {
                    offset += source.strides(d);
                    break;
                }
                offset -= source.strides(d) * (source.shape(d) - 1);
                index[d] = 0;
            }
        }
    }
    m_values = std::move(values);
    m_held = held;
}

const double* ParamBlock::data() const
{
    static const double none = 0.0;
    return m_held == 0 ? &none : m_values.get();
}

std::vector<uint64_t> ParamBlock::current_dims() const
{
    std::vector<uint64_t> dims;
    dims.reserve(static_cast<std::size_t>(m_array.ndim()));
    for (py::ssize_t i = 0; i < m_array.ndim(); ++i)
        dims.push_back(static_cast<uint64_t>(m_array.shape(i)));
    return dims;
}

std::vector<uint64_t> call_shape(ParamBlock& block, const Parameter& parameter)
{
    const std::string prefix = "Ostrevan.__call__ : ";
    const std::vector<uint64_t> shape = block.dims();
    // A copy: Python run later in the call may reshape the parameter.
    const std::vector<uint64_t> dims = parameter.dims();
    const std::string array = "the array of shape " + dims_text(shape);
    if (shape.size() < dims.size())
        throw std::out_of_range("vector: " + array + " has " + std::to_string(shape.size()) +
                                " dimension(s), fewer than the parameter's " + dims_text(dims) +
                                "; pass one parameter set, or a batch of them with the batch dimensions first");
    // Without dimensions every entry is a batch dimension of empty sets: an
    // array without values lays out no set, any other reaches the binding.
    if (dims.empty()) {
        if (block.count() != 0)
            throw std::runtime_error("NdArray: Before bind data,should set dims first: " + array +
                                     " holds values, but the parameter has no dimensions yet; give them with "
                                     "set_Param first");
        return shape;
    }
    const uint64_t total = parameter.size();
    const std::size_t batch_dims = shape.size() - dims.size();
    if (batch_dims == 0) {
        if (block.count() < total)
            throw std::runtime_error("Ostrevan.apply_params : " + array + " holds " +
                                     count_text(block.count(), "value", "values") + ", fewer than the " +
                                     std::to_string(total) + " of one parameter set of dimensions " +
                                     dims_text(dims));
        take_checked(block, total, prefix, dims, parameter);
        if (block.count() > total) {
            const uint64_t ignored = block.count() - total;
            warn_then_recheck(prefix,
                              array + " is one parameter set of dimensions " + dims_text(dims) + ": its first " +
                                  count_text(total, "value is", "values are") +
                                  " read in row-major order and the other " +
                                  count_text(ignored, "value is", "values are") + " ignored.",
                              block, dims, parameter);
        }
        return dims;
    }
    // Set k must be the k-th block of the caller's array: a set of another
    // size would straddle the blocks, or read beyond the array's end.
    uint64_t set_values = 1;
    bool overflow = false;
    for (std::size_t i = batch_dims; i < shape.size(); ++i) {
        if (shape[i] != 0 && set_values > std::numeric_limits<uint64_t>::max() / shape[i])
            overflow = true;
        set_values *= shape[i];
    }
    const std::vector<uint64_t> set_shape(shape.begin() + static_cast<std::ptrdiff_t>(batch_dims), shape.end());
    if (overflow || set_values != total)
        throw std::runtime_error("Ostrevan.apply_params : " + array + " is a batch of sets of shape " +
                                 dims_text(set_shape) + ", but one parameter set of dimensions " + dims_text(dims) +
                                 " holds " + count_text(total, "value", "values") +
                                 "; pass the batch dimensions first and then " + std::to_string(total) +
                                 " values per set, such as the shape " + batch_text(dims));
    take_checked(block, block.count(), prefix, dims, parameter);
    std::vector<uint64_t> library_shape(shape.begin(), shape.begin() + static_cast<std::ptrdiff_t>(batch_dims));
    library_shape.insert(library_shape.end(), dims.begin(), dims.end());
    return library_shape;
}

void check_gradient_values(ParamBlock& block, const Parameter& parameter, uint64_t sets, const char* method)
{
    // A copy: Python run later in the call may reshape the parameter.
    const std::vector<uint64_t> dims = parameter.dims();
    const uint64_t total = parameter.size();
    const std::string prefix = std::string("Ostrevan.") + method + " : ";
    // An overflowing product matches no count; a parameter without elements
    // carries at most one set, since its empty sets would all read the same
    // nothing.
    const bool overflow = total == 0 ? sets > 1 : sets > std::numeric_limits<uint64_t>::max() / total;
    if (overflow || block.count() != sets * total) {
        std::string taken;
        if (total == 0 && sets > 1)
            taken = "a parameter without elements takes at most one set";
        else if (overflow)
            taken = count_text(sets, "set", "sets") + " of " + std::to_string(total) +
                    " values are more values than can be counted";
        else
            taken = "this form takes " + (sets == 1 ? std::string("one set") : count_text(sets, "set", "sets")) +
                    " of the parameter of dimensions " + dims_text(dims) + ", " +
                    count_text(sets * total, "value", "values") + " in any shape, read in row-major order" +
                    (sets == 1 ? " (several sets go with param_group_total)" : "");
        throw std::runtime_error(prefix + "total of params should be same with total of parameter which self used. " +
                                 "The array of shape " + dims_text(block.dims()) + " holds " +
                                 count_text(block.count(), "value", "values") + "; " + taken + ".");
    }
    take_checked(block, block.count(), prefix, dims, parameter);
    if (block.dims().size() >= 2)
        warn_then_recheck(prefix,
                          "The input parameter A is not a one-dimensional array." + kBlanks25 +
                              "The elements of A will be processed in row-major order.",
                          block, dims, parameter);
}

} // namespace Tavrin3::Ostrevan
