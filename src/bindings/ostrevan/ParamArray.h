#pragma once
// The one place where NumPy arrays of parameter values are read and where the
// shapes each method takes are checked: the array is turned into a dense
// row-major float64 block (in place when it already is one) and its shape
// into a list of sizes.
//
// What each method takes, for a parameter of dimensions D with T elements:
//   a call           one set of shape D, or a batch of shape (*batch, *D):
//                    the batch dimensions come first and every set is whole;
//                    a flat array is one set only when D is one-dimensional.
//   the gradients    exactly T values (times param_group_total), in any
//                    shape, read in row-major order; so the gradient form
//                    with param_group_total = k reads every array that a call
//                    reads as k sets, and flat arrays of k * T values too.

#include <cstdint>
#include <optional>
#include <vector>

#include <pybind11/numpy.h>

#include "Variational/Parameter.h"
#include "ostrevan/Arguments.h"

namespace Tavrin3::Ostrevan {

/// Parameter values as the library reads them. The shape is read from the
/// caller's array; the dense block is made on the first data(), so a shape is
/// checked before a large array is copied. Holds the array (or its dense copy)
/// for as long as the block is read.
class ParamBlock {
public:
    explicit ParamBlock(const ParamValues& array);

    /// The values as a dense row-major block.
    const double* data();
    /// Every dimension of the array's shape, in order (empty for a scalar).
    const std::vector<uint64_t>& dims() const { return m_dims; }
    /// Number of values (1 for a zero-dimensional array).
    uint64_t count() const { return m_count; }

private:
    using Dense = pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>;
    pybind11::array_t<double> m_array;
    std::optional<Dense> m_dense;
    std::vector<uint64_t> m_dims;
    uint64_t m_count = 0;
};

/// A call's check: the block must be one parameter set or a batch of whole
/// sets. An array with fewer dimensions than the parameter throws
/// std::out_of_range, any other refused shape std::runtime_error; both texts
/// name the shapes that would be taken.
void check_call_shape(const ParamBlock& block, const Parameter& parameter);

/// The gradient family's check and warning: the block must hold exactly
/// `sets` times the parameter's element count values, else std::runtime_error
/// "Ostrevan.<method> : total of params should be same with total of parameter
/// which self used." followed by what was given and what is taken. A block of
/// two or more dimensions is read row-major, which the caller is warned about
/// (a UserWarning, once per call).
void check_gradient_values(const ParamBlock& block, const Parameter& parameter, uint64_t sets, const char* method);

} // namespace Tavrin3::Ostrevan
