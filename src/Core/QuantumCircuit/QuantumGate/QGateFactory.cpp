/*
 * Turns gate names, kinds and qubit lists into QGate values. Most builders pass through implement
 * on the shared QGateImplementation instance, which refuses a qubit that is both target and
 * control and constructs the gate under run_guarded. create_gate looks a name up in a static table
 * of builders, checks that enough qubits and parameters were given, and calls that builder.
 * checked_gate constructs a gate and runs check_gate on it. QOracle builds an oracle gate and
 * refuses a matrix that is not unitary.
 */
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"

#include <functional>
#include <stdexcept>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "Core/QuantumCircuit/QuantumGate/GateCheck.h"
#include "Utils/Failure.h"
#include "Utils/NumberUtils.h"
#include "Utils/Tolerances.h"

namespace Tavrin3 {

QGateImplementation& QGateImplementation::getInstance()
{
    // A function-local static is initialised once, and thread-safely under C++11 and later.
    static QGateImplementation instance;
    return instance;
}

QGate QGateImplementation::implement(GateType type, const Qubits& targets, const Qubits& controls,
                                     const GateParams& params) const
{
    // Anything thrown inside the lambda passes through run_guarded with the place
    // kGateFactoryImplement. That includes the collision error below and any failure from the
    // constructor.
    return run_guarded(FailurePlaces::kGateFactoryImplement, [&]() {
        // Every target is compared with every control. Targets [2] with controls [0, 2] throw,
        // naming qubit 2.
        for (auto t : targets)
            for (auto c : controls)
                if (t == c)
                    throw std::runtime_error(
                        failure_message("You have set same control and target qubit ", t));
        // The lists are copied because the constructor takes them by value and moves them.
        return QGate(type, Qubits(targets), Qubits(controls), params);
    });
}

namespace {

// Always builds without controls, so implement's collision check has nothing to compare here.
QGate make(GateType type, const Qubits& targets, const GateParams& params = {})
{
    return QGateImplementation::getInstance().implement(type, targets, {}, params);
}

QGate make_controlled_rotation(GateType type, uint64_t control, uint64_t target, double angle)
{
    // The one-target rotation is built first and the control is attached afterwards, giving
    // targets [target] and controls [control].
    return make(type, {target}, {angle}).add_control(control);
}

// One row of the name table: how many qubits and parameters it reads, and how it builds.
struct GateRow {
    // Least number of qubits create_gate demands before calling build; build reads q[0] up to this
    // count and ignores the rest.
    std::size_t qubits;
    // Least number of parameters demanded; build reads p[0] up to this count and ignores any
    // extra.
    std::size_t params;
    // A plain function pointer; each row's lambda captures nothing, so it converts to one.
    QGate (*build)(const Qubits& q, const GateParams& p);
};

const std::unordered_map<std::string, GateRow>& gate_rows()
{
    // Built once on the first call and shared by every later create_gate call. Names match
    // exactly, so "rx" does not find the RX row.
    static const std::unordered_map<std::string, GateRow> rows = [] {
        std::unordered_map<std::string, GateRow> r;
        r.max_load_factor(1.0f);
        r.emplace("ECHO", GateRow{1, 0, [](const Qubits& q, const GateParams&) { return ECHO(q[0]); }});
        // The single parameter becomes IDLE's duration and goes through the same conversion IDLE
        // applies.
        r.emplace("IDLE", GateRow{1, 1, [](const Qubits& q, const GateParams& p) { return IDLE(q[0], p[0]); }});
        r.emplace("H", GateRow{1, 0, [](const Qubits& q, const GateParams&) { return H(q[0]); }});
        r.emplace("T", GateRow{1, 0, [](const Qubits& q, const GateParams&) { return T(q[0]); }});
        r.emplace("S", GateRow{1, 0, [](const Qubits& q, const GateParams&) { return S(q[0]); }});
        r.emplace("X", GateRow{1, 0, [](const Qubits& q, const GateParams&) { return X(q[0]); }});
        r.emplace("Y", GateRow{1, 0, [](const Qubits& q, const GateParams&) { return Y(q[0]); }});
        r.emplace("Z", GateRow{1, 0, [](const Qubits& q, const GateParams&) { return Z(q[0]); }});
        r.emplace("I", GateRow{1, 0, [](const Qubits& q, const GateParams&) { return I(q[0]); }});
        r.emplace("X1", GateRow{1, 0, [](const Qubits& q, const GateParams&) { return X1(q[0]); }});
        r.emplace("Y1", GateRow{1, 0, [](const Qubits& q, const GateParams&) { return Y1(q[0]); }});
        r.emplace("Z1", GateRow{1, 0, [](const Qubits& q, const GateParams&) { return Z1(q[0]); }});
        r.emplace("P", GateRow{1, 1, [](const Qubits& q, const GateParams& p) { return P(q[0], p[0]); }});
        r.emplace("RX", GateRow{1, 1, [](const Qubits& q, const GateParams& p) { return RX(q[0], p[0]); }});
        r.emplace("RY", GateRow{1, 1, [](const Qubits& q, const GateParams& p) { return RY(q[0], p[0]); }});
        r.emplace("RZ", GateRow{1, 1, [](const Qubits& q, const GateParams& p) { return RZ(q[0], p[0]); }});
        // For the controlled rotations q[0] is the control and q[1] the target.
        r.emplace("CRX", GateRow{2, 1, [](const Qubits& q, const GateParams& p) { return CRX(q[0], q[1], p[0]); }});
        r.emplace("CRY", GateRow{2, 1, [](const Qubits& q, const GateParams& p) { return CRY(q[0], q[1], p[0]); }});
        r.emplace("CRZ", GateRow{2, 1, [](const Qubits& q, const GateParams& p) { return CRZ(q[0], q[1], p[0]); }});
        r.emplace("U1", GateRow{1, 1, [](const Qubits& q, const GateParams& p) { return U1(q[0], p[0]); }});
        r.emplace("U2", GateRow{1, 2, [](const Qubits& q, const GateParams& p) { return U2(q[0], p[0], p[1]); }});
        r.emplace("RPHI", GateRow{1, 2, [](const Qubits& q, const GateParams& p) { return RPHI(q[0], p[0], p[1]); }});
        r.emplace("U3", GateRow{1, 3, [](const Qubits& q, const GateParams& p) { return U3(q[0], p[0], p[1], p[2]); }});
        r.emplace("U4", GateRow{1, 4, [](const Qubits& q, const GateParams& p) { return U4(q[0], p[0], p[1], p[2], p[3]); }});
        r.emplace("CZ", GateRow{2, 0, [](const Qubits& q, const GateParams&) { return CZ(q[0], q[1]); }});
        r.emplace("MS", GateRow{2, 0, [](const Qubits& q, const GateParams&) { return MS(q[0], q[1]); }});
        r.emplace("CNOT", GateRow{2, 0, [](const Qubits& q, const GateParams&) { return CNOT(q[0], q[1]); }});
        r.emplace("SWAP", GateRow{2, 0, [](const Qubits& q, const GateParams&) { return SWAP(q[0], q[1]); }});
        r.emplace("ISWAP", GateRow{2, 0, [](const Qubits& q, const GateParams&) { return ISWAP(q[0], q[1]); }});
        r.emplace("SQISWAP", GateRow{2, 0, [](const Qubits& q, const GateParams&) { return SQISWAP(q[0], q[1]); }});
        r.emplace("CP", GateRow{2, 1, [](const Qubits& q, const GateParams& p) { return CP(q[0], q[1], p[0]); }});
        r.emplace("CU", GateRow{2, 4, [](const Qubits& q, const GateParams& p) { return CU(q[0], q[1], p[0], p[1], p[2], p[3]); }});
        r.emplace("RXX", GateRow{2, 1, [](const Qubits& q, const GateParams& p) { return RXX(q[0], q[1], p[0]); }});
        r.emplace("RYY", GateRow{2, 1, [](const Qubits& q, const GateParams& p) { return RYY(q[0], q[1], p[0]); }});
        r.emplace("RZZ", GateRow{2, 1, [](const Qubits& q, const GateParams& p) { return RZZ(q[0], q[1], p[0]); }});
        r.emplace("RZX", GateRow{2, 1, [](const Qubits& q, const GateParams& p) { return RZX(q[0], q[1], p[0]); }});
        // q[0] and q[1] become controls and q[2] the target, as TOFFOLI builds it.
        r.emplace("TOFFOLI", GateRow{3, 0, [](const Qubits& q, const GateParams&) { return TOFFOLI(q[0], q[1], q[2]); }});
        return r;
    }();
    return rows;
}

} // namespace

QGate create_gate(const std::string& name, const Qubits& qubits, GateParams params)
{
    // params is taken by value and handed to the builder as is.
    const auto& rows = gate_rows();
    auto it = rows.find(name);
    if (it == rows.end()) {
        // An unknown name silently gives an identity on the first qubit.
        if (qubits.empty())
            TAVRIN_FAIL("create_gate",
                           fmt::format("create_gate: gate \"{}\" needs 1 qubit, got 0.", name));
        // create_gate("FOO", {3, 4}) returns I(3); the parameters are not looked at.
        return I(qubits[0]);
    }
    const GateRow& row = it->second;
    // Extra qubits pass the check and are ignored by the builder, so create_gate("H", {0, 1}) acts
    // on qubit 0 only.
    if (qubits.size() < row.qubits)
        TAVRIN_FAIL("create_gate",
                       fmt::format("create_gate: gate \"{}\" needs {} qubit(s), got {}.", name,
                                   row.qubits, qubits.size()));
    // Extra parameters are likewise accepted and ignored.
    if (params.size() < row.params)
        TAVRIN_FAIL("create_gate",
                       fmt::format("create_gate: gate \"{}\" needs {} parameter(s), got {}.", name,
                                   row.params, params.size()));
    return row.build(qubits, params);
}

QGate checked_gate(GateType type, const Qubits& targets, const Qubits& controls, const GateParams& params)
{
    // The gate is built directly rather than through implement. check_gate then fails on a wrong
    // target or parameter count, a control on a directive, a repeated qubit, or a misshapen oracle
    // matrix.
    QGate gate(type, Qubits(targets), Qubits(controls), params);
    check_gate(gate, "QGate");
    return gate;
}

namespace {

/// Refuses an oracle gate whose matrix is not unitary (NaN entries fail too);
/// the gate's constructor has checked the size, which makes the matrix square.
QGate unitary_oracle(QGate gate)
{
    const Eigen::MatrixXcd& matrix = gate.oracle_matrix();
    // The deviation below is computed only on failure, to word the message.
    if (!matrix.isUnitary(Tolerances::kUnitarity)) {
        // The largest absolute entry of U^H U - I. For the 1 x 1 matrix [2], U^H U is [4], so the
        // deviation is 3.
        const double deviation =
            (matrix.adjoint() * matrix - Eigen::MatrixXcd::Identity(matrix.rows(), matrix.cols())).cwiseAbs().maxCoeff();
        TAVRIN_FAIL("QOracle", fmt::format("QOracle: the matrix is not unitary: the largest entry of |U^dagger U - I| "
                                           "is {:.3g}, above the tolerance {:g}.",
                                           deviation, Tolerances::kUnitarity));
    }
    return gate;
}

} // namespace

QGate QOracle(const Qubits& qubits, const Eigen::MatrixXcd& matrix)
{
    // This overload copies the qubits and the matrix into the gate.
    return unitary_oracle(QGate(matrix, Qubits(qubits)));
}

QGate QOracle(Qubits&& qubits, Eigen::MatrixXcd&& matrix)
{
    // This overload moves both arguments into the gate, avoiding a copy of a large matrix.
    return unitary_oracle(QGate(std::move(matrix), std::move(qubits)));
}

// Each one-qubit builder puts its qubit as the single target, with no controls.
QGate I(uint64_t q) { return make(I_GATE, {q}); }
QGate X(uint64_t q) { return make(X_GATE, {q}); }
QGate Y(uint64_t q) { return make(Y_GATE, {q}); }
QGate Z(uint64_t q) { return make(Z_GATE, {q}); }
QGate X1(uint64_t q) { return make(X1_GATE, {q}); }
QGate Y1(uint64_t q) { return make(Y1_GATE, {q}); }
QGate Z1(uint64_t q) { return make(Z1_GATE, {q}); }
QGate H(uint64_t q) { return make(H_GATE, {q}); }
QGate T(uint64_t q) { return make(T_GATE, {q}); }
QGate S(uint64_t q) { return make(S_GATE, {q}); }
QGate ECHO(uint64_t q) { return make(ECHO_GATE, {q}); }
QGate IDLE(uint64_t q, double duration)
{
    // The duration is passed through Utils::saturating_double_to_uint64 and stored back as a
    // double, so the stored parameter is a whole number.
    return make(IDLE_GATE, {q}, {static_cast<double>(Utils::saturating_double_to_uint64(duration))});
}
QGate P(uint64_t q, double angle) { return make(P_GATE, {q}, {angle}); }
QGate RX(uint64_t q, double angle) { return make(RX_GATE, {q}, {angle}); }
QGate RY(uint64_t q, double angle) { return make(RY_GATE, {q}, {angle}); }
QGate RZ(uint64_t q, double angle) { return make(RZ_GATE, {q}, {angle}); }
QGate U1(uint64_t q, double angle) { return make(U1_GATE, {q}, {angle}); }
QGate U2(uint64_t q, double phi, double lambda) { return make(U2_GATE, {q}, {phi, lambda}); }
QGate RPHI(uint64_t q, double theta, double phi) { return make(RPHI_GATE, {q}, {theta, phi}); }
QGate U3(uint64_t q, double theta, double phi, double lambda)
{
    return make(U3_GATE, {q}, {theta, phi, lambda});
}
QGate U4(uint64_t q, double alpha, double beta, double gamma, double delta)
{
    return make(U4_GATE, {q}, {alpha, beta, gamma, delta});
}

QGate CRX(uint64_t control, uint64_t target, double angle)
{
    // Unlike the two-target gates below, these are a one-target rotation with one control.
    return make_controlled_rotation(RX_GATE, control, target, angle);
}
QGate CRY(uint64_t control, uint64_t target, double angle)
{
    return make_controlled_rotation(RY_GATE, control, target, angle);
}
QGate CRZ(uint64_t control, uint64_t target, double angle)
{
    return make_controlled_rotation(RZ_GATE, control, target, angle);
}

// The two-qubit kinds take both qubits as targets in the given order, with no controls.
QGate CNOT(uint64_t q0, uint64_t q1) { return make(CNOT_GATE, {q0, q1}); }
QGate CZ(uint64_t q0, uint64_t q1) { return make(CZ_GATE, {q0, q1}); }
QGate MS(uint64_t q0, uint64_t q1) { return make(MS_GATE, {q0, q1}); }
QGate SWAP(uint64_t q0, uint64_t q1) { return make(SWAP_GATE, {q0, q1}); }
QGate ISWAP(uint64_t q0, uint64_t q1) { return make(ISWAP_GATE, {q0, q1}); }
QGate SQISWAP(uint64_t q0, uint64_t q1) { return make(SQISWAP_GATE, {q0, q1}); }
QGate CP(uint64_t q0, uint64_t q1, double angle) { return make(CP_GATE, {q0, q1}, {angle}); }
QGate CU(uint64_t q0, uint64_t q1, double alpha, double beta, double gamma, double delta)
{
    return make(CU_GATE, {q0, q1}, {alpha, beta, gamma, delta});
}
QGate RXX(uint64_t q0, uint64_t q1, double angle) { return make(RXX_GATE, {q0, q1}, {angle}); }
QGate RYY(uint64_t q0, uint64_t q1, double angle) { return make(RYY_GATE, {q0, q1}, {angle}); }
QGate RZZ(uint64_t q0, uint64_t q1, double angle) { return make(RZZ_GATE, {q0, q1}, {angle}); }
QGate RZX(uint64_t q0, uint64_t q1, double angle) { return make(RZX_GATE, {q0, q1}, {angle}); }

QGate TOFFOLI(uint64_t q0, uint64_t q1, uint64_t q2)
{
    // There is no separate Toffoli kind: the gate is X on q2 controlled by q0 and q1. implement
    // refuses q2 equal to either control.
    return QGateImplementation::getInstance().implement(X_GATE, {q2}, {q0, q1}, {});
}

// Any number of qubits is taken as targets, repeats included.
QGate BARRIER(const Qubits& qubits) { return make(BARRIER_GATE, qubits); }

} // namespace Tavrin3
