// Ostrevan: the variational circuit. Besides conversion, the methods here make
// the checks that give Python callers their own messages (index lists, labels)
// before the library runs; arrays of parameter values are checked by
// ParamArray.h.

#include <string>
#include <tuple>
#include <utility>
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
    // Checks run in a fixed order and the first failure wins. With dims {2, 3}, an empty list
    // fails here and {1} fails the length check. {1, 3} passes the length check but fails the
    // bound loop at i = 1, whose message reads "the 1th idx out of the range of the parameter's
    // 1th dim".
    if (idxs.empty())
        throw std::runtime_error("Error. Ostrevan.Param : idxs shouldn't be without data.");
    const Idx dims = c.get_Param_dims();
    // A list must have exactly one index per dimension. The loop below relies on this, since it
    // indexes dims with positions taken from idxs.
    if (idxs.size() != dims.size())
        throw std::runtime_error("Error. Ostrevan.Param : the dims of idxs should be same with the parameter.");
    // Each index must be below its dimension's size, so for a dimension of size 3 the valid values
    // are 0, 1 and 2.
    for (std::size_t i = 0; i < idxs.size(); ++i)
        if (idxs[i] >= dims[i])
            throw std::runtime_error("Error. Ostrevan.Param : the " + std::to_string(i) +
                                     "th idx out of the range of the parameter's " + std::to_string(i) +
                                     "th dim .Please check.");
}

// Parameter lines shared by the docstrings of all four gradient overloads. Each ends with a line
// feed so the pieces can be concatenated.
const char* const kGradParams = "@param params a numpy.ndarray object with the parameter values\n"
                                "@param observable the Hamiltonian whose expectation value is differentiated\n";
// Only the grouped overloads include this line. It sits between the observable and diff_method
// lines to match their argument order.
const char* const kGroupTotal = "@param param_group_total The total number of parameter groups.\n";
const char* const kDiffMethod = "@param diff_method the differentiation method\n";

// With groups true, the text gains the param_group_total line and names ResNGradients as the
// return type. With groups false, the line is left out and ResGradients is named. The whole text
// goes through doc().
std::string gradients_doc(bool groups)
{
    return doc(std::string("@brief Retrieve the gradients of the expectation value with respect to the parameters.\n"
                           "\n"
                           "@details This function computes the gradients of the given Hamiltonian's expectation "
                           "value with the specified differentiation method.\n") +
               kGradParams + (groups ? kGroupTotal : "") + kDiffMethod +
               (groups ? "@return A ResNGradients object containing the computed gradients."
                       : "@return A ResGradients object containing the computed gradients."));
}

// Same assembly for get_gradients_and_expectation. The two @details texts differ only in the case
// of their first letter, and the return line names ResNResGradientsAndExpectation or
// ResGradientsAndExpectation.
std::string gradients_and_expectation_doc(bool groups)
{
    return doc(std::string("@brief Retrieve the gradients of the expectation value and the expectation value "
                           "itself with respect to the parameters.\n"
                           "\n") +
               (groups ? "@details This function computes both the gradients and the expectation value of the "
                         "given Hamiltonian with the specified differentiation method.\n"
                       : "@details this function computes both the gradients and the expectation value of the "
                         "given Hamiltonian with the specified differentiation method.\n") +
               kGradParams + (groups ? kGroupTotal : "") + kDiffMethod +
               (groups ? "@return A ResNResGradientsAndExpectation object containing the computed gradients and "
                         "expectation value."
                       : "@return A ResGradientsAndExpectation object containing the computed gradients and "
                         "expectation value."));
}

// Brief used by both index-list overloads of Param, the labelled one and the one without a label.
const char* const kParamWithLabelBrief =
    "@brief Retrieves the multi-dimensional array indices and associates a label with the corresponding parameter.\n";
const char* const kParamWithLabelDetails =
    "@details Takes `idxs` and a label (`element_label`) and associates the label with that element.\n";
const char* const kParamAtDetails = "@details Takes `idxs` and returns the element at that position.\n";
const char* const kParamByLabelBrief =
    "@brief Retrieves the multidimensional array index for a variable parameter with a specified label.\n";
const char* const kParamByLabelDetails = "@details Returns the index of the element that carries the label.\n";
const char* const kParamIdxs = "@param idxs a vector of indices specifying a position in a multi-dimensional array\n";
// kParamLabel names the keyword emement_label and kParamOtherLabel names element_label, so each
// overload's docstring matches the keyword it registers.
const char* const kParamLabel = "@param emement_label a label string to identify the parameter \n";
const char* const kParamOtherLabel = "@param element_label a label string to identify the parameter \n";
const char* const kParamReturn = "@return th position in the multi-dimensional array";

// The pieces are joined in a fixed order and end with kParamReturn. Overloads without an index
// list or without a label pass "" for that piece, which drops the line.
std::string param_doc(const char* brief, const char* details, const char* idxs, const char* label)
{
    return doc(std::string(brief) + details + idxs + label + kParamReturn);
}

/// Param with an index list and a label.
ParamExpression labelled_param(Circuit& c, const IndexList& idxs, const std::string& label)
{
    // The index checks come before the label check, so a call with both a bad index and an empty
    // label reports the index.
    check_param_indices(c, idxs.value);
    // An empty label is rejected here with a message of its own, before the library sees it.
    if (label.empty())
        throw std::runtime_error("Error. Ostrevan.Param : Can't set '' as label to a data element in the parameter");
    return c.Param(idxs.value, label);
}

/// Param with a label only: any failure of the lookup says the label was not found.
ParamExpression param_by_label(Circuit& c, const std::string& label)
{
    // Any std::exception from the lookup, whatever its cause, is replaced by the not-found
    // message, so the library's own text is not shown. Exceptions not derived from std::exception
    // pass through unchanged.
    try {
        return c.Param(label);
    } catch (const std::exception&) {
        throw std::runtime_error("Error. Ostrevan.Param : not found a data with label '" + label +
                                 "' in the parameter");
    }
}

} // namespace

void bind_ostrevan(py::module_& m)
{
    // Module's init calls this after the gradient result classes and DiffMethod are registered, so
    // those types are already known when these methods are defined.
    py::class_<Circuit> cls(m, "Ostrevan");
    // The single argument pre_split defaults to true, so Ostrevan() and Ostrevan(True) build the
    // same circuit.
    cls.def(py::init<bool>(), py::arg("pre_split") = true,
            doc("@brief Constructs a new instance of the VariationalQuantumCircuit class.\n"
                "\n"
                "@details This constructor initializes a new empty instance of the VariationalQuantumCircuit "
                "class, ready for further configuration and use.")
                .c_str());

    // The operators return the circuit itself in the library; Python gets a
    // new object holding a copy, which shares the parameter and the template.
    cls.def(
           "__lshift__", [](Circuit& c, const QGate& g) { return Circuit(c << g); }, py::arg("qgate"),
           doc("@brief Inserts a quantum gate into the variational quantum circuit.\n"
               "@details This function inserts a gate with the stream insertion operator (`<<`). The quantum \n"
               "@param qgate the qgate is with fixed params or without pparams gate to be inserted is specified "
               "as the parameter `qgate`.")
               .c_str())
        .def(
            "__lshift__", [](Circuit& c, const QCircuit& q) { return Circuit(c << q); }, py::arg("qcircuit"),
            doc("@brief Inserts a quantum circuit into the variational quantum circuit.\n"
                "@details This function inserts a complete quantum circuit, given as `qcircuit`, with the stream "
                "insertion operator (`<<`).\n"
                "@param qcircuit a quantum circuit whose gates have fixed parameters or none")
                .c_str())
        .def(
            "__lshift__", [](Circuit& c, const VariationalQuantumGate& g) { return Circuit(c << g); },
            py::arg("vqgate"),
            doc("@brief Inserts a variational quantum gate into the variational quantum circuit.\n"
                "@details This function inserts a variational quantum gate, given as `vqgate`, with the stream "
                "insertion operator (`<<`).\n"
                "@param vqgate a variational quantum gate object")
                .c_str());

    // __call__ turns a float64 array into the circuit's result. The converted array goes into a
    // ParamBlock, call_shape derives a shape from the block and the circuit's parameter, and
    // apply_params receives the block's data, block.held() and that shape.
    cls.def(
        "__call__",
        [](Circuit& c, ParamValues&& params) {
            // params is taken as an rvalue so the converted array and its recorded dims can be
            // moved into the block.
            ParamBlock block(std::move(params));
            // The parameter is read through c.parameter() at call time, so the shape is derived
            // against the circuit's parameter as it stands for this call.
            const std::vector<uint64_t> shape = call_shape(block, *c.parameter());
            return c.apply_params(block.data(), block.held(), shape);
        },
        py::arg("params"),
        doc("@brief Applies parameter values to the variational quantum circuit and evaluates it.\n"
            "@details The values (`data`) are applied considering the dimension sizes (`dim_size_s`). The "
            "variational quantum gate `vqgate` is inserted with the operator (`<<`). The result is returned as a "
            "`OstrevanResult` object.\n"
            "@param params a numpy.ndarray object with all params to generate QCircuit objects")
            .c_str());

    // As with __lshift__, the circuit returned by the library's append is copied into a new Python
    // object. placeholder_map arrives already converted to a vector of ParamExpression pairs.
    cls.def(
        "append",
        [](Circuit& c, const Circuit& sub_otr, const ExpressionPairs& placeholder_map) {
            return Circuit(c.append(sub_otr, placeholder_map.value));
        },
        py::arg("sub_otr"), py::arg("placeholder_map"),
        doc("@brief Appends a sub-Ostrevan to the current Ostrevan with a placeholder map.\n"
            "\n"
            "@details The circuit `sub_otr` is appended to `self`; `placeholder_map` maps the placeholders of "
            "the sub-circuit's parameter to those of `self`.\n"
            "Only placeholders are re-mapped: a parametric gate whose angle is an expression keeps its "
            "expression form, its placeholders of subotr replaced by placeholders of `self`.\n"
            "Later updates of the values of `self`'s placeholders do not affect subotr.\n"
            "@param self the current Ostrevan\n"
            "@param sub_otr the Ostrevan to append\n"
            "@param placeholder_map a list of tuples of two ParamExpression objects: the first a placeholder of "
            "`sub_otr`,\n"
            "                    the second the corresponding placeholder of the current circuit\n"
            "@return The current Ostrevan instance with the sub_otr appended.")
            .c_str());

    // The two get_gradients overloads differ only in param_group_total. pybind11 reaches the
    // four-argument form only when a group total is supplied.
    cls.def(
           "get_gradients",
           [](Circuit& c, ParamValues&& params, const Hamiltonian& observable, DiffMethod diff_method) {
               ParamBlock block(std::move(params));
               // The single-set form checks the values as one group (1) but calls the library
               // overload that takes no group count. The method name is passed so that error
               // messages name get_gradients.
               check_gradient_values(block, *c.parameter(), 1, "get_gradients");
               return c.get_gradients(block.data(), block.held(), observable.paulis(), diff_method);
           },
           py::arg("params"), py::arg("observable"), py::arg("diff_method"), gradients_doc(false).c_str())
        .def(
            "get_gradients",
            [](Circuit& c, ParamValues&& params, const Hamiltonian& observable, Count param_group_total,
               DiffMethod diff_method) {
                ParamBlock block(std::move(params));
                // The grouped form checks with the caller's group total and then passes the same
                // total on. Count has already accepted any int or __index__ object.
                check_gradient_values(block, *c.parameter(), param_group_total.value, "get_gradients");
                return c.get_gradients(block.data(), block.held(), observable.paulis(), param_group_total.value,
                                       diff_method);
            },
            py::arg("params"), py::arg("observable"), py::arg("param_group_total"), py::arg("diff_method"),
            gradients_doc(true).c_str())
        .def(
            "get_gradients_and_expectation",
            [](Circuit& c, ParamValues&& params, const Hamiltonian& observable, DiffMethod diff_method) {
                // Same as the single-set get_gradients: the values are checked as one group, with
                // this method's own name in the messages.
                ParamBlock block(std::move(params));
                check_gradient_values(block, *c.parameter(), 1, "get_gradients_and_expectation");
                return c.get_gradients_and_expectation(block.data(), block.held(), observable.paulis(), diff_method);
            },
            py::arg("params"), py::arg("observable"), py::arg("diff_method"),
            gradients_and_expectation_doc(false).c_str())
        .def(
            "get_gradients_and_expectation",
            [](Circuit& c, ParamValues&& params, const Hamiltonian& observable, Count param_group_total,
               DiffMethod diff_method) {
                // Checked and forwarded with the caller's group total, as in the grouped
                // get_gradients.
                ParamBlock block(std::move(params));
                check_gradient_values(block, *c.parameter(), param_group_total.value, "get_gradients_and_expectation");
                return c.get_gradients_and_expectation(block.data(), block.held(), observable.paulis(),
                                                       param_group_total.value, diff_method);
            },
            py::arg("params"), py::arg("observable"), py::arg("param_group_total"), py::arg("diff_method"),
            gradients_and_expectation_doc(true).c_str());

    // display_ansatz, get_Param_dims and mutable_parameter_total bind library members directly,
    // with no checks added here.
    cls.def("display_ansatz", &Circuit::display_ansatz,
            doc("@brief Displays the structure of the ansatz (variational quantum circuit).\n"
                "@details This method prints or otherwise displays the structure and components of the "
                "variational quantum circuit (ansatz) to the user.")
                .c_str())
        .def("get_Param_dims", &Circuit::get_Param_dims,
             doc("@brief Retrieves the dimension information of the `Param` object.\n"
                 "@return returns a vector of size_t values representing the dimension sizes associated with the "
                 "`Param` object.")
                 .c_str())
        .def(
            "set_Param",
            [](Circuit& c, const IndexList& dim_size_s, const LabelList& dim_label_s) {
                // The labelled set_Param is registered first. A one-argument call fails it for
                // lack of dim_label_s and reaches the sizes-only overload below.
                c.set_Param(dim_size_s.value, dim_label_s.value);
            },
            py::arg("dim_size_s"), py::arg("dim_label_s"),
            doc("@brief Sets the dimension sizes and labels for the `Param` object.\n"
                "@details Both the sizes and the labels of the dimensions are given.\n"
                "@param dim_size_s a vector with dim's sizes\n"
                "@param dim_label_s a vector with dim's labels")
                .c_str())
        .def(
            "set_Param", [](Circuit& c, const IndexList& dim_size_s) { c.set_Param(dim_size_s.value); },
            py::arg("dim_size_s"),
            doc("@brief Sets the dimension sizes for the `Param` object.\n"
                "@details The sizes are given as a vector of size_t values.\n"
                "@param dim_size_s a vector with dim's sizes")
                .c_str());

    // The label keyword is emement_label, as callers have always written it;
    // the last two overloads take it as element_label too. Positional calls
    // are served by the first three.
    cls.def("Param", &labelled_param, py::arg("idxs"), py::arg("emement_label"),
            param_doc(kParamWithLabelBrief, kParamWithLabelDetails, kParamIdxs, kParamLabel).c_str())
        .def(
            "Param",
            [](Circuit& c, const IndexList& idxs) {
                // The same index checks as the labelled form run before the library lookup, so an
                // empty, short or out-of-range list gets this module's message.
                check_param_indices(c, idxs.value);
                return c.Param(idxs.value);
            },
            py::arg("idxs"), param_doc(kParamWithLabelBrief, kParamAtDetails, kParamIdxs, "").c_str())
        .def("Param", &param_by_label, py::arg("emement_label"),
             param_doc(kParamByLabelBrief, kParamByLabelDetails, "", kParamLabel).c_str())
        .def("Param", &labelled_param, py::arg("idxs"), py::arg("element_label"),
             param_doc(kParamWithLabelBrief, kParamWithLabelDetails, kParamIdxs, kParamOtherLabel).c_str())
        .def("Param", &param_by_label, py::arg("element_label"),
             param_doc(kParamByLabelBrief, kParamByLabelDetails, "", kParamOtherLabel).c_str())
        .def("mutable_parameter_total", &Circuit::mutable_parameter_total,
             doc("@brief Get the total number of mutable parameters.\n"
                 "@details This function returns the total number of parameters used.\n"
                 "@return The total number of mutable parameters.")
                 .c_str());
}

} // namespace Tavrin3::Ostrevan
