#include "ostrevan/ParamArray.h"

#include <limits>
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

} // namespace

ParamBlock::ParamBlock(const ParamValues& array) : m_array(array.value), m_count(static_cast<uint64_t>(m_array.size()))
{
    m_dims.reserve(static_cast<std::size_t>(m_array.ndim()));
    for (py::ssize_t i = 0; i < m_array.ndim(); ++i)
        m_dims.push_back(static_cast<uint64_t>(m_array.shape(i)));
}

const double* ParamBlock::data()
{
    // The converting constructor, not ensure(): ensure() clears NumPy's error
    // (an array too large to copy dense), which must reach the caller.
    if (!m_dense)
        m_dense.emplace(m_array);
    return m_dense->data();
}

void check_call_shape(const ParamBlock& block, const Parameter& parameter)
{
    const std::vector<uint64_t>& shape = block.dims();
    const std::vector<uint64_t>& dims = parameter.dims();
    const std::string prefix = "Ostrevan.apply_params : the array of shape " + dims_text(shape);
    if (shape.size() < dims.size())
        throw std::out_of_range(prefix + " has " + std::to_string(shape.size()) +
                                " dimension(s), fewer than the parameter's " + dims_text(dims) +
                                "; pass one parameter set of that shape, or a batch of them with the batch "
                                "dimensions first");
    if (dims.empty()) {
        // No element to bind values to: only an array without values passes
        // (it lays out no set).
        if (block.count() != 0)
            throw std::runtime_error(prefix + " holds values, but the parameter has no dimensions yet; give them "
                                              "with set_Param first");
        return;
    }
    // The last entries are one set; every entry before them is a batch
    // dimension, so each set is whole and no value is left over.
    const std::size_t batch_dims = shape.size() - dims.size();
    for (std::size_t i = 0; i < dims.size(); ++i)
        if (shape[batch_dims + i] != dims[i])
            throw std::runtime_error(prefix + " is neither one parameter set nor a batch of whole sets: the "
                                              "parameter's dimensions are " +
                                     dims_text(dims) + ", so one set has the shape " + dims_text(dims) +
                                     " and k sets the shape " + batch_text(dims) +
                                     " (any batch dimensions first, each set whole)");
}

void check_gradient_values(const ParamBlock& block, const Parameter& parameter, uint64_t sets, const char* method)
{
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
                    " of the parameter of dimensions " + dims_text(parameter.dims()) + ", " +
                    count_text(sets * total, "value", "values") + " in any shape, read in row-major order" +
                    (sets == 1 ? " (several sets go with param_group_total)" : "");
        throw std::runtime_error(prefix + "total of params should be same with total of parameter which self used. " +
                                 "The array of shape " + dims_text(block.dims()) + " holds " +
                                 count_text(block.count(), "value", "values") + "; " + taken + ".");
    }
    if (block.dims().size() >= 2)
        py::module_::import("warnings")
            .attr("warn")(prefix + "The input parameter A is not a one-dimensional array." + kBlanks25 +
                          "The elements of A will be processed in row-major order.");
}

} // namespace Tavrin3::Ostrevan
