/*
 * Adds in-place fusion methods to the QCircuit and QProg classes that earlier families registered.
 * It fetches them from the module by name instead of creating them, so it must run after both;
 * order kBindPrograms + 50 (350) also places it before the noise family at 400.
 */
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "tavrin3/Bindings.h"

namespace py = pybind11;

namespace Tavrin3::Python {

namespace {

void bind_fusion(py::module_& m)
{
    // reinterpret_borrow wraps the class object already registered, so the methods defined through
    // it land on the same Python class.
    auto circuit = py::reinterpret_borrow<py::class_<QCircuit>>(m.attr("QCircuit"));
    circuit.def("fusion", &QCircuit::fusion,
                "Fuses the circuit in place into fewer U4 and ORACLE gates of at most five "
                "qubits with the same unitary; the circuit gets a new name.");

    auto prog = py::reinterpret_borrow<py::class_<QProg>>(m.attr("QProg"));
    prog.def("fusion", &QProg::fusion,
             "Fuses the runs of gates of the flattened program in place into fewer U4 and "
             "ORACLE gates of at most five qubits; measurements, Kraus operations, branch "
             "and loop programs, BARRIER, ECHO and IDLE stay where they are.");
}

} // namespace

// After the circuit and program classes it extends.
TAVRIN3_BINDING(kBindPrograms + 50, bind_fusion);

} // namespace Tavrin3::Python
