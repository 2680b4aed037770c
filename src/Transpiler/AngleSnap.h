#pragma once
// What the angle-reducing rules share: the special angles a reduced angle
// snaps to, and the U3 pattern over RZ and half turns.

#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/TranslationRules.h"

namespace Tavrin3 {

/// The special angle a reduced angle (in [0, 2pi]) lies within RuleAngles::kSnapTolerance of,
/// tested in this order.
enum class AngleSnap { Zero, HalfPi, Pi, ThreeHalfPi, General };

AngleSnap snap_angle(double reduced);

/// Makes the rotation by pi/2 or pi about an axis in the XY plane on q.
using TurnMaker = QGate (*)(uint64_t q, double angle);

/// U3(theta, phi, lambda) on q as RZ gates around one or two turns, each
/// angle reduced first; the output equals the U3 up to a global phase.
std::vector<QGate> u3_onto_rz_and_turns(uint64_t q, double theta, double phi, double lambda, TurnMaker turn);

} // namespace Tavrin3
