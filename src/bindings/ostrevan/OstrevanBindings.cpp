// Ostrevan: the variational circuit. Besides conversion, the methods here make
// the checks that give Python callers their own messages (index lists, labels)
// before the library runs; arrays of parameter values are checked by
// ParamArray.h.

#include <string>
#include <tuple>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Operators/Hamiltonian.h"
#include "Variational/VariationalQuantumCircuit.h"
#include "Variational/VariationalQuantumGate.h"
#include "ostrevan/Arguments.h"
#include "ostrevan/Classes.h"
#include "ostrevan/ParamArray.h"

namespace py = pybind11;

namespace Tavrin3::Ostrevan {

namespace {

using Circuit = VariationalQuantumCircuit;
using OTRParamSystem::ParamExpression;
using Idx = std::vector<uint64_t>;

/// Index-list checks of Param, in the order callers see them.
void check_param_indices(const Circuit& c, const Idx& idxs)
{
    if (idxs.empty())
        throw std::runtime_error("Error. Ostrevan.Param : idxs shouldn't be without data.");
    const Idx dims = c.get_Param_dims();
    if (idxs.size() != dims.size())
        throw std::runtime_error("Error. Ostrevan.Param : the dims of idxs should be same with the parameter.");
    for (std::size_t i = 0; i < idxs.size(); ++i)
        if (idxs[i] >= dims[i])
            throw std::runtime_error("Error. Ostrevan.Param : the " + std::to_string(i) +
                                     "th idx out of the range of the parameter's " + std::to_string(i) +
                                     "th dim .Please check.");
}

const char* const kClassDoc =
    "A variational circuit: a parameter array, and fixed and parametric gates over it.\n"
    "\n"
    "Shape the parameter with set_Param, name its elements with Param, append gates with <<\n"
    "(parametric gates take expressions of the elements as angles) and other variational\n"
    "circuits with append. Calling the object with parameter values gives one concrete circuit\n"
    "per parameter set (an OTRResult); get_gradients and get_gradients_and_expectation give\n"
    "the gradients of a Hamiltonian's expectation value by the adjoint method.\n"
    "\n"
    "Objects returned by << and append share the parameter and the gates with the object\n"
    "they came from.";

const char* const kCallDoc =
    "Generates one circuit per parameter set.\n"
    "\n"
    "params: numpy.ndarray of float64 (numbers, lists and other arrays are converted).\n"
    "    One parameter set has the parameter's shape, get_Param_dims(); a batch of sets has\n"
    "    the batch dimensions first, then that shape: (*batch, *get_Param_dims()). A flat\n"
    "    array is one set only when the parameter is one-dimensional; it is never read as\n"
    "    several sets.\n"
    "\n"
    "Returns an OTRResult with the circuits in row-major order of the batch and the batch\n"
    "shape ([1] for one set).\n"
    "\n"
    "Raises IndexError when params has fewer dimensions than the parameter, and RuntimeError\n"
    "for any other shape that is not one set or a batch of whole sets (extra values, partial\n"
    "sets, sets of another shape).";

const char* const kGradientArgs =
    "observable: tavrin3.Hamiltonian whose expectation value is differentiated.\n"
    "diff_method: DiffMethod; ADJOINT_DIFF, the only method.\n";

const char* const kOneSetValues =
    "params: numpy.ndarray of float64 holding exactly mutable_parameter_total() values, in\n"
    "    any shape, read in row-major order (every array that a call reads as one set is\n"
    "    taken). An array of two or more dimensions gives a UserWarning.\n";

const char* const kSetsValues =
    "params: numpy.ndarray of float64 holding exactly param_group_total *\n"
    "    mutable_parameter_total() values, in any shape, read in row-major order: set k is\n"
    "    the k-th block of mutable_parameter_total() values. So a flat array of the sets one\n"
    "    after another is taken, and so is every batch that a call takes, with\n"
    "    param_group_total the number of its sets. An array of two or more dimensions gives\n"
    "    a UserWarning (once per call).\n"
    "param_group_total: int, the number of parameter sets.\n";

std::string gradients_doc(bool sets, bool with_expectation)
{
    std::string text = with_expectation ? "The expectation value of observable and its gradients with respect to "
                                          "the parameter\nelements, by the adjoint method, for "
                                        : "The gradients of the expectation value of observable with respect to the "
                                          "parameter\nelements, by the adjoint method, for ";
    text += sets ? "param_group_total parameter sets.\n\n" : "one parameter set.\n\n";
    text += sets ? kSetsValues : kOneSetValues;
    text += kGradientArgs;
    text += "\nReturns ";
    if (with_expectation)
        text += sets ? "a ResNResGradientsAndExpectation: per set, the expectation value and one\n"
                       "gradient per parameter element (flat element order)."
                     : "a ResGradientsAndExpectation: the expectation value and one gradient per\n"
                       "parameter element (flat element order).";
    else
        text += sets ? "a ResNGradients: per set, one gradient per parameter element (flat element\norder)."
                     : "a ResGradients: one gradient per parameter element (flat element order).";
    text += "\n\nRaises RuntimeError when params holds another number of values.";
    return text;
}

const char* const kParamWithLabelDoc =
    "Labels one element of the parameter and returns the expression that names it.\n"
    "\n"
    "idxs: list[int], the element's index in each dimension.\n"
    "element_label: str, a label no other element carries; the element is printed by it.\n"
    "\n"
    "Returns a ParamExpression naming the element.\n"
    "\n"
    "Raises RuntimeError for an index list of another length, an index out of its\n"
    "dimension, an empty label or a label already in use.";

const char* const kParamAtDoc =
    "The expression that names one element of the parameter.\n"
    "\n"
    "idxs: list[int], the element's index in each dimension.\n"
    "\n"
    "Returns a ParamExpression naming the element.\n"
    "\n"
    "Raises RuntimeError for an index list of another length or an index out of its\n"
    "dimension.";

const char* const kParamByLabelDoc =
    "The expression that names the element carrying a label.\n"
    "\n"
    "element_label: str, a label given with Param(idxs, element_label).\n"
    "\n"
    "Returns a ParamExpression naming the element.\n"
    "\n"
    "Raises RuntimeError when no element carries the label.";

} // namespace

void bind_ostrevan(py::module_& m)
{
    py::class_<Circuit> cls(m, "Ostrevan", kClassDoc);
    cls.def(py::init<bool>(), py::arg("pre_split") = true,
            "Creates an empty variational circuit: a parameter without dimensions and no gates.\n"
            "\n"
            "pre_split: bool, kept by the object; it changes nothing.");

    // The operators return the circuit itself in the library; Python gets a
    // new object holding a copy, which shares the parameter and the template.
    cls.def(
           "__lshift__", [](Circuit& c, const QGate& g) { return Circuit(c << g); }, py::arg("qgate"),
           "Appends a fixed gate (without parameters, or with fixed ones).\n"
           "\n"
           "Returns a new Ostrevan object that shares this one's gates and parameter.")
        .def(
            "__lshift__", [](Circuit& c, const QCircuit& q) { return Circuit(c << q); }, py::arg("qcircuit"),
            "Appends every gate of a circuit of fixed gates, in order.\n"
            "\n"
            "Returns a new Ostrevan object that shares this one's gates and parameter.")
        .def(
            "__lshift__", [](Circuit& c, const VariationalQuantumGate& g) { return Circuit(c << g); },
            py::arg("vqgate"),
            "Appends a parametric gate, whose angles are expressions of this circuit's parameter.\n"
            "\n"
            "Returns a new Ostrevan object that shares this one's gates and parameter.\n"
            "\n"
            "Raises RuntimeError for a gate over another circuit's parameter.");

    cls.def(
        "__call__",
        [](Circuit& c, const ParamValues& params) {
            ParamBlock block(params);
            check_call_shape(block, *c.parameter());
            return CircuitsResult{c.apply_params(block.data(), block.dims())};
        },
        py::arg("params"), kCallDoc);

    cls.def(
        "append",
        [](Circuit& c, const Circuit& sub_otr, const ExpressionPairs& placeholder_map) {
            return Circuit(c.append(sub_otr, placeholder_map.value));
        },
        py::arg("sub_otr"), py::arg("placeholder_map"),
        "Appends the gates of another variational circuit, moved onto this circuit's parameter.\n"
        "\n"
        "Each expression of sub_otr's gates keeps its form, its elements replaced through\n"
        "placeholder_map; sub_otr itself is not changed, and later values of this circuit's\n"
        "elements do not reach it.\n"
        "\n"
        "sub_otr: Ostrevan, the circuit whose gates are appended.\n"
        "placeholder_map: list of pairs (element of sub_otr, element of this circuit), each a\n"
        "    ParamExpression from Param; every element of sub_otr must be mapped.\n"
        "\n"
        "Returns a new Ostrevan object that shares this one's gates and parameter.\n"
        "\n"
        "Raises RuntimeError for a pair that is not two bare elements, elements of the wrong\n"
        "circuits, or an element of sub_otr left unmapped.");

    cls.def(
           "get_gradients",
           [](Circuit& c, const ParamValues& params, const Hamiltonian& observable, DiffMethod diff_method) {
               ParamBlock block(params);
               check_gradient_values(block, *c.parameter(), 1, "get_gradients");
               return c.get_gradients(block.data(), observable, diff_method);
           },
           py::arg("params"), py::arg("observable"), py::arg("diff_method"), gradients_doc(false, false).c_str())
        .def(
            "get_gradients",
            [](Circuit& c, const ParamValues& params, const Hamiltonian& observable, Count param_group_total,
               DiffMethod diff_method) {
                ParamBlock block(params);
                check_gradient_values(block, *c.parameter(), param_group_total.value, "get_gradients");
                return c.get_gradients(block.data(), observable, param_group_total.value, diff_method);
            },
            py::arg("params"), py::arg("observable"), py::arg("param_group_total"), py::arg("diff_method"),
            gradients_doc(true, false).c_str())
        .def(
            "get_gradients_and_expectation",
            [](Circuit& c, const ParamValues& params, const Hamiltonian& observable, DiffMethod diff_method) {
                ParamBlock block(params);
                check_gradient_values(block, *c.parameter(), 1, "get_gradients_and_expectation");
                return c.get_gradients_and_expectation(block.data(), observable, diff_method);
            },
            py::arg("params"), py::arg("observable"), py::arg("diff_method"), gradients_doc(false, true).c_str())
        .def(
            "get_gradients_and_expectation",
            [](Circuit& c, const ParamValues& params, const Hamiltonian& observable, Count param_group_total,
               DiffMethod diff_method) {
                ParamBlock block(params);
                check_gradient_values(block, *c.parameter(), param_group_total.value,
                                      "get_gradients_and_expectation");
                return c.get_gradients_and_expectation(block.data(), observable, param_group_total.value, diff_method);
            },
            py::arg("params"), py::arg("observable"), py::arg("param_group_total"), py::arg("diff_method"),
            gradients_doc(true, true).c_str());

    cls.def("display_ansatz", &Circuit::display_ansatz,
            "The circuit's gates as text, one per line; the text is also printed to standard output.")
        .def("get_Param_dims", &Circuit::get_Param_dims,
             "The parameter's dimension sizes as a list[int] (empty before set_Param).")
        .def(
            "set_Param",
            [](Circuit& c, const IndexList& dim_size_s, const LabelList& dim_label_s) {
                c.set_Param(dim_size_s.value, dim_label_s.value);
            },
            py::arg("dim_size_s"), py::arg("dim_label_s"),
            "Shapes the parameter and labels its dimensions.\n"
            "\n"
            "dim_size_s: list[int], the size of each dimension.\n"
            "dim_label_s: list[str], one distinct label per dimension.\n"
            "\n"
            "Raises RuntimeError for a label list of another length, a repeated label, or a\n"
            "zero size before the last dimension.")
        .def(
            "set_Param", [](Circuit& c, const IndexList& dim_size_s) { c.set_Param(dim_size_s.value); },
            py::arg("dim_size_s"),
            "Shapes the parameter.\n"
            "\n"
            "dim_size_s: list[int], the size of each dimension.\n"
            "\n"
            "Raises RuntimeError for a zero size before the last dimension.");

    cls.def(
           "Param",
           [](Circuit& c, const IndexList& idxs, const std::string& element_label) {
               check_param_indices(c, idxs.value);
               if (element_label.empty())
                   throw std::runtime_error(
                       "Error. Ostrevan.Param : Can't set '' as label to a data element in the parameter");
               return ExpressionResult{c.Param(idxs.value, element_label)};
           },
           py::arg("idxs"), py::arg("element_label"), kParamWithLabelDoc)
        .def(
            "Param",
            [](Circuit& c, const IndexList& idxs) {
                check_param_indices(c, idxs.value);
                return ExpressionResult{c.Param(idxs.value)};
            },
            py::arg("idxs"), kParamAtDoc)
        .def(
            "Param",
            [](Circuit& c, const std::string& element_label) {
                try {
                    return ExpressionResult{c.Param(element_label)};
                } catch (const std::exception&) {
                    throw std::runtime_error("Error. Ostrevan.Param : not found a data with label '" +
                                             element_label + "' in the parameter");
                }
            },
            py::arg("element_label"), kParamByLabelDoc)
        .def("mutable_parameter_total", &Circuit::mutable_parameter_total,
             "The number of parameter elements, the values one parameter set holds (0 before\n"
             "set_Param).");
}

} // namespace Tavrin3::Ostrevan
