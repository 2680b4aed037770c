#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"

using namespace Tavrin3;

namespace {

std::string gate_text(const QGate& gate, uint32_t precision = 4)
{
    uint64_t max_qubit = 0;
    return gate.ir_str(max_qubit, precision);
}

} // namespace

TEST(KestalIRWriter, GateLines)
{
    struct Case {
        QGate gate;
        uint32_t precision;
        const char* text;
    };
    const std::vector<Case> cases = {
        {H(0), 4, "H q[0]\n"},
        {CNOT(0, 1), 4, "CNOT q[0],q[1]\n"},
        {X(1).control(Qubits{0}), 4, "CONTROL q[0]\nX q[1]\nENDCONTROL\n"},
        {CP(0, 1, 0.5), 3, "CR q[0],q[1],(0.500)\n"},
        {RPHI(2, 0.1, 0.2), 2, "RPhi q[2],(0.10,0.20)\n"},
        {RX(0, 1.7), 0, "RX q[0],(2)\n"},
        {RX(0, -0.25), 3, "RX q[0],(-0.250)\n"},
        {U3(1, 0.1, 0.2, 0.3), 1, "U3 q[1],(0.1,0.2,0.3)\n"},
        {RX(2, 1.5).dagger().control(Qubits{0}), 4,
         "CONTROL q[0]\nDAGGER\nRX q[2],(1.5000)\nENDDAGGER\nENDCONTROL\n"},
        {TOFFOLI(0, 1, 2), 4, "CONTROL q[0],q[1]\nX q[2]\nENDCONTROL\n"},
        {QOracle({0, 1}, Eigen::MatrixXcd::Identity(4, 4)), 4, "ORACLE q[0],q[1]\n"},
        {BARRIER({3, 1}), 4, "BARRIER q[3],q[1]\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gate_text(c.gate, c.precision), c.text) << c.text;
}

TEST(KestalIRWriter, CountersRiseToTheHighestNumberWritten)
{
    uint64_t max_qubit = 2;
    X(1).control(Qubits{7}).ir_str(max_qubit, 2);
    EXPECT_EQ(max_qubit, 7u);
    H(4).ir_str(max_qubit, 2);
    EXPECT_EQ(max_qubit, 7u);

    uint64_t max_cbit = 0;
    max_qubit = 0;
    EXPECT_EQ(QMeasure(1, 0).ir_str(max_qubit, max_cbit), "MEASURE q[1],c[0]\n");
    EXPECT_EQ(QMeasure(3, 5).ir_str(max_qubit, max_cbit), "MEASURE q[3],c[5]\n");
    EXPECT_EQ(max_qubit, 3u);
    EXPECT_EQ(max_cbit, 5u);
}

TEST(KestalIRWriter, CircuitTexts)
{
    QCircuit adjoint;
    adjoint << H(0);
    adjoint.dagger_in_place();
    EXPECT_EQ(adjoint.kestalir(4), "QINIT 1\nCREG 1\nDAGGER\nH q[0]\nENDDAGGER\n\n");

    QCircuit empty;
    EXPECT_EQ(empty.kestalir(4), "QINIT 1\nCREG 1\n");

    QCircuit controlled;
    controlled << H(1) << RZ(2, 0.5);
    controlled.control_in_place({4, 0});
    EXPECT_EQ(controlled.kestalir(2),
              "QINIT 5\nCREG 1\nCONTROL q[4],q[0]\nH q[1]\nRZ q[2],(0.50)\nENDCONTROL\n\n");

    QCircuit both;
    both << S(0);
    both.control_in_place({1});
    both.dagger_in_place();
    EXPECT_EQ(both.kestalir(2), "QINIT 2\nCREG 1\nCONTROL q[1]\nDAGGER\nS q[0]\nENDDAGGER\n\nENDCONTROL\n\n");

    QCircuit outer;
    QCircuit inner;
    inner << CNOT(2, 3);
    outer << H(0) << inner.control({5}) << T(1);
    EXPECT_EQ(outer.kestalir(2),
              "QINIT 6\nCREG 1\nH q[0]\nCONTROL q[5]\nCNOT q[2],q[3]\nENDCONTROL\n\nT q[1]\n");
}

// Reading a DAGGER block takes the adjoint of what it holds, so an adjoint
// circuit is written in the order it had before the adjoint was taken.
TEST(KestalIRWriter, AdjointCircuitWritesTheOperationsBeforeTheAdjoint)
{
    QCircuit c;
    c << H(0) << S(1) << CNOT(0, 1);
    const QCircuit d = c.dagger();
    EXPECT_EQ(d.kestalir(2), "QINIT 2\nCREG 1\nDAGGER\nH q[0]\nS q[1]\nCNOT q[0],q[1]\nENDDAGGER\n\n");

    // The adjoint of the adjoint holds the gates in their first order again.
    const QCircuit dd = d.dagger();
    EXPECT_EQ(dd.kestalir(2), "QINIT 2\nCREG 1\nH q[0]\nS q[1]\nCNOT q[0],q[1]\n");
}

// Operations appended after the adjoint or the controls were taken are
// neither adjoint nor controlled, and are written outside the blocks.
TEST(KestalIRWriter, OperationsAppendedLaterStayOutsideTheBlocks)
{
    QCircuit c;
    c << S(0);
    c.dagger_in_place();
    c << T(1);
    EXPECT_EQ(c.kestalir(2), "QINIT 2\nCREG 1\nDAGGER\nS q[0]\nENDDAGGER\n\nT q[1]\n");

    QCircuit k;
    k << H(0);
    k.control_in_place({5});
    k << X(1);
    EXPECT_EQ(k.kestalir(2), "QINIT 6\nCREG 1\nCONTROL q[5]\nH q[0]\nENDCONTROL\n\nX q[1]\n");
}
