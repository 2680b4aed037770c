#pragma once
/// The last step of the translation into a chip's native RPHI and CZ gates:
/// X and X1 become RPHI rotations about an axis that follows a per-qubit
/// phase frame, RZ rotations only turn that frame, CZ passes through.

#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/ChipBackend.h"

namespace Tavrin3 {

/// Per qubit pair (smaller first), the CZ compensation angles of the smaller
/// and the larger qubit, in radians.
using CzCompensationMap = decltype(ChipBackend::cz_compensation);

/// One gate of X, X1, RZ or CZ, given in circuit order, as its chip form.
/// `frames[q]` is the axis angle that later rotations on qubit q take; an
/// RZ(t) on q subtracts t from it. X and X1 on q give RPHI(pi, frames[q]) and
/// RPHI(pi/2, frames[q]); RZ gives a meaningless I gate on qubit 0 that the
/// caller drops; CZ gives a copy of itself and, when `compensate` is set,
/// subtracts the pair's angles of `compensation` from the frames of its
/// smaller and larger qubit (a pair missing from the map is refused). The
/// adjoint flag is not read. Any other kind is refused with
/// std::runtime_error, as is a qubit without a frame. Calls sharing `frames`
/// must run one after another, in gate order.
QGate decompose_to_RPhi(const QGate& gate, std::vector<double>& frames, const CzCompensationMap& compensation,
                        const bool& compensate);

} // namespace Tavrin3
