/*
 * Binds the Pauli-operator algebra. PauliOperator and Hamiltonian share one template, bind_common,
 * for constructors, arithmetic, comparison and printing, and each then adds its own members. Two
 * module functions compute expectation values of a program, optionally under a noise model, and
 * one writes an operator as a matrix. Matrices come in through RealMatrix and leave through
 * to_numpy.
 */
#include <complex>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include <pybind11/complex.h>
#include <pybind11/eigen.h>
#include <pybind11/operators.h>
#include <pybind11/stl.h>

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Operators/Expectation.h"
#include "Operators/Hamiltonian.h"
#include "Operators/PauliMatrix.h"
#include "Operators/PauliOperator.h"
#include "tavrin3/Bindings.h"
#include "tavrin3/HeldArgument.h"
#include "tavrin3/NumpyConvert.h"

namespace py = pybind11;

namespace Tavrin3::Python {

namespace {

using cd = std::complex<double>;
using TextMap = std::unordered_map<std::string, cd>;
using Tuples = std::vector<PauliOperator::LetterTuple>;

// Constructors, arithmetic and printing shared by PauliOperator and Hamiltonian.
template <class T>
void bind_common(py::class_<T>& cls)
{
    // pybind11 tries these constructors in the order listed, first without implicit conversions
    // and then with them, and the first whose arguments load wins. The RealMatrix form accepts a
    // complex array only when every imaginary part is zero.
    cls.def(py::init<>(), "The empty operator.")
        .def(py::init<const std::string&>(), py::arg("letter"), "One letter \"I\", \"X\", \"Y\" or \"Z\" on qubit 0.")
        .def(py::init([](const Held<TextMap>& terms) { return T(terms.value); }), py::arg("terms"),
             "One term per entry: text of the form \"X0 Z1\" mapped to its coefficient.")
        .def(py::init<const std::vector<std::string>&, const std::vector<cd>&>(), py::arg("texts"), py::arg("coefs"),
             "Text i (\"X0 Z1\" form) with coefficient i.")
        .def(py::init<const std::vector<std::string>&, const std::vector<cd>&, bool>(), py::arg("letters"),
             py::arg("coefs"), py::arg("reverse"),
             "Letter strings, character j on qubit j (reversed first when reverse is true).")
        .def(py::init([](const Held<Tuples>& tuples) { return T(tuples.value); }), py::arg("tuples"),
             "Tuples (letters, qubit of each letter, coefficient).")
        .def(py::init([](const RealMatrix& matrix) { return T(matrix.value); }), py::arg("matrix"),
             "The operator of a real 2^n x 2^n matrix. An array of a complex dtype is taken when its imaginary "
             "parts are all zero and refused with ValueError otherwise.")
        .def("__add__", [](const T& a, const T& b) { return a + b; }, py::is_operator())
        .def("__sub__", [](const T& a, const T& b) { return a - b; }, py::is_operator())
        .def("__mul__", [](const T& a, const T& b) { return a * b; }, py::is_operator())
        .def("__mul__", [](const T& a, cd c) { return a * c; }, py::is_operator())
        .def("__rmul__", [](const T& a, cd c) { return a * c; }, py::is_operator())
        .def("__truediv__", [](const T& a, cd c) { return a / c; }, py::is_operator())
        .def("__xor__", [](const T& a, const T& b) { T left(a); return left ^ b; }, py::is_operator(),
             "Tensor product: the right operand's qubit r moves above all qubits of the left one.")
        .def("__xor__", [](const T& a, uint64_t n) { return a ^ n; }, py::is_operator(), "Tensor power.")
        .def("__iadd__", [](T& a, const T& b) -> T& { return a += b; }, py::is_operator())
        .def("__isub__", [](T& a, const T& b) -> T& { return a -= b; }, py::is_operator())
        .def("__imul__", [](T& a, const T& b) -> T& { return a *= b; }, py::is_operator())
        .def("__imul__", [](T& a, cd c) -> T& { return a *= c; }, py::is_operator())
        .def("__eq__", [](const T& a, const T& b) { return a == b; }, py::is_operator())
        .def("__eq__", [](const T&, const py::object&) { return false; })
        .def("is_equal_with", [](const T& a, const T& b) { return a.is_equal_with(b); }, py::arg("other"))
        .def("update_by_add", [](T& a, const T& b) -> T& { return a.update_by_add(b); }, py::arg("other"))
        .def("update_by_sub", [](T& a, const T& b) -> T& { return a.update_by_sub(b); }, py::arg("other"))
        .def("update_by_multiply", [](T& a, cd c) -> T& { return a.update_by_multiply(c); }, py::arg("scalar"))
        .def("update_by_divide", [](T& a, cd c) -> T& { return a.update_by_divide(c); }, py::arg("scalar"))
        .def("to_string_with_I", &T::to_string_with_I, py::arg("reverse") = false)
        .def("to_string_without_I", &T::to_string_without_I, py::arg("reverse") = false)
        .def("tavrin2_QHamiltonian", &T::tavrin2_QHamiltonian,
             "Per term: a letter for every qubit up to the highest, and the coefficient.")
        .def("__str__", [](const T& a) { return a.to_string_without_I(false); })
        .def("__repr__", [](const T& a) { return a.to_string_without_I(false); });
    // Setting __hash__ to None makes instances unhashable, as Python expects for mutable types
    // that define __eq__, so they cannot be dict keys or set members.
    cls.attr("__hash__") = py::none();
}

void bind_operators(py::module_& m)
{
    py::class_<PauliOperator> pauli(m, "PauliOperator", "A sum of Pauli terms with complex coefficients.");
    // bind_common runs first, so its constructors are tried before the copy constructor added
    // here.
    bind_common(pauli);
    pauli.def(py::init<const PauliOperator&>(), py::arg("other"), "A copy.")
        .def("max_qbit_idx", &PauliOperator::max_qbit_idx, "The highest qubit the operator spans.")
        .def("set_max_qbit_idx", &PauliOperator::set_max_qbit_idx, py::arg("n"))
        .def("__len__", &PauliOperator::size)
        .def("group_commuting", &PauliOperator::group_commuting, py::arg("qubit_wise"),
             "Groups of pairwise commuting terms, qubit by qubit when qubit_wise is true.")
        .def(
            "to_matrix", [](const PauliOperator& op) { return to_numpy(transPauliOperatorToMatrix(op)); },
            "The operator's 2^n x 2^n matrix as a complex array, bit q of an index being qubit q, in the "
            "library's convention: each term's Pauli string is transposed, so a term with Y letters gives the "
            "transpose of the textbook matrix (Y0 alone gives [[0, 1j], [-1j, 0]]); terms without Y are "
            "unaffected.");

    // Hamiltonian gets the shared members plus a constructor from a PauliOperator, a copy
    // constructor and paulis; the extra constructors follow the shared ones in overload order.
    py::class_<Hamiltonian> hamiltonian(
        m, "Hamiltonian",
        "A Hamiltonian: one Pauli operator. Build it from a dict of terms, text to coefficient "
        "(Hamiltonian({\"Z0 Z1\": 1.0, \"X0\": 0.5})), or from a PauliOperator.");
    bind_common(hamiltonian);
    hamiltonian.def(py::init<const PauliOperator&>(), py::arg("op"), "A Hamiltonian holding a copy of the operator.")
        .def(py::init<const Hamiltonian&>(), py::arg("other"), "A copy.")
        .def("paulis", &Hamiltonian::paulis, "A copy of the operator.");

    // arg_v converts the default NoiseModel to a Python object once, when this function is
    // defined, and shows "NoiseModel()" in the signature. NoiseModel must therefore be registered
    // before this binding runs, or pybind11 raises at definition. The lambda only reads the model
    // through a const reference.
    m.def(
        "expval_pauli_operator",
        [](const QProg& prog, const PauliOperator& op, uint64_t shots, const NoiseModel& model, uint64_t used_threads,
           const std::string& backend) { return expval_pauli_operator(prog, op, shots, model, used_threads, backend); },
        py::arg("prog"), py::arg("op"), py::arg("shots") = 1, py::arg_v("model", NoiseModel(), "NoiseModel()"),
        py::arg("used_threads") = 1, py::arg("backend") = "CPU",
        "Expectation value of the operator on the program: exact without noise, from shots per term with noise. "
        "shots counts only under an enabled noise model, where every term with letters is measured shots times "
        "(0 shots measures nothing: such terms add 0, with a warning on standard error); without noise the value "
        "is exact and shots is ignored.");
    // Same defaults and registration requirement as expval_pauli_operator; only the operator
    // argument is a Hamiltonian.
    m.def(
        "expval_hamiltonian",
        [](const QProg& prog, const Hamiltonian& h, uint64_t shots, const NoiseModel& model, uint64_t used_threads,
           const std::string& backend) { return expval_hamiltonian(prog, h, shots, model, used_threads, backend); },
        py::arg("prog"), py::arg("hamiltonian"), py::arg("shots") = 1, py::arg_v("model", NoiseModel(), "NoiseModel()"),
        py::arg("used_threads") = 1, py::arg("backend") = "CPU",
        "Expectation value of the Hamiltonian on the program: exact without noise, from shots per term with noise. "
        "shots counts only under an enabled noise model, where every term with letters is measured shots times "
        "(0 shots measures nothing: such terms add 0, with a warning on standard error); without noise the value "
        "is exact and shots is ignored.");
    // Gives the same array as PauliOperator.to_matrix, as a module-level function.
    m.def(
        "transPauliOperatorToMatrix", [](const PauliOperator& op) { return to_numpy(transPauliOperatorToMatrix(op)); },
        py::arg("op"),
        "The operator's 2^n x 2^n matrix as a complex array, bit q of an index being qubit q, in the "
        "library's convention: each term's Pauli string is transposed, so a term with Y letters gives the "
        "transpose of the textbook matrix (Y0 alone gives [[0, 1j], [-1j, 0]]); terms without Y are "
        "unaffected.");
}

} // namespace

TAVRIN3_BINDING(kBindOperators, bind_operators);

} // namespace Tavrin3::Python
