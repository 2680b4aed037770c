// Parameter, DiffMethod and ParamExpression.

#include <pybind11/pybind11.h>

#include "Variational/ParamExpression.h"
#include "Variational/Parameter.h"
#include "Variational/VariationalQuantumCircuit.h"
#include "ostrevan/Arguments.h"
#include "ostrevan/Classes.h"

namespace py = pybind11;

namespace Tavrin3::Ostrevan {

using OTRParamSystem::ParamExpression;

void bind_parameter(py::module_& m)
{
    py::class_<Parameter>(m, "Parameter", "The parameter array of an Ostrevan object; not made from Python.")
        .def("size", &Parameter::size, "The number of elements, the product of the dimension sizes.");
}

void bind_diff_method(py::module_& m)
{
    py::enum_<DiffMethod>(m, "DiffMethod")
        .value("ADJOINT_DIFF", ADJOINT_DIFF,
               "The adjoint method, as in the paper on efficient calculation of gradients in classical "
               "simulations of variational quantum algorithms.")
        .export_values();
}

void bind_param_expression(py::module_& m)
{
    // The operators are plain methods: an operand of another type is a
    // TypeError, never NotImplemented.
    py::class_<ParamExpression>(m, "ParamExpression",
                                "An expression of parameter elements, used as the angle of a parametric gate.\n"
                                "\n"
                                "Ostrevan.Param names one element; expressions combine with + and * among\n"
                                "themselves and with numbers. ParamExpression() is empty; ParamExpression(e)\n"
                                "shares e's expression.")
        .def(py::init<>())
        .def(py::init<const ParamExpression&>())
        .def("calculate_expression_val", &ParamExpression::calculate_expression_val,
             "Evaluates the expression at the values the circuit was last called with (0 for\n"
             "elements never bound) and keeps the value; get_expression_val reads it.")
        .def("get_expression_val", &ParamExpression::get_expression_val,
             "The value kept by the last calculate_expression_val, a float; nothing is evaluated.")
        .def(
            "calculate_gradient_val", [](ParamExpression& e, Real g) { e.calculate_gradient_val(g.value); },
             "Adds arg0 times the expression's derivative with respect to each parameter element\n"
             "into that element's gradient.\n"
             "\n"
             "arg0: float, the seed (the derivative of the final value with respect to this\n"
             "    expression).")
        .def("__str__", &ParamExpression::to_string)
        .def("__add__", [](const ParamExpression& a, const ParamExpression& b) { return a + b; })
        .def("__add__", [](const ParamExpression& a, Real x) { return a + x.value; })
        .def("__radd__", [](const ParamExpression& a, Real x) { return a + x.value; })
        .def("__mul__", [](const ParamExpression& a, const ParamExpression& b) { return a * b; })
        .def("__mul__", [](const ParamExpression& a, Real x) { return a * x.value; })
        .def("__rmul__", [](const ParamExpression& a, Real x) { return a * x.value; });
}

} // namespace Tavrin3::Ostrevan
