#pragma once
// Dict arguments whose keys run Python code when converted: an integer key's
// __index__, the items of a tuple key. pybind11's own map conversion walks the
// caller's dict through borrowed references, so a key conversion that clears
// or changes the dict frees the value read next. A DictArgument takes the
// items first, as an immutable tuple of (key, value) tuples the call holds,
// and converts from that: whatever the keys' Python code does to the dict,
// every object read is still held.

#include <utility>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace Tavrin3::Python {

/// A std::map or std::unordered_map argument taken from a dict (or, when
/// converting, another mapping), as pybind11 takes the map itself.
template <class Map>
struct DictArgument {
    Map value;
};

} // namespace Tavrin3::Python

namespace pybind11::detail {

template <class Map>
struct type_caster<Tavrin3::Python::DictArgument<Map>> {
    using Argument = Tavrin3::Python::DictArgument<Map>;
    using Key = typename Map::key_type;
    using Value = typename Map::mapped_type;
    PYBIND11_TYPE_CASTER(Argument, make_caster<Map>::name);

    bool load(handle src, bool convert)
    {
        if (!object_is_convertible_to_std_map(src, convert))
            return false;
        const bool is_dict = PyDict_Check(src.ptr()) != 0;
        if (!is_dict && !convert)
            return false;
        auto items = reinterpret_steal<object>(is_dict ? PyDict_Items(src.ptr()) : PyMapping_Items(src.ptr()));
        if (!items)
            throw error_already_set();
        auto pairs = reinterpret_steal<object>(PySequence_Tuple(items.ptr()));
        if (!pairs)
            throw error_already_set();
        Map out;
        for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(pairs.ptr()); ++i) {
            // Each item as a tuple of its own (a dict's items already are).
            auto pair = reinterpret_steal<object>(PySequence_Tuple(PyTuple_GET_ITEM(pairs.ptr(), i)));
            if (!pair)
                throw error_already_set();
            if (PyTuple_GET_SIZE(pair.ptr()) != 2)
                return false;
            make_caster<Key> key;
            make_caster<Value> mapped;
            if (!key.load(PyTuple_GET_ITEM(pair.ptr(), 0), convert) ||
                !mapped.load(PyTuple_GET_ITEM(pair.ptr(), 1), convert))
                return false;
            out.emplace(cast_op<Key&&>(std::move(key)), cast_op<Value&&>(std::move(mapped)));
        }
        value.value = std::move(out);
        return true;
    }

    static handle cast(const Argument& src, return_value_policy policy, handle parent)
    {
        return make_caster<Map>::cast(src.value, policy, parent);
    }
};

} // namespace pybind11::detail
