#pragma once
// Container arguments converted from Python objects the call holds.
//
// pybind11's own container conversions read some objects they do not hold:
// a dict is walked through borrowed references, so a value's __float__ or a
// key's __index__ that clears the dict frees what is read next; a pair or
// tuple keeps, for a class type, a pointer into an item that the sequence
// may have made for that read alone and already let go. A Held<T> converts
// a dict from a tuple of its items (a mapping's items made into a dict
// first, as pybind11 does), and a sequence item by item, each item held
// while it is converted; every C++ value is copied out before its object
// is let go. Whatever the items' Python does to the caller's containers,
// each object read is held.
//
// Apart from that it converts as pybind11's conversion of T does, step for
// step: the same Python calls in the same order (a sequence's length asked
// first, then its items iterated; a map sized for its items before it is
// filled, so that an unordered map iterates in the same order), the same
// values accepted and the same exceptions raised. It shows T's name in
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

/// The number of items of a sequence, as pybind11 asks it; a failing
/// __len__ raises its own error.
inline Py_ssize_t sequence_size(py::handle src)
{
    const Py_ssize_t size = PySequence_Size(src.ptr());
    if (size < 0)
        throw py::error_already_set();
    return size;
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

/// Sizes a map that can be sized for `count` items (an unordered map), as
/// pybind11 does before filling it: the buckets, and so the order the map
/// iterates in, are those pybind11's conversion gives.
template <class Map>
auto reserve_for(Map& map, std::size_t count, int) -> decltype(map.reserve(count), void())
{
    map.reserve(count);
}

template <class Map>
void reserve_for(Map&, std::size_t, long)
{
}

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
        reserve_for(out, static_cast<std::size_t>(PyTuple_GET_SIZE(pairs.ptr())), 0);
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

/// A pair or tuple from a sequence of exactly its number of items, each item
/// read (__getitem__) and converted in turn, as pybind11 does.
template <class Tuple, class... Items>
struct TupleConversion {
    static bool load(py::handle src, bool convert, Tuple& out)
    {
        if (PySequence_Check(src.ptr()) == 0)
            return false;
        if (sequence_size(src) != static_cast<Py_ssize_t>(sizeof...(Items)))
            return false;
        return load_each(src, convert, out, std::index_sequence_for<Items...>{});
    }

private:
    template <std::size_t I, class Item>
    static bool load_item(py::handle src, bool convert, Item& out)
    {
        const auto item = py::reinterpret_steal<py::object>(PySequence_GetItem(src.ptr(), static_cast<Py_ssize_t>(I)));
        if (!item)
            throw py::error_already_set();
        return Conversion<Item>::load(item, convert, out);
    }

    template <std::size_t... I>
    static bool load_each(py::handle src, bool convert, Tuple& out, std::index_sequence<I...>)
    {
        return (load_item<I>(src, convert, std::get<I>(out)) && ...);
    }
};

/// A list from a sequence (or, when converting, another iterable pybind11
/// takes, made into a tuple first): its length asked and the list sized for
/// it, then its items iterated, each converted while the iteration's
/// reference holds it.
template <class Value, class Alloc>
struct Conversion<std::vector<Value, Alloc>> {
    static bool load(py::handle src, bool convert, std::vector<Value, Alloc>& out)
    {
        if (!py::detail::object_is_convertible_to_std_vector(src))
            return false;
        py::object sequence;
        if (PySequence_Check(src.ptr()) != 0) {
            sequence = py::reinterpret_borrow<py::object>(src);
        } else {
            if (!convert)
                return false;
            sequence = py::reinterpret_steal<py::object>(PySequence_Tuple(src.ptr()));
            if (!sequence)
                throw py::error_already_set();
        }
        out.clear();
        out.reserve(static_cast<std::size_t>(sequence_size(sequence)));
        const auto iterator = py::reinterpret_steal<py::object>(PyObject_GetIter(sequence.ptr()));
        if (!iterator)
            throw py::error_already_set();
        for (;;) {
            const auto item = py::reinterpret_steal<py::object>(PyIter_Next(iterator.ptr()));
            if (!item) {
                if (PyErr_Occurred() != nullptr)
                    throw py::error_already_set();
                return true;
            }
            Value value{};
            if (!Conversion<Value>::load(item, convert, value))
                return false;
            out.push_back(std::move(value));
        }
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
