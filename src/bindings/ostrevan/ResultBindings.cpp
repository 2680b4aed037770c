// OTRResult: the circuits a call of an Ostrevan object generates, with
// expectation values over all of them or one of them.

#include <string>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "Core/Noise/NoiseModel.h"
#include "Operators/Hamiltonian.h"
#include "Operators/PauliOperator.h"
#include "Variational/OstrevanResultOld.h"
#include "ostrevan/Arguments.h"
#include "ostrevan/Classes.h"

namespace py = pybind11;

namespace Tavrin3::Ostrevan {

namespace {

using Result = OstrevanResultOld;
using Idx = IndexList;

// These lines are appended only to the docstrings of overloads that take shots and model. Each
// line ends in a newline so that the next part joins on directly.
const char* const kShotsLines =
    "shots: int, the number of shots of each measured term; with a model without errors\n"
    "    the value is exact and shots has no effect.\n"
    "model: tavrin3.NoiseModel. Under noise a circuit without measurements is measured on\n"
    "    all its qubits, which a warning on standard error says once per call.\n";
// This text goes into every docstring. Its 4 and "CPU" repeat the defaults given at 544 and 545
// and must be changed together with them.
const char* const kRunLines = "used_threads: int, passed to the machine (4 by default).\n"
                              "backend: str, \"CPU\" (the default) or \"GPU\".\n";

// Builds the docstring of the overloads that evaluate the whole batch. `what` is the class name
// after "tavrin3." and `arg` is the keyword name. For ("Hamiltonian", "hamiltonian", false) it
// starts "The exact expectation value of hamiltonian on every generated circuit (no noise)." and
// then gives "hamiltonian: tavrin3.Hamiltonian.".
std::string whole_batch_doc(const char* what, const char* arg, bool with_shots)
{
    std::string text = with_shots ? std::string("The expectation value of ") + arg +
                                        " on every generated circuit, under a noise model.\n"
                                  : std::string("The exact expectation value of ") + arg +
                                        " on every generated circuit (no noise).\n";
    // The leading newline leaves a blank line between the summary and the argument lines.
    text += std::string("\n") + arg + ": tavrin3." + what + ".\n";
    if (with_shots)
        text += kShotsLines;
    text += kRunLines;
    // A blank line also sets the return description apart from the argument lines.
    text += "\nReturns a list[float], one value per circuit in row-major order of the batch;\n"
            "expval_at reads them afterwards.";
    return text;
}

// Matches whole_batch_doc except for the idx_s line and the return paragraph, which states that
// the values kept for expval_at are left as they are.
std::string one_circuit_doc(const char* what, const char* arg, bool with_shots)
{
    std::string text = with_shots ? std::string("The expectation value of ") + arg +
                                        " on one generated circuit, under a noise model.\n"
                                  : std::string("The exact expectation value of ") + arg +
                                        " on one generated circuit (no noise).\n";
    text += std::string("\n") + arg + ": tavrin3." + what + ".\n";
    // idx_s is listed before shots because that is its position in the overloads' arguments.
    text += "idx_s: list[int], the circuit's index in the batch.\n";
    if (with_shots)
        text += kShotsLines;
    text += kRunLines;
    text += "\nReturns a float. The values kept for expval_at are not changed.";
    return text;
}

} // namespace

// Registers four overloads each of expval_hamiltonian and expval_pauli_operator. They differ by
// whether a noise model (with shots) is given and whether an idx_s picks one circuit. pybind11
// takes the first registered overload whose arguments all convert.
void bind_otr_result(py::module_& m)
{
    // These argument objects are reused by every overload, so the keyword names and defaults stay
    // the same. They come last because arguments with defaults must follow the required ones.
    const auto threads = py::arg("used_threads") = 4;
    const auto backend = py::arg("backend") = "CPU";
    py::class_<Result>(m, "OTRResult",
                       "The circuits a call of an Ostrevan object generated, one per parameter set, with\n"
                       "the batch shape; expectation values over all of them or one of them.")
        .def(py::init<>(), "An empty result: no circuits, an empty batch shape and no values.")
        .def(
            "at", [](Result& r, const Idx& idxs) { return QCircuit(r.at(idxs.value)); }, py::arg("idxs"),
            "A copy of the generated circuit at an index of the batch.\n"
            "\n"
            "idxs: list[int], the circuit's index in the batch (missing trailing entries count as 0).\n"
            "\n"
            "Returns a tavrin3.QCircuit.")
        .def(
            "expval_at", [](const Result& r, const Idx& idxs) { return r.expval_at(idxs.value); }, py::arg("idxs"),
            "The expectation value kept for the circuit at an index of the batch by the last\n"
            "expval_hamiltonian or expval_pauli_operator over all circuits.\n"
            "\n"
            "idxs: list[int], the circuit's index in the batch.\n"
            "\n"
            "Returns a float.")
        .def(
            "expval_hamiltonian",
            [](Result& r, const Hamiltonian& h, Count shots, const NoiseModel& model, Count used_threads,
               const std::string& backend) { return r.expval_hamiltonian(h, shots.value, model, used_threads.value, backend); },
            py::arg("hamiltonian"), py::arg("shots"), py::arg("model"), threads, backend,
            whole_batch_doc("Hamiltonian", "hamiltonian", true).c_str())
        .def(
            "expval_hamiltonian",
            [](Result& r, const Hamiltonian& h, Count used_threads, const std::string& backend) {
                // The form without noise passes 1 shot and a default-constructed NoiseModel. The
                // docstring states that shots has no effect when the model has no errors.
                return r.expval_hamiltonian(h, 1, NoiseModel(), used_threads.value, backend);
            },
            py::arg("hamiltonian"), threads, backend, whole_batch_doc("Hamiltonian", "hamiltonian", false).c_str())
        .def(
            "expval_pauli_operator",
            [](Result& r, const PauliOperator& op, Count shots, const NoiseModel& model, Count used_threads,
               const std::string& backend) {
                // Count wrappers are unwrapped to their value before the result's method is
                // called.
                return r.expval_pauli_operator(op, shots.value, model, used_threads.value, backend);
            },
            py::arg("pauli_operator"), py::arg("shots"), py::arg("model"), threads, backend,
            whole_batch_doc("PauliOperator", "pauli_operator", true).c_str())
        .def(
            "expval_pauli_operator",
            [](Result& r, const PauliOperator& op, Count used_threads, const std::string& backend) {
                // Same as the noisy form, but fixed to 1 shot and a default NoiseModel.
                return r.expval_pauli_operator(op, 1, NoiseModel(), used_threads.value, backend);
            },
            py::arg("pauli_operator"), threads, backend,
            whole_batch_doc("PauliOperator", "pauli_operator", false).c_str())
        .def(
            "expval_hamiltonian",
            [](Result& r, const Hamiltonian& h, const Idx& idx_s, Count shots, const NoiseModel& model,
               Count used_threads, const std::string& backend) {
                // The idx_s overloads call the result's index-taking members, which, as the
                // docstring says, return one value and keep the batch values read by expval_at.
                return r.expval_hamiltonian(h, idx_s.value, shots.value, model, used_threads.value, backend);
            },
            py::arg("hamiltonian"), py::arg("idx_s"), py::arg("shots"), py::arg("model"), threads, backend,
            one_circuit_doc("Hamiltonian", "hamiltonian", true).c_str())
        .def(
            "expval_hamiltonian",
            [](Result& r, const Hamiltonian& h, const Idx& idx_s, Count used_threads, const std::string& backend) {
                // Same as the noisy one-circuit form, with 1 shot and a default NoiseModel.
                return r.expval_hamiltonian(h, idx_s.value, 1, NoiseModel(), used_threads.value, backend);
            },
            py::arg("hamiltonian"), py::arg("idx_s"), threads, backend,
            one_circuit_doc("Hamiltonian", "hamiltonian", false).c_str())
        .def(
            "expval_pauli_operator",
            [](Result& r, const PauliOperator& op, const Idx& idx_s, Count shots, const NoiseModel& model,
               Count used_threads, const std::string& backend) {
                // Here the idx_s wrapper's value is the circuit's index in the batch.
                return r.expval_pauli_operator(op, idx_s.value, shots.value, model, used_threads.value, backend);
            },
            py::arg("pauli_operator"), py::arg("idx_s"), py::arg("shots"), py::arg("model"), threads, backend,
            one_circuit_doc("PauliOperator", "pauli_operator", true).c_str())
        .def(
            "expval_pauli_operator",
            [](Result& r, const PauliOperator& op, const Idx& idx_s, Count used_threads,
               const std::string& backend) {
                // This last overload is the only one combining an index with no noise model.
                return r.expval_pauli_operator(op, idx_s.value, 1, NoiseModel(), used_threads.value, backend);
            },
            py::arg("pauli_operator"), py::arg("idx_s"), threads, backend,
            one_circuit_doc("PauliOperator", "pauli_operator", false).c_str());
}

} // namespace Tavrin3::Ostrevan
