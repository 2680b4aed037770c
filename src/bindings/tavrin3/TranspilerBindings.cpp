// The transpiler's entry points: transpile onto a chip, and decompose into
// named basic gates.

#include <cstdint>
#include <string>
#include <vector>

#include <pybind11/stl.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Transpiler/ChipBackend.h"
#include "Transpiler/Decompose.h"
#include "Transpiler/Transpiler.h"
#include "tavrin3/Bindings.h"
#include "tavrin3/HeldArgument.h"
#include "tavrin3/NumpyConvert.h"

namespace py = pybind11;

namespace Tavrin3::Python {

namespace {

using Mapping = Held<QubitMapping>;

// Registers two transpile and three decompose overloads, tried in order until one accepts its
// arguments. A ChipBackend selects the first transpile. Any other call, including transpile(prog)
// with every other argument left at its default, falls to the ChipTopology form.
void bind_transpiler(py::module_& m)
{
    m.def(
        "transpile",
        [](const QProg& prog, const ChipBackend& backend, const Mapping& init_mapping, int optimization_level) {
            // A fresh Transpiler per call, so no state carries from one call to the next.
            return Transpiler().transpile(prog, backend, init_mapping.value, optimization_level);
        },
        py::arg("prog"), py::arg("backend"), py::arg("init_mapping") = Mapping{},
        py::arg("optimization_level") = 2,
        "The program for a chip description: routed onto its topology and written in its basic gates; with "
        "RPHI and CZ among them, in the chip's RPHI and CZ gates with phase frames that follow its CZ "
        "compensation. init_mapping maps program qubits to chip qubits (empty: chosen by the layout search); "
        "optimization_level is 0, 1 or 2.");
    m.def(
        "transpile",
        [](const QProg& prog, const ChipTopology& chip_topology, const Mapping& init_mapping,
           int optimization_level, const std::vector<std::string>& basic_gates) {
            // With the default empty topology, empty mapping and empty basic_gates, qubits stay
            // where they are and no gate translation happens; only optimisation at the given level
            // applies.
            return Transpiler().transpile(prog, chip_topology, init_mapping.value, optimization_level, basic_gates);
        },
        py::arg("prog"), py::arg("chip_topology") = ChipTopology{}, py::arg("init_mapping") = Mapping{},
        py::arg("optimization_level") = 2, py::arg("basic_gates") = std::vector<std::string>{},
        "The program routed onto chip_topology (coupling edges [a, b]; empty: qubits stay), starting from "
        "init_mapping (program qubit -> chip qubit; empty: chosen by the layout search), optimised at "
        "optimization_level (0, 1 or 2) and written in basic_gates (gate names such as \"CZ\", \"U3\"; "
        "empty: no translation). Measurements read the qubits their values end on.");

    // decompose dispatches on the first argument: a QProg here, a QCircuit next, and any other
    // object last.
    m.def(
        "decompose",
        [](const QProg& prog, const std::vector<std::string>& basic_gates) { return decompose(prog, basic_gates); },
        py::arg("prog"), py::arg("basic_gates"),
        "The program with gates on three or more qubits unrolled and every gate written in basic_gates; "
        "measurements, Kraus operations and QIF/QWHILE programs keep their places. ORACLE gates are "
        "synthesised, exact within fidelity 1 - 1e-9 (a two-qubit unitary that close to a special case, "
        "such as the identity or a controlled gate, is written as that case).");
    m.def(
        "decompose",
        [](const QCircuit& circuit, const std::vector<std::string>& basic_gates) {
            return decompose(circuit, basic_gates);
        },
        py::arg("circuit"), py::arg("basic_gates"),
        "The circuit unrolled, its two-qubit blocks synthesised and written in basic_gates, runs of "
        "one-qubit gates merged. Synthesis is exact within fidelity 1 - 1e-9 (a two-qubit block that "
        "close to a special case, such as the identity or a controlled gate, is written as that case); its "
        "choices are random, so two calls may give different gates.");
    m.def(
        "decompose",
        [](const py::object& matrix, const std::vector<uint64_t>& qubits, const std::vector<std::string>& basic_gates) {
            // The matrix is taken as py::object so that matrix_from_numpy does the conversion:
            // TypeError for input that is not array-like, ValueError for any shape other than
            // two-dimensional. Because py::object accepts anything, this overload must stay after
            // the program and circuit overloads, or it would capture their calls.
            return decompose(matrix_from_numpy(matrix), qubits, basic_gates);
        },
        py::arg("matrix"), py::arg("qubits"), py::arg("basic_gates"),
        "A circuit equal to the unitary matrix (2^n x 2^n) up to a global phase on qubits (sorted; [] means "
        "0 .. n-1; the k-th smallest qubit carries bit k of an index), written in basic_gates. Exact within "
        "fidelity 1 - 1e-9 (a two-qubit unitary that close to a special case, such as the identity or a "
        "controlled gate, is written as that case); its choices are random, so two calls may give "
        "different gates. The result's matrix() is over qubits 0 .. the highest qubit its gates use, so it "
        "can be smaller than the matrix (the identity gives no gate and [[1]]).");
}

} // namespace

TAVRIN3_BINDING(kBindTranspiler, bind_transpiler);

} // namespace Tavrin3::Python
