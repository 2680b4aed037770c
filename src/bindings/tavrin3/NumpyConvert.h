#pragma once
// Conversions between Eigen matrices and NumPy arrays for the companion module.

#include <complex>

#include <Eigen/Core>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

namespace Tavrin3::Python {

/// C-contiguous complex128 copy of a matrix.
inline pybind11::array_t<std::complex<double>> to_numpy(const Eigen::MatrixXcd& m)
{
    pybind11::array_t<std::complex<double>> out({m.rows(), m.cols()});
    auto view = out.mutable_unchecked<2>();
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c)
            view(r, c) = m(r, c);
    return out;
}

/// Complex matrix from any two-dimensional array-like (numbers are cast);
/// other shapes raise ValueError.
inline Eigen::MatrixXcd matrix_from_numpy(const pybind11::object& obj)
{
    using Array = pybind11::array_t<std::complex<double>, pybind11::array::forcecast>;
    const Array a = Array::ensure(obj);
    if (!a)
        throw pybind11::type_error("expected an array of complex numbers");
    if (a.ndim() != 2)
        throw pybind11::value_error("expected a two-dimensional array");
    const auto view = a.unchecked<2>();
    Eigen::MatrixXcd m(view.shape(0), view.shape(1));
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c)
            m(r, c) = view(r, c);
    return m;
}

} // namespace Tavrin3::Python
