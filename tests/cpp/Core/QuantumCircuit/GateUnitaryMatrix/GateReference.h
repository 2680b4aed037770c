#pragma once
// Independent reference for gate matrices: every kind written from its
// textbook definition (Pauli rotations, Kronecker products, controlled blocks),
// never from the library's own matrices, with the natural bit of each target.

#include <cstddef>
#include <random>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "support/DenseReference.h"
#include "support/RandomCircuits.h"

namespace Tavrin3::TestSupport {

/// One matrix kind: its parameter count and how many targets it acts on.
struct KindCase {
    GateType type;
    int params;
    int targets;
};

/// Every kind with a fixed matrix (all matrix kinds but ORACLE), in order of kind.
const std::vector<KindCase>& matrix_kinds();

Mat diag4(cd a, cd b, cd c, cd d);

Mat ref_phase(double t);

/// e^{i a} RZ(b) RY(c) RZ(d).
Mat ref_u4(double a, double b, double c, double d);

/// Textbook U3: e^{i (phi + lambda)/2} RZ(phi) RY(theta) RZ(lambda).
Mat ref_u3(double theta, double phi, double lambda);

/// The kind's matrix in natural order (see natural_bits for the bit of each target).
Mat natural_reference(GateType type, const std::vector<double>& p);

/// Natural bit of each target position (an oracle's target k is bit k).
std::vector<int> natural_bits(GateType type, std::size_t targets);

/// Rank of each qubit among the sorted list (qubits must be distinct).
std::vector<uint64_t> ranks(const std::vector<uint64_t>& qubits,
                            const std::vector<uint64_t>& among);

/// Library-order matrix over `targets` of a matrix given in natural order:
/// natural bit j belongs to the target at the position whose natural bit is j.
Mat library_reference(const Mat& natural, const std::vector<int>& bits,
                      const std::vector<uint64_t>& targets);

/// `count` distinct qubits below `limit`, in random order.
std::vector<uint64_t> random_qubits(std::size_t count, uint64_t limit, std::mt19937_64& rng);

std::vector<double> random_angles(int count, std::mt19937_64& rng);

/// The matrix a gate's kind stands for, without its controls or adjoint flag,
/// in natural order: the textbook matrix of its kind, or an oracle's own.
Mat kind_reference(const QGate& gate);

/// The operator of a gate on n qubits: its kind's matrix on its targets in
/// natural order, under its controls and adjoint flag.
Mat gate_reference(const QGate& gate, int n);

/// Product of the operators of a flattened gate list on n qubits.
Mat circuit_reference(const std::vector<QGate>& gates, int n);

/// Random gates on n qubits from a mix of kinds, controls and adjoint flags;
/// kinds that need more qubits than there are are not drawn. Drawing `gates`
/// at once draws what as many calls of random_gate draw.
RandomGateSpec reference_gate_spec(int n, int gates);

/// One gate of reference_gate_spec.
QGate random_gate(std::mt19937_64& rng, int n);

} // namespace Tavrin3::TestSupport
