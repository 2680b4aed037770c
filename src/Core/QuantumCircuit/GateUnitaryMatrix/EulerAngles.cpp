/*
 * Derives three angles from a 2 x 2 unitary: 2·atan2(|m10|, |m00|), and the phase of m11 plus and
 * minus the phase of m10.
 */
#include "Core/QuantumCircuit/GateUnitaryMatrix/EulerAngles.h"

#include <cmath>
#include <complex>

namespace Tavrin3 {

EulerAngles euler_angles(const Eigen::Matrix2cd& m)
{
    const std::complex<double> a = m(0, 0), p = m(1, 0), q = m(1, 1);
    return {2 * std::atan2(std::abs(p), std::abs(a)), std::arg(q) + std::arg(p), std::arg(q) - std::arg(p)};
}

} // namespace Tavrin3
