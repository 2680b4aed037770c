#pragma once
/// The process-wide gate factory, gates by name, oracle gates and the free
/// gate functions named after the kinds.

#include <string>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3 {

/// Builds every gate of the library; refuses a qubit that is both target and control.
class QGateImplementation {
public:
    static QGateImplementation& getInstance();

    /// Builds a gate of `type`; any failure writes a failure line and throws std::runtime_error.
    QGate implement(GateType type, const Qubits& targets, const Qubits& controls,
                    const GateParams& params) const;

private:
    QGateImplementation() = default;
};

/// A gate of `type` on the given targets and controls, refused with a failure
/// line and std::runtime_error unless it fits its kind (check_gate): the
/// constructor for callers outside the library, who may name any kind and
/// lists. An unnamed kind throws std::out_of_range, as the constructor does.
QGate checked_gate(GateType type, const Qubits& targets, const Qubits& controls, const GateParams& params);

/// Builds a gate from one of the 37 table names; an unknown name gives an I
/// gate on qubits[0]. Too few qubits or parameters for the row are refused.
QGate create_gate(const std::string& name, const Qubits& qubits, GateParams params);

/// Oracle gate from a unitary on the given qubits: the matrix must be
/// 2^n x 2^n for n qubits and unitary within Tolerances::kUnitarity, else a
/// failure line and std::runtime_error. (The QGate matrix constructor checks
/// the size only.)
QGate QOracle(const Qubits& qubits, const Eigen::MatrixXcd& matrix);
/// The same, the qubits and the matrix moved into the gate.
QGate QOracle(Qubits&& qubits, Eigen::MatrixXcd&& matrix);

// One-qubit gates.
QGate I(uint64_t q);
QGate X(uint64_t q);
QGate Y(uint64_t q);
QGate Z(uint64_t q);
QGate X1(uint64_t q);
QGate Y1(uint64_t q);
QGate Z1(uint64_t q);
QGate H(uint64_t q);
QGate T(uint64_t q);
QGate S(uint64_t q);
QGate ECHO(uint64_t q);
/// IDLE for a duration, stored as a whole number (truncated, saturating).
QGate IDLE(uint64_t q, double duration);
QGate P(uint64_t q, double angle);
QGate RX(uint64_t q, double angle);
QGate RY(uint64_t q, double angle);
QGate RZ(uint64_t q, double angle);
QGate U1(uint64_t q, double angle);
QGate U2(uint64_t q, double phi, double lambda);
QGate RPHI(uint64_t q, double theta, double phi);
QGate U3(uint64_t q, double theta, double phi, double lambda);
QGate U4(uint64_t q, double alpha, double beta, double gamma, double delta);

// Controlled rotations: an RX/RY/RZ on `target` with `control` added.
QGate CRX(uint64_t control, uint64_t target, double angle);
QGate CRY(uint64_t control, uint64_t target, double angle);
QGate CRZ(uint64_t control, uint64_t target, double angle);

// Two-qubit gates: both qubits are targets, in the given order.
QGate CNOT(uint64_t q0, uint64_t q1);
QGate CZ(uint64_t q0, uint64_t q1);
QGate MS(uint64_t q0, uint64_t q1);
QGate SWAP(uint64_t q0, uint64_t q1);
QGate ISWAP(uint64_t q0, uint64_t q1);
QGate SQISWAP(uint64_t q0, uint64_t q1);
QGate CP(uint64_t q0, uint64_t q1, double angle);
QGate CU(uint64_t q0, uint64_t q1, double alpha, double beta, double gamma, double delta);
QGate RXX(uint64_t q0, uint64_t q1, double angle);
QGate RYY(uint64_t q0, uint64_t q1, double angle);
QGate RZZ(uint64_t q0, uint64_t q1, double angle);
QGate RZX(uint64_t q0, uint64_t q1, double angle);

/// An X gate on q2 controlled by q0 and q1 (named "X").
QGate TOFFOLI(uint64_t q0, uint64_t q1, uint64_t q2);

/// A BARRIER whose targets are all the given qubits.
QGate BARRIER(const Qubits& qubits);

} // namespace Tavrin3
