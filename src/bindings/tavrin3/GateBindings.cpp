/*
 * Registers the gate family, the first to be bound (kBindGates is 100), so the circuit family can
 * name QGate in its signatures. bind_gates builds the GateType enum, then the QGate class, then
 * the module-level maker functions. The makers are bound directly through overload_cast, except
 * IDLE, which first checks its duration. __copy__ and __deepcopy__ both use QGate's copy
 * constructor.
 */
#include <sstream>

#include <pybind11/stl.h>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "tavrin3/Bindings.h"

namespace py = pybind11;

namespace Tavrin3::Python {

namespace {

// Example: an unadjointed gate with target 1, control 0 and no parameters prints as QGate(<its
// name>, targets=[1], controls=[0], params=[], dagger=False).
std::string gate_repr(const QGate& gate)
{
    std::ostringstream ss;
    ss << "QGate(" << gate.name() << ", targets=[";
    const char* sep = "";
    for (auto q : gate.target_qubits()) {
        ss << sep << q;
        sep = ", ";
    }
    ss << "], controls=[";
    sep = "";
    for (auto q : gate.control_qubits()) {
        ss << sep << q;
        sep = ", ";
    }
    ss << "], params=[";
    sep = "";
    for (auto p : gate.parameters()) {
        ss << sep << p;
        sep = ", ";
    }
    // The flag is written with Python's spellings, so the text reads like a Python literal.
    ss << "], dagger=" << (gate.is_dagger() ? "True" : "False") << ")";
    return ss.str();
}

void bind_gate_type(py::module_& m)
{
    // Each member added below becomes a Python attribute of GateType, which is why every
    // identifier must be a valid and distinct name.
    py::enum_<GateType> type(m, "GateType", "Kind of a gate.");
    // Unnamed kinds keep identifiers of their own so every value round-trips.
    static constexpr std::pair<GateType, const char*> kUnnamed[] = {
        {UNNAMED_GATE_14, "UNNAMED_GATE_14"}, {CRX_GATE, "CRX_GATE"},
        {CRY_GATE, "CRY_GATE"},               {CRZ_GATE, "CRZ_GATE"},
    };
    // Each table entry becomes one enum member. Its identifier is the table name with "_GATE"
    // appended, so an entry named N is exposed as N_GATE.
    for (const auto& entry : kGateNameTable) {
        std::string id = entry.name;
        // GATE_NOP and GATE_UNDEFINED keep their table names unchanged. For MEASURE_GATE the base
        // is "MEASURE" whatever its table name is, so it always comes out as MEASURE_GATE.
        if (entry.type != GATE_NOP && entry.type != GATE_UNDEFINED)
            id = (entry.type == MEASURE_GATE ? std::string("MEASURE") : id) + "_GATE";
        // pybind11's enum_::value refuses a name that is already defined, so a clash between table
        // identifiers, or with kUnnamed below, raises while the module initializes.
        type.value(id.c_str(), entry.type);
    }
    // These are added after the table, so these four kinds get members even though the table gives
    // them no name of their own.
    for (const auto& [value, id] : kUnnamed)
        type.value(id, value);
    m.def("gate_type_name", &gate_type_name, py::arg("gate_type"),
          "Name of a gate kind; raises IndexError for a kind without a name.");
    m.def("gate_type_by_name", &gate_type_by_name, py::arg("name"),
          "Kind of a gate name (exact case); raises IndexError for an unknown name.");
    m.def("is_single_gate", &is_single_gate, py::arg("gate_type"));
    m.def("is_double_gate", &is_double_gate, py::arg("gate_type"));
}

void bind_gate_class(py::module_& m)
{
    // Construction goes through checked_gate. The Qubits{} and GateParams{} defaults are turned
    // into Python objects once, when this definition runs, and are shown as the defaults in the
    // signature.
    py::class_<QGate>(m, "QGate", "A gate: kind, targets, controls, parameters and adjoint flag.")
        .def(py::init(&checked_gate), py::arg("gate_type"), py::arg("targets"), py::arg("controls") = Qubits{},
             py::arg("params") = GateParams{},
             "A gate of the kind on the targets and controls with the parameters; refused unless the counts fit "
             "the kind (as many targets and parameters as its maker function takes), no qubit is named twice and "
             "the kind is not ORACLE (made by QOracle from its matrix).")
        .def("name", &QGate::name)
        .def("gate_type", &QGate::gate_type)
        .def("qubits", &QGate::qubits, "Control qubits, then target qubits.")
        .def("target_qubits", &QGate::target_qubits)
        .def("control_qubits", &QGate::control_qubits)
        .def("qubits_num", &QGate::qubits_num)
        .def("parameters", &QGate::parameters)
        .def("is_dagger", &QGate::is_dagger)
        .def("dagger", &QGate::dagger, "Copy with the adjoint flag inverted.")
        .def("set_dagger", &QGate::set_dagger, py::arg("dagger"))
        .def("control", py::overload_cast<const Qubits&>(&QGate::control, py::const_),
             py::arg("controls"),
             "Copy whose controls are replaced by the given list: the gate's present controls are dropped "
             "(QCircuit.control adds to a circuit's controls instead; add_control adds one qubit).")
        .def("control", py::overload_cast<uint64_t>(&QGate::control, py::const_), py::arg("qubit"),
             "Copy controlled by the given qubit alone.")
        .def("add_control", &QGate::add_control, py::arg("qubit"),
             "Copy with the qubit appended to the present controls, unless it is one already.")
        .def("clear_control", &QGate::clear_control)
        .def("__copy__", [](const QGate& g) { return QGate(g); })
        .def("__deepcopy__", [](const QGate& g, py::dict) { return QGate(g); }, py::arg("memo"))
        .def("__repr__", &gate_repr);
}

// overload_cast picks each maker's overload that takes plain qubit numbers (Q) and doubles,
// because the C++ makers are overloaded and a bare &X would be ambiguous.
void bind_gate_functions(py::module_& m)
{
    using Q = uint64_t;
    // The py::arg objects are built once and reused by every definition below, so a maker's Python
    // keyword names match the shared names here.
    const auto q = py::arg("qubit");
    const auto q0 = py::arg("qubit0");
    const auto q1 = py::arg("qubit1");
    const auto ctrl = py::arg("control");
    const auto tgt = py::arg("target");
    const auto angle = py::arg("angle");

    m.def("I", py::overload_cast<Q>(&I), q,
          "Identity on one qubit.");
    m.def("X", py::overload_cast<Q>(&X), q,
          "Pauli X (NOT) on one qubit.");
    m.def("Y", py::overload_cast<Q>(&Y), q,
          "Pauli Y on one qubit.");
    m.def("Z", py::overload_cast<Q>(&Z), q,
          "Pauli Z on one qubit.");
    m.def("X1", py::overload_cast<Q>(&X1), q,
          "Quarter turn about X: RX(pi/2).");
    m.def("Y1", py::overload_cast<Q>(&Y1), q,
          "Quarter turn about Y: RY(pi/2).");
    m.def("Z1", py::overload_cast<Q>(&Z1), q,
          "Quarter turn about Z: RZ(pi/2).");
    m.def("H", py::overload_cast<Q>(&H), q,
          "Hadamard on one qubit.");
    m.def("T", py::overload_cast<Q>(&T), q,
          "T gate: phase pi/4 on |1>.");
    m.def("S", py::overload_cast<Q>(&S), q,
          "S gate: phase pi/2 on |1>.");
    m.def("ECHO", py::overload_cast<Q>(&ECHO), q,
          "Echo marker on one qubit; no effect on the state.");
    // The maker stores a NaN or negative duration as 0, which a chip's
    // instruction list would then write as a wait that was never asked for.
    m.def(
        "IDLE",
        [](Q qubit, double duration) {
            // Written as !(duration >= 0) rather than duration < 0 so that NaN is refused too,
            // since every comparison with NaN is false. For example, -1.0 and nan raise
            // ValueError, while 0.0 and 2.5 pass through.
            if (!(duration >= 0))
                throw py::value_error("IDLE: the duration " + py::str(py::float_(duration)).cast<std::string>() +
                                      " is not a number of time units of at least 0");
            // Only a duration that passed the check reaches the maker, so its stored-as-0 handling
            // never sees NaN or a negative value.
            return IDLE(qubit, duration);
        },
        q, py::arg("duration"),
        "Idle marker on one qubit for a duration in the chip's time units (a number of at least 0, "
        "truncated to a whole number); no effect on the state.");
    m.def("P", py::overload_cast<Q, double>(&P), q, angle,
          "Phase gate: phase e^(i angle) on |1>.");
    m.def("RX", py::overload_cast<Q, double>(&RX), q, angle,
          "Rotation about X by an angle: exp(-i angle X / 2).");
    m.def("RY", py::overload_cast<Q, double>(&RY), q, angle,
          "Rotation about Y by an angle: exp(-i angle Y / 2).");
    m.def("RZ", py::overload_cast<Q, double>(&RZ), q, angle,
          "Rotation about Z by an angle: exp(-i angle Z / 2).");
    m.def("U1", py::overload_cast<Q, double>(&U1), q, angle,
          "Phase e^(i angle) on |1>.");
    m.def("U2", py::overload_cast<Q, double, double>(&U2), q, py::arg("phi"), py::arg("lam"),
          "U2(phi, lam) = U3(pi/2, phi, lam).");
    m.def("RPHI", py::overload_cast<Q, double, double>(&RPHI), q, py::arg("theta"), py::arg("phi"),
          "Rotation by theta about the axis at angle phi in the XY plane.");
    m.def("U3", py::overload_cast<Q, double, double, double>(&U3), q, py::arg("theta"),
          py::arg("phi"), py::arg("lam"),
          "General one-qubit rotation U3(theta, phi, lam).");
    m.def("U4", py::overload_cast<Q, double, double, double, double>(&U4), q, py::arg("alpha"),
          py::arg("beta"), py::arg("gamma"), py::arg("delta"),
          "General one-qubit unitary with its global phase: U4(alpha, beta, gamma, delta).");
    m.def("CRX", py::overload_cast<Q, Q, double>(&CRX), ctrl, tgt, angle,
          "RX on the target, controlled by the control qubit.");
    m.def("CRY", py::overload_cast<Q, Q, double>(&CRY), ctrl, tgt, angle,
          "RY on the target, controlled by the control qubit.");
    m.def("CRZ", py::overload_cast<Q, Q, double>(&CRZ), ctrl, tgt, angle,
          "RZ on the target, controlled by the control qubit.");
    m.def("CNOT", py::overload_cast<Q, Q>(&CNOT), q0, q1,
          "Controlled NOT: qubit0 controls, qubit1 is the target.");
    m.def("CZ", py::overload_cast<Q, Q>(&CZ), q0, q1,
          "Controlled Z on two qubits.");
    m.def("MS", py::overload_cast<Q, Q>(&MS), q0, q1,
          "Molmer-Sorensen gate exp(-i pi/4 XX) on two qubits.");
    m.def("SWAP", py::overload_cast<Q, Q>(&SWAP), q0, q1,
          "Exchanges two qubits.");
    m.def("ISWAP", py::overload_cast<Q, Q>(&ISWAP), q0, q1,
          "iSWAP: exchanges two qubits with phase i on the swapped states.");
    m.def("SQISWAP", py::overload_cast<Q, Q>(&SQISWAP), q0, q1,
          "Square root of iSWAP.");
    m.def("CP", py::overload_cast<Q, Q, double>(&CP), q0, q1, angle,
          "Controlled phase: phase e^(i angle) on |11>.");
    m.def("CU", py::overload_cast<Q, Q, double, double, double, double>(&CU), q0, q1,
          py::arg("alpha"), py::arg("beta"), py::arg("gamma"), py::arg("delta"),
          "U4(alpha, beta, gamma, delta) on qubit1, controlled by qubit0.");
    m.def("RXX", py::overload_cast<Q, Q, double>(&RXX), q0, q1, angle,
          "Two-qubit rotation exp(-i angle XX / 2).");
    m.def("RYY", py::overload_cast<Q, Q, double>(&RYY), q0, q1, angle,
          "Two-qubit rotation exp(-i angle YY / 2).");
    m.def("RZZ", py::overload_cast<Q, Q, double>(&RZZ), q0, q1, angle,
          "Two-qubit rotation exp(-i angle ZZ / 2).");
    m.def("RZX", py::overload_cast<Q, Q, double>(&RZX), q0, q1, angle,
          "Two-qubit rotation exp(-i angle Z X / 2): Z on qubit0, X on qubit1.");
    m.def("TOFFOLI", py::overload_cast<Q, Q, Q>(&TOFFOLI), py::arg("control0"),
          py::arg("control1"), tgt,
          "Toffoli: NOT on the target when both controls are 1.");
    // BARRIER takes a whole qubit list and has a single overload, so no overload_cast is needed.
    m.def("BARRIER", &BARRIER, py::arg("qubits"),
          "Barrier over the listed qubits; no effect on the state.");
    m.def("create_gate", &create_gate, py::arg("name"), py::arg("qubits"),
          py::arg("params") = GateParams{},
          "Gate from one of the factory's names; an unknown name gives I on qubits[0].");
}

// The enum is registered before the class and the makers, so their signatures can name GateType as
// a registered Python type instead of a raw C++ name.
void bind_gates(py::module_& m)
{
    bind_gate_type(m);
    bind_gate_class(m);
    bind_gate_functions(m);
}

} // namespace

// This family has the lowest order, so QGate and GateType exist before any later family names
// them.
TAVRIN3_BINDING(kBindGates, bind_gates);

} // namespace Tavrin3::Python
