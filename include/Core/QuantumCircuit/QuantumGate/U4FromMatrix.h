#pragma once
/// The U4 gate of a 2x2 unitary.

#include <cstddef>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3 {

/// The U4 gate on `qubit` whose matrix equals the 2x2 unitary `m`, global phase included.
QGate u4_from_matrix(size_t qubit, const Eigen::Matrix2cd& m);

} // namespace Tavrin3
