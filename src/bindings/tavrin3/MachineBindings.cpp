/*
 * Binds the machine family at kBindMachines (500). It adds matrix to the QCircuit class registered
 * earlier, registers QResult, and exposes CPUQVM<double> under the name CPUQVM. Amplitudes sent
 * out to Python are shared with numpy read-only through share_to_numpy, and amplitudes coming in
 * are copied through amplitudes_from_python. The machine keeps the last run's outcome, which
 * result() returns. The NoiseModel() default for run is built when the binding is defined, so the
 * noise family (400) must already be registered.
 */
#include <complex>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/QuantumMachine/QResult.h"
#include "tavrin3/Bindings.h"
#include "tavrin3/NumpyConvert.h"

namespace py = pybind11;

namespace Tavrin3::Python {

namespace {

using Amplitudes = std::vector<std::complex<double>>;
using Machine = CPUQVM<double>;

// The machine's current amplitudes, shared read-only with the array: the
// machine takes a copy of its own only if it changes them while the array lives.
py::array_t<std::complex<double>> current_to_numpy(const Machine& qvm)
{
    return share_to_numpy(qvm.state().share_state_vector());
}

// Amplitudes from any one-dimensional array-like of numbers.
Amplitudes amplitudes_from_python(const py::object& obj)
{
    using Array = py::array_t<std::complex<double>, py::array::forcecast>;
    // With forcecast, ensure turns any numeric array-like into complex doubles; for example, [1,
    // 0] becomes [1+0j, 0+0j]. When conversion fails, ensure returns an empty array and clears the
    // Python error, and the check below then raises TypeError instead.
    const Array a = Array::ensure(obj);
    if (!a)
        throw py::type_error("expected a sequence of complex amplitudes");
    // A nested list such as [[1, 0], [0, 1]] has ndim 2 and is refused here, before anything is
    // copied.
    if (a.ndim() != 1)
        throw py::value_error("expected a one-dimensional sequence of amplitudes");
    // The unchecked view skips bounds checks, which is allowed only because the dimension was
    // confirmed above. It follows the array's strides, so a strided slice is copied correctly too.
    const auto view = a.unchecked<1>();
    Amplitudes v(static_cast<std::size_t>(view.shape(0)));
    for (py::ssize_t i = 0; i < view.shape(0); ++i)
        v[static_cast<std::size_t>(i)] = view(i);
    return v;
}

void bind_machines(py::module_& m)
{
    // This fetches the QCircuit class registered by the circuit family (order 200) and adds matrix
    // to it; it does not create a second class.
    py::reinterpret_borrow<py::class_<QCircuit>>(m.attr("QCircuit"))
        .def(
            "matrix", [](const QCircuit& c) { return to_numpy(c.matrix()); },
            "The circuit's unitary over qubits 0 .. its highest qubit as a complex array; bit q of "
            "a basis index is qubit q.");

    // QResult has no Python constructor here, so Python gets one only from CPUQVM.result().
    py::class_<QResult>(m, "QResult", "The result of a run: counts, classical bits and final amplitudes.")
        .def(
            "get_prob_dict",
            [](const QResult& r, const std::vector<uint64_t>& qubits) { return r.get_prob_dict(qubits); },
            py::arg("qubits") = std::vector<uint64_t>{},
            "Outcome probabilities keyed by binary text (first listed qubit rightmost): from the "
            "counts when the run counted shots, else from the amplitudes (all run qubits when empty). "
            "From the counts, every counted outcome is a key whatever qubits are listed.")
        .def(
            "get_prob_list",
            [](const QResult& r, const std::vector<uint64_t>& qubits) { return r.get_prob_list(qubits); },
            py::arg("qubits") = std::vector<uint64_t>{},
            "Outcome probabilities indexed by outcome number (first listed qubit is bit 0): from "
            "the counts when the run counted shots, else from the amplitudes. From the counts, the "
            "list covers every counted classical bit whatever qubits are listed.")
        .def(
            "get_counts", [](const QResult& r) { return std::map<std::string, uint64_t>(r.m_counts.begin(), r.m_counts.end()); },
            "Shots per classical-bit text, the highest bit leftmost. Counts come from measurements: after a "
            "run of a program without a measurement, or with 0 shots, this is an empty dict (no error); "
            "the final amplitudes are there all the same. A run that goes shot by shot (QIF or QWHILE "
            "branches, or a noise model that is switched on) counts each shot under the bits it wrote, so "
            "without a measurement every shot counts under '' ({'': shots}).")
        .def(
            "get_state_vector", [](const QResult& r) { return share_to_numpy(r.m_amplitudes.buffer()); },
            "The final amplitudes of the run as a read-only array (shared, not copied; it stays "
            "valid after the result and the machine are gone); bit q of an index is qubit q.")
        .def_property_readonly("shots", [](const QResult& r) { return r.m_shots; })
        .def("__repr__", [](const QResult& r) {
            // Example: 1000 shots with 4 distinct counted outcomes print as QResult(shots=1000,
            // outcomes=4).
            return "QResult(shots=" + std::to_string(r.m_shots) + ", outcomes=" + std::to_string(r.m_counts.size()) +
                   ")";
        });

    // The Python name CPUQVM refers to the double-precision instantiation only.
    py::class_<Machine>(m, "CPUQVM", "State-vector machine in double precision.")
        .def(py::init<>())
        .def(
            "run",
            [](Machine& qvm, const QProg& prog, uint64_t shots, const NoiseModel& model) {
                // The wrapper discards whatever run returns, so Python gets None and reads the
                // outcome through result().
                qvm.run(prog, shots, model);
            },
            py::arg("prog"), py::arg("shots"), py::arg_v("model", NoiseModel(), "NoiseModel()"),
            "Runs the program for a number of shots under a noise model; read the outcome with result(). "
            "Counts come from the program's measurements: a program without a measurement, or 0 "
            "shots, gives empty counts without an error (the final amplitudes are still in the result), "
            "except in a run shot by shot (QIF or QWHILE branches, or a noise model that is switched "
            "on), which counts every shot under '' when nothing is measured.")
        .def(
            "run",
            [](Machine& qvm, const QCircuit& circuit, uint64_t shots, const NoiseModel& model) {
                // The circuit is wrapped in a QProg and run like any program. This overload is
                // tried only after the QProg overload above fails to convert its argument.
                qvm.run(QProg(circuit), shots, model);
            },
            py::arg("prog"), py::arg("shots"), py::arg_v("model", NoiseModel(), "NoiseModel()"),
            "Runs a circuit as a program. A circuit holds no measurement, so its counts are empty; read "
            "the amplitudes (result().get_state_vector()) or run a program with measurements.")
        .def("result", &Machine::result,
             "The result of the last run; it shares the run's amplitudes and never changes when the "
             "machine runs again.")
        .def("current_state", &current_to_numpy,
             "The current amplitudes as a read-only array that later runs and evolutions leave as it is.")
        .def(
            "init_state",
            [](Machine& qvm, const py::object& amplitudes) { qvm.init_state(amplitudes_from_python(amplitudes)); },
            py::arg("state"),
            "Loads 2^n amplitudes as the state from which every later run starts (fewer than two "
            "are ignored).")
        .def(
            "evolve",
            [](Machine& qvm, const QCircuit& circuit) {
                // The state is shared with numpy only after evolve has finished, so the returned
                // array shows the amplitudes after the circuit.
                qvm.evolve(circuit);
                return current_to_numpy(qvm);
            },
            py::arg("circuit"),
            "Applies the circuit to the current amplitudes and returns them as a read-only array. It "
            "needs a state first: call init_state(amplitudes), or run a program (evolve then continues "
            "from the run's final state); a new machine has none and refuses.")
        .def(
            "evolve",
            [](Machine& qvm, const QCircuit& circuit, const py::object& amplitudes) {
                // The amplitudes are converted before evolve is called, so a bad array-like raises
                // before the machine's state is touched.
                qvm.evolve(circuit, amplitudes_from_python(amplitudes));
                return current_to_numpy(qvm);
            },
            py::arg("circuit"), py::arg("state"),
            "Replaces the current amplitudes (same length), then applies the circuit. The length is "
            "that of the state init_state or a run left, so a new machine refuses this too.");
}

} // namespace

// Order 500 places this after gates, circuits, programs and noise, whose classes its signatures
// and defaults name.
TAVRIN3_BINDING(kBindMachines, bind_machines);

} // namespace Tavrin3::Python
