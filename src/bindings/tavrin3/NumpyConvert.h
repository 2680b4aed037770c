#pragma once
// Conversions between Eigen matrices and NumPy arrays for the companion module.

#include <complex>
#include <memory>
#include <vector>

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

/// A read-only one-dimensional complex128 array over a shared amplitude
/// buffer, without copying it. The array holds a reference to the buffer, so
/// the amplitudes outlive whatever handed them out (a machine, a result); the
/// library never writes into a buffer once it is shared. A null buffer gives
/// an empty array.
inline pybind11::array_t<std::complex<double>>
share_to_numpy(std::shared_ptr<const std::vector<std::complex<double>>> buffer)
{
    using Buffer = std::shared_ptr<const std::vector<std::complex<double>>>;
    if (!buffer)
        buffer = std::make_shared<const std::vector<std::complex<double>>>();
    const auto size = static_cast<pybind11::ssize_t>(buffer->size());
    const std::complex<double>* data = buffer->data();
    auto* owner = new Buffer(std::move(buffer));
    pybind11::capsule base(owner, [](void* p) { delete static_cast<Buffer*>(p); });
    pybind11::array_t<std::complex<double>> out({size}, {static_cast<pybind11::ssize_t>(sizeof(std::complex<double>))},
                                                data, base);
    pybind11::detail::array_proxy(out.ptr())->flags &= ~pybind11::detail::npy_api::NPY_ARRAY_WRITEABLE_;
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
