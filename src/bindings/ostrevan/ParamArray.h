#pragma once
// The one place where NumPy arrays of parameter values are read and where the
// shapes each method takes are checked: the array is turned into a dense
// row-major float64 block (in place when it already is one) and its shape
// into a list of sizes.
//
// What each method takes, for a parameter of dimensions D with T elements:
//   a call           an array of as many dimensions as D is one set: its
//                    first T values in row-major order, whatever its shape;
//                    values beyond them are ignored, with a UserWarning.
//                    More dimensions make a batch (*batch, *S): every set S
//                    must hold exactly T values, so that set k is the k-th
//                    block of the caller's array.
//   the gradients    exactly T values (times param_group_total), in any
//                    shape, read in row-major order.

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
    /// Keeps only the first `n` values in row-major order (n <= count()),
    /// without making the rest dense; the block becomes one-dimensional.
    void keep_first(uint64_t n);
    /// Every dimension of the array's shape, in order (empty for a scalar).
    const std::vector<uint64_t>& dims() const { return m_dims; }
    /// The array's shape as it is now: Python code run since the block was
    /// made (a warning's handler) may have resized the array in place.
    std::vector<uint64_t> current_dims() const;
    /// Number of values (1 for a zero-dimensional array).
    uint64_t count() const { return m_count; }

private:
    using Dense = pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>;
    pybind11::array_t<double> m_array;
    std::optional<Dense> m_dense;
    std::vector<uint64_t> m_dims;
    uint64_t m_count = 0;
};

/// A call's check, and the shape to hand the library for the block: the
/// parameter's own dimensions after the batch dimensions. Refusals: fewer
/// dimensions than the parameter (std::out_of_range "vector"), values for a
/// parameter without dimensions (std::runtime_error "NdArray: Before bind
/// data,should set dims first"), a single set of fewer than T values and a
/// batch whose sets do not hold T values each (std::runtime_error). A single
/// set holding more than T values is cut to its first T, with a UserWarning
/// saying how many were ignored; when the warning's handler reshapes the
/// parameter or resizes the array, std::runtime_error naming the change.
std::vector<uint64_t> call_shape(ParamBlock& block, const Parameter& parameter);

/// The gradient family's check and warning: the block must hold exactly
/// `sets` times the parameter's element count values, else std::runtime_error
/// "Ostrevan.<method> : total of params should be same with total of parameter
/// which self used." followed by what was given and what is taken. A block of
/// two or more dimensions is read row-major, which the caller is warned about
/// (a UserWarning, once per call); when the warning's handler reshapes the
/// parameter or resizes the array, std::runtime_error naming the change.
void check_gradient_values(const ParamBlock& block, const Parameter& parameter, uint64_t sets, const char* method);

} // namespace Tavrin3::Ostrevan
