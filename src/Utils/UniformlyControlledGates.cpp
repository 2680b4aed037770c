/*
 * Builds circuits for uniformly controlled gates. Rotations about Y or Z become Gray-code CNOT
 * ladders, general single-qubit multiplexers go through pairwise demultiplexing that leaves a
 * diagonal, and diagonal unitaries are halved repeatedly into uniformly controlled RZ gates.
 * uc_decomposition checks its input, runs _dec_uc_sqg to get one 2x2 gate per control pattern plus
 * a phase diagonal, and emits those gates between CNOTs. It then passes the diagonal to
 * diagonal_decomposition, which calls ucrz_decomposition. Qubit lists put the target first, and
 * the first listed qubit is the least significant bit of a diagonal index.
 */
#include "Utils/UniformlyControlledGates.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <Eigen/Dense>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumCircuit/QuantumGate/U4FromMatrix.h"
#include "Utils/EigenDecompositions.h"
#include "Utils/Failure.h"
#include "Utils/MathConstants.h"
#include "Utils/Tolerances.h"

namespace {

// An eigenvalue this close to -i is the one the demultiplexing orders second.
constexpr double kEigenvalueMinusI = 1e-9;
// Entries of a diagonal gate must have modulus 1 to within this.
constexpr double kUnitModulus = 1e-10;

using cd = std::complex<double>;
using Tavrin3::MathConstants::kPi;
// Rotations smaller than this are left out of the Gray-code circuits.
constexpr double kAngleCut = 1e-10;

// 1/sqrt(2), the entry size of the Hadamard matrix built in uc_decomposition.
constexpr double kH = 0.7071067811865476;
const cd kOmega{0.7071067811865476, 0.7071067811865475};     // e^{i pi/4}
// Conjugate of kOmega, e^{-i pi/4}; the product of the two is 1 up to rounding.
const cd kOmegaBar{0.7071067811865476, -0.7071067811865475};

/// log2(n) computed in double precision and truncated; n > 0.
int truncated_log2(size_t n) { return static_cast<int>(std::log2(static_cast<double>(n))); }

// Counts trailing zero bits: 12 (binary 1100) gives 2. Zero gives 0 because the loop never runs.
int trailing_zeros(size_t v)
{
    int t = 0;
    while (v != 0 && (v & 1U) == 0) {
        v >>= 1;
        ++t;
    }
    return t;
}

// Builds a gate of the given kind on the listed qubits with the given parameters through the gate
// implementation singleton.
Tavrin3::QGate make_gate(Tavrin3::GateType type, const Tavrin3::Qubits& targets, const Tavrin3::GateParams& params)
{
    return Tavrin3::QGateImplementation::getInstance().implement(type, targets, {}, params);
}

/// Gray-code circuit of a uniformly controlled rotation about one axis.
Tavrin3::QCircuit uc_rotation(Tavrin3::GateType kind, const std::vector<size_t>& controls, size_t target,
                              const std::vector<double>& angles)
{
    Tavrin3::QCircuit circuit;
    // With no controls the multiplexer is one rotation, emitted only when its angle exceeds
    // kAngleCut. angles.at(0) throws std::out_of_range on an empty list.
    if (controls.empty()) {
        if (std::abs(angles.at(0)) > kAngleCut)
            circuit << make_gate(kind, {target}, {angles[0]});
        return circuit;
    }
    // theta holds one angle per Gray-code step, so angles must hold 2^k entries, one per control
    // pattern.
    const std::vector<double> theta = _compute_theta(angles);
    const int k = static_cast<int>(controls.size());
    const std::vector<int> gray = _gray_code(k);
    const size_t count = gray.size();
    for (size_t j = 0; j < count; ++j) {
        // The CNOT after step j uses the control whose bit flips between this Gray word and the
        // next, wrapping back to the first. For k = 2 the words 0, 1, 3, 2 give flips 1, 2, 1, 2,
        // hence controls[0], controls[1], controls[0], controls[1].
        const int changed = gray[j] ^ gray[(j + 1) % count];
        const int pos = static_cast<int>(std::log2(static_cast<double>(changed)));
        // A negligible rotation is dropped, but its CNOT is still emitted so the parity pattern of
        // the ladder stays whole.
        if (std::abs(theta[j]) > kAngleCut)
            circuit << make_gate(kind, {target}, {theta[j]});
        circuit << make_gate(Tavrin3::CNOT_GATE, {controls[static_cast<size_t>(pos)], target}, {});
    }
    return circuit;
}

} // namespace

// Reflected binary code, i XOR (i >> 1). For n = 2 it is 0, 1, 3, 2. For n >= 1, neighbours differ
// in exactly one bit, and so do the last and first words.
std::vector<int> _gray_code(int n)
{
    const int count = 1 << n;
    std::vector<int> code(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        code[static_cast<size_t>(i)] = static_cast<int>(static_cast<unsigned>(i) ^ (static_cast<unsigned>(i) >> 1));
    return code;
}

// Returns (-1)^p, where p counts the bits set in both b and the Gray word of j. For b = 3 and j =
// 2 the Gray word is 3, two bits are shared, and the entry is +1.
int _matrix_M_entry(int b, int j)
{
    const unsigned g = static_cast<unsigned>(j) ^ (static_cast<unsigned>(j) >> 1);
    const unsigned v = static_cast<unsigned>(b) & g;
    int p = 0;
    for (unsigned x = v; x != 0; x >>= 1)
        p += static_cast<int>(x & 1U);
    return (p % 2 == 1) ? -1 : 1;
}

// Turns per-pattern angles alpha into Gray-code step angles. theta[i] is the sum over j of
// alpha[j] times M(j, i), divided by the largest power of two not above n. Two angles give theta =
// ((a0 + a1) / 2, (a0 - a1) / 2).
std::vector<double> _compute_theta(std::vector<double> alpha)
{
    const size_t n = alpha.size();
    std::vector<double> theta(n, 0.0);
    if (n == 0)
        return theta;
    const double d = static_cast<double>(1 << truncated_log2(n));
    for (size_t i = 0; i < n; ++i) {
        double sum = 0;
        for (size_t j = 0; j < n; ++j)
            sum = std::fma(alpha[j], static_cast<double>(_matrix_M_entry(static_cast<int>(j), static_cast<int>(i))), sum);
        theta[i] = sum / d;
    }
    return theta;
}

// Demultiplexes 2^k single-qubit unitaries in place. gates starts as a copy, and level by level
// each pair (a, b) at distance L/2 within a block of length L is rewritten as single gates v and
// V. The leftover phases go into the next block, or into diagonal for the last block. With one or
// no unitary the loops are skipped: gates equals the input and diagonal is [1, 1].
void _dec_uc_sqg(const std::vector<Eigen::MatrixXcd>& unitaries, std::vector<Eigen::MatrixXcd>& gates,
                 Eigen::VectorXcd& diagonal)
{
    const int k = unitaries.empty() ? 0 : truncated_log2(unitaries.size());
    gates = unitaries;
    // The diagonal spans the target plus k controls, 2^(k+1) entries, and restarts at all ones
    // whatever the caller passed in.
    const Eigen::Index dsize = Eigen::Index(2) << k;
    if (diagonal.size() != dsize)
        diagonal.resize(dsize);
    diagonal.setOnes();
    const cd i1{0.0, 1.0};

    // Level s has 2^s blocks of length 2^(k-s). For k = 2, level 0 pairs (0,2) and (1,3), and
    // level 1 pairs (0,1) and (2,3).
    for (int s = 0; s < k; ++s) {
        const size_t nU = size_t(1) << s;
        const size_t L = size_t(1) << (k - s);
        for (size_t c = 0; c < nU; ++c) {
            const size_t shift = c * L;
            for (size_t i = 0; i < L / 2; ++i) {
                const Eigen::Matrix2cd a = gates[shift + i];
                const Eigen::Matrix2cd b = gates[shift + L / 2 + i];
                // x = a b† is the pair's relative unitary. Its top-left entry, divided by a square
                // root of det(x), sets the phases r1 and r2.
                const Eigen::Matrix2cd x = a * b.adjoint();
                const cd delta = x.determinant();
                const double phi = std::arg(delta);
                // The square root of delta in polar form, sqrt(|delta|) e^{i phi/2}, with phi from
                // std::arg in (-pi, pi].
                const cd sqrt_delta = std::sqrt(std::abs(delta)) * std::exp(i1 * (phi / 2));
                const cd x0 = x(0, 0) / sqrt_delta;
                const cd r1 = std::exp(i1 * ((kPi / 2 - phi / 2 - std::arg(x0)) / 2));
                const cd r2 = std::exp(i1 * ((kPi / 2 - phi / 2 + std::arg(x0) + kPi) / 2));
                Eigen::Matrix2cd r = Eigen::Matrix2cd::Zero();
                r(0, 0) = r1;
                r(1, 1) = r2;
                // M = r x r is diagonalised. Its eigenvectors V become the gate at the second
                // position, and the square roots of its eigenvalues form D for the first.
                const Eigen::MatrixXcd M = r * x * r;
                Eigen::ComplexEigenSolver<Eigen::MatrixXcd> solver(M, true);
                Eigen::Vector2cd lambda = solver.eigenvalues();
                Eigen::Matrix2cd V = solver.eigenvectors();
                if (std::hypot(lambda[0].real(), lambda[0].imag() + 1) < kEigenvalueMinusI) {
                    std::swap(lambda[0], lambda[1]);
                    V.col(0).swap(V.col(1));
                }
                Eigen::Matrix2cd D = Eigen::Matrix2cd::Zero();
                D(0, 0) = std::sqrt(lambda[0]);
                D(1, 1) = std::sqrt(lambda[1]);
                // v = D V† r† b; the pair becomes v at position i and V at i + L/2.
                const Eigen::Matrix2cd v = D * V.adjoint() * r.adjoint() * b;
                gates[shift + i] = v;
                gates[shift + L / 2 + i] = V;
                if (c < nU - 1) {
                    // Push the diagonal into the next gate of this step, demultiplexed later.
                    const size_t j1 = shift + L + i;
                    const size_t j2 = j1 + L / 2;
                    // j1 and j2 sit at the same offset i in the next block, which is
                    // right-multiplied by r† times e^{i pi/4} and r times e^{-i pi/4}.
                    gates[j1] = (gates[j1] * r.adjoint()) * kOmega;
                    gates[j2] = (gates[j2] * r) * kOmegaBar;
                } else {
                    // In the last block, the phases go into the diagonal for every block m of this
                    // level. Entries 2(i + mL) and the next one take conj(r1) and conj(r2) times
                    // e^{i pi/4}; the entries L further on take r1 and r2 times e^{-i pi/4}.
                    for (size_t m = 0; m < nU; ++m) {
                        const Eigen::Index q = static_cast<Eigen::Index>(2 * (i + m * L));
                        const Eigen::Index Li = static_cast<Eigen::Index>(L);
                        diagonal[q] = (diagonal[q] * std::conj(r1)) * kOmega;
                        diagonal[q + 1] = (diagonal[q + 1] * std::conj(r2)) * kOmega;
                        diagonal[q + Li] = diagonal[q + Li] * (r1 * kOmegaBar);
                        diagonal[q + Li + 1] = diagonal[q + Li + 1] * (r2 * kOmegaBar);
                    }
                }
            }
        }
    }
}

namespace Tavrin3 {

// Uniformly controlled RY as a Gray-code CNOT ladder; ucrz_decomposition below does the same for
// RZ.
QCircuit ucry_decomposition(std::vector<size_t> controls, size_t target, std::vector<double> angles)
{
    return uc_rotation(RY_GATE, controls, target, angles);
}

QCircuit ucrz_decomposition(std::vector<size_t> controls, size_t target, std::vector<double> angles)
{
    return uc_rotation(RZ_GATE, controls, target, angles);
}

// Builds the uniformly controlled RY from one fully controlled RY per control pattern, bracketed
// by X gates on the controls whose bit is 0. Controls are first sorted in descending order. For
// sorted = [5, 2] and i = 1 (binary 01), qubit 5 is flipped, so RY(angles[1]) fires when qubit 5
// is 0 and qubit 2 is 1.
QCircuit ucry_circuit(std::vector<size_t> controls, size_t target, std::vector<double> angles)
{
    std::sort(controls.begin(), controls.end(), [](size_t x, size_t y) { return x > y; });
    const size_t n = controls.size();
    const Qubits sorted(controls.begin(), controls.end());
    QCircuit circuit;
    for (size_t i = 0; i < (size_t(1) << n); ++i) {
        QCircuit flips;
        // Digit j (most significant first) of i belongs to sorted[j].
        for (size_t j = 0; j < n; ++j)
            if (((i >> (n - 1 - j)) & 1U) == 0)
                flips << make_gate(X_GATE, {sorted[j]}, {});
        circuit << flips;
        // angles.at throws std::out_of_range when fewer than 2^n angles are given.
        circuit << make_gate(RY_GATE, {target}, {angles.at(i)}).control(sorted);
        // Repeating the same flips undoes them, since X is its own inverse.
        circuit << flips;
    }
    return circuit;
}

// Narrows a dynamic matrix to a fixed 2x2 one and builds a U4 gate on qubit from it.
QGate matrix_to_u4(size_t qubit, const Eigen::MatrixXcd& u) { return u4_from_matrix(qubit, Eigen::Matrix2cd(u)); }

// Decomposes a uniformly controlled single-qubit gate, one unitary per control pattern, into m U4
// gates on the target separated by m - 1 CNOTs. Unless omit_diagonal is set, the diagonal over
// target and controls follows.
QCircuit uc_decomposition(std::vector<size_t> controls, size_t target, const std::vector<Eigen::MatrixXcd>& unitaries,
                          bool omit_diagonal)
{
    QCircuit circuit;
    // Target first, then controls: diagonal_decomposition reads this order from least to most
    // significant bit.
    std::vector<size_t> qubits{target};
    qubits.insert(qubits.end(), controls.begin(), controls.end());

    const size_t m = unitaries.size();
    // An empty list has no logarithm; it can only disagree with the controls.
    if (m == 0)
        throw std::runtime_error("not correspond  ctrl qubits size");
    const int k = truncated_log2(m);
    // Rejects counts that are not powers of two: m = 3 gives k = 1, and 2^1 != 3.
    if (static_cast<double>(m) != std::pow(2.0, k))
        throw std::runtime_error("need power of 2");
    if (static_cast<size_t>(k) != controls.size())
        throw std::runtime_error("not correspond  ctrl qubits size");
    // Each unitary must be 2x2 and unitary within Tolerances::kUnitarity; otherwise report_failure
    // writes a failure line and throws.
    for (const auto& u : unitaries)
        if (u.rows() != 2 || u.cols() != 2 || !u.isUnitary(Tavrin3::Tolerances::kUnitarity))
            report_failure(FailurePlaces::kUcInvalidMatrix, "uc_circuit not valid matrix!");

    // With no controls, m is 1 and the single unitary becomes one U4 on the target.
    if (controls.empty()) {
        circuit << matrix_to_u4(target, unitaries[0]);
        return circuit;
    }

    std::vector<Eigen::MatrixXcd> gates;
    Eigen::VectorXcd diagonal;
    _dec_uc_sqg(unitaries, gates, diagonal);

    // H and P = diag(e^{i pi/4}, e^{-i pi/4}) are multiplied into the demultiplexed gates. The
    // first gate gets H on the left, the last gets P H on the right, and those between get both. m
    // is at least 2 here, so the first and last branches never meet.
    Eigen::Matrix2cd H;
    H << kH, kH, kH, -kH;
    Eigen::Matrix2cd P = Eigen::Matrix2cd::Zero();
    P(0, 0) = kOmega;
    P(1, 1) = kOmegaBar;
    for (size_t j = 0; j < m; ++j) {
        Eigen::Matrix2cd S;
        if (j == 0)
            S = H * Eigen::Matrix2cd(gates[0]);
        else if (j == m - 1)
            S = Eigen::Matrix2cd(gates[m - 1]) * P * H;
        else
            S = H * Eigen::Matrix2cd(gates[j]) * P * H;
        circuit << matrix_to_u4(target, S);
        // After gate j the CNOT control is controls[trailing_zeros(j + 1)]; for m = 4, j = 0, 1, 2
        // give controls[0], controls[1], controls[0].
        if (j < m - 1)
            circuit << make_gate(CNOT_GATE, {controls[static_cast<size_t>(trailing_zeros(j + 1))], target}, {});
    }
    // The diagonal has 2^(k+1) entries, matching the k + 1 entries of qubits.
    if (!omit_diagonal)
        circuit << diagonal_decomposition(qubits, std::vector<cd>(diagonal.data(), diagonal.data() + diagonal.size()));
    return circuit;
}

// Realises a diagonal unitary of 2^n unit-modulus entries as n uniformly controlled RZ gates by
// halving its phases repeatedly. An empty diagonal gives an empty circuit.
QCircuit diagonal_decomposition(std::vector<size_t> qubits, std::vector<std::complex<double>> diagonal)
{
    QCircuit circuit;
    const size_t N = diagonal.size();
    if (N == 0)
        return circuit;
    const int n = truncated_log2(N);
    if (static_cast<double>(N) != std::pow(2.0, n))
        throw std::runtime_error("diag size must be 2^k");
    std::vector<double> phase;
    phase.reserve(N);
    for (const cd& z : diagonal) {
        // report_failure throws for any entry whose modulus is off 1 by more than kUnitModulus.
        if (std::abs(std::abs(z) - 1) > kUnitModulus)
            report_failure(FailurePlaces::kDiagonalValue, "val error");
        phase.push_back(std::atan2(z.imag(), z.real()));
    }
    // Only the first n qubits are used.
    if (static_cast<size_t>(n) > qubits.size())
        throw std::runtime_error("diagonal_decomposition: fewer qubits than the diagonal needs");
    // Each pass pairs neighbouring phases t and u, keeps their mean in phase[i] for the next pass
    // and uses their difference as an RZ angle. Writing phase[i] in place is harmless because i
    // never exceeds 2i. For N = 4, pass one gives p1 - p0 and p3 - p2 on qubits[0] controlled by
    // qubits[1]; pass two gives one angle on qubits[1] with no controls.
    for (size_t count = N; count >= 2; count /= 2) {
        std::vector<double> diff(count / 2);
        for (size_t i = 0; i < count / 2; ++i) {
            const double t = phase[2 * i], u = phase[2 * i + 1];
            phase[i] = (t + u) * 0.5;
            diff[i] = u - t;
        }
        const size_t level = static_cast<size_t>(n - truncated_log2(count));
        const std::vector<size_t> controls(qubits.begin() + static_cast<std::ptrdiff_t>(level) + 1,
                                           qubits.begin() + n);
        circuit << ucrz_decomposition(controls, qubits[level], diff);
    }
    // The mean left in phase[0] after the last pass is common to every entry, a global phase, and
    // gets no gate.
    return circuit;
}

} // namespace Tavrin3
