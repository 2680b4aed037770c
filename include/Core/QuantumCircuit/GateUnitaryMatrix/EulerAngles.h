#pragma once
/// The Euler angles of a 2x2 unitary of determinant 1.

#include <Eigen/Core>

namespace Tavrin3 {

/// m = RZ(phi) RY(theta) RZ(lambda) for m of determinant 1.
struct EulerAngles {
    double theta;
    double phi;
    double lambda;
};

/// The angles of m read off its first column and m(1, 1); for a matrix whose
/// determinant is e^{2ia} instead of 1, phi comes out 2a too large.
EulerAngles euler_angles(const Eigen::Matrix2cd& m);

} // namespace Tavrin3
