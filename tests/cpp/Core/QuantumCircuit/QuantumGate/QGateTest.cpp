/*
 * Tests the QGate value type on its own. It covers the two constructors, the readers, and the
 * adjoint and control forms that either return a changed copy or change the gate in place. It also
 * checks refusals for kinds that take no controls, the oracle size check, and that copies own
 * their data. Forms that return a QGate leave the original untouched. The _in_place forms change
 * it, and dagger_in_place also returns it for chaining.
 */
#include <stdexcept>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

using namespace Tavrin3;

TEST(QGate, ConstructionAndReaders)
{
    // The three-argument form takes targets and parameters; the four-argument form adds controls
    // between them.
    QGate x(X_GATE, {3}, {});
    EXPECT_EQ(x.name(), "X");
    EXPECT_EQ(x.gate_type(), X_GATE);
    EXPECT_EQ(x.qubits(), Qubits({3}));
    EXPECT_EQ(x.qubits_num(), 1u);
    EXPECT_FALSE(x.is_dagger());
    EXPECT_EQ(x.m_node_kind, 0);
    EXPECT_TRUE(x.m_reserved_qubits.empty());
    EXPECT_EQ(x.oracle_matrix().size(), 0);

    QGate cnot(CNOT_GATE, {0, 1}, {2}, {});
    // qubits() lists controls before targets.
    EXPECT_EQ(cnot.qubits(), Qubits({2, 0, 1}));
    EXPECT_EQ(cnot.qubits_num(), 3u);

    QGate rx(RX_GATE, {1}, {0.25, 9.0});
    // The constructor keeps every parameter it is given: RX takes one, but the extra 9.0 is stored
    // as well.
    EXPECT_EQ(rx.parameters(), GateParams({0.25, 9.0}));
}

TEST(QGate, UnnamedKindCannotBeBuilt)
{
    // Values without a name in the kind table fail at construction with the map's out_of_range.
    for (int v : {14, 40, 48, 59, -2}) {
        try {
            QGate g(static_cast<GateType>(v), Qubits{0}, GateParams{});
            ADD_FAILURE() << v;
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "map::at:  key not found");
        }
    }
}

TEST(QGate, DaggerForms)
{
    QGate g(H_GATE, {0}, {});
    QGate d = g.dagger();
    EXPECT_TRUE(d.is_dagger());
    EXPECT_FALSE(g.is_dagger());
    // dagger_in_place flips the flag and returns the gate, so two chained calls restore it;
    // set_dagger sets the flag outright.
    g.dagger_in_place().dagger_in_place();
    EXPECT_FALSE(g.is_dagger());
    g.set_dagger(true);
    EXPECT_TRUE(g.is_dagger());
}

TEST(QGate, ControlForms)
{
    QGate g(RX_GATE, {0, 4}, {1}, {0.5});
    // control replaces the whole control list in the copy.
    QGate replaced = g.control(Qubits{5, 6});
    EXPECT_EQ(replaced.control_qubits(), Qubits({5, 6}));
    EXPECT_EQ(g.control_qubits(), Qubits({1}));

    // add_control skips a qubit already among the controls and keeps the order of the others.
    EXPECT_EQ(g.add_control(1).control_qubits(), Qubits({1}));
    EXPECT_EQ(g.add_control(7).control_qubits(), Qubits({1, 7}));
    EXPECT_EQ(g.control_qubits(), Qubits({1}));

    QGate plain(X_GATE, {0}, {});
    // Duplicates inside the added list are kept once, in the order first seen.
    plain.add_control_in_place(Qubits{2, 3, 2});
    EXPECT_EQ(plain.control_qubits(), Qubits({2, 3}));
    plain.clear_control();
    EXPECT_TRUE(plain.control_qubits().empty());

    try {
        // Qubit 0 is one of the targets, so it is refused as a control.
        g.control(uint64_t{0});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Control error!!!!");
    }
    EXPECT_EQ(g.control(uint64_t{4}).control_qubits(), Qubits({4}));
}

TEST(QGate, NonControllableKindsRefuseControlsWithoutChanging)
{
    for (GateType t : {BARRIER_GATE, MEASURE_GATE, ECHO_GATE, IDLE_GATE}) {
        QGate g(t, {0}, {});
        // The refusal text is built from the gate's own name, e.g. "Gate BARRIER not support
        // control.".
        const std::string expected = "Gate " + g.name() + " not support control.";
        testing::internal::CaptureStderr();
        for (int op = 0; op < 3; ++op) {
            try {
                if (op == 0) g.control(Qubits{1});
                if (op == 1) g.control_in_place(Qubits{1});
                if (op == 2) g.add_control(1);
                ADD_FAILURE() << g.name() << " op " << op;
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(e.what(), expected);
            }
        }
        // Unlike the factory failures, these refusals write nothing to stderr.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no failure line for control refusals";
        // The refused calls leave the controls empty.
        EXPECT_TRUE(g.control_qubits().empty());
        g.add_control_in_place(uint64_t{1});
        EXPECT_EQ(g.control_qubits(), Qubits({1}));
    }
}

TEST(QGate, OracleSizeCheck)
{
    Eigen::MatrixXcd m4 = Eigen::MatrixXcd::Identity(4, 4);
    // Two targets need a 4 x 4 matrix; the oracle keeps the matrix, which oracle_matrix reads
    // back.
    QGate ok(m4, {0, 1});
    EXPECT_EQ(ok.name(), "ORACLE");
    EXPECT_EQ(ok.gate_type(), ORACLE_GATE);
    EXPECT_TRUE(ok.oracle_matrix().isApprox(m4));

    testing::internal::CaptureStderr();
    try {
        QGate bad(m4, {0, 1, 2});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Oracle gate arg error. Gate ORACLE on 3 target(s) takes a 2^n x 2^n unitary for n targets: expected 8 x 8, got 4 x 4.");
    }
    const std::string line = testing::internal::GetCapturedStderr();
    // The stderr line carries the source file name and the constructor's name before the message.
    EXPECT_NE(line.find("QGate.cpp "), std::string::npos) << line;
    EXPECT_NE(line.find(" QGate Oracle gate arg error. "), std::string::npos) << line;

    // Whole parts of log2 agree for these, but a matrix that is not square or
    // not 2^n x 2^n is refused all the same.
    EXPECT_NO_THROW(QGate(Eigen::MatrixXcd::Identity(1, 1), Qubits{}));
    testing::internal::CaptureStderr();
    // stderr is captured here only to keep the refusal lines out of the test log.
    EXPECT_THROW(QGate(Eigen::MatrixXcd::Identity(3, 3), Qubits{0}), std::runtime_error);
    EXPECT_THROW(QGate(Eigen::MatrixXcd::Zero(2, 3), Qubits{0}), std::runtime_error);
    testing::internal::GetCapturedStderr();
}

TEST(QGate, CopiesAreIndependent)
{
    QGate a(Eigen::MatrixXcd::Identity(2, 2), {0});
    QGate b = a;
    // m_matrix is a public field; writing it in the copy must not reach the original.
    b.m_matrix(0, 0) = 5.0;
    b.dagger_in_place();
    EXPECT_EQ(a.oracle_matrix()(0, 0), std::complex<double>(1.0));
    EXPECT_FALSE(a.is_dagger());
    QGate moved = std::move(b);
    // The moved-to gate holds the changed matrix.
    EXPECT_EQ(moved.oracle_matrix()(0, 0), std::complex<double>(5.0));
}
