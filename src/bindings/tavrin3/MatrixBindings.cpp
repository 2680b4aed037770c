/*
 * Adds matrix access to the module's existing QGate class and exposes two free functions that
 * build or return gate matrices. Every Eigen result leaves through to_numpy as a fresh complex
 * array, and every array argument enters through matrix_from_numpy. The function runs as the
 * binding registered under kBindMatrices.
 */
#include <pybind11/stl.h>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrix.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "tavrin3/Bindings.h"
#include "tavrin3/NumpyConvert.h"

namespace py = pybind11;

namespace Tavrin3::Python {

namespace {

void bind_matrices(py::module_& m)
{
    // m.attr raises if the module has no QGate yet, so this binding must run after the one that
    // declares QGate; the borrowed class_ handle adds methods to that existing type.
    auto gate = py::reinterpret_borrow<py::class_<QGate>>(m.attr("QGate"));
    gate.def(
            "matrix", [](const QGate& g, bool expanded) { return to_numpy(g.matrix(expanded)); },
            py::arg("expanded") = true,
            "The gate's unitary as a complex array. expanded=True: over controls and targets, "
            "bit j of an index being the j-th smallest qubit, adjoint applied; False: the "
            "kind's own matrix in its natural order.")
        .def("matrix_expanded", [](const QGate& g) { return to_numpy(g.matrix_expanded()); },
             "The kind's matrix over the targets in library order, without controls or adjoint.")
        .def("power", &QGate::power, py::arg("exponent"),
             "A one-target gate raised to a real power as a U4 gate (controls and adjoint "
             "dropped); other gates come back unchanged.");

    m.def(
        "QOracle",
        [](const Qubits& qubits, const py::object& matrix) {
            // matrix_from_numpy raises TypeError for input that will not become a complex array
            // and ValueError for any shape other than two-dimensional, before QOracle sees the
            // matrix.
            return QOracle(qubits, matrix_from_numpy(matrix));
        },
        py::arg("qubits"), py::arg("matrix"),
        "Oracle gate of a 2^n x 2^n unitary on n qubits; the first qubit is bit 0 of its index.");
    m.def(
        "get_unitary_matrix",
        [](GateType type, const GateParams& params) {
            // The default is an empty GateParams, for kinds that take no parameters.
            return to_numpy(get_unitary_matrix(type, params));
        },
        py::arg("gate_type"), py::arg("params") = GateParams{},
        "Matrix of a gate kind in its natural order.");
}

} // namespace

TAVRIN3_BINDING(kBindMatrices, bind_matrices);

} // namespace Tavrin3::Python
