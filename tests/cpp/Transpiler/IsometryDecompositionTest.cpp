// Isometry synthesis: C|k> = V|k> for every input column k with one common
// phase, on permuted qubit lists, by both schemes; refusals.

#include <algorithm>
#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Transpiler/Decomposition.h"
#include "support/CircuitReference.h"
#include "support/ExpectFailure.h"
#include "support/SynthesisReference.h"

using namespace Tavrin3;
using namespace Tavrin3::TestSupport;

namespace {

// Converts the qubit list to the `size_t` element type that `isometry_decomposition` takes; the
// values are unchanged.
std::vector<size_t> as_size(const std::vector<uint64_t>& q) { return std::vector<size_t>(q.begin(), q.end()); }

// Full basis index of a local index whose bit s is the qubit q[s].
uint64_t spread(uint64_t local, const std::vector<uint64_t>& q)
{
    // Bit s of `local` is placed at bit position q[s], and bits of register qubits not in q stay
    // 0. Example: local = 2 (binary 10) with q = {3, 0}: bit 0 is 0 and goes to position 3, bit 1
    // is 1 and goes to position 0, so full = 1.
    uint64_t full = 0;
    for (size_t s = 0; s < q.size(); ++s)
        full |= ((local >> s) & 1U) << q[s];
    return full;
}

// Columns C|k> for k < 2^m, read back into V's local row order; the circuit
// is simulated on `wires` qubits.
Mat applied_columns(const QCircuit& c, const std::vector<uint64_t>& q, int wires, int m)
{
    // Column spread(k) of the whole register's unitary is C applied to the basis state that holds
    // k on q and 0 on every other wire.
    const Mat u = circuit_reference(c, wires);
    const int n = static_cast<int>(q.size());
    Mat out(Eigen::Index(1) << n, Eigen::Index(1) << m);
    // out(r, k) is the amplitude of local row r in C|k>. Rows where a wire outside q is 1 are not
    // read, so only the block over q is compared with V.
    for (uint64_t k = 0; k < (uint64_t{1} << m); ++k)
        for (uint64_t r = 0; r < (uint64_t{1} << n); ++r)
            out(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(k)) =
                u(static_cast<Eigen::Index>(spread(r, q)), static_cast<Eigen::Index>(spread(k, q)));
    return out;
}

TEST(IsometryDecomposition, BothSchemesMapEveryColumnWithOnePhase)
{
    std::mt19937_64 rng(515);
    for (int n = 1; n <= 4; ++n) {
        for (int m = 0; m <= n; ++m) {
            for (IsoScheme scheme : {ccd, knill}) {
                SCOPED_TRACE("n=" + std::to_string(n) + " m=" + std::to_string(m) +
                             (scheme == ccd ? " ccd" : " knill"));
                // The first 2^m columns of a random unitary are orthonormal, which makes them an
                // isometry from m to n qubits. With m = 0 this is a single column, a state.
                const Mat v = random_unitary(1 << n, rng).leftCols(Eigen::Index(1) << m);
                // Qubits are a permutation of 0 .. n-1, or spread over a wider register.
                std::vector<uint64_t> q = shuffled_qubits(n, rng);
                // When n + m is odd, qubit 0 is renamed n, so q covers 1 .. n on n + 1 wires and
                // wire 0 stays idle. Example: n = 2, m = 1 gives wires = 3 and q a permutation of
                // {1, 2}.
                const int wires = (n + m) % 2 == 0 ? n : n + 1;
                if (wires > n)
                    for (auto& x : q)
                        x = x == 0 ? static_cast<uint64_t>(n) : x;
                const QCircuit c = isometry_decomposition(v, as_size(q), scheme);
                // No gate may touch a wire outside q, so the synthesis uses no extra qubits.
                for (const auto& g : c.gate_operations(false))
                    for (auto b : g.qubits())
                        EXPECT_NE(std::find(q.begin(), q.end(), b), q.end());
                const Mat got = applied_columns(c, q, wires, m);
                EXPECT_LT(phase_free_distance(got, v), 1e-9);
            }
        }
    }
}

TEST(IsometryDecomposition, StatePreparationHasNoFinalDiagonal)
{
    std::mt19937_64 rng(616);
    const Mat psi = random_state(3, rng);
    const QCircuit c = isometry_decomposition(psi, {0, 1, 2}, ccd);
    EXPECT_LT(phase_free_distance(applied_columns(c, {0, 1, 2}, 3, 0), psi), 1e-9);
    // The completion of a complex column is unitary.
    const Mat u = IsometryDecomposition::_extend_to_unitary(psi, 8, 1);
    EXPECT_TRUE(u.isUnitary(1e-12));
    EXPECT_LT((u.col(0) - psi).norm(), 1e-15);
}

TEST(IsometryDecomposition, TwoByTwoUnitaryByColumns)
{
    std::mt19937_64 rng(717);
    const Mat u = random_unitary(2, rng);
    // A single-qubit unitary on qubit 3, simulated on 4 wires, with wires 0 to 2 left at 0.
    const QCircuit c = isometry_decomposition(u, {3}, ccd);
    EXPECT_LT(phase_free_distance(applied_columns(c, {3}, 4, 1), u), 1e-9);
    // A pair of norm below 1e-6 needs no rotation.
    Eigen::MatrixXcd tiny(2, 1);
    tiny << 1e-7, 0;
    // Tolerance 0 requires an exact identity, not just a near one.
    EXPECT_TRUE(IsometryDecomposition::_unitary(tiny, 0).isIdentity(0));
}

TEST(IsometryDecomposition, Refusals)
{
    std::mt19937_64 rng(818);
    const Mat v = random_unitary(4, rng).leftCols(2);
    // The value 2 is neither `ccd` nor `knill`, so the call must fail with both the quoted message
    // and the location text.
    expect_failure([&] { isometry_decomposition(v, {0, 1}, static_cast<IsoScheme>(2)); }, "\"type error!\"",
                   "Decomposition 242 decompose");
    const struct {
        Mat v;
        std::vector<size_t> q;
        IsoScheme scheme;
        std::string message;
    } cases[] = {
        {Mat(), {}, ccd, "matrix dim not matching qubits size"},
        {Mat(4, 0), {0, 1}, ccd, "matrix dim not matching qubits size"},
        {v, {0}, ccd, "matrix dim not matching qubits size"},
        {v, {0, 0}, ccd, "input repeated qubits, need check"},
        {Mat::Identity(2, 4), {0}, ccd, "matrix dim need 2**qnum"},
        {Mat::Identity(4, 3), {0, 1}, ccd, "matrix dim need 2**qnum"},
        {v, {0, 1, 2}, knill, "matrix dim not matching qubits size"},
        {Mat(), {}, knill, "matrix dim not matching qubits size"},
        {Mat::Identity(2, 4), {0}, knill, "is not a unitary matrix"},
    };
    // Each case must throw `std::runtime_error` with exactly its message; if the call returns
    // normally, the test is marked failed.
    for (const auto& c : cases) {
        try {
            isometry_decomposition(c.v, c.q, c.scheme);
            ADD_FAILURE() << "accepted; expected " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

} // namespace
