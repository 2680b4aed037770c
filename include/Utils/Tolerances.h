#pragma once
/// Tolerances that several modules share, each with what it guards. A
/// tolerance only one file uses is named in that file.

namespace Tavrin3::Tolerances {

/// Precision of Eigen's isUnitary wherever a matrix must be unitary (oracle
/// gates, synthesis inputs and factors, the adjoint walk): every column of
/// unit norm and every two columns orthogonal to within it.
inline constexpr double kUnitarity = 1e-6;

/// Two Pauli terms or operators are equal when the real and the imaginary
/// parts of their coefficients each differ by less than this.
inline constexpr double kPauliCoefficient = 1e-4;

} // namespace Tavrin3::Tolerances
