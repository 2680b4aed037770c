#include "ostrevan/ParamArray.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>

#include "Variational/NdArray.h"

namespace py = pybind11;

namespace Tavrin3::Ostrevan {

namespace {

const std::string kBlanks25(25, ' ');

std::string count_text(uint64_t n, const char* one, const char* many)
{
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

/// The number of values of an array of these dimensions (1 for none).
uint64_t element_count(const std::vector<uint64_t>& dims)
{
    uint64_t count = 1;
    for (uint64_t d : dims)
        count *= d; // a NumPy array's size fits in its index type
    return count;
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

/// Takes the first `n` values into the block, then refuses the call when
/// the parameter was reshaped meanwhile.
void take_checked(ParamBlock& block, uint64_t n, const std::string& prefix, const std::vector<uint64_t>& checked,
                  const Parameter& parameter)
{
    block.take_first(n, prefix);
    refuse_reshaped(prefix, checked, parameter, "the values were taken");
}

/// "16.0 TiB": a size in bytes in binary units, three significant digits.
std::string size_text(double bytes)
{
    static const char* const kUnits[] = {"bytes", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
    std::size_t unit = 0;
    while (bytes >= 1024 && unit + 1 < std::size(kUnits)) {
        bytes /= 1024;
        ++unit;
    }
    char text[64];
    const char* format = unit == 0 || bytes >= 100 ? "%.0f %s" : (bytes >= 10 ? "%.1f %s" : "%.2f %s");
    std::snprintf(text, sizeof text, format, bytes, kUnits[unit]);
    return text;
}

/// Raises MemoryError for `count` values that could not be allocated.
[[noreturn]] void refuse_allocation(const std::string& prefix, uint64_t count, const std::vector<uint64_t>& dims)
{
    const std::string text = prefix + "unable to allocate " + size_text(static_cast<double>(count) * sizeof(double)) +
                             " for the " + count_text(count, "value", "values") + " taken from the array of shape " +
                             dims_text(dims);
    PyErr_SetString(PyExc_MemoryError, text.c_str());
    throw py::error_already_set();
}

/// Copies the first `count` values of a float64 array of any layout (strides
/// negative, or 0 for a broadcast; data unaligned) into `out` in row-major
/// order, a row of the last axis at a time: as one copy when its values are
/// adjacent. Precondition: count <= the array's size. Runs no Python.
void copy_first(const py::array& array, uint64_t count, double* out)
{
    const char* base = static_cast<const char*>(array.data());
    const auto nd = static_cast<std::size_t>(array.ndim());
    if (nd == 0 || (array.flags() & py::array::c_style)) {
        std::memcpy(out, base, count * sizeof(double));
        return;
    }
    // Locals, so that the copies need not read the array's header again.
    const std::vector<py::ssize_t> shape(array.shape(), array.shape() + nd);
    const std::vector<py::ssize_t> strides(array.strides(), array.strides() + nd);
    const auto row_length = static_cast<uint64_t>(shape[nd - 1]);
    const py::ssize_t step = strides[nd - 1];
    std::vector<py::ssize_t> index(nd - 1, 0);
    const char* row = base;
    for (uint64_t k = 0; k < count;) {
        const uint64_t n = std::min(row_length, count - k);
        if (step == static_cast<py::ssize_t>(sizeof(double))) {
            std::memcpy(out + k, row, n * sizeof(double));
        } else {
            for (uint64_t j = 0; j < n; ++j)
                std::memcpy(out + k + j, row + static_cast<py::ssize_t>(j) * step, sizeof(double));
        }
        k += n;
        for (std::size_t d = nd - 1; d-- > 0;) {
            if (++index[d] < shape[d]) {
                row += strides[d];
                break;
            }
            row -= strides[d] * (shape[d] - 1);
            index[d] = 0;
        }
    }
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

ParamBlock::ParamBlock(ParamValues&& array)
    : m_array(py::reinterpret_steal<py::array>(array.value.array.release())), m_dims(std::move(array.value.dims)),
      m_count(element_count(m_dims))
{
}

bool ParamBlock::unchanged() const
{
    if (!m_array.dtype().equal(py::dtype::of<double>()))
        return false;
    if (static_cast<std::size_t>(m_array.ndim()) != m_dims.size())
        return false;
    const py::ssize_t* shape = m_array.shape();
    for (std::size_t i = 0; i < m_dims.size(); ++i)
        if (static_cast<uint64_t>(shape[i]) != m_dims[i])
            return false;
    return true;
}

void ParamBlock::refuse_changed(const std::string& prefix) const
{
    const bool same_dtype = m_array.dtype().equal(py::dtype::of<double>());
    const std::vector<uint64_t> now = current_dims();
    std::string change;
    if (!same_dtype)
        change = "the array's dtype changed from float64 to " + std::string(py::str(m_array.dtype())) +
                 (now == m_dims ? "" : " and its shape from " + dims_text(m_dims) + " to " + dims_text(now));
    else
        change = "the array's shape changed from " + dims_text(m_dims) + " to " + dims_text(now);
    throw std::runtime_error(prefix + change +
                             " after the argument was converted, before the values were taken; nothing is read");
}

void ParamBlock::take_first(uint64_t n, const std::string& prefix)
{
    m_values.reset();
    m_held = 0;
    // Checked where the values are read: from here on no Python runs, and
    // shape, strides and data are read together.
    if (!unchanged())
        refuse_changed(prefix);
    const uint64_t held = std::min(n, m_count);
    if (held == 0)
        return;
    if (held > std::numeric_limits<std::size_t>::max() / sizeof(double))
        refuse_allocation(prefix, held, m_dims);
    std::unique_ptr<double[]> values(new (std::nothrow) double[held]);
    if (!values)
        refuse_allocation(prefix, held, m_dims);
    copy_first(m_array, held, values.get());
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
    return array_dims(m_array);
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
