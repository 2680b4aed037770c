#pragma once
// Argument and result types of the module's methods. Each wraps a value that
// pybind11's own caster converts (same rules: ints and __index__ objects,
// floats, sequences except str and bytes, float64 arrays, the module's
// classes) and only names it the way Python help should read: int, float,
// list[int], list[str], list[tuple[X, X]], numpy.ndarray[numpy.float64], and
// the Python names of OTRResult and ParamExpression, which are registered
// after Ostrevan and would otherwise show under their C++ names.

#include <cstdint>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Variational/OstrevanResultOld.h"
#include "Variational/ParamExpression.h"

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
    static constexpr auto name =
        const_name("list[tuple[ostrevan.ParamExpression, ostrevan.ParamExpression]]");
};
struct Expression {
    static constexpr auto name = const_name("ostrevan.ParamExpression");
};
struct GeneratedCircuits {
    static constexpr auto name = const_name("ostrevan.OTRResult");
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
/// A float64 array in any layout (ParamBlock reads it).
using ParamValues = Named<pybind11::array_t<double>, names::Float64Array>;
/// Results handed to Python as new objects of the module's classes.
using ExpressionResult = Named<OTRParamSystem::ParamExpression, names::Expression>;
using CircuitsResult = Named<OstrevanResultOld, names::GeneratedCircuits>;

} // namespace Tavrin3::Ostrevan

namespace pybind11::detail {

template <class T, class Tag>
struct type_caster<Tavrin3::Ostrevan::Named<T, Tag>> {
    using Value = Tavrin3::Ostrevan::Named<T, Tag>;
    PYBIND11_TYPE_CASTER(Value, Tag::name);

    bool load(handle src, bool convert)
    {
        make_caster<T> inner;
        if (!inner.load(src, convert))
            return false;
        value.value = cast_op<T&&>(std::move(inner));
        return true;
    }

    /// A result: its value moves into a new Python object.
    static handle cast(Value src, return_value_policy, handle parent)
    {
        return make_caster<T>::cast(std::move(src.value), return_value_policy::move, parent);
    }
};

} // namespace pybind11::detail
