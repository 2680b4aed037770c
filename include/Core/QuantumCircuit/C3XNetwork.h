#pragma once
/// The three-control X network, step by step, for the builders that write it out.

#include <cstdint>

#include "Utils/MathConstants.h"

namespace Tavrin3 {

/// X on t controlled by c0, c1 and c2 as 31 steps in time order, each handed
/// to `h(q)`, `phase(q, angle)` (diag(1, e^{i angle})) or `cnot(control, target)`.
/// Every non-empty subset of the four qubits gets a phase of +-pi/8 on the
/// qubit holding its parity; the CNOT pairs restore what they change.
template <class H, class Phase, class Cnot>
void c3x_network(uint64_t c0, uint64_t c1, uint64_t c2, uint64_t t, H&& h, Phase&& phase, Cnot&& cnot)
{
    const double a = MathConstants::kEighthPi;
    h(t);
    phase(c0, a);
    phase(c1, a);
    phase(c2, a);
    phase(t, a);
    cnot(c0, c1);
    phase(c1, -a);
    cnot(c0, c1);
    cnot(c1, c2);
    phase(c2, -a);
    cnot(c0, c2);
    phase(c2, a);
    cnot(c1, c2);
    phase(c2, -a);
    cnot(c0, c2);
    cnot(c2, t);
    phase(t, -a);
    cnot(c1, t);
    phase(t, a);
    cnot(c2, t);
    phase(t, -a);
    cnot(c0, t);
    phase(t, a);
    cnot(c2, t);
    phase(t, -a);
    cnot(c1, t);
    phase(t, a);
    cnot(c2, t);
    phase(t, -a);
    cnot(c0, t);
    h(t);
}

} // namespace Tavrin3
