// RPHI decomposition with phase frames: exact cases, failures, and the frame
// invariant judged on the textbook reference: the input equals the output
// followed by RZ(-frame) on every qubit.

#include <cmath>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/TranslationFuzzSupport.h"
#include "Transpiler/RPhiDecomposition.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

// Named values for the compensation flag argument of `decompose_to_RPhi`.
constexpr bool kOn = true;
constexpr bool kOff = false;

void expect_rphi(const QGate& g, uint64_t q, double theta, double phi)
{
    // Theta is compared exactly, while phi gets `EXPECT_DOUBLE_EQ`'s few-ulp slack, since it is a
    // sum of frame angles.
    ASSERT_EQ(g.gate_type(), RPHI_GATE);
    EXPECT_EQ(g.target_qubits(), Qubits{q});
    EXPECT_TRUE(g.control_qubits().empty());
    ASSERT_EQ(g.parameters().size(), 2u);
    EXPECT_EQ(g.parameters()[0], theta);
    EXPECT_DOUBLE_EQ(g.parameters()[1], phi);
}

TEST(RPhiDecomposition, RotationsFollowTheFrame)
{
    std::vector<double> frames(4, 0.0);
    const CzCompensationMap none;
    // With frame 0, X gives RPHI(π, 0) and X1 gives RPHI(π/2, 0).
    expect_rphi(decompose_to_RPhi(X(3), frames, none, kOff), 3, M_PI, 0.0);
    expect_rphi(decompose_to_RPhi(X1(3), frames, none, kOff), 3, M_PI / 2, 0.0);

    // An X1 before the RZ keeps the frame it found; the one after takes the turned axis.
    expect_rphi(decompose_to_RPhi(X1(2), frames, none, kOff), 2, M_PI / 2, 0.0);
    const QGate placeholder = decompose_to_RPhi(RZ(2, 0.5), frames, none, kOff);
    EXPECT_EQ(placeholder.gate_type(), I_GATE);
    EXPECT_EQ(placeholder.target_qubits(), Qubits{0});
    EXPECT_EQ(frames[2], -0.5);
    expect_rphi(decompose_to_RPhi(X1(2), frames, none, kOff), 2, M_PI / 2, -0.5);

    // Frames add up and are never reduced.
    decompose_to_RPhi(RZ(1, 0.25), frames, none, kOff);
    // The two RZ angles accumulate: 0 - 0.25 - 0.5 = -0.75.
    decompose_to_RPhi(RZ(1, 0.5), frames, none, kOff);
    EXPECT_EQ(frames[1], -0.75);
    // Ten turns of 2π give -20π. The frame is not wrapped modulo 2π.
    for (int k = 0; k < 10; ++k)
        decompose_to_RPhi(RZ(0, 2 * M_PI), frames, none, kOff);
    EXPECT_NEAR(frames[0], -20 * M_PI, 1e-12);
    // The adjoint flag is not read.
    expect_rphi(decompose_to_RPhi(X(1).dagger(), frames, none, kOff), 1, M_PI, -0.75);
}

TEST(RPhiDecomposition, CzCompensationMap)
{
    // The map is keyed by the ascending pair (2, 5); the first value belongs to qubit 2 and the
    // second to qubit 5.
    const CzCompensationMap map = {{{2, 5}, {0.1, 0.2}}};
    std::vector<double> frames(6, 0.0);
    QGate cz = CZ(5, 2).dagger();
    // CZ(5, 2) finds the sorted key. The gate comes back unchanged, keeping its qubit order and
    // adjoint mark, and frames[2] -= 0.1 while frames[5] -= 0.2.
    const QGate out = decompose_to_RPhi(cz, frames, map, kOn);
    EXPECT_EQ(out.gate_type(), CZ_GATE);
    EXPECT_EQ(out.target_qubits(), (Qubits{5, 2}));
    EXPECT_TRUE(out.is_dagger());
    EXPECT_EQ(frames[2], -0.1);
    EXPECT_EQ(frames[5], -0.2);

    // Switch off: the map is not read at all.
    decompose_to_RPhi(CZ(0, 1), frames, CzCompensationMap{}, kOff);
    EXPECT_EQ(frames[0], 0.0);
    EXPECT_EQ(frames[1], 0.0);

    // A missing pair names the qubits in the gate's order and moves no frame.
    expect_runtime_error([&] { decompose_to_RPhi(CZ(1, 4), frames, map, kOn); },
                         "invaild compensate qubit pair 1, 4");
    expect_runtime_error([&] { decompose_to_RPhi(CZ(4, 1), frames, map, kOn); },
                         "invaild compensate qubit pair 4, 1");
    // Only the first compensated CZ changed the frames; the two refused pairs left them as they
    // were.
    EXPECT_EQ(frames, (std::vector<double>{0, 0, -0.1, 0, 0, -0.2}));
}

TEST(RPhiDecomposition, RefusesOtherKindsAndMissingFrames)
{
    std::vector<double> frames(2, 0.0);
    const CzCompensationMap none;
    expect_runtime_error([&] { decompose_to_RPhi(H(0), frames, none, kOff); }, "decompose_to_RPhi: Not case H");
    expect_runtime_error([&] { decompose_to_RPhi(CNOT(0, 1), frames, none, kOff); },
                         "decompose_to_RPhi: Not case CNOT");
    QGate unnamed = CNOT(0, 1);
    // Kind 44 has no name entry, so the name lookup throws `std::out_of_range` from `map::at`.
    unnamed.m_gate_type = static_cast<GateType>(44);
    try {
        decompose_to_RPhi(unnamed, frames, none, kOff);
        ADD_FAILURE() << "no exception";
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), "map::at:  key not found");
    }
    // Qubit 7 lies outside the two frames and is refused with `std::out_of_range`. The CZ below is
    // refused the same way even though its map entry exists.
    EXPECT_THROW(decompose_to_RPhi(RZ(7, 1.0), frames, none, kOff), std::out_of_range);
    EXPECT_THROW(decompose_to_RPhi(CZ(0, 7), frames, {{{0, 7}, {0.0, 0.0}}}, kOn), std::out_of_range);
    // None of the refused calls moved a frame.
    EXPECT_EQ(frames, (std::vector<double>{0, 0}));
}

/// Diagonal frame operator: RZ(-frame[q]) on every qubit.
Mat frame_operator(const std::vector<double>& frames, int n)
{
    // Starts from the 2^n identity and multiplies in each qubit's rz(-frame). These are diagonal,
    // so their order does not matter; for n = 3 the result is an 8×8 diagonal.
    Mat d = Mat::Identity(Eigen::Index(1) << n, Eigen::Index(1) << n);
    for (int q = 0; q < n; ++q)
        d = embed(rz(-frames[size_t(q)]), {uint64_t(q)}, n) * d;
    return d;
}

TEST(RPhiDecomposition, OutputEqualsInputUpToFinalFrames)
{
    std::mt19937_64 rng(2811);
    constexpr int n = 3;
    const CzCompensationMap map = {{{0, 1}, {0.3, -0.7}}, {{0, 2}, {1.1, 0.2}}, {{1, 2}, {-0.4, 2.5}}};
    for (int trial = 0; trial < 40; ++trial) {
        // Odd trials compensate and even trials do not, so both paths are covered.
        const bool compensate = trial % 2 == 1;
        RandomGateSpec spec;
        spec.qubits = n;
        spec.gates = 25;
        spec.dagger = DaggerCoin::None;
        // Angles in [-7, 7) reach beyond ±2π, so frames grow past one turn.
        spec.angle = [](std::mt19937_64& r) { return std::uniform_real_distribution<double>(-7.0, 7.0)(r); };
        spec.menus = {kind_menu({X_GATE, X1_GATE, RZ_GATE, CZ_GATE})};
        const std::vector<QGate> in = random_gate_list(spec, rng);
        std::vector<double> frames(n, 0.0);
        std::vector<QGate> out, as_chip_runs;
        for (const QGate& g : in) {
            const QGate r = decompose_to_RPhi(g, frames, map, compensate);
            if (g.gate_type() != RZ_GATE)
                out.push_back(r);
            else
                EXPECT_EQ(r.gate_type(), I_GATE);
            // `as_chip_runs` holds the operator the output stands for: the input gates plus, for
            // each compensated CZ, its two RZ corrections.
            as_chip_runs.push_back(g);
            // A compensated CZ stands for the CZ followed by RZ(angle) on each of its qubits.
            if (compensate && g.gate_type() == CZ_GATE) {
                // The map is keyed by the ascending pair, so the first value goes to the lower
                // qubit, e.g. CZ(2, 0) adds RZ(0, 1.1) and RZ(2, 0.2).
                const uint64_t lo = std::min(g.qubits()[0], g.qubits()[1]);
                const uint64_t hi = std::max(g.qubits()[0], g.qubits()[1]);
                as_chip_runs.push_back(RZ(lo, map.at({lo, hi}).first));
                as_chip_runs.push_back(RZ(hi, map.at({lo, hi}).second));
            }
        }
        for (const QGate& g : out)
            EXPECT_TRUE(g.gate_type() == RPHI_GATE || g.gate_type() == CZ_GATE) << g.name();
        const Mat u_in = reference_unitary(as_chip_runs, n);
        const Mat u_out = reference_unitary(out, n);
        // Frames only add phases, so the entry magnitudes must already agree before the frames are
        // applied.
        EXPECT_LT(max_abs_diff(u_in.cwiseAbs(), u_out.cwiseAbs()), 1e-9) << trial;
        // The input must equal the output followed by RZ(-frame) on each qubit, up to a global
        // phase.
        EXPECT_LT(diff_up_to_phase(u_in, frame_operator(frames, n) * u_out), 1e-9) << trial;
    }
}

} // namespace
} // namespace Tavrin3
