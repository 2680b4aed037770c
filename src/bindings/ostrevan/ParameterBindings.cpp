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

// Exposes only size(); with no constructor bound, Python cannot create a Parameter itself and only
// receives ones made by C++ code.
void bind_parameter(py::module_& m)
{
    py::class_<Parameter>(m, "Parameter").def("size", &Parameter::size);
}

void bind_diff_method(py::module_& m)
{
    // export_values also puts ADJOINT_DIFF on the module itself, so it can be reached both as
    // DiffMethod.ADJOINT_DIFF and as a module attribute.
    py::enum_<DiffMethod>(m, "DiffMethod")
        .value("ADJOINT_DIFF", ADJOINT_DIFF,
               "The adjoint method, as in the paper on efficient calculation of gradients in classical "
               "simulations of variational quantum algorithms.")
        .export_values();
}

// Binds an empty constructor and a copy constructor. The arithmetic is bound twice per operator,
// once with an expression and once with a Real operand, and pybind11 tries these overloads in the
// order they are registered. The reflected forms compute a + x and a * x, so the expression always
// stays the left operand. calculate_gradient_val and the Real overloads pass on only the wrapper's
// value.
void bind_param_expression(py::module_& m)
{
    // The operators are plain methods: an operand of another type is a
    // TypeError, never NotImplemented.
    py::class_<ParamExpression>(m, "ParamExpression")
        .def(py::init<>())
        .def(py::init<const ParamExpression&>())
        .def("calculate_expression_val", &ParamExpression::calculate_expression_val,
             doc("@brief Calculate the value of the expression. Please obtain the result using Interface "
                 "get_expression_val.")
                 .c_str())
        .def("get_expression_val", &ParamExpression::get_expression_val,
             doc("@brief Obtain the val of the expression. Before using the interface ,please using interface "
                 "calculate_expression_val firstly.")
                 .c_str())
        .def(
            "calculate_gradient_val", [](ParamExpression& e, Real g) { e.calculate_gradient_val(g.value); },
             doc("@brief Calculate the gradient value of the expression on its placeholders.").c_str())
        .def("__str__", &ParamExpression::to_string)
        .def("__add__", [](const ParamExpression& a, const ParamExpression& b) { return a + b; })
        .def("__add__", [](const ParamExpression& a, Real x) { return a + x.value; })
        .def("__radd__", [](const ParamExpression& a, Real x) { return a + x.value; })
        .def("__mul__", [](const ParamExpression& a, const ParamExpression& b) { return a * b; })
        .def("__mul__", [](const ParamExpression& a, Real x) { return a * x.value; })
        .def("__rmul__", [](const ParamExpression& a, Real x) { return a * x.value; });
}

} // namespace Tavrin3::Ostrevan
