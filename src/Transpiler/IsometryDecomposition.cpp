/*
 * Decomposes an isometry V of size 2^n x 2^m into a circuit by one of two schemes. The knill
 * scheme completes V to a square unitary and passes it to the Shannon synthesis. The ccd scheme
 * works column by column on a copy W. For each row bit it may emit a multi-controlled gate and
 * then a uniformly controlled gate, each built from 2x2 rotations that gather one amplitude pair
 * of column k into a single entry. Every emitted gate is multiplied into W before the next step
 * reads W, so the steps must run in order. A final diagonal removes leftover phases, and the
 * inverse of the collected circuit is returned on the caller's qubits.
 */
#include "Transpiler/Decomposition.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <set>
#include <stdexcept>

#include <Eigen/Dense>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "QuantumInformation/TwoQubitBasisDecomposer.h"
#include "QuantumInformation/Unitary.h"
#include "Utils/EigenDecompositions.h"
#include "Utils/Failure.h"
#include "Utils/UniformlyControlledGates.h"

namespace Tavrin3 {

namespace {

// A column pair of smaller norm needs no rotation: the identity is used.
constexpr double kNegligibleColumn = 1e-6;

using cd = std::complex<double>;

/// log2(n) in double precision, truncated; n > 0.
size_t truncated_log2(size_t n) { return static_cast<size_t>(std::log2(static_cast<double>(n))); }

} // namespace

QCircuit isometry_decomposition(const Eigen::MatrixXcd& V, const std::vector<size_t>& qubits, IsoScheme scheme)
{
    return IsometryDecomposition::decompose(V, qubits, scheme);
}

QCircuit IsometryDecomposition::decompose(const Eigen::MatrixXcd& V, const std::vector<size_t>& qubits,
                                          IsoScheme scheme)
{
    switch (scheme) {
    case knill:
        return _knill(V, qubits, static_cast<size_t>(V.rows()), static_cast<size_t>(V.cols()));
    case ccd: {
        // The column scheme needs 2^n x 2^m with m <= n and one qubit per row bit;
        // the messages are those of the Shannon synthesis's own checks.
        const size_t rows = static_cast<size_t>(V.rows()), cols = static_cast<size_t>(V.cols());
        // The truncated log must equal the qubit count; for example, 6 rows give 2, and the next
        // check then rejects them because 6 != 4.
        if (rows == 0 || cols == 0 || qubits.size() != truncated_log2(rows))
            throw std::runtime_error("matrix dim not matching qubits size");
        const size_t n = truncated_log2(rows), m = truncated_log2(cols);
        if (rows != (size_t(1) << n) || cols != (size_t(1) << m) || m > n)
            throw std::runtime_error("matrix dim need 2**qnum");
        // A qubit listed twice makes the set smaller than the list.
        if (std::set<size_t>(qubits.begin(), qubits.end()).size() != qubits.size())
            throw std::runtime_error("input repeated qubits, need check");
        return _ccd(V, qubits, n, m);
    }
    default:
        report_failure(FailurePlaces::kIsometryScheme, "\"type error!\"");
    }
}

QCircuit IsometryDecomposition::_knill(const Eigen::MatrixXcd& V, const std::vector<size_t>& qubits, size_t rows,
                                       size_t cols)
{
    const Eigen::MatrixXcd U = _extend_to_unitary(V, rows, cols);
    QSDecomposition synthesis;
    synthesis.decomposer = &TwoQubitBasisDecomposer::getInstance();
    // Past this point U has rows == cols when V was completed; when it was not, V is passed on
    // unchanged.
    return synthesis.synthesize_qcircuit(U, qubits, qsd, true);
}

Eigen::MatrixXcd IsometryDecomposition::_extend_to_unitary(const Eigen::MatrixXcd& V, size_t rows, size_t cols)
{
    // More columns than rows cannot be completed; the synthesis then refuses
    // the matrix as not unitary.
    if (rows <= cols)
        return V;
    const Eigen::MatrixXcd A = V.adjoint();
    // The null space of V† is made of the vectors orthogonal to every column of V. The complete
    // orthogonal decomposition yields it as the last R - rank columns of Z†, permuted back by P.
    Eigen::CompleteOrthogonalDecomposition<Eigen::MatrixXcd> cod(A);
    const Eigen::Index r = cod.rank();
    const Eigen::Index R = static_cast<Eigen::Index>(rows);
    const Eigen::MatrixXcd P = cod.colsPermutation().toDenseMatrix().cast<cd>();
    const Eigen::MatrixXcd Z = cod.matrixZ();
    const Eigen::MatrixXcd N = P * Z.adjoint().rightCols(R - r);
    Eigen::MatrixXcd U(R, R);
    const Eigen::Index C = static_cast<Eigen::Index>(cols);
    U.leftCols(C) = V;
    // For a 4x2 V of rank 2, N has 2 columns, and these fill U's right half.
    U.rightCols(R - C) = N.leftCols(R - C);
    return U;
}

QCircuit IsometryDecomposition::_ccd(const Eigen::MatrixXcd& V, const std::vector<size_t>& qubits, size_t n, size_t m)
{
    // The steps work on internal qubits 0 .. n-1, where row bit s is qubit s
    // in both the isometry and the circuit unitaries; the finished circuit is
    // then moved onto the given qubits.
    Eigen::MatrixXcd W = V;
    std::vector<size_t> internal(n);
    for (size_t i = 0; i < n; ++i)
        internal[i] = i;
    // Since qs[j] = n-1-j, qs lists the internal qubits most significant first.
    const std::vector<size_t> qs(internal.rbegin(), internal.rend());

    QCircuit collected;
    // W is changed in place by every column step, so later columns see the gates already applied.
    for (size_t k = 0; k < (size_t(1) << m); ++k)
        collected << _decompose_column(qs, n, k, W);
    if (m > 0) {
        std::vector<cd> d;
        for (Eigen::Index j = 0; j < (Eigen::Index(1) << m); ++j)
            d.push_back(std::exp(cd(0, -std::atan2(W(j, j).imag(), W(j, j).real()))));
        collected << diagonal_decomposition(internal, d);
    }
    // The collected gates act on V, and the circuit returned is their inverse.
    QCircuit result = collected.dagger();
    std::map<uint64_t, uint64_t> relabel;
    for (size_t i = 0; i < n; ++i)
        relabel[i] = qubits[i];
    result.remap(relabel);
    return result;
}

QCircuit IsometryDecomposition::_decompose_column(const std::vector<size_t>& qs, size_t n, size_t k,
                                                  Eigen::MatrixXcd& W)
{
    // bits[j] is bit n-1-j of k, most significant first; for n=3 and k=6 it is "110".
    std::string bits(n, '0');
    for (size_t j = 0; j < n; ++j)
        bits[j] = ((k >> (n - 1 - j)) & 1U) ? '1' : '0';
    // qs is the reversed list: qubits[s] is qs[n - 1 - s].
    const auto qubit_at = [&](size_t s) { return qs[n - 1 - s]; };

    QCircuit result;
    for (size_t s = 0; s < n; ++s) {
        const size_t t = n - 1 - s;
        // This runs when bit s of k is 0 but some lower bit is 1. For k=5 and s=1, bit 1 is 0 and
        // 5 % 4 = 1, so a multi-controlled gate is needed.
        if (((k >> s) & 1U) == 0 && k % (size_t(1) << (s + 1)) != 0) {
            const Eigen::MatrixXcd M = _mc_unitary(W, k, s);
            std::vector<size_t> positions;
            for (size_t j = 0; j < n; ++j)
                if (j != t)
                    positions.push_back(j);
            // The position t holds qubit s in qs. That qubit is the target, and the controls are
            // the remaining positions whose bit of k is 1.
            const QCircuit C = _mc_gate(M, qs, positions, t, bits);
            // W is updated before _uc_unitaries reads it; without this the next rotations would be
            // computed from stale amplitudes.
            _update_isometry(C, qs, W);
            result << C;
        }
        const std::vector<Eigen::MatrixXcd> E = _uc_unitaries(W, n, k, s);
        std::vector<size_t> controls;
        for (size_t j = s + 1; j < n; ++j)
            controls.push_back(qubit_at(j));
        // One 2x2 entry for each pattern of qubits s+1 .. n-1, applied to qubit s.
        const QCircuit C = uc_decomposition(controls, qubit_at(s), E, true);
        _update_isometry(C, qs, W);
        result << C;
    }
    return result;
}

Eigen::MatrixXcd IsometryDecomposition::_mc_unitary(const Eigen::MatrixXcd& W, size_t k, size_t s)
{
    const size_t a = k / (size_t(1) << (s + 1));
    const size_t b = k % (size_t(1) << (s + 1));
    // i1 and i2 are the rows of column k that differ only in bit s, keeping k's lower bits b and
    // higher bits a. For k=5 and s=1 this gives a=1, b=1, rows 5 and 7.
    const Eigen::Index i1 = static_cast<Eigen::Index>(2 * a * (size_t(1) << s) + b);
    const Eigen::Index i2 = static_cast<Eigen::Index>((2 * a + 1) * (size_t(1) << s) + b);
    const Eigen::Index col = static_cast<Eigen::Index>(k);
    Eigen::MatrixXcd xy(2, 1);
    xy << W(i1, col), W(i2, col);
    return _unitary(xy, 0);
}

QCircuit IsometryDecomposition::_mc_gate(const Eigen::MatrixXcd& M, const std::vector<size_t>& qs,
                                         const std::vector<size_t>& positions, const size_t& target,
                                         const std::string& bits)
{
    std::vector<size_t> controls;
    for (size_t j : positions)
        if (bits[j] == '1')
            controls.push_back(qs[j]);
    // Every list entry except the last is the identity, so only the last control pattern receives
    // the rotation M.
    std::reverse(controls.begin(), controls.end());
    std::vector<Eigen::MatrixXcd> list(size_t(1) << controls.size(), Eigen::MatrixXcd::Identity(2, 2));
    list.back() = M;
    return uc_decomposition(controls, qs[target], list, true);
}

std::vector<Eigen::MatrixXcd> IsometryDecomposition::_uc_unitaries(const Eigen::MatrixXcd& W, size_t n, size_t k,
                                                                   size_t s)
{
    const size_t step = size_t(1) << (s + 1);
    // start = ceil(k / 2^{s+1}); pairs with i below it keep the identity. For k=2, s=0 and n=3,
    // start=1, so pair (0,1) stays untouched while pairs (2,3), (4,5) and (6,7) are rotated toward
    // row bit 0 = 0.
    const size_t start = k / step + (k % step != 0 ? 1 : 0);
    const size_t h = k % (size_t(1) << s);
    const int a = static_cast<int>((k >> s) & 1U);
    const size_t count = size_t(1) << (n - s - 1);
    const Eigen::Index col = static_cast<Eigen::Index>(k);
    std::vector<Eigen::MatrixXcd> list;
    list.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        if (i < start) {
            list.push_back(Eigen::MatrixXcd::Identity(2, 2));
            continue;
        }
        Eigen::MatrixXcd xy(2, 1);
        xy << W(static_cast<Eigen::Index>(2 * i * (size_t(1) << s) + h), col),
            W(static_cast<Eigen::Index>((2 * i + 1) * (size_t(1) << s) + h), col);
        // a is bit s of k, which chooses the row of the pair that receives the amplitude.
        list.push_back(_unitary(xy, a));
    }
    return list;
}

Eigen::MatrixXcd IsometryDecomposition::_unitary(const Eigen::MatrixXcd& xy, int a)
{
    const cd x = xy(0, 0), y = xy(1, 0);
    const double r = std::sqrt(std::norm(x) + std::norm(y));
    if (r < kNegligibleColumn)
        return Eigen::MatrixXcd::Identity(2, 2);
    Eigen::MatrixXcd M(2, 2);
    // Row a yields r and row 1-a yields 0. For a=0 and (x,y)=(3,4), r=5 and M(3,4)ᵀ=(5,0)ᵀ.
    M.row(a) << std::conj(x) / r, std::conj(y) / r;
    M.row(1 - a) << -y / r, x / r;
    return M;
}

void IsometryDecomposition::_update_isometry(const QCircuit& circuit, const std::vector<size_t>& qubits,
                                             Eigen::MatrixXcd& W)
{
    QCircuit spanned;
    for (size_t q : qubits)
        spanned << QGateImplementation::getInstance().implement(I_GATE, {q}, {}, {});
    spanned << circuit;
    const Eigen::MatrixXcd U = QuantumInformation::Unitary(spanned, QuantumInformation::State::QUBIT).to_eigen();
    W = U * W;
}

} // namespace Tavrin3
