#pragma once
/// Unitary matrices of the gate kinds: constants, parametric formulas, and the
/// lookups by kind (natural order) and by gate (library order).
///
/// Natural order: the order in which each kind's matrix is written, relative
/// to the positions in the gate's target list. Library order: bit j of a row
/// or column index is the j-th smallest of the gate's target qubits.
/// docs/conventions.md lists the natural order of every kind.

#include <array>
#include <cstdint>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3 {

namespace GateUnitaryMatrix {

/// Every constant gate matrix, built once on first use and read-only afterwards.
struct ConstUnitaryData {
    ConstUnitaryData();

    Eigen::Matrix2cd P0;
    Eigen::Matrix2cd P1;
    Eigen::Matrix4cd P00;       ///< diag(1, 1, 1, 0)
    Eigen::Matrix4cd P11;       ///< diag(0, 0, 0, 1)
    Eigen::Matrix2cd I;
    Eigen::Matrix2cd X;
    Eigen::Matrix2cd Y;
    Eigen::Matrix2cd Z;
    Eigen::Matrix2cd X1;        ///< RX(pi/2)
    Eigen::Matrix2cd Y1;        ///< RY(pi/2)
    Eigen::Matrix2cd Z1;        ///< RZ(pi/2)
    Eigen::Matrix2cd H;
    Eigen::Matrix2cd T;
    Eigen::Matrix2cd T_DAGGER;
    Eigen::Matrix2cd S;
    Eigen::Matrix2cd S_DAGGER;
    Eigen::Matrix4cd CZ;
    Eigen::Matrix4cd CNOT;      ///< control is the high bit
    Eigen::Matrix4cd MS;
    Eigen::Matrix4cd SWAP;
    Eigen::Matrix4cd ISWAP;
    Eigen::Matrix4cd SQISWAP;
    Eigen::MatrixXcd TOFFOLI;   ///< 8 x 8; controls are bits 2 and 1, target bit 0
};

/// The process-wide constant record.
const ConstUnitaryData& get_const_unitary_data();

const Eigen::Matrix2cd& P0();
const Eigen::Matrix2cd& P1();
const Eigen::Matrix2cd& I();
const Eigen::Matrix2cd& X();
const Eigen::Matrix2cd& Y();
const Eigen::Matrix2cd& Z();
const Eigen::Matrix2cd& X1();
const Eigen::Matrix2cd& Y1();
const Eigen::Matrix2cd& Z1();
const Eigen::Matrix2cd& H();
const Eigen::Matrix2cd& S();
const Eigen::Matrix2cd& S_DAGGER();
const Eigen::Matrix2cd& T();
const Eigen::Matrix2cd& T_DAGGER();
const Eigen::Matrix4cd& P00();
const Eigen::Matrix4cd& P11();
const Eigen::Matrix4cd& CZ();
const Eigen::Matrix4cd& CNOT();
const Eigen::Matrix4cd& SWAP();
const Eigen::Matrix4cd& MS();
const Eigen::Matrix4cd& ISWAP();
const Eigen::Matrix4cd& SQISWAP();
const Eigen::MatrixXcd& TOFFOLI();

// Parametric matrices, angles in radians.
Eigen::Matrix2cd P(double theta);
Eigen::Matrix2cd U1(double theta);
Eigen::Matrix2cd RX(double theta);
Eigen::Matrix2cd RY(double theta);
Eigen::Matrix2cd RZ(double theta);
Eigen::Matrix2cd RPHI(double theta, double phi);
/// U3(pi/2, phi, lambda) with cos(pi/4) and sin(pi/4) as the two nearest doubles they are.
Eigen::Matrix2cd U2(double phi, double lambda);
Eigen::Matrix2cd U3(double theta, double phi, double lambda);
/// e^{i alpha} RZ(beta) RY(gamma) RZ(delta).
Eigen::Matrix2cd U4(double alpha, double beta, double gamma, double delta);
/// P(theta) controlled by the high bit.
Eigen::Matrix4cd CP(double theta);
/// U4(alpha, beta, gamma, delta) controlled by the high bit.
Eigen::Matrix4cd CU(double alpha, double beta, double gamma, double delta);
Eigen::Matrix4cd RXX(double theta);
Eigen::Matrix4cd RYY(double theta);
Eigen::Matrix4cd RZZ(double theta);
/// exp(-i theta/2 Z (x) X) with Z on the low bit (first target) and X on the high bit.
Eigen::Matrix4cd RZX(double theta);

/// Number of parameters a kind reads from the front of its list (0 for constant kinds).
int required_parameter_count(GateType type) noexcept;

} // namespace GateUnitaryMatrix

/// Index permutations of two- and three-qubit matrices.
class SingletonPermutation {
public:
    static const SingletonPermutation& get_instance();

    std::array<int32_t, 4> two_qubit_exchange{{0, 2, 1, 3}};
    std::array<int32_t, 8> exchange_bits_0_1{{0, 2, 1, 3, 4, 6, 5, 7}};
    std::array<int32_t, 8> exchange_bits_1_2{{0, 1, 4, 5, 2, 3, 6, 7}};
    std::array<int32_t, 8> rotate_bits_0_to_1_to_2{{0, 2, 4, 6, 1, 3, 5, 7}};
    std::array<int32_t, 8> rotate_bits_0_to_2_to_1{{0, 4, 1, 5, 2, 6, 3, 7}};
    std::array<int32_t, 8> exchange_bits_0_2{{0, 4, 2, 6, 1, 5, 3, 7}};

private:
    SingletonPermutation() = default;
};

/// Matrix of a kind in natural order from its parameters (read from the front).
/// Oracles, unnamed kinds and kinds outside 2..39 are refused, and so is a
/// parametric kind given too few parameters.
Eigen::MatrixXcd get_unitary_matrix(GateType type, const GateParams& params);

/// Matrix of the gate's kind over its targets in library order; controls and
/// the adjoint flag are not applied. Refuses a target list whose length does
/// not fit the kind, and an oracle whose matrix does not fit its targets.
Eigen::MatrixXcd get_unitary_matrix_order(const QGate& gate, const GateParams& params);

/// QGate::matrix(true) of a gate on one qubit (its target, no control), at
/// fixed size and with the very same entries.
Eigen::Matrix2cd one_qubit_unitary(const QGate& gate);

/// QGate::matrix(true) of a gate on two qubits, controls counted, at fixed
/// size and with the very same entries.
Eigen::Matrix4cd two_qubit_unitary(const QGate& gate);

} // namespace Tavrin3
