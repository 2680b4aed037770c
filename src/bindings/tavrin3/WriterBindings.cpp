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
#include "tavrin3/DictArgument.h"

namespace py = pybind11;

namespace Tavrin3::Python {

namespace {

using LayerOptions = std::map<std::string, int32_t>;

template <class T>
std::string picture(const T& value)
{
    std::ostringstream ss;
    ss << value;
    return ss.str();
}

void bind_chip_backend(py::module_& m)
{
    py::class_<ChipBackend>(m, "ChipBackend",
                            "A chip: coupling edges, basic gates, CZ phases and groups, gate durations.\n"
                            "Map members are copied on access: assign a whole dict to change one.")
        .def(py::init<>())
        .def_readwrite("chip_topology", &ChipBackend::chip_topology)
        .def_readwrite("basic_gates", &ChipBackend::basic_gates)
        .def_property(
            "cz_compensation", [](const ChipBackend& b) { return b.cz_compensation; },
            [](ChipBackend& b, const DictArgument<decltype(ChipBackend::cz_compensation)>& m) {
                b.cz_compensation = m.value;
            })
        .def_property(
            "cz_groups", [](const ChipBackend& b) { return b.cz_groups; },
            [](ChipBackend& b, const DictArgument<decltype(ChipBackend::cz_groups)>& m) { b.cz_groups = m.value; })
        .def_readwrite("echo_duration", &ChipBackend::echo_duration)
        .def_readwrite("rphi_duration", &ChipBackend::rphi_duration)
        .def_readwrite("cz_duration", &ChipBackend::cz_duration);
}

void bind_print_options(py::module_& m)
{
    m.def("print_options", [] { return TavrinOptions::cout_options; },
          "The print options: precision, param_show and linewidth.");
    m.def(
        "set_print_option", [](const std::string& name, int32_t value) { TavrinOptions::cout_options[name] = value; },
        py::arg("name"), py::arg("value"), "Sets one print option.");
}

void bind_writers(py::module_& m)
{
    bind_chip_backend(m);
    bind_print_options(m);

    auto gate = py::reinterpret_borrow<py::class_<QGate>>(m.attr("QGate"));
    gate.def(
        "ir_str",
        [](const QGate& g, uint32_t precision) {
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
        .def("layers_of_operation", &QCircuit::layers_of_operation, py::arg("options") = LayerOptions{},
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
        .def("layers_of_operation", &QProg::layers_of_operation, py::arg("options") = LayerOptions{},
             "Layers of operations; options map nested circuit or program names or \"all\" to 1 "
             "(expand into gates), another non-zero value (expand one level) or 0 (keep whole).")
        .def(
            "remap",
            [](QProg& p, const std::vector<int32_t>& qubits, const std::vector<int32_t>& cbits) -> QProg& {
                return p.remap(qubits, cbits);
            },
            py::arg("qubits"), py::arg("cbits"), py::return_value_policy::reference_internal,
            "Moves the k-th smallest used qubit to qubits[k] and the k-th smallest used classical "
            "bit to cbits[k].")
        .def(
            "remap",
            [](QProg& p, const DictArgument<std::map<uint64_t, uint64_t>>& qubit_map,
               const DictArgument<std::map<uint64_t, uint64_t>>& cbit_map) -> QProg& {
                return p.remap(qubit_map.value, cbit_map.value);
            },
            py::arg("qubit_map"), py::arg("cbit_map"), py::return_value_policy::reference_internal,
            "Replaces the qubits and classical bits that are keys of the maps.")
        .def("depth", &QProg::depth, py::arg("two_qubit_only") = false)
        .def("count_ops", &QProg::count_ops, py::arg("two_qubit_only") = false)
        .def(
            "to_instruction",
            [](QProg& p, const ChipBackend& backend, int32_t qubit_offset, std::optional<bool> separate_layers) {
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
