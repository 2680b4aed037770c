// Qubit and classical-bit indices above the cap: refused wherever gates,
// measurements and controls are made, and every "highest index + 1" count
// refuses the index instead of wrapping to zero.

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/Karus.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumCircuit/QuantumGate/QubitLimit.h"
#include "QuantumInformation/Unitary.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/OptimizationPass.h"
#include "Transpiler/SabrePreLayout.h"
#include "support/ChildProcess.h"
#include "support/ExpectFailure.h"

namespace Tavrin3 {
namespace {

using namespace TestSupport;

// The largest uint64_t, at which adding one would wrap a count to zero.
constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();
// Both messages give the cap as the largest accepted index; the first is for kLargest, the second
// for one above the cap.
const std::string kLargestRefused =
    "qubit index 18446744073709551615 exceeds the largest qubit index 281474976710655.";
const std::string kAboveCapRefused =
    "qubit index 281474976710656 exceeds the largest qubit index 281474976710655.";

TEST(QubitLimit, CapLeavesRoomForCountsAndSizes)
{
    // Compile-time guards: cap + 1 must not wrap, and the cap stays below 2^62 / 64, so 64 times
    // the count still stays below 2^62.
    static_assert(kMaxQubitIndex + 1 > kMaxQubitIndex, "a count must not wrap");
    static_assert(kMaxQubitIndex < (uint64_t{1} << 62) / 64, "sizes of per-qubit tables must not wrap");
    // qubit_count_through(i) is i + 1 after checking i: index 0 gives 1 and the cap gives cap + 1.
    EXPECT_EQ(qubit_count_through(0, "test"), 1u);
    EXPECT_EQ(qubit_count_through(kMaxQubitIndex, "test"), kMaxQubitIndex + 1);
    expect_failure([] { qubit_count_through(kLargest, "test"); }, kLargestRefused);
    // Classical bits have their own cap and their own message.
    expect_failure([] { cbit_count_through(kMaxCBitIndex + 1, "test"); },
                   "classical bit index 281474976710656 exceeds the largest classical bit index 281474976710655.");
}

TEST(QubitLimit, EveryMakerRefusesIndicesAboveTheCap)
{
    const Eigen::MatrixXcd id2 = Eigen::MatrixXcd::Identity(2, 2);
    // Each maker is tried one above the cap, and at kLargest, where a plain + 1 would wrap.
    for (const uint64_t bad : {kMaxQubitIndex + 1, kLargest}) {
        SCOPED_TRACE(bad);
        const std::string message = bad == kLargest ? kLargestRefused : kAboveCapRefused;
        // Each way a qubit index can enter a gate, measurement, Kraus operation, circuit or
        // program must throw the same message.
        const std::vector<std::pair<std::string, std::function<void()>>> makers = {
            {"factory", [&] { H(bad); }},
            {"two-qubit factory", [&] { CNOT(0, bad); }},
            {"by name", [&] { create_gate("TOFFOLI", {0, 1, bad}, {}); }},
            {"constructor targets", [&] { QGate(X_GATE, Qubits{bad}, {}); }},
            {"constructor controls", [&] { QGate(X_GATE, Qubits{0}, Qubits{bad}, {}); }},
            {"oracle", [&] { QOracle({bad}, id2); }},
            {"control list", [&] { X(0).control(Qubits{1, bad}); }},
            {"control in place", [&] { QGate g = X(0); g.control_in_place(Qubits{bad}); }},
            {"one control", [&] { X(0).control(bad); }},
            {"added control", [&] { X(0).add_control(bad); }},
            {"added controls", [&] { QGate g = X(0); g.add_control_in_place(Qubits{2, bad}); }},
            {"measurement", [&] { QMeasure(bad, 0); }},
            {"Kraus operation", [&] { Karus({bad}, {}); }},
            {"circuit control", [&] { QCircuit c; c << H(0); c.control_in_place({bad}); }},
            {"circuit remap", [&] { QCircuit c; c << H(0); c.remap(std::map<uint64_t, uint64_t>{{0, bad}}); }},
            {"program remap", [&] { QProg p; p << H(0); p.remap(std::map<uint64_t, uint64_t>{{0, bad}}, std::map<uint64_t, uint64_t>{}); }},
        };
        for (const auto& [what, make] : makers) {
            SCOPED_TRACE(what);
            expect_failure(make, message);
        }
        // QMeasure's second argument is a classical bit and is checked against the classical cap.
        expect_failure([&] { QMeasure(0, bad); },
                       "classical bit index " + std::to_string(bad) + " exceeds the largest classical bit index " +
                           std::to_string(kMaxCBitIndex) + ".");
    }
    // A refused control leaves the gate as it was.
    QGate g = X(0).control(Qubits{1});
    // Qubit 2 is valid and comes first, yet the whole call is refused and no control is added.
    EXPECT_THROW(g.add_control_in_place(Qubits{2, kLargest}), std::runtime_error);
    EXPECT_EQ(g.control_qubits(), Qubits({1}));
}

TEST(QubitLimit, TheLargestAcceptedIndexIsCounted)
{
    QCircuit c;
    c << H(kMaxQubitIndex);
    // rfind from position 0 returns 0 only when the text starts with the prefix. A circuit using
    // the cap must declare cap + 1 qubits on its first line.
    EXPECT_EQ(c.kestalir().rfind("QINIT 281474976710656\n", 0), 0u) << c.kestalir();
    QProg p;
    p << H(0) << QMeasure(1, kMaxCBitIndex);
    // The bit count follows the largest classical index, while the qubit count follows qubits 0
    // and 1.
    EXPECT_EQ(p.cbits_num(), kMaxCBitIndex + 1);
    EXPECT_EQ(p.qubits_num(), 2u);
}

/// A gate on `qubit`, written past the makers' check, as a caller holding the
/// public fields could.
QGate forged(uint64_t qubit)
{
    // CNOT(0, 1) passes the makers' checks; the overwritten second target never goes through them.
    QGate g = CNOT(0, 1);
    g.m_targets = {0, qubit};
    return g;
}

TEST(QubitLimit, CountsFromTheLargestIndexAreRefusedNotWrapped)
{
    // Each entry point, in a child capped in time and memory: a wrapped count
    // of zero once corrupted the heap or indexed empty tables.
    const std::vector<std::pair<std::string, std::function<void()>>> entry_points = {
        {"DAG build",
         [] {
             // A DAG node built by hand from a forged gate reaches build with no maker in between.
             DAGQCircuit dag;
             dag.node_list.emplace_back(0, forged(kLargest));
             dag.build();
         }},
        {"DAG wires",
         [] {
             DAGQCircuit dag;
             dag.node_list.emplace_back(0, forged(kLargest));
             dag.to_qubits_dag();
         }},
        {"DAG from circuit",
         [] {
             QCircuit c;
             c << H(0) << forged(kLargest);
             DAGQCircuit dag(c);
             dag.build();
         }},
        {"one-qubit merge on a list",
         [] {
             OptimizationPass pass("merge", 1);
             pass.merge_q1_gate({H(0), H(1)}, size_t(kLargest));
         }},
        {"one-qubit merge on a DAG",
         [] {
             DAGQCircuit dag;
             QGate g = H(0);
             g.m_targets = {kLargest};
             dag.node_list.emplace_back(0, g);
             OptimizationPass("merge", 1).merge_q1_gate(dag);
         }},
        {"pre-layout",
         [] {
             DAGQCircuit dag;
             dag.node_list.emplace_back(0, forged(kLargest));
             SabrePreLayout layout{CouplingGraph({{0, 1}, {1, 2}}), 2, false};
             layout.run(dag);
         }},
        {"circuit unitary",
         [] {
             QCircuit c;
             c << forged(kLargest);
             c.matrix();
         }},
        {"unitary", [] { QCircuit c; c << forged(kLargest); QuantumInformation::Unitary u(c); }},
        {"circuit writer", [] { QCircuit c; c << forged(kLargest); c.kestalir(); }},
        {"program writer", [] { QProg p; p << forged(kLargest); p.kestalir(); }},
        {"program qubit count", [] { QProg p; p << forged(kLargest); p.qubits_num(); }},
        {"program bit count",
         [] {
             QMeasure m(0, 0);
             // m_cbit is public, so the measurement's bit is set past the classical check.
             m.m_cbit = kLargest;
             QProg p;
             p << m;
             p.cbits_num();
         }},
    };
    for (const auto& [what, call] : entry_points) {
        // Each call runs in a child, limited by the last two arguments to 60 and 2 GiB (2 << 30
        // bytes). The outcome must be empty, which the lambda returns only when a runtime_error
        // naming the cap ends the call.
        const std::string outcome = run_in_child(
            [&call = call] {
                try {
                    call();
                } catch (const std::runtime_error& e) {
                    const std::string text = e.what();
                    // A runtime_error with any other text counts as a failure and is shown in the
                    // outcome.
                    if (text.find(" exceeds the largest ") == std::string::npos)
                        return "refused with another text: " + text;
                    return std::string();
                }
                // Returning normally means the forged index was accepted.
                return std::string("accepted");
            },
            60, rlim_t(2) << 30);
        EXPECT_EQ(outcome, "") << what;
    }
}

} // namespace
} // namespace Tavrin3
