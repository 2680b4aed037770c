#pragma once
// Source gates of every kind the rewrite rules accept, the controlled kinds
// 40..54 among them, and their operators from the textbook reference.

#include <cstdint>
#include <random>
#include <vector>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateReference.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "support/DenseReference.h"

namespace Tavrin3::TestSupport {

/// The one-target kind each controlled kind 40..54 stands for under one
/// control (GATE_NOP where there is none).
inline GateType controlled_base(GateType kind)
{
    static const GateType base[] = {Y_GATE,  X1_GATE, Y1_GATE, Z1_GATE, H_GATE,  T_GATE,  S_GATE, GATE_NOP,
                                    RX_GATE, RY_GATE, RZ_GATE, RPHI_GATE, U1_GATE, U2_GATE, U3_GATE};
    const int v = static_cast<int>(kind);
    return v >= 40 && v <= 54 ? base[v - 40] : GATE_NOP;
}

/// A gate of `kind` on q0 (the control of a controlled kind, the first target
/// otherwise) and q1, with the given parameters; an oracle gets `oracle`.
inline QGate source_gate(GateType kind, uint64_t q0, uint64_t q1, const std::vector<double>& params,
                         const Mat& oracle = Mat())
{
    if (kind == ORACLE_GATE)
        return QOracle({q0, q1}, oracle);
    const GateType base = controlled_base(kind);
    if (base != GATE_NOP) {
        QGate gate(base, Qubits{q1}, Qubits{q0}, params);
        gate.m_gate_type = kind;
        return gate;
    }
    if (gate_traits(kind).targets == 1)
        return QGate(kind, Qubits{q0}, Qubits{}, params);
    return QGate(kind, Qubits{q0, q1}, Qubits{}, params);
}

/// A gate of `kind` on q0, q1 with random angles (a random unitary for an oracle).
inline QGate random_source_gate(GateType kind, uint64_t q0, uint64_t q1, std::mt19937_64& rng)
{
    const GateType base = controlled_base(kind);
    const int params = gate_traits(base != GATE_NOP ? base : kind).params;
    const Mat oracle = kind == ORACLE_GATE ? random_unitary(4, rng) : Mat();
    return source_gate(kind, q0, q1, random_angles(params, rng), oracle);
}

/// The operator of a source gate on n qubits, adjoint flag not applied (the
/// rules ignore it): a controlled kind is its base matrix under its control.
inline Mat source_reference(const QGate& gate, int n)
{
    const GateType base = controlled_base(gate.gate_type());
    if (base != GATE_NOP)
        return embed_controlled(natural_reference(base, gate.m_parameters), gate.m_targets, gate.m_controls, n);
    QGate plain = gate;
    plain.set_dagger(false);
    return gate_reference(plain, n);
}

} // namespace Tavrin3::TestSupport
