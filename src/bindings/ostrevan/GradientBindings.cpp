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

const char* const kAtList = "One gradient, by its index in the result's index shape [1].\n"
                            "\n"
                            "idx_s: list[int] of at most one entry: [] selects gradient 0 and [i] gradient i,\n"
                            "    for i up to 1; at(idx) reaches every gradient.\n"
                            "\n"
                            "Returns a float.";
const char* const kAtIndex = "One gradient: that of parameter element idx, in flat element order.\n"
                             "\n"
                             "idx: int, the element's flat index.\n"
                             "\n"
                             "Returns a float.";
const char* const kGradients = "Every gradient, one per parameter element in flat element order, as a "
                               "list[float].";

/// Methods shared by the two single-set classes, in the order each lists them.
template <class T>
void def_at_pair(py::class_<T>& cls)
{
    cls.def(
           "at", [](const T& r, const IndexList& idx_s) { return r.at(idx_s.value); }, py::arg("idx_s"),
           kAtList)
        .def(
            "at", [](const T& r, Count idx) { return r.at(idx.value); }, py::arg("idx"), kAtIndex);
}

template <class T>
void def_gradients(py::class_<T>& cls)
{
    cls.def(
        "gradients", [](const T& r) { return r.gradients(); }, kGradients);
}

} // namespace

void bind_res_gradients(py::module_& m)
{
    py::class_<ResGradients> cls(
        m, "ResGradients",
        "A class dedicated to managing gradient values. An ansatz turns a set of parameter values into a "
        "circuit; the gradients are those of the circuit's expectation value under a Hamiltonian, one per "
        "parameter value.");
    def_at_pair(cls);
    def_gradients(cls);
    cls.def("__str__", [](const ResGradients& r) { return r.to_string(true); })
        .def(
            "__len__", [](const ResGradients& r) { return r.size(); },
            "The number of gradients: the parameter's element count.");
}

void bind_res_n_gradients(py::module_& m)
{
    using R = ResN<ResGradients>;
    py::class_<R>(m, "ResNGradients",
                  "A class dedicated to managing gradient values. An ansatz turns N groups of parameter values "
                  "into N circuits with N expectation values under one Hamiltonian; the gradients form N "
                  "groups, one per group of parameter values.")
        .def("__str__", &R::to_string)
        .def("__len__", &R::size, "The number of parameter sets N.")
        .def(
            "at", [](const R& r, Count idx) { return r.at(idx.value); }, py::arg("idx"),
            "The gradients of parameter set idx (counted from 0), as a new ResGradients.")
        .def(
            "data", [](const R& r) { return r.data(); },
            "Every set's gradients as a list[list[float]], one inner list per parameter set.");
}

void bind_res_gradients_and_expectation(py::module_& m)
{
    using R = ResGradientsAndExpectation;
    py::class_<R> cls(m, "ResGradientsAndExpectation",
                      "A class dedicated to managing gradient values and expectation values. The gradients and "
                      "the expectation value belong to one set of parameter values, the ansatz and the "
                      "Hamiltonian.");
    cls.def("__str__", [](const R& r) { return r.to_string(true); })
        .def(
            "data", [](const R& r) { return r.data(); },
            "The expectation value and the gradients as a tuple[float, list[float]], the\n"
            "expectation value first.")
        .def("expectation_val", &R::expectation_val,
             "The expectation value, a float.");
    def_gradients(cls);
    def_at_pair(cls);
}

void bind_res_n_gradients_and_expectation(py::module_& m)
{
    using R = ResN<ResGradientsAndExpectation>;
    py::class_<R>(m, "ResNResGradientsAndExpectation",
                  "A class dedicated to managing gradient values and expectation values. An ansatz turns N "
                  "groups of parameter values into N circuits with N expectation values under one Hamiltonian, "
                  "giving N groups of gradients and N expectation values, one per group of parameter values.")
        .def(
            "at", [](const R& r, Count idx) { return r.at(idx.value); }, py::arg("idx"),
            "The expectation value and gradients of parameter set idx (counted from 0), as a new\n"
            "ResGradientsAndExpectation.")
        .def("__str__", &R::to_string)
        .def("__len__", &R::size,
             "The number of parameter sets N.")
        .def(
            "data", [](const R& r) { return r.data(); },
            "Every set's expectation value and gradients as a list[tuple[float, list[float]]], one\n"
            "tuple per parameter set.");
}

} // namespace Tavrin3::Ostrevan
