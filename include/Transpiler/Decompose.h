#pragma once
/// Decomposition into named basic gates without a chip: no layout, no
/// routing. Gate names are those of the gate name table; a name outside it
/// is refused with "<name> not supported by the basic_gates".

#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"

namespace Tavrin3 {

/// The program with gates on three or more qubits unrolled and every gate
/// translated into `basic_gates` (no translation when empty). Measurements
/// keep their places; QIF and QWHILE programs are decomposed body by body,
/// and Kraus operations stay where they were between the decomposed stretches.
QProg decompose(const QProg& prog, std::vector<std::string> basic_gates);

/// The circuit unrolled, its two-qubit blocks synthesised, and written in
/// `basic_gates` with runs of one-qubit gates merged.
QCircuit decompose(const QCircuit& circuit, std::vector<std::string> basic_gates);

/// A circuit equal to the unitary `matrix` (up to a global phase) on
/// `qubits` (sorted first; empty means 0 .. n-1), qubit k of the sorted list
/// carrying bit k of the matrix's index, written in `basic_gates`. The
/// matrix must be square, of a power-of-two size matching the qubits, and
/// unitary.
QCircuit decompose(const Eigen::MatrixXcd& matrix, std::vector<uint64_t> qubits,
                   const std::vector<std::string>& basic_gates);

} // namespace Tavrin3
