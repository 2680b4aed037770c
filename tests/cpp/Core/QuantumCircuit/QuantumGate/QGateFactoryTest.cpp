/*
 * Tests the gate factory: the singleton's implement call, the name-driven create_gate, the
 * per-gate helper functions and QOracle. Failures are observed through catch_runtime_error, which
 * captures stderr around the call, so each test can check both the exception text and the line the
 * factory writes there. create_gate reads its qubits and parameters from the front of the lists it
 * is given. The table test therefore passes one shared qubit list and one shared parameter list,
 * and checks which prefix each name consumes.
 */
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"

using namespace Tavrin3;

namespace {

// Result of one guarded call: the runtime_error text, or "no throw", plus everything written to
// stderr while the call ran.
struct Caught {
    std::string message;
    std::string stderr_text;
};

template <class F>
Caught catch_runtime_error(F&& f)
{
    Caught c;
    // Capture starts before the call and is read back after the try, so stderr is collected on
    // both the success and the failure path.
    testing::internal::CaptureStderr();
    try {
        f();
        c.message = "no throw";
    } catch (const std::runtime_error& e) {
        c.message = e.what();
    }
    c.stderr_text = testing::internal::GetCapturedStderr();
    return c;
}

} // namespace

TEST(QGateFactory, ImplementRefusesOverlapWithFailureLine)
{
    auto& factory = QGateImplementation::getInstance();
    // Qubit 1 is both control and target, so implement refuses it; the stderr line has the form
    // "file line function message".
    auto c = catch_runtime_error([&] { factory.implement(CNOT_GATE, {0, 1}, {1}, {}); });
    EXPECT_EQ(c.message, "You have set same control and target qubit 1");
    EXPECT_EQ(c.stderr_text, "QGateFactory.h 16 implement You have set same control and target qubit 1\n");

    c = catch_runtime_error([&] { factory.implement(CNOT_GATE, {2, 1}, {1, 2}, {}); });
    EXPECT_EQ(c.message, "You have set same control and target qubit 2");

    // Raw value 14 has no name. The map's std::out_of_range must reach the caller as a
    // runtime_error, since the helper catches nothing else, and it gets the same stderr line
    // format.
    c = catch_runtime_error([&] { factory.implement(static_cast<GateType>(14), {0}, {}, {}); });
    EXPECT_EQ(c.message, "map::at:  key not found");
    EXPECT_EQ(c.stderr_text, "QGateFactory.h 16 implement map::at:  key not found\n");

    // Repeated targets with no controls pass, because the check compares controls against targets
    // only.
    EXPECT_EQ(factory.implement(CNOT_GATE, {0, 0}, {}, {}).target_qubits(), Qubits({0, 0}));
    // getInstance hands back the same object on every call.
    EXPECT_EQ(&QGateImplementation::getInstance(), &factory);
}

TEST(QGateFactory, CreateGateTable)
{
    // Each row gives the expected kind, the prefix of q that becomes targets and controls, and how
    // many leading values of p become parameters.
    struct Row { const char* name; GateType type; Qubits targets; Qubits controls; size_t nparams; };
    const Qubits q{3, 5, 7};
    const GateParams p{0.1, 0.2, 0.3, 0.4, 0.5};
    // Controlled names take their qubits control-first. "CRX" builds RX with control 3 and target
    // 5, and "TOFFOLI" builds X with controls 3 and 5 and target 7. name() then reports the base
    // kind, e.g. "RX" for "CRX".
    const Row rows[] = {
        {"ECHO", ECHO_GATE, {3}, {}, 0},   {"H", H_GATE, {3}, {}, 0},
        {"T", T_GATE, {3}, {}, 0},         {"S", S_GATE, {3}, {}, 0},
        {"X", X_GATE, {3}, {}, 0},         {"Y", Y_GATE, {3}, {}, 0},
        {"Z", Z_GATE, {3}, {}, 0},         {"I", I_GATE, {3}, {}, 0},
        {"X1", X1_GATE, {3}, {}, 0},       {"Y1", Y1_GATE, {3}, {}, 0},
        {"Z1", Z1_GATE, {3}, {}, 0},       {"P", P_GATE, {3}, {}, 1},
        {"RX", RX_GATE, {3}, {}, 1},       {"RY", RY_GATE, {3}, {}, 1},
        {"RZ", RZ_GATE, {3}, {}, 1},       {"CRX", RX_GATE, {5}, {3}, 1},
        {"CRY", RY_GATE, {5}, {3}, 1},     {"CRZ", RZ_GATE, {5}, {3}, 1},
        {"U1", U1_GATE, {3}, {}, 1},       {"U2", U2_GATE, {3}, {}, 2},
        {"RPHI", RPHI_GATE, {3}, {}, 2},   {"U3", U3_GATE, {3}, {}, 3},
        {"U4", U4_GATE, {3}, {}, 4},       {"CZ", CZ_GATE, {3, 5}, {}, 0},
        {"MS", MS_GATE, {3, 5}, {}, 0},    {"CNOT", CNOT_GATE, {3, 5}, {}, 0},
        {"SWAP", SWAP_GATE, {3, 5}, {}, 0},{"ISWAP", ISWAP_GATE, {3, 5}, {}, 0},
        {"SQISWAP", SQISWAP_GATE, {3, 5}, {}, 0},
        {"CP", CP_GATE, {3, 5}, {}, 1},    {"CU", CU_GATE, {3, 5}, {}, 4},
        {"RXX", RXX_GATE, {3, 5}, {}, 1},  {"RYY", RYY_GATE, {3, 5}, {}, 1},
        {"RZZ", RZZ_GATE, {3, 5}, {}, 1},  {"RZX", RZX_GATE, {3, 5}, {}, 1},
        {"TOFFOLI", X_GATE, {7}, {3, 5}, 0},
    };
    for (const auto& r : rows) {
        QGate g = create_gate(r.name, q, p);
        EXPECT_EQ(g.gate_type(), r.type) << r.name;
        EXPECT_EQ(g.name(), gate_type_name(r.type)) << r.name;
        EXPECT_EQ(g.target_qubits(), r.targets) << r.name;
        EXPECT_EQ(g.control_qubits(), r.controls) << r.name;
        // Only the first nparams of the five values are kept, so extra parameters are dropped
        // rather than refused.
        EXPECT_EQ(g.parameters(), GateParams(p.begin(), p.begin() + r.nparams)) << r.name;
        EXPECT_FALSE(g.is_dagger());
    }
}

TEST(QGateFactory, CreateGateSpecialRows)
{
    // IDLE turns its parameter into a whole count: -3.7 becomes 0, 12.9 becomes 12 and NaN becomes
    // 0. 1e300 saturates at the largest uint64_t, converted back to double.
    EXPECT_EQ(create_gate("IDLE", {0}, {-3.7}).parameters(), GateParams({0.0}));
    EXPECT_EQ(create_gate("IDLE", {0}, {12.9}).parameters(), GateParams({12.0}));
    EXPECT_EQ(create_gate("IDLE", {0}, {std::nan("")}).parameters(), GateParams({0.0}));
    EXPECT_EQ(create_gate("IDLE", {0}, {1e300}).parameters(),
              GateParams({static_cast<double>(UINT64_MAX)}));

    // create_gate accepts a control equal to the target, whereas implement and TOFFOLI refuse one.
    QGate crz = create_gate("CRZ", {1, 1}, {0.3});
    EXPECT_EQ(crz.target_qubits(), Qubits({1}));
    EXPECT_EQ(crz.control_qubits(), Qubits({1}));

    for (const char* unknown : {"rx", "RPhi", "BARRIER", "Measure", "NOPE"}) {
        QGate g = create_gate(unknown, {4}, {});
        EXPECT_EQ(g.gate_type(), I_GATE) << unknown;
        EXPECT_EQ(g.target_qubits(), Qubits({4}));
    }
    // Extra qubits are ignored: H takes only the first.
    EXPECT_EQ(create_gate("H", {2, 9}, {}).target_qubits(), Qubits({2}));
}

TEST(QGateFactory, CreateGateRefusesShortLists)
{
    const std::pair<const char*, std::pair<Qubits, GateParams>> cases[] = {
        {"CNOT", {{0}, {}}},      {"TOFFOLI", {{0, 1}, {}}}, {"U3", {{0}, {0.1, 0.2}}},
        {"RX", {{0}, {}}},        {"H", {{}, {}}},            {"unknown", {{}, {}}},
        {"CU", {{0, 1}, {1, 2, 3}}},
    };
    for (const auto& [name, args] : cases) {
        auto c = catch_runtime_error([&] { create_gate(name, args.first, args.second); });
        EXPECT_NE(c.message, "no throw") << name;
        // The message names the gate as it was given, and the stderr line names create_gate.
        EXPECT_NE(c.message.find(name), std::string::npos) << c.message;
        EXPECT_NE(c.stderr_text.find("create_gate"), std::string::npos);
    }
}

TEST(QGateFactory, GateFunctionsMatchTheirRows)
{
    EXPECT_EQ(RX(2, 0.5).parameters(), GateParams({0.5}));
    EXPECT_EQ(U3(1, 1, 2, 3).parameters(), GateParams({1, 2, 3}));
    // CNOT keeps both qubits as targets, in call order.
    EXPECT_EQ(CNOT(4, 1).target_qubits(), Qubits({4, 1}));
    QGate tof = TOFFOLI(0, 1, 2);
    // TOFFOLI is an X with two controls, so its name is the base kind's.
    EXPECT_EQ(tof.name(), "X");
    EXPECT_EQ(tof.control_qubits(), Qubits({0, 1}));
    // BARRIER takes the whole list as its targets.
    QGate b = BARRIER({0, 1, 2});
    EXPECT_EQ(b.gate_type(), BARRIER_GATE);
    EXPECT_EQ(b.target_qubits(), Qubits({0, 1, 2}));
    // Qubit 1 is both a control and the target, which gives the same overlap message as implement.
    auto c = catch_runtime_error([] { TOFFOLI(0, 1, 1); });
    EXPECT_EQ(c.message, "You have set same control and target qubit 1");
}

TEST(QGateFactory, OracleFromMatrix)
{
    QGate g = QOracle({0, 1}, Eigen::MatrixXcd::Identity(4, 4));
    EXPECT_EQ(g.gate_type(), ORACLE_GATE);
    // One target needs a 2 x 2 matrix, so the 4 x 4 identity is refused by its size even though it
    // is unitary.
    auto c = catch_runtime_error([] { QOracle({0}, Eigen::MatrixXcd::Identity(4, 4)); });
    EXPECT_EQ(c.message, "Oracle gate arg error. Gate ORACLE on 1 target(s) takes a 2^n x 2^n unitary for n targets: expected 2 x 2, got 4 x 4.");
}
