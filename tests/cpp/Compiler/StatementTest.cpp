/*
 * Drives the KestalIR compiler through the test-support helpers and checks what it yields.
 * Accepted programs are checked as their nodes rendered to a short string; refused ones by their
 * exact message, standard output and standard error. The cases cover single statements and their
 * argument forms, DAGGER, CONTROL, QIF and QWHILE blocks, custom QGATE definitions and calls with
 * their expansion cap, and the include line. Most tests are tables of text and expected result
 * looped over, so a failing case reports its own text. Standard output is captured around each
 * compilation because some paths print while compiling.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Compiler/IRQProgNodeCollectorParser.h"
#include "CompilerTestSupport.h"
#include "Core/QuantumCircuit/QProg.h"

namespace {

using namespace Tavrin3;
using Tavrin3::TestSupport::compile_failure;
using Tavrin3::TestSupport::compile_nodes;
using Tavrin3::TestSupport::compile_refusal;
using Tavrin3::TestSupport::describe_nodes;
using Tavrin3::TestSupport::mismatch;
using Tavrin3::TestSupport::placed;
using Tavrin3::TestSupport::Refusal;
using Tavrin3::TestSupport::syntax_at;

// Compiles the text and returns its nodes described as a string, dropping whatever the compiler
// printed to standard output.
std::string compiled(const std::string& text)
{
    // Capture must be ended on both paths: gtest allows one stdout capturer at a time, so one left
    // open would break the next compilation's capture.
    testing::internal::CaptureStdout();
    std::string result;
    try {
        result = describe_nodes(compile_nodes(text));
    } catch (...) {
        // Ends the capture before the exception is rethrown, so a refused program leaves no
        // capture open for the next case.
        testing::internal::GetCapturedStdout();
        throw;
    }
    testing::internal::GetCapturedStdout();
    return result;
}

TEST(KestalIRStatements, GateStatements)
{
    struct Case {
        const char* text;
        const char* nodes;
    };
    // Reading the cases: a bare q expands to every qubit in order, and each argument is applied in
    // turn, so "H q[0],q,q[1]" on two qubits gives H0, then H0 H1, then H1. Index expressions are
    // truncated: q[1.9] is 1 and q[PI] is 3, and IDLE's 2.7 becomes 2. CR renders as CP, CRX as RX
    // with a control and TOFFOLI as X with two controls. MEASURE q,c pairs qubit i with bit i.
    // Assignments to c, include lines and comments add no node. PI/2 prints to six significant
    // digits as 1.5708.
    const Case cases[] = {
        {"QINIT 3 H q[0] X q[1]", "H0 X1"},
        {"QINIT 3\nH q", "H0 H1 H2"},
        {"QINIT 0\nH q", ""},
        {"QINIT 2\nH q[0],q,q[1]", "H0 H0 H1 H1"},
        {"QINIT 2\nRX q,(PI/2)", "RX0(1.5708) RX1(1.5708)"},
        {"QINIT 2\nRPHI q[0],(0.5,0.25)", "RPHI0(0.5,0.25)"},
        {"QINIT 4\nH q[1.9] H q[PI] H q[1+1]", "H1 H3 H2"},
        {"QINIT 3\nCNOT q[0],q[1] CR q[1],q[2],(0.5) CU q[0],q[2],(1,2,3,4)", "CNOT01 CP12(0.5) CU02(1,2,3,4)"},
        {"QINIT 3\nCRX q[0],q[1],(0.25) TOFFOLI q[0],q[1],q[2]", "RX1c0(0.25) X2c01"},
        {"QINIT 2\nIDLE q[0],(2.7) U3 q[1],(1,2,3)", "IDLE0(2) U31(1,2,3)"},
        {"QINIT 2 CREG 2\nMEASURE q,c", "M0>0 M1>1"},
        {"QINIT 4 CREG 6 MEASURE q[3],c[5]", "M3>5"},
        {"QINIT 4\nBARRIER q BARRIER q[0],q[3] BARRIER q,q[1]", "BARRIER0123 BARRIER03 BARRIER1"},
        {"QINIT 1 CREG 1 c[0] = 2 H q[0]", "H0"},
        {"include \"x.ir\" ; CREG 2 QINIT 1 H q[0]", "H0"},
        {"QINIT 1 // a comment\n/* block\n comment */ H q[0]", "H0"},
    };
    // Streaming the text into the expectation names the failing case.
    for (const Case& c : cases)
        EXPECT_EQ(compiled(c.text), c.nodes) << c.text;
}

TEST(KestalIRStatements, Failures)
{
    // A syntax failure has its place in front; every other refusal starts with
    // its own text and has its place after it: the statement's first token for
    // the checks behind a statement, the comment itself for a line comment
    // read as a token. Some failures also write lines on standard output.
    const std::string invalid = "Error:\n\t<Expected> KestalIR Statement\n\t<Problem> The string is invalid "
                                "kestalir string.It's ";
    // The cases append the token kind's number as the compiler prints it.
    const std::string kind_without_string =
        "Error: CompilerParser::Token::kindToString | The kind is without string. The kind's enum val is ";
    // In the cases, "// hi 5" ends with 'i', a blank and 5, and "// set qubit to 1" with 'o', a
    // blank and 1.
    const std::string comment_hint = "a line comment holding the letter 'i' or 'o', one blank and a number is read "
                                     "as a token; write the number after another letter, or use a block comment";
    // Standard output expected from every comment case, the same text each time.
    const std::string kind_note = "int(Kind::FloatLiteral):117\n";
    struct Case {
        const char* text;
        std::string message;
        // Defaults to empty, so only the cases that print set it.
        std::string out = "";
    };
    const Case cases[] = {
        {"QINIT 2\nH q[2]",
         placed("too little qubits is allocated: H acts on q[2], but QINIT declares 2 qubits", 2, 1)},
        {"QINIT 2\nH q[0]\n  CNOT q[0],q[7]",
         placed("too little qubits is allocated: CNOT acts on q[7], but QINIT declares 2 qubits", 3, 3)},
        {"QINIT 2\nBARRIER q[0],q[2]",
         placed("too little qubits is allocated: BARRIER acts on q[2], but QINIT declares 2 qubits", 2, 1)},
        {"QINIT 2\nH q,q[1]", placed(invalid + ",\n\t<Result> Exit.\n", 2, 4)},
        {"QINIT 1\nH q[0];", placed(invalid + ";\n\t<Result> Exit.\n", 2, 7)},
        {"kestalir", placed(invalid + "kestalir\n\t<Result> Exit.\n", 1, 1)},
        {"foo", placed(invalid + "Identifier (foo)\n\t<Result> Exit.\n", 1, 1)},
        {"QINIT 1\nh q[0]",
         placed(invalid + "Identifier (h)\n\t<Result> Exit.\n", 2, 1, "gate names are case sensitive; write H")},
        {"QINIT 1\n\n   rphi q[0],(1,2)",
         placed(invalid + "Identifier (rphi)\n\t<Result> Exit.\n", 3, 4, "gate names are case sensitive; write RPhi")},
        {"NOT q[0]", placed(invalid + "NOT\n\t<Result> Exit.\n", 1, 1)},
        {"include \"x\" ; QINIT 1", placed(invalid + "QINIT\n\t<Result> Exit.\n", 1, 15)},
        {"ENDDAGGER", placed(invalid + "ENDDAGGER\n\t<Result> Exit.\n", 1, 1)},
        {"QINIT 2\nRX q[1],(0.1,0.2)", syntax_at(2, 13) + mismatch(")", ",", 59, 64)},
        {"QINIT 2\nRX q[1],0.5)", syntax_at(2, 9) + mismatch("(", "FloatLiteral", 58, 117)},
        {"QINIT 2\nRX q[1],(0.5", syntax_at(2, 13) + mismatch(")", "EOF", 59, 62)},
        {"QINIT 2\nCNOT q[0] q[1]", syntax_at(2, 11) + mismatch(",", "q", 64, 131)},
        {"QINIT 2\nH q[0]\nRX q[1],(0.5 x)", syntax_at(3, 14) + mismatch(")", "Identifier", 59, 113)},
        {"QINIT 2\nRX q[1],(*)", syntax_at(2, 10) + "Expected expression, got *."},
        {"QINIT 3\nCNOT q[2],q[2]",
         placed("parse_double_gate_without_parameter: qbit idxs of double gate should be different. Here, there "
                "are same.Exit.",
                2, 1)},
        {"QINIT 3\nCR q[0],q[0],(x)",
         placed("qbit idxs of double gate should be different. Here, there are same.Exit.", 2, 1)},
        {"QINIT 3\nTOFFOLI q[0],q[1],q[0]",
         placed("qbit idxs of triple gate should be different. Here, there are same.", 2, 1)},
        {"QINIT 2\nISWAPTHETA q[0],q[1],(0.3)",
         placed("BuildQProg | QProgNodeCollector | add_qgate |ISWAPTHETA is not supported by QGate. exit.\n", 2, 1)},
        {"QINIT 2.0", syntax_at(1, 7) + mismatch("Integer_Literal", "FloatLiteral", 116, 117)},
        {"QINIT 2 CREG 3 MEASURE q,c",
         placed("Error: For \"MEASURE q c\", qbits' total num should be same as cbits'. Here, they are different.", 1,
                16)},
        {"QINIT 4 CREG 2 MEASURE q[0],c[5]",
         placed("add_measure_literal too little cbits is allocated: MEASURE writes c[5], but CREG declares 2 bits", 1,
                16)},
        {"QINIT 1 RESET q[0]",
         placed("Compiler | BuildQProg | QProgNodeCollector | add_reset_literal | Warrnig: The Reset operation will "
                "be ok in future.Now, it doesn't work.Exit.\n",
                1, 9)},
        {"QINIT 1 CREG 1 c[0] = 1/0",
         placed("Statement | For a/b, b shouldn't be zero. Here, b is zero. Exit.\n", 1, 16)},
        {"QINIT 1 H q[theta]", placed("Error: <Pos>:IdentifierExpression getUInt: the name 'theta' has no value", 1, 9),
         "current identifier:theta\nError: <Pos>:Statement >IdentifierExpression > getUInt\n"},
        {"QINIT 1\nRX q[0],(2*t)", placed("Error: <Pos>:IdentifierExpression getFP: the name 't' has no value", 2, 1),
         "current identifier:t\nError: <Pos>:Statement >IdentifierExpression > getFP\n"},
        {"QINIT 2 // hi 5\nH q[0]", placed(kind_without_string + "124", 1, 9, comment_hint), kind_note},
        {"QINIT 2\n// set qubit to 1\nX q[0]", placed(kind_without_string + "125", 2, 1, comment_hint), kind_note},
        {"QINIT 2\nRX q[0], // to 1\n(0.5)", placed(kind_without_string + "125", 2, 10, comment_hint), kind_note},
        {"QINIT 2\nRX q[0],(0.5 // hi 5\n)", placed(kind_without_string + "124", 2, 14, comment_hint), kind_note},
        {"QINIT -1 H q", placed("QINIT: the register size must lie between 0 and 1048576. Here, it is -1.", 1, 1)},
        {"CREG 99999999999", placed("CREG: the register size must lie between 0 and 1048576. Here, it is 99999999999.",
                                    1, 1)},
    };
    // compile_refusal returns the refusal's message and what was printed, and both must match.
    for (const Case& c : cases) {
        const Refusal refusal = compile_refusal(c.text);
        EXPECT_EQ(refusal.message, c.message) << c.text;
        EXPECT_EQ(refusal.out, c.out) << c.text;
    }
}

// Standard error receives the syntax failure with its place in front, the
// invalid statement's text and the reset's text, as thrown.
TEST(KestalIRStatements, FailuresOnStandardError)
{
    EXPECT_EQ(compile_refusal("QINIT 2\nRX q[1],(0.1,0.2)").err,
              "Error at line 2, column 13: Expected ')', got ','.\nExpected(int) '59', got(int) '64'.\n");
    // A refused statement reaches standard error as exactly its message followed by a newline.
    const Refusal statement = compile_refusal("QINIT 1\nh q[0]");
    EXPECT_EQ(statement.err, statement.message + "\n");
    EXPECT_EQ(compile_refusal("QINIT 1 RESET q[0]").err,
              "Compiler | BuildQProg | QProgNodeCollector | add_reset_literal | Warrnig: The Reset operation will be "
              "ok in future.Now, it doesn't work.Exit.\n");
    // An identifier with no value prints only to standard output, as the Failures cases show, and
    // nothing reaches standard error.
    EXPECT_EQ(compile_refusal("QINIT 1 H q[theta]").err, "");
}

TEST(KestalIRBlocks, DaggerAndControl)
{
    // The ENDDAGGER form and the braced form build the same nodes.
    EXPECT_EQ(compiled("QINIT 2 DAGGER H q[0] S q[1] ENDDAGGER"), compiled("QINIT 2 DAGGER { H q[0] S q[1] }"));
    // A block is described in square brackets, and '~' marks an adjoint.
    EXPECT_EQ(compiled("QINIT 2 DAGGER S q[1] ENDDAGGER"), "[~S1]");
    // CONTROL q[1],2 adds both qubits 1 and 2 as controls.
    EXPECT_EQ(compiled("QINIT 3 CONTROL q[1],2 { X q[0] }"), "[X0c12]");
    EXPECT_EQ(compiled("QINIT 2 DAGGER CONTROL q[0] S q[1] ENDCONTROL ENDDAGGER"), "[~S1c0]");
    // The outer adjoint reverses the body and adjoints each gate, so T q[1] becomes ~T1 and comes
    // first. The twice-adjointed S returns to plain S0.
    EXPECT_EQ(compiled("QINIT 2 DAGGER { DAGGER S q[0] ENDDAGGER T q[1] }"), "[~T1 S0]");

    // In order: a braced block must close with '}', and an unclosed ENDDAGGER block is placed at
    // the token that ended it. A control equal to the target is refused. A measurement inside
    // DAGGER is placed at the DAGGER token, column 16. A QELSEIF after QELSE is a syntax failure
    // at column 38.
    const struct {
        const char* text;
        std::string message;
    } failures[] = {
        {"QINIT 1 DAGGER { H q[0] ENDDAGGER", syntax_at(1, 25) + mismatch("}", "ENDDAGGER", 57, 176)},
        {"QINIT 1 DAGGER H q[0] ENDCONTROL",
         placed("Error: IRQProgNodeCollectorParser::parse_dagger_statement.", 1, 23,
                "the block ends at ENDCONTROL, not at ENDDAGGER")},
        {"QINIT 1 DAGGER H q[0]",
         placed("Error: IRQProgNodeCollectorParser::parse_dagger_statement.", 1, 22,
                "the block ends at EOF, not at ENDDAGGER")},
        {"QINIT 1 CONTROL q[0] X q[0] ENDCONTROL", placed("You have set an illegal control qubit 0.", 1, 9)},
        {"QINIT 1 CREG 1 DAGGER MEASURE q[0],c[0] ENDDAGGER",
         placed("Error: \n\t<Code Pos> QProgNodeCollector\n\t<Note>Now shouldn't add QMeasure to QCircuit.\n", 1, 16)},
        {"QINIT 1 CREG 1 QIF c[0] QELSE X q[0] QELSEIF c[1] Y q[0] QENDIF",
         syntax_at(1, 38) + mismatch("QENDIF", "QELSEIF", 182, 180)},
        {"QINIT 1 CREG 1 QIF c[0] X q[0] QENDWHILE", syntax_at(1, 32) + mismatch("QENDIF", "QENDWHILE", 182, 184)},
        // A statement inside a block is placed itself, not at the block.
        {"QINIT 2 CREG 1\nQIF c[0]\n  DAGGER\n    X q[0]\n    h q[1]\n  ENDDAGGER\nQENDIF",
         placed("Error:\n\t<Expected> KestalIR Statement\n\t<Problem> The string is invalid kestalir string.It's "
                "Identifier (h)\n\t<Result> Exit.\n",
                5, 5, "gate names are case sensitive; write H")},
        {"QINIT 2\nCONTROL q[0]\n  X q[5]\nENDCONTROL",
         placed("too little qubits is allocated: X acts on q[5], but QINIT declares 2 qubits", 3, 3)},
    };
    // compile_failure yields only the refusal's message.
    for (const auto& f : failures)
        EXPECT_EQ(compile_failure(f.text), f.message) << f.text;

    // "QINIT 1 " takes 8 columns and each "DAGGER " 7, so the k-th DAGGER counted from 0 starts at
    // column 9 + 7k.
    std::string deep = "QINIT 1 ";
    for (int i = 0; i < 5000; ++i)
        deep += "DAGGER ";
    // Column 1801 is 9 + 7 * 256, so the DAGGER at index 256 is refused: 256 open blocks are
    // accepted and the 257th is not.
    EXPECT_EQ(compile_failure(deep),
              placed("IRQProgNodeCollectorParser | parseStatement | blocks are nested too deeply.\n", 1, 1801));
}

TEST(KestalIRBlocks, BranchNodes)
{
    // The output is captured and thrown away so compilation's printing stays out of the test log.
    testing::internal::CaptureStdout();
    auto nodes = compile_nodes("QINIT 1 CREG 3\nQIF c[0],c[1] X q[0] QELSEIF c[1] Y q[0] QELSEIF c[2] Z q[0] "
                               "QELSE H q[0] QENDIF\nQWHILE c[0] X q[0] QENDWHILE QIF c QENDIF");
    testing::internal::GetCapturedStdout();
    // Three top-level nodes: the QIF with its branches, the QWHILE, and the QIF with an empty
    // body.
    ASSERT_EQ(nodes.size(), 3u);
    const auto& qif = *std::get<std::shared_ptr<QIFNode>>(nodes[0]);
    EXPECT_EQ(qif.m_node_kind, 1);
    EXPECT_EQ(qif.m_cbits, std::vector<uint64_t>({0, 1}));
    EXPECT_EQ(describe_nodes(qif.m_body), "X0");
    // The QIF keeps its own cbits and body, and each QELSEIF or QELSE becomes a branch with its
    // own cbits and body. The QELSE branch has no cbits.
    ASSERT_EQ(qif.m_branches.size(), 3u);
    EXPECT_EQ(qif.m_branches[0].m_node_kind, 3);
    EXPECT_EQ(qif.m_branches[1].m_cbits, std::vector<uint64_t>({2}));
    EXPECT_EQ(describe_nodes(qif.m_branches[1].m_body), "Z0");
    EXPECT_EQ(qif.m_branches[2].m_node_kind, 2);
    EXPECT_TRUE(qif.m_branches[2].m_cbits.empty());
    const auto& loop = *std::get<std::shared_ptr<QWhileNode>>(nodes[1]);
    EXPECT_EQ(loop.m_cbits, std::vector<uint64_t>({0}));
    EXPECT_EQ(describe_nodes(loop.m_body), "X0");
    EXPECT_TRUE(std::get<std::shared_ptr<QIFNode>>(nodes[2])->m_body.empty());

    // Every node a body statement adds moves into the branch, none before it.
    nodes = compile_nodes("QINIT 2 CREG 2 H q[0] QWHILE c[0] H q QIF c[1] X q[1] QENDIF QENDWHILE");
    ASSERT_EQ(nodes.size(), 2u);
    const auto& outer = *std::get<std::shared_ptr<QWhileNode>>(nodes[1]);
    // H q[0] before the loop stays at top level. Inside the loop, "H q" becomes H0 H1 and the
    // nested QIF shows as one QIF node.
    EXPECT_EQ(describe_nodes(outer.m_body), "H0 H1 QIF");

    // Built straight from text; kestalir() writes the program back out one statement per line. The
    // written text declares CREG 1 where the source declared 2.
    QProg prog("QINIT 2 CREG 2 H q[0] MEASURE q[0],c[0] QIF c[0] X q[1] QELSE Z q[1] QENDIF", false);
    EXPECT_EQ(prog.kestalir(), "QINIT 2\nCREG 1\nH q[0]\nMEASURE q[0],c[0]\nQIF c[0]\nX q[1]\nQELSE\nZ q[1]\nQENDIF\n");
}

TEST(KestalIRCustomGates, DefinitionsAndCalls)
{
    // G takes qubits a,b and parameter t, so a call with 1.5 yields RZ on b with 1.5 / 2 = 0.75.
    const std::string g = "QGATE G a,b (t)\nH a\nCNOT a,b\nRZ b,(t/2)\nENDQGATE\n";
    EXPECT_EQ(compiled("QINIT 2 " + g + "G q[0],q[1],(1.5)"), "H0 CNOT01 RZ1(0.75)");
    // The comma before the parameter list may be left out.
    EXPECT_EQ(compiled("QINIT 2 " + g + "G q[0],q[1](1.5)"), "H0 CNOT01 RZ1(0.75)");
    // A bare q supplies every allocated qubit as the qubit list, which fits G only when QINIT
    // declares 2. The first failure below shows QINIT 3 refused.
    EXPECT_EQ(compiled("QINIT 2 " + g + "G q,(1.5)"), "H0 CNOT01 RZ1(0.75)");
    // Names are replaced whole, and "2 - t" stays a subtraction.
    EXPECT_EQ(compiled("QINIT 1 QGATE K a (t, theta) RZ a,(theta) RX a,(2 - t) RY a,(2-t) ENDQGATE K q[0],(0.5, 3)"),
              "RZ0(3) RX0(1.5) RY0(1.5)");
    // 1e-5 * 2 prints as 2e-05.
    EXPECT_EQ(compiled("QINIT 1 QGATE E a (e) RZ a,(e * 2) ENDQGATE E q[0],(1e-5)"), "RZ0(2e-05)");
    // Angles print to six significant digits.
    EXPECT_EQ(compiled("QINIT 1 QGATE A a (t) RZ a,(0.123456789) ENDQGATE A q[0],(1)"), "RZ0(0.123457)");

    testing::internal::CaptureStdout();
    // F q[2],q[3] binds x=2 and y=3. G y,x,(0.5) then binds a=3, b=2 and t=0.5, giving H3 CNOT32
    // and RZ2 with 0.5 / 2 = 0.25. The captured output traces those bindings.
    auto nodes = compile_nodes("QINIT 4 " + g + "QGATE F x,y\nG y,x,(0.5)\nENDQGATE\nF q[2],q[3]");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Custom Gate: G\nQbit Params: a=3\nQbit Params: b=2\nGate Params: t=0.5\n\nGate Operations: \n\tH 3,"
              "\nGate Operations: \n\tCNOT 3,2,\nGate Operations: \n\tRZ 2,0.25,\n");
    EXPECT_EQ(describe_nodes(nodes), "H3 CNOT32 RZ2(0.25)");

    // Redefinition changes every gate that uses the name.
    EXPECT_EQ(compiled("QINIT 1 QGATE A a H a ENDQGATE QGATE B a A a ENDQGATE QGATE A a X a ENDQGATE B q[0]"), "X0");

    // A call's failures are placed at the call, a definition's at the offending token.
    const std::string prefix = "IRQProgNodeCollectorParser | ";
    const std::string not_a_gate = " is not a built-in gate or an existed QGATE supported by KestalIR.\n";
    const struct {
        std::string text;
        std::string message;
    } failures[] = {
        {"QINIT 3 " + g + "G q,(1.5)",
         placed(prefix + "parse_custom_gate_call_statement | Qubit parameter count of G (i.e. Custom gate) mismatch.\n",
                6, 1)},
        {"QINIT 2 " + g + "G q[0],q[1],(1.5,2)",
         placed(prefix + "parse_custom_gate_call_statement | Gate parameter count of G (i.e. Custom gate) mismatch.\n",
                6, 1)},
        // A custom gate named like a keyword in other letters gets no letter-case hint.
        {"QINIT 2 QGATE Cnot a H a ENDQGATE Cnot q[0],q[1]",
         placed(prefix + "parse_custom_gate_call_statement | Qubit parameter count of Cnot (i.e. Custom gate) "
                         "mismatch.\n",
                1, 35)},
        {"QINIT 2 " + g + "G q[0],q[1]",
         placed(prefix + "parse_custom_gate_call_statement | Gate parameter count of G (i.e. Custom gate) mismatch.\n",
                6, 1)},
        {"QINIT 2 " + g + "QGATE F x,y G y,x ENDQGATE F q[0],q[1]",
         placed(prefix + "parse_custom_gate_call_nesting | Gate parameter count of G (i.e. Custom gate) mismatch.\n",
                6, 28)},
        {"QGATE cnot a,b ENDQGATE",
         placed(prefix +
                    "parse_custom_gate_definition | cnot (i.e. Custom gate) conflict with built-in gates supported by "
                    "KestalIR.\n",
                1, 7)},
        {"QGATE H a ENDQGATE", syntax_at(1, 7) + mismatch("Identifier", "H", 113, 137)},
        {"QGATE G a NOT a ENDQGATE", placed(prefix + "parse_custom_gate_operations | NOT" + not_a_gate, 1, 11)},
        {"QGATE G a MEASURE a ENDQGATE", placed(prefix + "parse_custom_gate_operations | MEASURE" + not_a_gate, 1, 11)},
        {"QGATE G a\n  H a\n  cnot a,a\nENDQGATE",
         placed(prefix + "parse_custom_gate_operations | cnot" + not_a_gate, 3, 3,
                "gate names are case sensitive; write CNOT")},
        {"QGATE G a H a",
         placed(prefix + "parse_custom_gate_operations | " + not_a_gate, 1, 14, "QGATE G is not closed by ENDQGATE")},
        {"QGATE G a RZ a,(t", syntax_at(1, 18) + mismatch(")", "EOF", 59, 62)},
        {"QINIT 2 QGATE G a H b ENDQGATE G q[0]",
         placed(prefix + "resolve_custom_gate_operations | b is not a qubit of G (i.e. Custom gate).\n", 1, 32)},
        {"QINIT 1 QGATE G a (t) RZ a,(u) ENDQGATE\nG q[0],(1)",
         placed("Error: <Pos>:IdentifierExpression getFP: the name 'u' has no value", 2, 1)},
        // The angle text of a body is read at each call; its failure is placed at the call.
        {"QINIT 1 QGATE G a (t) RZ a,(t *) ENDQGATE\nH q[0]\n G q[0],(1)",
         syntax_at(3, 2) + "Expected expression, got EOF.\nIn the angle (t *) of RZ in custom gate G"},
        {"QINIT 1 QGATE A a H a ENDQGATE QGATE A a A a ENDQGATE A q[0]",
         placed(prefix + "parse_custom_gate_call_nesting | A (i.e. Custom gate) is nested too deeply.\n", 1, 55)},
    };
    // Each message is compared whole.
    for (const auto& f : failures)
        EXPECT_EQ(compile_failure(f.text), f.message) << f.text;
}

// Nested custom gates multiply: G5 below would expand into 2^30 gates. The
// expansion stops at the cap, long before that.
TEST(KestalIRCustomGates, TotalExpansionIsCapped)
{
    // G0 holds 32 H, and each G level holds 32 calls to the level below, so G5 expands into 32^6 =
    // 2^30 gates.
    std::string text = "QINIT 1\nQGATE G0 a\n";
    for (int i = 0; i < 32; ++i)
        text += "H a\n";
    text += "ENDQGATE\n";
    for (int level = 1; level <= 5; ++level) {
        text += "QGATE G" + std::to_string(level) + " a\n";
        for (int i = 0; i < 32; ++i)
            text += "G" + std::to_string(level - 1) + " a\n";
        text += "ENDQGATE\n";
    }
    const std::string message = compile_failure(text + "G5 q[0]\n");
    const std::string call_line = std::to_string(2 + 34 + 5 * 34);
    // rfind with start 0 returns 0 only when the message begins with the text.
    EXPECT_EQ(message.rfind("IRQProgNodeCollectorParser | expand_custom_gate | G", 0), 0u) << message;
    EXPECT_NE(message.find("\nAt line " + call_line + ", column 1"), std::string::npos) << message;
    EXPECT_NE(message.find("(i.e. Custom gate) expands into more than " +
                           std::to_string(CompilerKestalIR::kMaxCustomExpansion) + " operations."),
              std::string::npos)
        << message;

    // Below the cap all of it is expanded: G2 is 32^3 gates reached through
    // 32 + 32^2 calls.
    testing::internal::CaptureStdout();
    const auto nodes = compile_nodes(text + "G2 q[0]\n");
    testing::internal::GetCapturedStdout();
    // 32^3 = 32768 nodes, one per H.
    EXPECT_EQ(nodes.size(), 32u * 32u * 32u);
}

TEST(KestalIRSecondGrammar, IncludeReadsNoFile)
{
    // The named file does not exist; the include line is skipped all the same.
    EXPECT_EQ(compiled("include \"/no/such/file.ir\" 1 CREG 1 QINIT 1 X q[0]"), "X0");
    // include needs a string literal; the 3 at column 9 is refused.
    EXPECT_EQ(compile_failure("include 3"), syntax_at(1, 9) + mismatch("StringLiteral", "Integer_Literal", 115, 116));
}

} // namespace
