#pragma once
// Argument types of the module's methods. Each wraps a value converted as a
// Held argument (pybind11's rules: ints and __index__ objects, floats,
// sequences except str and bytes, float64 arrays; every object read held by
// the call) and only names it the way the module's signature texts do: int,
// float, list[int], list[str], list[tuple[X, X]] and
// numpy.ndarray[numpy.float64].

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Variational/ParamExpression.h"
#include "tavrin3/HeldArgument.h"

namespace Tavrin3::Ostrevan {

template <class T, class Tag>
struct Named {
    T value;
};

namespace names {
using pybind11::detail::const_name;
struct Int {
    static constexpr auto name = const_name("int");
};
struct Float {
    static constexpr auto name = const_name("float");
};
struct IntList {
    static constexpr auto name = const_name("list[int]");
};
struct StrList {
    static constexpr auto name = const_name("list[str]");
};
struct ExpressionPairList {
    using Caster = pybind11::detail::make_caster<OTRParamSystem::ParamExpression>;
    static constexpr auto name =
        const_name("list[tuple[") + Caster::name + const_name(", ") + Caster::name + const_name("]]");
};
struct Float64Array {
    static constexpr auto name = const_name("numpy.ndarray[numpy.float64]");
};
} // namespace names

using Count = Named<uint64_t, names::Int>;
using Real = Named<double, names::Float>;
using IndexList = Named<std::vector<uint64_t>, names::IntList>;
using LabelList = Named<std::vector<std::string>, names::StrList>;
using ExpressionPairs =
    Named<std::vector<std::tuple<OTRParamSystem::ParamExpression, OTRParamSystem::ParamExpression>>,
          names::ExpressionPairList>;
/// Every dimension of an array's shape as it is now, in order (empty for a
/// scalar).
inline std::vector<uint64_t> array_dims(const pybind11::array& array)
{
    return std::vector<uint64_t>(array.shape(), array.shape() + array.ndim());
}

/// A float64 array in any layout (ParamBlock reads it), with its shape as the
/// conversion gave it: Python run later in the call (another argument's
/// __index__) may change the array's dtype or shape in place.
struct ConvertedArray {
    /// The pybind11::array_t<double> the conversion gave. Held as an object:
    /// an empty array_t, as each caster starts with, makes a NumPy array,
    /// which a small call would pay for once per caster.
    pybind11::object array;
    std::vector<uint64_t> dims;
};
using ParamValues = Named<ConvertedArray, names::Float64Array>;

} // namespace Tavrin3::Ostrevan

namespace pybind11::detail {

template <class T, class Tag>
struct type_caster<Tavrin3::Ostrevan::Named<T, Tag>> {
    using Value = Tavrin3::Ostrevan::Named<T, Tag>;
    PYBIND11_TYPE_CASTER(Value, Tag::name);

    bool load(handle src, bool convert)
    {
        return Tavrin3::Python::held::Conversion<T>::load(src, convert, value.value);
    }
};

/// pybind11's float64 array conversion, as its caster of array_t<double>
/// does it (NumPy converts any other input), and the shape of the array it
/// gave, read before any other Python runs.
template <>
struct type_caster<Tavrin3::Ostrevan::ConvertedArray> {
    PYBIND11_TYPE_CASTER(Tavrin3::Ostrevan::ConvertedArray, Tavrin3::Ostrevan::names::Float64Array::name);

    bool load(handle src, bool convert)
    {
        using Float64Array = array_t<double>;
        if (!convert && !Float64Array::check_(src))
            return false;
        Float64Array array = Float64Array::ensure(src);
        if (!array)
            return false;
        value.dims = Tavrin3::Ostrevan::array_dims(array);
        value.array = std::move(array);
        return true;
    }
};

} // namespace pybind11::detail
