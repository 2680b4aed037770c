#pragma once
// The one place where NumPy arrays of parameter values are read and where the
// shapes each method takes are checked: the array's shape is checked, then the
// values the method reads are copied once into a dense row-major float64
// block the call owns, which is all the library is given to read.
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
#include <memory>
#include <string>
#include <vector>

#include <pybind11/numpy.h>

#include "Variational/Parameter.h"
#include "ostrevan/Arguments.h"

namespace Tavrin3::Ostrevan {

/// Parameter values as the library reads them: the values a call reads, taken
/// once into memory the block owns, and the caller's shape as the argument
/// conversion gave it (a shape is checked before any value is copied).
///
/// Only the float64 array the conversion gave is read, in any layout, and
/// without running any Python. Python run since the conversion (another
/// argument's __index__) may have changed the array's dtype or shape in
/// place; such an array is refused, never cast (NumPy's cast would run Python
/// again, over a buffer that Python may replace). The call's warning may run
/// Python too. After take_first() nothing is read from the caller's array,
/// and the library reads no further than held().
class ParamBlock {
public:
    /// Takes over the converted array and its shape.
    explicit ParamBlock(ParamValues&& array);

    /// Refuses the call (std::runtime_error after `prefix`, naming the
    /// change) when the array is no longer the float64 array of dims() that
    /// the conversion gave; otherwise takes the first `n` values (n <=
    /// count()) in row-major order as dense float64 values into the block,
    /// copying no others. MemoryError (a pending Python error, thrown as
    /// pybind11::error_already_set) after `prefix` when they do not fit in
    /// memory.
    void take_first(uint64_t n, const std::string& prefix);
    /// The values taken (never null, also when none are held).
    const double* data() const;
    /// Number of values taken.
    uint64_t held() const { return m_held; }
    /// Every dimension of the array's shape as converted, in order (empty for
    /// a scalar).
    const std::vector<uint64_t>& dims() const { return m_dims; }
    /// The array's shape as it is now: Python code run since the conversion
    /// (a warning's handler) may have resized the array in place.
    std::vector<uint64_t> current_dims() const;
    /// Number of values of dims() (1 for a zero-dimensional array).
    uint64_t count() const { return m_count; }

private:
    /// True while the array is the float64 array of dims(); allocates nothing.
    bool unchanged() const;
    /// The refusal of an array that is no longer as converted.
    [[noreturn]] void refuse_changed(const std::string& prefix) const;

    pybind11::array m_array;
    std::vector<uint64_t> m_dims;
    uint64_t m_count = 0;
    // Allocated without throwing, so that a request too large for memory
    // (an array broadcast to 2^40 sets) fails as MemoryError under the
    // address sanitizer as well.
    std::unique_ptr<double[]> m_values;
    uint64_t m_held = 0;
};

/// A call's check, then the values it reads taken into the block, and the
/// shape to hand the library for them: the parameter's own dimensions after
/// the batch dimensions, as checked. Refusals: fewer dimensions than the
/// parameter (std::out_of_range "vector"), values for a parameter without
/// dimensions (std::runtime_error "NdArray: Before bind data,should set dims
/// first"), a single set of fewer than T values and a batch whose sets do not
/// hold T values each (std::runtime_error). A single set holding more than T
/// values is cut to its first T, with a UserWarning saying how many were
/// ignored. An array changed in place since its conversion is refused where
/// its values are taken (ParamBlock::take_first); Python run while the values
/// are taken or the warning is handled that reshapes the parameter (or, in
/// the warning, resizes the array) gives std::runtime_error naming the change.
std::vector<uint64_t> call_shape(ParamBlock& block, const Parameter& parameter);

/// The gradient family's check, then every value taken into the block, then
/// its warning: the array must hold exactly `sets` times the parameter's
/// element count values, else std::runtime_error "Ostrevan.<method> : total
/// of params should be same with total of parameter which self used."
/// followed by what was given and what is taken. An array of two or more
/// dimensions is read row-major, which the caller is warned about (a
/// UserWarning, once per call). A changed array, and changes made by Python
/// meanwhile, refuse as in call_shape.
void check_gradient_values(ParamBlock& block, const Parameter& parameter, uint64_t sets, const char* method);

} // namespace Tavrin3::Ostrevan
