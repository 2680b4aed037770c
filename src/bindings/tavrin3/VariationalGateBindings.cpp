// Parametric gates in the companion module: the VariationalQuantumGate class
// and the parametric makers as further overloads of the gate functions.
//
// ParamExpression is registered by the ostrevan module, not here: these
// overloads find it at call time in pybind11's shared type registry, and
// simply do not match until ostrevan has been imported.

#include <pybind11/stl.h>

#include "Variational/VariationalGateMakers.h"
#include "tavrin3/Bindings.h"

namespace py = pybind11;

namespace Tavrin3::Python {

namespace {

// Registers the Python class with only one constructor, from a fixed QGate; gates whose angles are
// expressions come from the makers bound below. Both copy hooks build a C++ copy through the copy
// constructor, and __deepcopy__ ignores its memo. __str__ uses precision 8, which is also the
// default of to_string.
void bind_variational_gate_class(py::module_& m)
{
    py::class_<VariationalQuantumGate>(m, "VariationalQuantumGate",
                                       "A gate whose angles are numbers or parameter expressions.")
        .def(py::init<const QGate&>(), py::arg("gate"), "A fixed gate without angles.")
        .def("gate_type", &VariationalQuantumGate::gate_type,
             "The recorded kind (CRX_GATE, CRY_GATE, CRZ_GATE for the controlled rotations).")
        .def("qubits", &VariationalQuantumGate::qubits, "Control qubits, then target qubits.")
        .def("has_mutable_param", &VariationalQuantumGate::has_mutable_param)
        .def("to_qgate", &VariationalQuantumGate::to_qgate,
             "The concrete gate with every angle evaluated at the bound parameter values.")
        .def("dagger_in_place", &VariationalQuantumGate::dagger_in_place)
        .def("to_string", &VariationalQuantumGate::to_string, py::arg("precision") = 8)
        .def("__str__", [](const VariationalQuantumGate& g) { return g.to_string(8); })
        .def("__copy__", [](const VariationalQuantumGate& g) { return VariationalQuantumGate(g); })
        .def("__deepcopy__", [](const VariationalQuantumGate& g, py::dict) { return VariationalQuantumGate(g); },
             py::arg("memo"));
}

// Each m.def with a name that already exists on the module adds to that name's overload chain
// instead of replacing it. pybind11 tries the overloads in registration order and calls the first
// one whose arguments all convert.
void bind_parametric_makers(py::module_& m)
{
    using Q = uint64_t;
    using E = ParamExpression;
    using V = ParamVariant;
    using G = VariationalQuantumGate;
    // The argument descriptors are built once and reused, so every maker with the same argument
    // spells the keyword the same way.
    const auto q = py::arg("qubit");
    const auto q0 = py::arg("qubit0");
    const auto q1 = py::arg("qubit1");
    const auto angle = py::arg("angle");

    // Matches only when the angle converts to ParamExpression. As the header says, that needs the
    // ostrevan module to be imported first.
    m.def("P", py::overload_cast<Q, E>(&P), q, angle);
    // IDLE takes its duration as an expression through the same Q, E shape as the rotations.
    m.def("IDLE", py::overload_cast<Q, E>(&IDLE), q, py::arg("duration"));
    m.def("RX", py::overload_cast<Q, E>(&RX), q, angle);
    m.def("RY", py::overload_cast<Q, E>(&RY), q, angle);
    m.def("RZ", py::overload_cast<Q, E>(&RZ), q, angle);
    m.def("U1", py::overload_cast<Q, E>(&U1), q, angle);

    const auto phi = py::arg("phi"), lam = py::arg("lam"), theta = py::arg("theta");
    // In the multi-angle makers, the overloads differ by where the first expression sits: the
    // angles before it are doubles, and the later ones are ParamVariant. Example: U3(q, 0.1, expr,
    // 0.3) fails the first U3 overload because theta is not E, then matches the second. U3(q, 0.1,
    // 0.2, expr) matches the third. A call with all numbers matches none of these.
    m.def("U2", static_cast<G (*)(Q, E, V)>(&U2), q, phi, lam);
    m.def("U2", static_cast<G (*)(Q, double, E)>(&U2), q, phi, lam);
    m.def("RPHI", static_cast<G (*)(Q, E, V)>(&RPHI), q, theta, phi);
    m.def("RPHI", static_cast<G (*)(Q, double, E)>(&RPHI), q, theta, phi);
    m.def("U3", static_cast<G (*)(Q, E, V, V)>(&U3), q, theta, phi, lam);
    m.def("U3", static_cast<G (*)(Q, double, E, V)>(&U3), q, theta, phi, lam);
    m.def("U3", static_cast<G (*)(Q, double, double, E)>(&U3), q, theta, phi, lam);

    const auto alpha = py::arg("alpha"), beta = py::arg("beta"), gamma = py::arg("gamma"),
               delta = py::arg("delta");
    // The same scheme with four angles gives four overloads, one for each position the first
    // expression can hold.
    m.def("U4", static_cast<G (*)(Q, E, V, V, V)>(&U4), q, alpha, beta, gamma, delta);
    m.def("U4", static_cast<G (*)(Q, double, E, V, V)>(&U4), q, alpha, beta, gamma, delta);
    m.def("U4", static_cast<G (*)(Q, double, double, E, V)>(&U4), q, alpha, beta, gamma, delta);
    m.def("U4", static_cast<G (*)(Q, double, double, double, E)>(&U4), q, alpha, beta, gamma, delta);
    // CU repeats the U4 pattern with two qubits in front.
    m.def("CU", static_cast<G (*)(Q, Q, E, V, V, V)>(&CU), q0, q1, alpha, beta, gamma, delta);
    m.def("CU", static_cast<G (*)(Q, Q, double, E, V, V)>(&CU), q0, q1, alpha, beta, gamma, delta);
    m.def("CU", static_cast<G (*)(Q, Q, double, double, E, V)>(&CU), q0, q1, alpha, beta, gamma, delta);
    m.def("CU", static_cast<G (*)(Q, Q, double, double, double, E)>(&CU), q0, q1, alpha, beta, gamma, delta);

    m.def("CP", py::overload_cast<Q, Q, E>(&CP), q0, q1, angle);
    // A plain & compiles here only because CR has a single declaration in scope, so no cast is
    // needed to choose one.
    m.def("CR", &CR, q0, q1, angle, "The same gate as CP, written CR in texts.");
    m.def("RXX", py::overload_cast<Q, Q, E>(&RXX), q0, q1, angle);
    m.def("RYY", py::overload_cast<Q, Q, E>(&RYY), q0, q1, angle);
    m.def("RZZ", py::overload_cast<Q, Q, E>(&RZZ), q0, q1, angle);
    m.def("RZX", py::overload_cast<Q, Q, E>(&RZX), q0, q1, angle);

    const auto ctrl = py::arg("control"), tgt = py::arg("target");
    // The controlled rotations name their qubits control and target, not qubit0 and qubit1, so
    // keyword callers must use those names.
    m.def("CRX", py::overload_cast<Q, Q, E>(&CRX), ctrl, tgt, angle);
    m.def("CRY", py::overload_cast<Q, Q, E>(&CRY), ctrl, tgt, angle);
    m.def("CRZ", py::overload_cast<Q, Q, E>(&CRZ), ctrl, tgt, angle);
}

// The class is registered before the makers, so the makers' signatures can name it as
// VariationalQuantumGate.
void bind_variational_gates(py::module_& m)
{
    bind_variational_gate_class(m);
    bind_parametric_makers(m);
}

} // namespace

TAVRIN3_BINDING(kBindVariational, bind_variational_gates);

} // namespace Tavrin3::Python
