#pragma once
// Conversions between Eigen matrices and NumPy arrays for the companion module.

#include <complex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <Eigen/Core>
#include <pybind11/eigen.h>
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

/// A real matrix argument. NumPy casts a complex array to a real one by
/// dropping the imaginary parts, which would silently change the matrix: an
/// argument of a complex dtype is taken only when every imaginary part is zero.
struct RealMatrix {
    Eigen::MatrixXd value;
};

/// The real part of a complex array or array-like whose imaginary parts are all
/// zero; otherwise ValueError naming the dtype and the first non-zero
/// imaginary part (row by row).
inline Eigen::MatrixXd real_part_of_real_valued(const pybind11::array& complex_array)
{
    const Eigen::MatrixXcd m = matrix_from_numpy(complex_array);
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c)
            if (m(r, c).imag() != 0.0)
                throw pybind11::value_error(
                    "expected a real matrix: the array of dtype " + std::string(pybind11::str(complex_array.dtype())) +
                    " has the imaginary part " + std::string(pybind11::str(pybind11::float_(m(r, c).imag()))) +
                    " at row " + std::to_string(r) + ", column " + std::to_string(c));
    return m.real();
}

} // namespace Tavrin3::Python

namespace pybind11::detail {

/// Arrays and array-likes of a complex dtype go through
/// real_part_of_real_valued; everything else converts as an Eigen::MatrixXd.
/// An array-like is converted once: the dtype checked is the dtype read (a
/// second conversion could give other values, complex ones among them).
template <>
struct type_caster<Tavrin3::Python::RealMatrix> {
    PYBIND11_TYPE_CASTER(Tavrin3::Python::RealMatrix, type_caster<Eigen::MatrixXd>::name);

    bool load(handle src, bool convert)
    {
        // Null unless src is an array or converts to one (a default-made
        // pybind11::array would be an empty array, not null).
        object as_array;
        if (isinstance<array>(src))
            as_array = reinterpret_borrow<object>(src);
        else if (convert)
            as_array = array::ensure(src);
        if (as_array && reinterpret_borrow<array>(as_array).dtype().kind() == 'c') {
            value.value = Tavrin3::Python::real_part_of_real_valued(reinterpret_borrow<array>(as_array));
            return true;
        }
        type_caster<Eigen::MatrixXd> real;
        if (!real.load(as_array ? handle(as_array) : src, convert))
            return false;
        value.value = std::move(static_cast<Eigen::MatrixXd&>(real));
        return true;
    }
};

} // namespace pybind11::detail
