#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "Core/QuantumCircuit/GateUnitaryMatrix/EulerAngles.h"
#include "Utils/Failure.h"

namespace Tavrin3::GateUnitaryMatrixUtils {

namespace {

// Dense matrices beyond this many qubits cannot be stored anyway.
constexpr std::size_t kMaxQubits = 30;
// What rounding leaves of an identity times a phase, in the trace test and in
// every entry; a real rotation this small is below what doubles resolve after
// a few products.
constexpr double kIdentityTolerance = 1e-12;
} // namespace

std::vector<std::complex<double>> row_major(const Eigen::MatrixXcd& m)
{
    std::vector<std::complex<double>> flat;
    flat.reserve(static_cast<std::size_t>(m.size()));
    for (Eigen::Index r = 0; r < m.rows(); ++r)
        for (Eigen::Index c = 0; c < m.cols(); ++c)
            flat.push_back(m(r, c));
    return flat;
}

Eigen::Matrix4cd get_controlled_unitary(const Eigen::Matrix2cd& U)
{
    Eigen::Matrix4cd r = Eigen::Matrix4cd::Identity();
    r.bottomRightCorner<2, 2>() = U;
    return r;
}

Eigen::Matrix4cd get_inverse_controlled_unitary(const Eigen::Matrix2cd& U)
{
    Eigen::Matrix4cd r = Eigen::Matrix4cd::Identity();
    r(1, 1) = U(0, 0);
    r(1, 3) = U(0, 1);
    r(3, 1) = U(1, 0);
    r(3, 3) = U(1, 1);
    return r;
}

std::vector<double> u4_parameters(const Eigen::Matrix2cd& U)
{
    const std::complex<double> det = U(0, 0) * U(1, 1) - U(0, 1) * U(1, 0);
    const EulerAngles e = euler_angles(U);
    return {std::arg(det) / 2, e.phi - std::arg(det), e.theta, e.lambda};
}

Eigen::Matrix4cd kron(const Eigen::Matrix2cd& high, const Eigen::Matrix2cd& low)
{
    Eigen::Matrix4cd r;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b)
            r.block<2, 2>(2 * a, 2 * b) = high(a, b) * low;
    return r;
}

bool is_identity_up_to_phase(const Eigen::Matrix2cd& m)
{
    // The trace test alone is quadratic in the angle and would pass rotations
    // up to about 3e-6 rad; the entries are compared with the phase times the
    // identity as well, so only what rounding leaves is dropped.
    if (std::abs(1.0 - std::abs(m.trace()) / 2.0) >= kIdentityTolerance)
        return false;
    const std::complex<double> c = m.trace() / 2.0;
    return (m - c * Eigen::Matrix2cd::Identity()).cwiseAbs().maxCoeff() < kIdentityTolerance;
}

namespace {

// Refuses a matrix that is not square, too large, or not sized for the targets.
void check_shape(const Eigen::MatrixXcd& U, const std::vector<uint64_t>& controls,
                 const std::vector<uint64_t>& targets)
{
    constexpr const char* kFunction = "get_multi_controlled_unitary";
    if (U.rows() != U.cols())
        report_failure(FailurePlaces::kControlledUnitaryNotSquare, "matrix U not square");

    const std::size_t n = controls.size() + targets.size();
    if (n > kMaxQubits)
        TAVRIN_FAIL(kFunction,
                       fmt::format("matrix over {} qubits is too large (at most {}).", n,
                                   kMaxQubits));
    if (U.rows() != (Eigen::Index(1) << targets.size()))
        TAVRIN_FAIL(kFunction,
                       fmt::format("matrix U of size {} x {} does not fit {} target qubit(s).",
                                   U.rows(), U.cols(), targets.size()));
}

[[noreturn]] void refuse_repeat(uint64_t qubit)
{
    TAVRIN_FAIL("get_multi_controlled_unitary",
                   fmt::format("qubit {} appears more than once among the controls and "
                               "targets.",
                               qubit));
}

// Refuses what get_multi_controlled_unitary refuses; returns every qubit, ascending.
std::vector<uint64_t> checked_qubits(const Eigen::MatrixXcd& U, const std::vector<uint64_t>& controls,
                                     const std::vector<uint64_t>& targets)
{
    check_shape(U, controls, targets);
    std::vector<uint64_t> sorted = controls;
    sorted.insert(sorted.end(), targets.begin(), targets.end());
    std::sort(sorted.begin(), sorted.end());
    const auto repeat = std::adjacent_find(sorted.begin(), sorted.end());
    if (repeat != sorted.end())
        refuse_repeat(*repeat);
    return sorted;
}

// The same checks for a gate without controls, with no list made: the
// smallest repeated target is the one named, as the sorted list would find.
void check_uncontrolled(const Eigen::MatrixXcd& U, const std::vector<uint64_t>& targets)
{
    check_shape(U, {}, targets);
    bool repeated = false;
    uint64_t smallest = 0;
    for (std::size_t i = 0; i < targets.size(); ++i)
        for (std::size_t j = i + 1; j < targets.size(); ++j)
            if (targets[i] == targets[j] && (!repeated || targets[i] < smallest)) {
                repeated = true;
                smallest = targets[i];
            }
    if (repeated)
        refuse_repeat(smallest);
}

// U over the targets put under at least one control; `sorted` is every qubit, ascending.
Eigen::MatrixXcd embed_under_controls(const Eigen::MatrixXcd& U, const std::vector<uint64_t>& targets,
                                      const std::vector<uint64_t>& sorted)
{
    const std::size_t n = sorted.size();
    // Bit k of an index is the k-th smallest qubit. U's index i lands where
    // every control bit is 1 and the target bits, lowest first, spell i: an
    // order that grows with i.
    Eigen::Index control_bits = 0;
    std::vector<Eigen::Index> target_bits;
    target_bits.reserve(targets.size());
    for (std::size_t k = 0; k < n; ++k) {
        const Eigen::Index bit = Eigen::Index(1) << k;
        if (std::find(targets.begin(), targets.end(), sorted[k]) != targets.end())
            target_bits.push_back(bit);
        else
            control_bits |= bit;
    }
    std::vector<Eigen::Index> positions(static_cast<std::size_t>(U.rows()), control_bits);
    for (std::size_t i = 0; i < positions.size(); ++i)
        for (std::size_t b = 0; b < target_bits.size(); ++b)
            if ((i >> b) & 1U)
                positions[i] |= target_bits[b];

    const Eigen::Index dim = Eigen::Index(1) << n;
    Eigen::MatrixXcd r = Eigen::MatrixXcd::Identity(dim, dim);
    for (Eigen::Index j = 0; j < U.cols(); ++j)
        for (Eigen::Index i = 0; i < U.rows(); ++i)
            r(positions[static_cast<std::size_t>(i)], positions[static_cast<std::size_t>(j)]) =
                U(i, j);
    return r;
}

} // namespace

Eigen::MatrixXcd get_multi_controlled_unitary(const Eigen::MatrixXcd& U,
                                              const std::vector<uint64_t>& controls,
                                              const std::vector<uint64_t>& targets)
{
    // Without controls (or without qubits, U being 1 x 1) the matrix is
    // already over every qubit: nothing moves.
    if (controls.empty()) {
        check_uncontrolled(U, targets);
        return U;
    }
    return embed_under_controls(U, targets, checked_qubits(U, controls, targets));
}

Eigen::MatrixXcd get_multi_controlled_unitary(Eigen::MatrixXcd&& U, const std::vector<uint64_t>& controls,
                                              const std::vector<uint64_t>& targets)
{
    if (controls.empty()) {
        check_uncontrolled(U, targets);
        return std::move(U);
    }
    return embed_under_controls(U, targets, checked_qubits(U, controls, targets));
}

} // namespace Tavrin3::GateUnitaryMatrixUtils

std::vector<std::string> generateBinarySeries(const std::string& key)
{
    std::vector<int32_t> zeros;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (key[i] == '0')
            zeros.push_back(static_cast<int32_t>(i));
    std::vector<std::string> out;
    out.reserve(std::size_t{1} << std::min<std::size_t>(zeros.size(), 20));
    generateCombinations(key, zeros, 0, out);
    return out;
}

void generateCombinations(const std::string& text, const std::vector<int32_t>& positions,
                          int32_t depth, std::vector<std::string>& out)
{
    // A depth outside the list ends the recursion instead of reading past it.
    if (depth < 0 || static_cast<std::size_t>(depth) >= positions.size()) {
        out.push_back(text);
        return;
    }
    const auto at = static_cast<std::size_t>(positions[static_cast<std::size_t>(depth)]);
    std::string next = text;
    next.at(at) = '0';
    generateCombinations(next, positions, depth + 1, out);
    next[at] = '1';
    generateCombinations(next, positions, depth + 1, out);
}
