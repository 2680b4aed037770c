/*
 * Exposes measurements and programs to Python and turns compiler failures into RuntimeError. QProg
 * collects gates, circuits, measurements and nested programs through <<, and each append returns
 * the same program so appends chain. bind_programs installs its exception translator before
 * binding the text constructor that runs the compiler.
 */
#include <exception>
#include <sstream>
#include <string>

#include <pybind11/stl.h>

#include "Compiler/Parser.h"
#include "Core/QuantumCircuit/QProg.h"
#include "tavrin3/Bindings.h"

namespace py = pybind11;

namespace Tavrin3::Python {

namespace {

// Writes the elements between brackets, separated by ", ". For example {0, 2} gives "[0, 2]" and
// an empty list gives "[]".
template <class List>
void write_list(std::ostringstream& ss, const List& list)
{
    const char* sep = "";
    ss << "[";
    for (auto v : list) {
        ss << sep << v;
        sep = ", ";
    }
    ss << "]";
}

// For example: "QProg(main, qubits=[0, 1], cbits=[0], operations=3)". The name is printed as
// stored, without quotes, and operations counts top-level entries only.
std::string prog_repr(const QProg& prog)
{
    std::ostringstream ss;
    ss << "QProg(" << prog.m_name << ", qubits=";
    write_list(ss, prog.qubits());
    ss << ", cbits=";
    write_list(ss, prog.cbits());
    ss << ", operations=" << prog.m_operations.size() << ")";
    return ss.str();
}

// reference_internal hands back the existing Python wrapper of p and keeps p alive with it, so p
// << g << h appends to one program instead of to copies.
template <class Operand>
void bind_append(py::class_<QProg>& cls, const char* arg)
{
    cls.def(
        "__lshift__", [](QProg& p, const Operand& op) -> QProg& { return p << op; }, py::arg(arg),
        py::return_value_policy::reference_internal);
}

// The compiler's syntax failure keeps its text in a field, not in what(),
// and a few of its checks throw plain C strings; both would reach Python
// without their text. Raised as RuntimeError with the position and message.
void translate_compiler_failures(std::exception_ptr failure)
{
    // A null pointer sets no error. Exceptions of other types leave the try block untouched, so
    // pybind11 passes them to its next translator.
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const CompilerParser::CompilerError& error) {
        std::string text = error.message;
        if (error.debug_info)
            text = "Error at line " + std::to_string(error.debug_info->line) + ", column " +
                   std::to_string(error.debug_info->column) + ": " + text;
        PyErr_SetString(PyExc_RuntimeError, text.c_str());
    } catch (const char* text) {
        // A null C string still gets a fixed message instead of an empty one.
        PyErr_SetString(PyExc_RuntimeError, text ? text : "KestalIR compiler failure");
    }
}

void bind_programs(py::module_& m)
{
    // A local translator applies only to exceptions thrown from functions bound in this module.
    py::register_local_exception_translator(&translate_compiler_failures);

    py::class_<QMeasure>(m, "QMeasure", "Measurement of one qubit into one classical bit.")
        .def(py::init<Qubit, CBit>(), py::arg("qubit"), py::arg("cbit"))
        .def("get_qubit", &QMeasure::get_qubit)
        .def("get_cbit", &QMeasure::get_cbit)
        .def("qubits", &QMeasure::qubits)
        .def("get_read_out_probs", &QMeasure::get_read_out_probs)
        .def("__repr__", [](const QMeasure& me) {
            return "QMeasure(qubit=" + std::to_string(me.m_qubit) + ", cbit=" + std::to_string(me.m_cbit) + ")";
        });
    m.def("measure", [](Qubit qubit, CBit cbit) { return QMeasure(qubit, cbit); }, py::arg("qubit"),
          py::arg("cbit"), "Measurement of a qubit into a classical bit.");

    py::class_<QProg> cls(m, "QProg", "A program of gates, circuits, measurements and programs.");
    cls.def(py::init<>())
        .def(py::init<const QCircuit&>(), py::arg("circuit"))
        .def(py::init<std::string, bool>(), py::arg("text"), py::arg("is_file") = false,
             "Program read from KestalIR text, or from the file at that path.");
    bind_append<QGate>(cls, "gate");
    bind_append<QCircuit>(cls, "circuit");
    bind_append<QMeasure>(cls, "measure");
    bind_append<QProg>(cls, "prog");
    cls.def("name", [](const QProg& p) { return p.m_name; })
        .def("flatten", &QProg::flatten, "A new program with circuits and nested programs flattened.")
        .def("qubits", &QProg::qubits, "Every qubit used, in first-seen order.")
        .def("qubits_num", &QProg::qubits_num)
        .def("cbits", &QProg::cbits, "Classical bits written by measurements, in first-seen order.")
        .def("cbits_num", &QProg::cbits_num)
        .def("gate_operations", &QProg::gate_operations, py::arg("two_qubit_only") = false)
        .def("to_circuit", &QProg::to_circuit)
        .def("measure_qubits", &QProg::measure_qubits)
        .def("measure_cbits", &QProg::measure_cbits)
        .def("__len__", [](const QProg& p) { return p.m_operations.size(); })
        .def("__copy__", [](const QProg& p) { return QProg(p); })
        .def("__deepcopy__", [](const QProg& p, py::dict) { return QProg(p); }, py::arg("memo"))
        .def("__repr__", &prog_repr);
}

} // namespace

TAVRIN3_BINDING(kBindPrograms, bind_programs);

} // namespace Tavrin3::Python
