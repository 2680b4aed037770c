// The four gradient result classes: read-only views of what the gradient
// operations of Ostrevan return. None can be constructed from Python.

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Variational/OstrevanResult.h"
#include "ostrevan/Arguments.h"
#include "ostrevan/Classes.h"

namespace py = pybind11;

namespace Tavrin3::Ostrevan {

using OstrevanResult::ResGradients;
using OstrevanResult::ResGradientsAndExpectation;
using OstrevanResult::ResN;

namespace {

// Docstring of the at overload that takes one index per dimension. Like every docstring here, it
// goes through doc(), which puts a line feed before it and a line feed and twelve blanks after it.
const char* const kAtList = "@brief Get a gradient value\n"
                            "@param idx_s the index of the gradient value in the parameter's shape\n"
                            "@return the gradient value at that index";
// Docstring of the at overload that takes a single position into the flat run of values, as the
// @details example describes.
const char* const kAtIndex =
    "@brief Get a gradient value\n"
    "@details When the array [val_0, val_1, ..., val_n] generated the circuit, at(i) gives the gradient "
    "of val_i.\n"
    "@param idx the position of the gradient value\n"
    "@return the gradient value of val_idx";
// Docstring of gradients, shared by ResGradients and ResGradientsAndExpectation through
// def_gradients.
const char* const kGradients =
    "@brief Get all gradient values\n"
    "@details The gradients come as [gradient_0, gradient_1, ..., gradient_n], gradient_i belonging to "
    "val_i.\n"
    "@return a list of all gradient values";

/// Methods shared by the two single-set classes, in the order each lists them.
template <class T>
void def_at_pair(py::class_<T>& cls)
{
    // Both overloads share the name at, and pybind11 tries them in the order they are registered.
    // A list is therefore matched by the IndexList form first. A plain int or __index__ object is
    // not a sequence, so it falls through to the Count form. Each lambda unwraps .value and hands
    // it to the result's own at.
    cls.def(
           "at", [](const T& r, const IndexList& idx_s) { return r.at(idx_s.value); }, py::arg("idx_s"),
           doc(kAtList).c_str())
        .def(
            "at", [](const T& r, Count idx) { return r.at(idx.value); }, py::arg("idx"), doc(kAtIndex).c_str());
}

// Binds gradients as a method with no arguments that forwards to the result's gradients().
// Whatever that returns is converted by pybind11's casters.
template <class T>
void def_gradients(py::class_<T>& cls)
{
    cls.def(
        "gradients", [](const T& r) { return r.gradients(); }, doc(kGradients).c_str());
}

} // namespace

void bind_res_gradients(py::module_& m)
{
    // No py::init is registered, so calling ResGradients() from Python raises TypeError. Instances
    // reach Python only as return values of bound methods.
    py::class_<ResGradients> cls(
        m, "ResGradients",
        "A class dedicated to managing gradient values. An ansatz turns a set of parameter values into a "
        "circuit; the gradients are those of the circuit's expectation value under a Hamiltonian, one per "
        "parameter value.");
    // ResGradients registers at before gradients, while ResGradientsAndExpectation does it the
    // other way round. Within at, the two overloads keep def_at_pair's order.
    def_at_pair(cls);
    def_gradients(cls);
    // __str__ passes true to to_string. The ResN classes below bind their to_string by member
    // pointer with no argument instead.
    cls.def("__str__", [](const ResGradients& r) { return r.to_string(true); })
        .def(
            "__len__", [](const ResGradients& r) { return r.size(); },
            doc("@brief If an array [val_0, val_1, ..., val_n] is passed in as parameter values to generate a "
                "quantum circuit, the size of this array will be returned, and this size is equal to the number "
                "of gradient values.")
                .c_str());
}

// Module's init calls this after bind_res_gradients, so ResGradients is already registered when
// these signatures are composed.
void bind_res_n_gradients(py::module_& m)
{
    using R = ResN<ResGradients>;
    // __str__ and __len__ bind member functions directly. at wraps its index in Count, so any int
    // or __index__ object is accepted and unwrapped before R::at runs.
    py::class_<R>(m, "ResNGradients",
                  "A class dedicated to managing gradient values. An ansatz turns N groups of parameter values "
                  "into N circuits with N expectation values under one Hamiltonian; the gradients form N "
                  "groups, one per group of parameter values.")
        .def("__str__", &R::to_string)
        .def("__len__", &R::size, doc("@brief return the total of gradient groups, which equal N").c_str())
        .def(
            "at", [](const R& r, Count idx) { return r.at(idx.value); }, py::arg("idx"),
            doc("@brief Pass in N sets of parameters to generate N quantum circuits and their corresponding N "
                "sets of gradient values. The at(idx) method is used to retrieve all gradient values "
                "corresponding to the idx-th set of parameters, with the result returned as a ResGradients "
                "object.")
                .c_str())
        .def(
            "data", [](const R& r) { return r.data(); },
            doc("@brief The internal data storing gradient values is returned as a combination of built-in "
                "types. It returns a list where each element is a list that stores a set of gradients. This set "
                "of gradients corresponds to a specific set of parameters.")
                .c_str());
}

void bind_res_gradients_and_expectation(py::module_& m)
{
    using R = ResGradientsAndExpectation;
    // Also has no constructor for Python. One object holds the expectation value together with the
    // gradients of a single parameter set.
    py::class_<R> cls(m, "ResGradientsAndExpectation",
                      "A class dedicated to managing gradient values and expectation values. The gradients and "
                      "the expectation value belong to one set of parameter values, the ansatz and the "
                      "Hamiltonian.");
    // The class's own methods are registered first. The shared gradients and at helpers are added
    // after them.
    cls.def("__str__", [](const R& r) { return r.to_string(true); })
        .def(
            "data", [](const R& r) { return r.data(); },
            doc("@brief Get internal data\n"
                "@details All gradient values and the expectation value are returned as a combination of "
                "fundamental data types. The first element of the tuple corresponds to the expectation value, "
                "and the second element is a list containing all the gradient values.")
                .c_str())
        .def("expectation_val", &R::expectation_val,
             doc("@brief expectation value\n@return Returns a expectation value.").c_str());
    // Here gradients comes before at, the reverse of ResGradients, matching this class's own
    // listing.
    def_gradients(cls);
    def_at_pair(cls);
}

void bind_res_n_gradients_and_expectation(py::module_& m)
{
    using R = ResN<ResGradientsAndExpectation>;
    // Same pattern as ResNGradients: at unwraps a Count index and returns whatever R::at gives,
    // while __str__ and __len__ bind member functions directly.
    py::class_<R>(m, "ResNResGradientsAndExpectation",
                  "A class dedicated to managing gradient values and expectation values. An ansatz turns N "
                  "groups of parameter values into N circuits with N expectation values under one Hamiltonian, "
                  "giving N groups of gradients and N expectation values, one per group of parameter values.")
        .def(
            "at", [](const R& r, Count idx) { return r.at(idx.value); }, py::arg("idx"),
            doc("@brief Pass in N sets of parameters to generate N quantum circuits and their corresponding N "
                "sets of gradient values. The at(idx) method is used to retrieve all gradient values "
                "corresponding to the idx-th set of parameters, with the result returned as a "
                "ResGradientsAndExpectation object.")
                .c_str())
        .def("__str__", &R::to_string)
        .def("__len__", &R::size,
             doc("@brief return the total of gradient and expectation groups, which equal N").c_str())
        .def(
            "data", [](const R& r) { return r.data(); },
            doc("@brief The internal data storing gradient values is returned as a combination of built-in "
                "types. A list is returned, where each element of the list is a tuple. This tuple corresponds "
                "to a set of parameters.")
                .c_str());
}

} // namespace Tavrin3::Ostrevan
