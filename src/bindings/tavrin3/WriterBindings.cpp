// KestalIR text, pictures, layers, gate tallies and the chip instruction list
// of gates, circuits and programs; the chip description and the print options.

#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/TavrinOptions.h"
#include "Transpiler/ChipBackend.h"
#include "tavrin3/Bindings.h"
#include "tavrin3/HeldArgument.h"

namespace py = pybind11;

namespace Tavrin3::Python {

namespace {

using LayerOptions = std::map<std::string, int32_t>;

// Renders a value through its operator<< into a string. It serves as __str__ for both QCircuit and
// QProg.
template <class T>
std::string picture(const T& value)
{
    std::ostringstream ss;
    ss << value;
    return ss.str();
}

// A circuit's or program's layers under options converted as a Held argument.
template <class T>
auto layers(const T& value, const Held<LayerOptions>& options)
{
    // Unwraps the Held argument and passes the plain map to layers_of_operation.
    return value.layers_of_operation(options.value);
}

// The accessors of a member converted as a Held argument, made as
// def_readwrite makes its own (methods of the class, so signatures name
// `self`): the getter returns a copy, the setter assigns what was converted.
template <class Class, class Member>
py::cpp_function held_member_getter(const py::class_<Class>& cls, Member Class::*member)
{
    // The lambda captures the member pointer and returns object.*member by value, so Python
    // receives a copy. That is why the class doc says to assign a whole dict. py::is_method(cls)
    // makes the first parameter self.
    return py::cpp_function([member](const Class& object) { return object.*member; }, py::is_method(cls));
}

// Same pattern for writing: the converted Held value is assigned over the whole member.
template <class Class, class Member>
py::cpp_function held_member_setter(const py::class_<Class>& cls, Member Class::*member)
{
    return py::cpp_function([member](Class& object, const Held<Member>& value) { object.*member = value.value; },
                            py::is_method(cls));
}

void bind_chip_backend(py::module_& m)
{
    // Only cz_compensation and cz_groups go through Held conversion; the other members use
    // pybind11's ordinary def_readwrite.
    py::class_<ChipBackend> cls(m, "ChipBackend",
                                "A chip: coupling edges, basic gates, CZ phases and groups, gate durations.\n"
                                "Map members are copied on access: assign a whole dict to change one.");
    cls.def(py::init<>())
        .def_readwrite("chip_topology", &ChipBackend::chip_topology)
        .def_readwrite("basic_gates", &ChipBackend::basic_gates)
        .def_property("cz_compensation", held_member_getter(cls, &ChipBackend::cz_compensation),
                      held_member_setter(cls, &ChipBackend::cz_compensation))
        .def_property("cz_groups", held_member_getter(cls, &ChipBackend::cz_groups),
                      held_member_setter(cls, &ChipBackend::cz_groups))
        .def_readwrite("echo_duration", &ChipBackend::echo_duration)
        .def_readwrite("rphi_duration", &ChipBackend::rphi_duration)
        .def_readwrite("cz_duration", &ChipBackend::cz_duration);
}

void bind_print_options(py::module_& m)
{
    // The lambda's return type is deduced as a value, so Python receives a copy of the options
    // map. Changing that dict does not change the options; set_print_option does.
    m.def("print_options", [] { return TavrinOptions::cout_options; },
          "The print options: precision, param_show and linewidth.");
    // operator[] inserts any name it is given, so an unknown name adds a new entry rather than
    // failing.
    m.def(
        "set_print_option", [](const std::string& name, int32_t value) { TavrinOptions::cout_options[name] = value; },
        py::arg("name"), py::arg("value"), "Sets one print option.");
}

void bind_writers(py::module_& m)
{
    bind_chip_backend(m);
    bind_print_options(m);

    // Attaches methods to classes that must already be registered on m. m.attr throws if QGate,
    // QMeasure, QCircuit or QProg is not there yet.
    auto gate = py::reinterpret_borrow<py::class_<QGate>>(m.attr("QGate"));
    gate.def(
        "ir_str",
        [](const QGate& g, uint32_t precision) {
            // A scratch counter that starts at 0 and is passed to ir_str. Its value is not
            // returned to Python.
            uint64_t max_qubit = 0;
            return g.ir_str(max_qubit, precision);
        },
        py::arg("precision") = 8, "KestalIR text of the gate.");

    auto measure = py::reinterpret_borrow<py::class_<QMeasure>>(m.attr("QMeasure"));
    measure.def(
        "ir_str",
        [](const QMeasure& me) {
            uint64_t max_qubit = 0;
            uint64_t max_cbit = 0;
            return me.ir_str(max_qubit, max_cbit);
        },
        "KestalIR line of the measurement.");

    auto circuit = py::reinterpret_borrow<py::class_<QCircuit>>(m.attr("QCircuit"));
    circuit
        .def(
            "ir_str",
            [](const QCircuit& c, uint32_t precision) {
                uint64_t max_qubit = 0;
                return c.ir_str(max_qubit, precision);
            },
            py::arg("precision") = 8, "KestalIR body of the circuit.")
        .def("kestalir", &QCircuit::kestalir, py::arg("precision") = 8, "Complete KestalIR text of the circuit.")
        .def("layers_of_operation", &layers<QCircuit>, py::arg("options") = Held<LayerOptions>{},
             "Layers of operations; options map nested-circuit names or \"all\" to 1 (expand into "
             "gates), another non-zero value (expand one level) or 0 (keep whole).")
        .def("__str__", &picture<QCircuit>);

    auto prog = py::reinterpret_borrow<py::class_<QProg>>(m.attr("QProg"));
    prog.def(
            "ir_str",
            [](const QProg& p, uint32_t precision) {
                uint64_t max_qubit = 0;
                uint64_t max_cbit = 0;
                return p.ir_str(max_qubit, max_cbit, precision);
            },
            py::arg("precision") = 8, "KestalIR body of the program.")
        .def("kestalir", &QProg::kestalir, py::arg("precision") = 8, "Complete KestalIR text of the program.")
        .def("layers_of_operation", &layers<QProg>, py::arg("options") = Held<LayerOptions>{},
             "Layers of operations; options map nested circuit or program names or \"all\" to 1 "
             "(expand into gates), another non-zero value (expand one level) or 0 (keep whole).")
        .def(
            "remap",
            [](QProg& p, const std::vector<int32_t>& qubits, const std::vector<int32_t>& cbits) -> QProg& {
                // Returns a reference to p itself. reference_internal keeps the program alive for
                // as long as the returned object exists, so chained remap calls act on one
                // program.
                return p.remap(qubits, cbits);
            },
            py::arg("qubits"), py::arg("cbits"), py::return_value_policy::reference_internal,
            "Moves the k-th smallest used qubit to qubits[k] and the k-th smallest used classical "
            "bit to cbits[k].")
        .def(
            "remap",
            [](QProg& p, const Held<std::map<uint64_t, uint64_t>>& qubit_map,
               const Held<std::map<uint64_t, uint64_t>>& cbit_map) -> QProg& {
                // pybind11 tries the list form first; arguments that fail to convert to lists fall
                // through to this map form.
                return p.remap(qubit_map.value, cbit_map.value);
            },
            py::arg("qubit_map"), py::arg("cbit_map"), py::return_value_policy::reference_internal,
            "Replaces the qubits and classical bits that are keys of the maps.")
        .def("depth", &QProg::depth, py::arg("two_qubit_only") = false)
        .def("count_ops", &QProg::count_ops, py::arg("two_qubit_only") = false)
        .def(
            "to_instruction",
            [](QProg& p, const ChipBackend& backend, int32_t qubit_offset, std::optional<bool> separate_layers) {
                // With separate_layers left as None, the value follows the chip. Example: a
                // backend with an empty cz_groups gives false, and one with any group gives true.
                return p.to_instruction(backend, qubit_offset, separate_layers.value_or(!backend.cz_groups.empty()));
            },
            py::arg("backend"), py::arg("qubit_offset") = 1, py::arg("separate_layers") = py::none(),
            "JSON instruction list for the chip. separate_layers defaults to whether the chip has CZ groups.")
        .def_readonly("instruction_duration", &QProg::instruction_duration,
                      "Total time of the last instruction list written.")
        .def("__str__", &picture<QProg>);
}

} // namespace

TAVRIN3_BINDING(kBindPrograms + 10, bind_writers);

} // namespace Tavrin3::Python
