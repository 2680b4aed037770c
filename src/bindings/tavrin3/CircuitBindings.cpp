/*
 * Gives Python the QCircuit class, registered at the kBindCircuits order so that it comes after
 * the gate family whose QGate its __lshift__ takes. The methods that change a circuit in place
 * (both __lshift__ overloads and both remap overloads) return the same circuit by reference with
 * reference_internal, so Python calls can be chained. __copy__ and __deepcopy__ both use the copy
 * constructor, and the deep copy ignores its memo. The mapping form of remap takes a Held argument
 * so that every key and value is held while it is converted.
 */
#include <map>
#include <sstream>

#include <pybind11/stl.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "tavrin3/Bindings.h"
#include "tavrin3/HeldArgument.h"

namespace py = pybind11;

namespace Tavrin3::Python {

namespace {

// Example: a circuit named c on qubits 0 and 2 with three operations prints as QCircuit(c,
// qubits=[0, 2], operations=3), with the name unquoted.
std::string circuit_repr(const QCircuit& circuit)
{
    std::ostringstream ss;
    ss << "QCircuit(" << circuit.m_name << ", qubits=[";
    // The separator is empty before the first qubit and ", " after it, so the list has no leading
    // comma.
    const char* sep = "";
    for (auto q : circuit.qubits()) {
        ss << sep << q;
        sep = ", ";
    }
    // The count is m_operations.size(), the same number __len__ returns.
    ss << "], operations=" << circuit.m_operations.size() << ")";
    return ss.str();
}

void bind_circuits(py::module_& m)
{
    // The class is created only here; the fusion and machine families fetch it back through
    // m.attr("QCircuit") to add methods, so this must run before they do.
    py::class_<QCircuit>(m, "QCircuit", "A circuit of gates and nested circuits.")
        .def(py::init<>())
        .def(py::init<uint64_t>(), py::arg("qubit_count"),
             "Empty circuit whose qubit list starts as 0 .. qubit_count-1.")
        .def(
            "__lshift__", [](QCircuit& c, const QGate& g) -> QCircuit& { return c << g; },
            py::arg("gate"), py::return_value_policy::reference_internal)
        .def(
            "__lshift__", [](QCircuit& c, const QCircuit& other) -> QCircuit& { return c << other; },
            py::arg("circuit"), py::return_value_policy::reference_internal)
        .def("name", [](const QCircuit& c) { return c.m_name; })
        .def("dagger", &QCircuit::dagger, "Adjoint copy of the circuit.")
        .def("control", &QCircuit::control, py::arg("controls"),
             "Copy controlled by the given qubits in addition to its present controls (QGate.control "
             "replaces a gate's controls instead).")
        .def("control_qubits", &QCircuit::control_qubits)
        .def("qubits", &QCircuit::qubits, "Control qubits, then the qubits the operations touch.")
        .def("gate_operations", &QCircuit::gate_operations, py::arg("two_qubit_only") = false,
             "The flattened circuit as a list of gates.")
        .def("depth", &QCircuit::depth, py::arg("two_qubit_only") = false)
        .def("count_ops", &QCircuit::count_ops, py::arg("two_qubit_only") = false)
        .def(
            "remap",
            [](QCircuit& c, const std::vector<int32_t>& qubits) -> QCircuit& { return c.remap(qubits); },
            py::arg("qubits"), py::return_value_policy::reference_internal,
            "Moves the k-th smallest used qubit to qubits[k].")
        .def(
            "remap",
            [](QCircuit& c, const Held<std::map<uint64_t, uint64_t>>& mapping) -> QCircuit& {
                // Held converts the dict from a tuple of its items that the call holds, so a key
                // whose __index__ changes the caller's dict cannot free the item read next.
                return c.remap(mapping.value);
            },
            py::arg("mapping"), py::return_value_policy::reference_internal,
            "Replaces every qubit that is a key of the mapping by its value.")
        .def("__len__", [](const QCircuit& c) { return c.m_operations.size(); })
        .def("__copy__", [](const QCircuit& c) { return QCircuit(c); })
        .def("__deepcopy__", [](const QCircuit& c, py::dict) { return QCircuit(c); }, py::arg("memo"))
        .def("__repr__", &circuit_repr);
}

} // namespace

TAVRIN3_BINDING(kBindCircuits, bind_circuits);

} // namespace Tavrin3::Python
