#pragma once
/// Multi-controlled gates written with one- and two-qubit gates and no extra
/// qubits: fixed X networks (Toffoli, three controls, dirty-ancilla chains)
/// and the decompositions of controlled rotations, phases, X and general
/// one-target gates built on them. Every list is in time order (first gate
/// acts first) and equals its controlled gate exactly, global phase included.
///
/// Preconditions shared by all: control, target and ancilla qubits pairwise
/// distinct.

#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3 {

/// X on t controlled by c0 and c1: 15 gates (H, T, T adjoint, 6 CNOTs).
std::vector<QGate> toffoli_network(uint64_t c0, uint64_t c1, uint64_t t);

/// X on q[3] controlled by q[0], q[1], q[2]: 31 gates (H, U1(+-pi/8), 14 CNOTs).
/// `q` must hold four qubits.
QCircuit c3x_circuit(const Qubits& q);

/// X on t controlled by the k qubits of `controls`. From four controls on it
/// borrows ancillas[0 .. k-3] as dirty ancillas (any state, returned
/// unchanged) and uses 20k - 12 gates. A control count that differs from the
/// list, below one, or too few ancillas are refused with std::runtime_error.
QCircuit mcx_dirty_ancilla_circuit(int32_t k, const Qubits& controls, const Qubits& ancillas, uint64_t t);

/// `gate` (RX, RY or RZ, or any one-target gate whose 2x2 matrix has
/// determinant 1 and one real diagonal) on t under the first n of `controls`.
/// With n <= 1 the gate comes back alone, unchanged. The gate's own controls,
/// targets and adjoint mark are not read: the caller applies the adjoint.
std::vector<QGate> decompose_multi_controlled_su2(const QGate& gate, int32_t n, const Qubits& controls,
                                                  uint64_t t);

/// The phase P(lambda) of `gate`'s first parameter on t under `controls`,
/// adjoint mark applied: a cascade of controlled RZ gates closed by one P.
std::vector<QGate> decompose_multi_controlled_phase(const QGate& gate, const Qubits& controls, uint64_t t);

/// X on t under `controls`, adjoint mark of `gate` applied (nothing else of it is read).
std::vector<QGate> decompose_multi_controlled_x(const QGate& gate, const Qubits& controls, uint64_t t);

/// `gate`'s own 2x2 matrix (controls and adjoint mark ignored) on t under
/// `controls`, then the adjoint mark of `gate` applied. A gate whose matrix
/// is the identity gives an empty list.
std::vector<QGate> decompose_multi_controlled_u2(const QGate& gate, const Qubits& controls, uint64_t t);

/// Marks every gate of `gates` adjoint (a toggle) and reverses the list
/// when `gate` is marked adjoint; leaves the list alone otherwise.
void apply_dagger_step(const QGate& gate, std::vector<QGate>& gates);

} // namespace Tavrin3
