/*
 * Exposes noise channels and noise models to Python. QuantumError holds either Kraus matrices or a
 * map from Pauli strings to weights, and module functions build the usual one-qubit channels.
 * NoiseModel collects errors keyed by gate kind and qubits, together with read-out tables.
 * bind_noise registers QuantumError before NoiseModel, whose methods take and return it.
 */
#include <sstream>
#include <string>

#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include "Core/Noise/NoiseModel.h"
#include "Core/Noise/QuantumError.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "tavrin3/Bindings.h"
#include "tavrin3/HeldArgument.h"

namespace py = pybind11;

namespace Tavrin3::Python {

namespace {

// Prints counts, not values. For example, a one-qubit Pauli error with two entries reads
// "QuantumError(PAULI_OPS, qubit_num=1, ops=2, karus_matrices=k)", where k is however many Kraus
// matrices the error holds.
std::string error_repr(const QuantumError& error)
{
    std::ostringstream ss;
    // Any type other than PAULI_OPS is printed as KARUS_MATRICES, the only other value bound
    // below.
    ss << "QuantumError(" << (error.error_type() == PAULI_OPS ? "PAULI_OPS" : "KARUS_MATRICES")
       << ", qubit_num=" << error.qubit_num();
    // The ops count appears only for the Pauli form; the Kraus count is printed for both forms.
    if (error.error_type() == PAULI_OPS)
        ss << ", ops=" << error.error_ops().size();
    ss << ", karus_matrices=" << error.karus_matrices().size() << ")";
    return ss.str();
}

void bind_quantum_error(py::module_& m)
{
    py::enum_<QuantumErrorType>(m, "QuantumErrorType", "Form of a QuantumError.")
        .value("KARUS_MATRICES", KARUS_MATRICES)
        .value("PAULI_OPS", PAULI_OPS);

    // The Pauli-map constructor takes its map through Held and passes on the held value. __copy__
    // and __deepcopy__ both return a C++ copy of the error; memo is accepted for the copy protocol
    // and not read.
    py::class_<QuantumError>(m, "QuantumError",
                             "A one- or two-qubit noise channel: Kraus matrices (each a flat "
                             "row-major list of 4 or 16 complex numbers) or a map from Pauli "
                             "strings to probabilities.\n\n"
                             "The map's probabilities are weights: each draw divides them by their "
                             "sum, so a map names every outcome, the no-error one included. "
                             "QuantumError({\"X\": 0.1}) flips on every gate; an X flip with "
                             "probability 0.1 is QuantumError({\"X\": 0.1, \"I\": 0.9}) (the "
                             "same as pauli_x_error(0.1)).")
        .def(py::init<const KarusMatrices&>(), py::arg("karus_matrices"))
        .def(py::init([](const Held<PauliProbabilities>& error_ops) { return QuantumError(error_ops.value); }),
             py::arg("error_ops"))
        .def("qubit_num", &QuantumError::qubit_num)
        .def("error_type", &QuantumError::error_type)
        .def("karus_matrices", &QuantumError::karus_matrices)
        .def("error_ops", &QuantumError::error_ops)
        .def("set_karus_matrices", &QuantumError::set_karus_matrices, py::arg("karus_matrices"))
        .def("tensor", &QuantumError::tensor, py::arg("other"),
             "Two-qubit error: this error on the first qubit, the other on the second.")
        .def("tensor_inplace", &QuantumError::tensor_inplace)
        .def("compose", &QuantumError::compose, py::arg("other"),
             "Kraus-form channel: the other error, then this one.")
        .def("expand", &QuantumError::expand, py::arg("other"),
             "Kraus-form channel: this error, then the other one.")
        .def("compose_inplace", &QuantumError::compose_inplace)
        .def("expand_inplace", &QuantumError::expand_inplace)
        .def("error_circuit", &QuantumError::error_circuit, py::arg("qubits"),
             "One sampled circuit of X, Y and Z gates on the gate's qubits (controls first).")
        .def("one_qubit_karus_matrices", &QuantumError::one_qubit_karus_matrices)
        .def("two_qubit_karus_matrices", &QuantumError::two_qubit_karus_matrices)
        .def("__copy__", [](const QuantumError& e) { return QuantumError(e); })
        .def("__deepcopy__", [](const QuantumError& e, py::dict) { return QuantumError(e); },
             py::arg("memo"))
        .def("__repr__", &error_repr);

    // These factory functions are bound straight to the library functions, so p, gamma, lam, t1,
    // t2 and gate_time reach them unchecked; any range checks happen there.
    m.def("pauli_x_error", &pauli_x_error, py::arg("p"), "X flip with probability p.");
    m.def("pauli_y_error", &pauli_y_error, py::arg("p"), "Y flip with probability p.");
    m.def("pauli_z_error", &pauli_z_error, py::arg("p"), "Z flip with probability p.");
    m.def("depolarizing_error", &depolarizing_error, py::arg("p"),
          "X, Y and Z each with probability p/4.");
    m.def("amplitude_damping_error", &amplitude_damping_error, py::arg("gamma"),
          "|1> decays to |0> with probability gamma.");
    m.def("phase_damping_error", &phase_damping_error, py::arg("lam"),
          "Dephasing with parameter lam in [0, 1].");
    m.def("decoherence_error", &decoherence_error, py::arg("t1"), py::arg("t2"),
          py::arg("gate_time"), "Relaxation and dephasing over a gate (T1, T2 > 0, T2 <= 2 T1).");
}

void bind_noise_model(py::module_& m)
{
    using Types = std::vector<GateType>;
    // pybind11 tries overloads in registration order. A single GateType loads into the first
    // add_quantum_error and a list into the second. An empty qubits list, the default, means every
    // qubit or pair. As with QuantumError, the copy methods return a C++ copy and ignore memo.
    py::class_<NoiseModel>(m, "NoiseModel",
                           "Quantum errors after gates and read-out tables of measurements.")
        .def(py::init<>())
        .def("add_quantum_error",
             py::overload_cast<const QuantumError&, GateType, Qubits>(&NoiseModel::add_quantum_error),
             py::arg("error"), py::arg("gate_type"), py::arg("qubits") = Qubits{},
             "Error after gates of the kind on the qubits (every qubit or pair when empty).")
        .def("add_quantum_error",
             py::overload_cast<const QuantumError&, Types, Qubits>(&NoiseModel::add_quantum_error),
             py::arg("error"), py::arg("gate_types"), py::arg("qubits") = Qubits{})
        .def("add_all_qubit_quantum_error",
             py::overload_cast<const QuantumError&, GateType>(&NoiseModel::add_all_qubit_quantum_error),
             py::arg("error"), py::arg("gate_type"))
        .def("add_all_qubit_quantum_error",
             py::overload_cast<const QuantumError&, Types>(&NoiseModel::add_all_qubit_quantum_error),
             py::arg("error"), py::arg("gate_types"))
        .def("add_read_out_error", &NoiseModel::add_read_out_error, py::arg("table"),
             py::arg("qubit"),
             "Read-out table [[p(0|0), p(1|0)], [p(0|1), p(1|1)]] of a qubit (-1: every qubit).")
        .def("add_all_qubit_read_out_error", &NoiseModel::add_all_qubit_read_out_error,
             py::arg("table"))
        .def("is_enabled", &NoiseModel::is_enabled)
        .def("check", &NoiseModel::check, py::arg("gate_type"), py::arg("qubits"))
        .def("get_quantum_error", &NoiseModel::get_quantum_error, py::arg("gate_type"),
             py::arg("qubits"))
        .def("read_out_errors", &NoiseModel::read_out_errors)
        .def("__copy__", [](const NoiseModel& n) { return NoiseModel(n); })
        .def("__deepcopy__", [](const NoiseModel& n, py::dict) { return NoiseModel(n); },
             py::arg("memo"));
}

void bind_noise(py::module_& m)
{
    // QuantumError goes first so that its Python type is known when NoiseModel's signatures and
    // return values are built.
    bind_quantum_error(m);
    bind_noise_model(m);
}

} // namespace

TAVRIN3_BINDING(kBindNoise, bind_noise);

} // namespace Tavrin3::Python
