#pragma once
// The one place where NumPy arrays of parameter values are read: the array is
// turned into a dense row-major float64 block (in place when it already is
// one) and its shape into a list of sizes.

#include <cstdint>
#include <vector>

#include <pybind11/numpy.h>

#include "ostrevan/Arguments.h"

namespace Tavrin3::Ostrevan {

/// Parameter values as the library reads them. Holds the array (or its dense
/// copy) for as long as the block is read.
class ParamBlock {
public:
    explicit ParamBlock(const ParamValues& array)
        : m_dense(pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast>::ensure(array.value))
    {
        if (!m_dense)
            throw pybind11::error_already_set();
        m_dims.reserve(static_cast<std::size_t>(m_dense.ndim()));
        for (pybind11::ssize_t i = 0; i < m_dense.ndim(); ++i)
            m_dims.push_back(static_cast<uint64_t>(m_dense.shape(i)));
    }

    const double* data() const { return m_dense.data(); }
    /// Every dimension of the array's shape, in order (empty for a scalar).
    const std::vector<uint64_t>& dims() const { return m_dims; }
    /// Number of values (1 for a zero-dimensional array).
    uint64_t count() const { return static_cast<uint64_t>(m_dense.size()); }
    pybind11::ssize_t ndim() const { return m_dense.ndim(); }

private:
    pybind11::array_t<double, pybind11::array::c_style | pybind11::array::forcecast> m_dense;
    std::vector<uint64_t> m_dims;
};

} // namespace Tavrin3::Ostrevan
