/*
 * Checks the KestalIR text writer at the level of single gates, circuits and programs. Gate lines
 * are written with a chosen number of decimals and update qubit and classical-bit counters.
 * Circuits wrap adjoint and controlled parts in DAGGER and CONTROL blocks. Programs add QINIT and
 * CREG headers counted from the operations, and write QIF/QWHILE branches and a Karus node. Every
 * expected text is compared verbatim, including newlines.
 */
#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/Karus.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"

using namespace Tavrin3;

namespace {

// Starts a throwaway qubit counter at 0; only the returned text is checked.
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
    // precision sets the digits after the point: RX at 1.7 with precision 0 prints "2", and -0.25
    // with precision 3 prints "-0.250". CP is written as CR, and TOFFOLI as a CONTROL block around
    // X.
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
    // The counter only rises: a control on q[7] lifts it to 7, and a later H on q[4] leaves it
    // there. A measurement lifts both counters.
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
    // Each block closes with an extra blank line after its end marker.
    QCircuit adjoint;
    adjoint << H(0);
    adjoint.dagger_in_place();
    EXPECT_EQ(adjoint.kestalir(4), "QINIT 1\nCREG 1\nDAGGER\nH q[0]\nENDDAGGER\n\n");

    // An empty circuit still writes QINIT 1 and CREG 1.
    QCircuit empty;
    EXPECT_EQ(empty.kestalir(4), "QINIT 1\nCREG 1\n");

    QCircuit controlled;
    controlled << H(1) << RZ(2, 0.5);
    controlled.control_in_place({4, 0});
    // QINIT is one more than the highest qubit named, here control q[4], giving 5.
    EXPECT_EQ(controlled.kestalir(2),
              "QINIT 5\nCREG 1\nCONTROL q[4],q[0]\nH q[1]\nRZ q[2],(0.50)\nENDCONTROL\n\n");

    QCircuit both;
    both << S(0);
    both.control_in_place({1});
    both.dagger_in_place();
    // Controls taken before the adjoint still wrap the DAGGER block.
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

namespace {

// Builds a QIF on c[0] whose QELSEIF on c[1], c[2] measures into c[3], followed by a QELSE. The
// branch nodes are copied into m_branches by value, so they are complete before the assignment.
QProg qif_program()
{
    auto qif = std::make_shared<QIFNode>();
    qif->m_cbits = {0};
    qif->m_body = {H(0)};
    QIFNode elif;
    elif.m_node_kind = QIFNode::kElseIf;
    elif.m_cbits = {1, 2};
    elif.m_body = {X(1), QMeasure(1, 3)};
    QIFNode other;
    other.m_node_kind = QIFNode::kElse;
    other.m_body = {Z(2)};
    qif->m_branches = {elif, other};
    return QProg::from_qprog_qifnode(qif);
}

} // namespace

TEST(KestalIRWriter, ProgramTexts)
{
    QProg h;
    h << H(0);
    EXPECT_EQ(h.kestalir(4), "QINIT 1\nCREG 1\nH q[0]\n");

    QProg measure_only;
    measure_only << QMeasure(3, 5);
    EXPECT_EQ(measure_only.kestalir(4), "QINIT 4\nCREG 6\nMEASURE q[3],c[5]\n");

    QProg empty(10);
    // Constructing with 10 qubits does not set QINIT; the header counts only the qubits and bits
    // that operations actually use.
    EXPECT_EQ(empty.kestalir(4), "QINIT 1\nCREG 1\n");

    QProg wide(10);
    wide << H(0) << CNOT(3, 4);
    // H on q[0] and CNOT on q[3], q[4] give QINIT 5, one more than the highest qubit used.
    EXPECT_EQ(wide.kestalir(4), "QINIT 5\nCREG 1\nH q[0]\nCNOT q[3],q[4]\n");

    // Circuits appear as their gates, with their adjoint and controls applied.
    QCircuit c;
    c << S(0) << T(1);
    QProg p;
    p << c.dagger().control({2}) << QMeasure(0, 1);
    // Inside a program the circuit is expanded gate by gate, in reversed order with T before S,
    // and each gate is wrapped in its own CONTROL and DAGGER lines.
    EXPECT_EQ(p.kestalir(2), "QINIT 3\nCREG 2\n"
                             "CONTROL q[2]\nDAGGER\nT q[1]\nENDDAGGER\nENDCONTROL\n"
                             "CONTROL q[2]\nDAGGER\nS q[0]\nENDDAGGER\nENDCONTROL\n"
                             "MEASURE q[0],c[1]\n");
}

TEST(KestalIRWriter, BranchAndLoopPrograms)
{
    const QProg qif = qif_program();
    // The measurement into c[3] makes CREG 4, and the three qubits used make QINIT 3.
    EXPECT_EQ(qif.kestalir(2), "QINIT 3\nCREG 4\n"
                               "QIF c[0]\nH q[0]\n"
                               "QELSEIF c[1],c[2]\nX q[1]\nMEASURE q[1],c[3]\n"
                               "QELSE\nZ q[2]\n"
                               "QENDIF\n");

    auto loop = std::make_shared<QWhileNode>();
    loop->m_cbits = {2};
    loop->m_body = {H(0)};
    QProg outer;
    outer << X(1) << QProg::from_qprog_qwhilenode(loop);
    // Bits named only in conditions do not raise the CREG count.
    EXPECT_EQ(outer.kestalir(2), "QINIT 2\nCREG 1\nX q[1]\nQWHILE c[2]\nH q[0]\nQENDWHILE\n");

    // A QIF node of kind kElse with no body writes only the header.
    auto no_branch = std::make_shared<QIFNode>();
    no_branch->m_node_kind = QIFNode::kElse;
    EXPECT_EQ(QProg::from_qprog_qifnode(no_branch).kestalir(2), "QINIT 1\nCREG 1\n");

    QProg not_branch;
    not_branch.m_kind = QProg::kQIfKind;
    // The exact message is checked inside the try and then rethrown, so EXPECT_THROW still sees
    // the runtime_error.
    EXPECT_THROW(
        {
            try {
                not_branch.kestalir(2);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "The prog is not branch qprog. Shouldn't use branch_exps()");
                throw;
            }
        },
        std::runtime_error);
}

TEST(KestalIRWriter, KarusBecomesACommentAndAWarning)
{
    QProg p;
    p << H(0) << Karus({0}, {{1, 0, 0, 1}}) << X(1);
    // The warning goes to stderr, which is captured around the call and compared verbatim. The
    // Karus node itself becomes a comment line in the text.
    testing::internal::CaptureStderr();
    const std::string text = p.kestalir(2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(text, "QINIT 2\nCREG 1\nH q[0]\n// Karus\nX q[1]\n");
    EXPECT_EQ(err, "Warrning: \n\t<Code Pos> QProg\n\t<Note> The QProg Node is Karus, it will not be show\n");
}
