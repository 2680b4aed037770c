#pragma once
// Container arguments converted from Python objects the call holds.
//
// pybind11's own container conversions read some objects they do not hold:
// a dict is walked through borrowed references, so a value's __float__ or a
// key's __index__ that clears the dict frees what is read next; a pair or
// tuple takes its items from the sequence one at a time and keeps, for a
// class type, a pointer into an item that the sequence may have made for
// that read alone and already let go. A Held<T> first takes the objects it
// converts into tuples of its own (a dict's items; a mapping's items made
// into a dict, as pybind11 does; a sequence's items), converts from those,
// and copies every C++ value out before it lets them go. Whatever the
// items' Python does to the caller's containers, each object read is held.
//
// It accepts what pybind11's conversion of T accepts and shows T's name in
// signatures: std::vector, std::map, std::unordered_map, std::pair and
// std::tuple, nested in any way, over any type pybind11 converts (converted
// by pybind11's own caster, from an object the call holds).

#include <cstddef>
#include <map>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace Tavrin3::Python {

/// An argument of type T converted from objects the call holds (see above).
template <class T>
struct Held {
    T value;
};

namespace held {

namespace py = pybind11;

/// The items of src as a new tuple, in index order, when src is a sequence
/// of `size` items (pybind11's test for a pair or tuple); a null object
/// otherwise. A failing __len__ or __getitem__ raises, as in pybind11.
inline py::object sequence_items(py::handle src, Py_ssize_t size)
{
    if (PySequence_Check(src.ptr()) == 0)
        return {};
    const Py_ssize_t length = PySequence_Size(src.ptr());
    if (length < 0)
        throw py::error_already_set();
    if (length != size)
        return {};
    auto items = py::reinterpret_steal<py::object>(PyTuple_New(size));
    if (!items)
        throw py::error_already_set();
    for (Py_ssize_t i = 0; i < size; ++i) {
        PyObject* item = PySequence_GetItem(src.ptr(), i);
        if (item == nullptr)
            throw py::error_already_set();
        PyTuple_SET_ITEM(items.ptr(), i, item);
    }
    return items;
}

/// The (key, value) items of a dict, or of a mapping made into a dict as
/// pybind11 does (the last value of a repeated key wins; items that are not
/// pairs and unhashable keys are refused by Python), as a tuple of 2-tuples.
/// A null object when src is not taken as a mapping.
inline py::object mapping_items(py::handle src, bool convert)
{
    if (!py::detail::object_is_convertible_to_std_map(src, convert))
        return {};
    py::object dict;
    if (PyDict_Check(src.ptr()) != 0) {
        dict = py::reinterpret_borrow<py::object>(src);
    } else {
        if (!convert)
            return {};
        auto items = py::reinterpret_steal<py::object>(PyMapping_Items(src.ptr()));
        if (!items)
            throw py::error_already_set();
        dict = py::reinterpret_steal<py::object>(PyDict_New());
        if (!dict || PyDict_MergeFromSeq2(dict.ptr(), items.ptr(), 1) != 0)
            throw py::error_already_set();
    }
    // A tuple, not the list PyDict_Items gives: nothing can change it, not
    // even code that finds it among the collector's objects.
    auto list = py::reinterpret_steal<py::object>(PyDict_Items(dict.ptr()));
    if (!list)
        throw py::error_already_set();
    auto pairs = py::reinterpret_steal<py::object>(PyList_AsTuple(list.ptr()));
    if (!pairs)
        throw py::error_already_set();
    return pairs;
}

/// Converts src into out; src is held by the caller until this returns.
/// False when src does not convert (pybind11's meaning of a failed load).
template <class T>
struct Conversion {
    static bool load(py::handle src, bool convert, T& out)
    {
        py::detail::make_caster<T> caster;
        if (!caster.load(src, convert))
            return false;
        out = py::detail::cast_op<T&&>(std::move(caster));
        return true;
    }
};

template <class Map>
struct MapConversion {
    using Key = typename Map::key_type;
    using Value = typename Map::mapped_type;

    static bool load(py::handle src, bool convert, Map& out)
    {
        const py::object pairs = mapping_items(src, convert);
        if (!pairs)
            return false;
        out.clear();
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(pairs.ptr()); ++i) {
            PyObject* pair = PyTuple_GET_ITEM(pairs.ptr(), i);
            Key key{};
            Value value{};
            if (!Conversion<Key>::load(PyTuple_GET_ITEM(pair, 0), convert, key) ||
                !Conversion<Value>::load(PyTuple_GET_ITEM(pair, 1), convert, value))
                return false;
            out.emplace(std::move(key), std::move(value)); // the first of equal C++ keys stays, as in pybind11
        }
        return true;
    }
};

template <class Tuple, class... Items>
struct TupleConversion {
    static bool load(py::handle src, bool convert, Tuple& out)
    {
        const py::object items = sequence_items(src, static_cast<Py_ssize_t>(sizeof...(Items)));
        if (!items)
            return false;
        return load_each(items, convert, out, std::index_sequence_for<Items...>{});
    }

private:
    template <std::size_t... I>
    static bool load_each(const py::object& items, bool convert, Tuple& out, std::index_sequence<I...>)
    {
        return (Conversion<Items>::load(PyTuple_GET_ITEM(items.ptr(), I), convert, std::get<I>(out)) && ...);
    }
};

template <class Value, class Alloc>
struct Conversion<std::vector<Value, Alloc>> {
    static bool load(py::handle src, bool convert, std::vector<Value, Alloc>& out)
    {
        if (!py::detail::object_is_convertible_to_std_vector(src))
            return false;
        if (PySequence_Check(src.ptr()) == 0 && !convert)
            return false;
        // Iterated as pybind11 iterates it, every item taken before any is converted.
        auto items = py::reinterpret_steal<py::object>(PySequence_Tuple(src.ptr()));
        if (!items)
            throw py::error_already_set();
        out.clear();
        out.reserve(static_cast<std::size_t>(PyTuple_GET_SIZE(items.ptr())));
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(items.ptr()); ++i) {
            Value value{};
            if (!Conversion<Value>::load(PyTuple_GET_ITEM(items.ptr(), i), convert, value))
                return false;
            out.push_back(std::move(value));
        }
        return true;
    }
};

template <class Key, class Value, class Compare, class Alloc>
struct Conversion<std::map<Key, Value, Compare, Alloc>> : MapConversion<std::map<Key, Value, Compare, Alloc>> {};

template <class Key, class Value, class Hash, class Equal, class Alloc>
struct Conversion<std::unordered_map<Key, Value, Hash, Equal, Alloc>>
    : MapConversion<std::unordered_map<Key, Value, Hash, Equal, Alloc>> {};

template <class First, class Second>
struct Conversion<std::pair<First, Second>> : TupleConversion<std::pair<First, Second>, First, Second> {};

template <class... Items>
struct Conversion<std::tuple<Items...>> : TupleConversion<std::tuple<Items...>, Items...> {};

} // namespace held

} // namespace Tavrin3::Python

namespace pybind11::detail {

template <class T>
struct type_caster<Tavrin3::Python::Held<T>> {
    using Argument = Tavrin3::Python::Held<T>;
    PYBIND11_TYPE_CASTER(Argument, make_caster<T>::name);

    bool load(handle src, bool convert)
    {
        return Tavrin3::Python::held::Conversion<T>::load(src, convert, value.value);
    }

    /// For default values in signatures: shown as T is.
    static handle cast(const Argument& src, return_value_policy policy, handle parent)
    {
        return make_caster<T>::cast(src.value, policy, parent);
    }
};

} // namespace pybind11::detail
