#include <cmath>

#include <gtest/gtest.h>

#include "Compiler/IRQProgNodeCollectorParser.h"
#include "CompilerTestSupport.h"
#include "Core/QuantumCircuit/QProg.h"

namespace {

using namespace Tavrin3;
using Tavrin3::TestSupport::compile_failure;
using Tavrin3::TestSupport::compile_nodes;
using Tavrin3::TestSupport::describe_nodes;

std::string compiled(const std::string& text)
{
    testing::internal::CaptureStdout();
    std::string result;
    try {
        result = describe_nodes(compile_nodes(text));
    } catch (...) {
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
    for (const Case& c : cases)
        EXPECT_EQ(compiled(c.text), c.nodes) << c.text;
}

TEST(KestalIRStatements, Failures)
{
    // Every refusal starts with the place of the offending text: the token for
    // a syntax failure, the statement's first token for the checks behind it.
    const std::string invalid = "Error:\n\t<Expected> KestalIR Statement\n\t<Problem> The string is invalid "
                                "kestalir string.It's ";
    const auto at = [](int line, int column) {
        return "Error at line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
    };
    struct Case {
        const char* text;
        std::string message;
    };
    const Case cases[] = {
        {"QINIT 2\nH q[2]", at(2, 1) + "too little qubits is allocated: H acts on q[2], but QINIT declares 2 qubits"},
        {"QINIT 2\nH q[0]\n  CNOT q[0],q[7]",
         at(3, 3) + "too little qubits is allocated: CNOT acts on q[7], but QINIT declares 2 qubits"},
        {"QINIT 2\nBARRIER q[0],q[2]",
         at(2, 1) + "too little qubits is allocated: BARRIER acts on q[2], but QINIT declares 2 qubits"},
        {"QINIT 2\nH q,q[1]", at(2, 4) + invalid + ",\n\t<Result> Exit.\n"},
        {"QINIT 1\nH q[0];", at(2, 7) + invalid + ";\n\t<Result> Exit.\n"},
        {"kestalir", at(1, 1) + invalid + "kestalir\n\t<Result> Exit.\n"},
        {"foo", at(1, 1) + invalid + "Identifier (foo)\n\t<Result> Exit.\n"},
        {"QINIT 1\nh q[0]",
         at(2, 1) + invalid + "Identifier (h)\n\t<Hint> gate names are case sensitive; write H\n\t<Result> Exit.\n"},
        {"QINIT 1\n\n   rphi q[0],(1,2)",
         at(3, 4) + invalid +
             "Identifier (rphi)\n\t<Hint> gate names are case sensitive; write RPhi\n\t<Result> Exit.\n"},
        {"NOT q[0]", at(1, 1) + invalid + "NOT\n\t<Result> Exit.\n"},
        {"include \"x\" ; QINIT 1", at(1, 15) + invalid + "QINIT\n\t<Result> Exit.\n"},
        {"ENDDAGGER", at(1, 1) + invalid + "ENDDAGGER\n\t<Result> Exit.\n"},
        {"QINIT 2\nRX q[1],(0.1,0.2)", at(2, 13) + "Expected ')', got ','."},
        {"QINIT 2\nRX q[1],0.5)", at(2, 9) + "Expected '(', got 'FloatLiteral' (0.5)."},
        {"QINIT 2\nRX q[1],(0.5", at(2, 13) + "Expected ')', got 'EOF'."},
        {"QINIT 2\nCNOT q[0] q[1]", at(2, 11) + "Expected ',', got 'q'."},
        {"QINIT 2\nH q[0]\nRX q[1],(0.5 x)", at(3, 14) + "Expected ')', got 'Identifier' (x)."},
        {"QINIT 3\nCNOT q[2],q[2]",
         at(2, 1) +
             "parse_double_gate_without_parameter: qbit idxs of double gate should be different. Here, there "
             "are same.Exit."},
        {"QINIT 3\nCR q[0],q[0],(x)",
         at(2, 1) + "qbit idxs of double gate should be different. Here, there are same.Exit."},
        {"QINIT 3\nTOFFOLI q[0],q[1],q[0]",
         at(2, 1) + "qbit idxs of triple gate should be different. Here, there are same."},
        {"QINIT 2\nISWAPTHETA q[0],q[1],(0.3)",
         at(2, 1) + "BuildQProg | QProgNodeCollector | add_qgate |ISWAPTHETA is not supported by QGate. exit.\n"},
        {"QINIT 2.0", at(1, 7) + "Expected 'Integer_Literal', got 'FloatLiteral' (2)."},
        {"QINIT 2 CREG 3 MEASURE q,c",
         at(1, 16) +
             "Error: For \"MEASURE q c\", qbits' total num should be same as cbits'. Here, they are different."},
        {"QINIT 4 CREG 2 MEASURE q[0],c[5]",
         at(1, 16) +
             "add_measure_literal too little cbits is allocated: MEASURE writes c[5], but CREG declares 2 bits"},
        {"QINIT 1 RESET q[0]",
         at(1, 9) +
             "Compiler | BuildQProg | QProgNodeCollector | add_reset_literal | Warrnig: The Reset operation will "
             "be ok in future.Now, it doesn't work.Exit.\n"},
        {"QINIT 1 CREG 1 c[0] = 1/0", at(1, 16) + "Statement | For a/b, b shouldn't be zero. Here, b is zero. Exit.\n"},
        {"QINIT 1 H q[theta]", at(1, 9) + "Error: <Pos>:IdentifierExpression getUInt: the name 'theta' has no value"},
        {"QINIT 2 // hi 5\nH q[0]",
         at(1, 9) + invalid +
             "comment (// hi 5)\n\t<Hint> a line comment holding the letter 'i' or 'o', one blank "
             "and a number is read as a token; write the number after another letter, or use a block "
             "comment\n\t<Result> Exit.\n"},
        {"QINIT 2\nRX q[0], // to 1\n(0.5)", at(2, 10) + "Expected '(', got 'comment' (// to 1)."},
        {"QINIT -1 H q", at(1, 1) + "QINIT: the register size must lie between 0 and 1048576. Here, it is -1."},
        {"CREG 99999999999",
         at(1, 1) + "CREG: the register size must lie between 0 and 1048576. Here, it is 99999999999."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compile_failure(c.text), c.message) << c.text;

    testing::internal::CaptureStderr();
    EXPECT_THROW(compile_nodes("QINIT 2\nRX q[1],(0.1,0.2)"), CompilerParser::CompilerError);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error at line 2, column 13: Expected ')', got ','.\n");
}

// Refusals go to the exception and to standard error only: standard output
// belongs to the caller's program.
TEST(KestalIRStatements, RefusalsWriteNothingOnStandardOutput)
{
    for (const char* text : {"QINIT 1\nRX q[0],0.5)", "QINIT 1 H q[theta]", "QINIT 2 // hi 5\nH q[0]",
                             "QINIT 1\nh q[0]", "QINIT 1 QGATE G a (t) RZ a,(u) ENDQGATE G q[0],(1)"}) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        bool refused = false;
        try {
            compile_nodes(text);
        } catch (...) {
            refused = true;
        }
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << text;
        EXPECT_TRUE(refused) << text;
    }
}

TEST(KestalIRBlocks, DaggerAndControl)
{
    EXPECT_EQ(compiled("QINIT 2 DAGGER H q[0] S q[1] ENDDAGGER"), compiled("QINIT 2 DAGGER { H q[0] S q[1] }"));
    EXPECT_EQ(compiled("QINIT 2 DAGGER S q[1] ENDDAGGER"), "[~S1]");
    EXPECT_EQ(compiled("QINIT 3 CONTROL q[1],2 { X q[0] }"), "[X0c12]");
    EXPECT_EQ(compiled("QINIT 2 DAGGER CONTROL q[0] S q[1] ENDCONTROL ENDDAGGER"), "[~S1c0]");
    EXPECT_EQ(compiled("QINIT 2 DAGGER { DAGGER S q[0] ENDDAGGER T q[1] }"), "[~T1 S0]");

    const struct {
        const char* text;
        const char* message;
    } failures[] = {
        {"QINIT 1 DAGGER { H q[0] ENDDAGGER", "Error at line 1, column 25: Expected '}', got 'ENDDAGGER'."},
        {"QINIT 1 DAGGER H q[0] ENDCONTROL",
         "Error at line 1, column 23: Error: IRQProgNodeCollectorParser::parse_dagger_statement. Expected "
         "'ENDDAGGER', got 'ENDCONTROL'."},
        {"QINIT 1 DAGGER H q[0]",
         "Error at line 1, column 22: Error: IRQProgNodeCollectorParser::parse_dagger_statement. Expected "
         "'ENDDAGGER', got 'EOF'."},
        {"QINIT 1 CONTROL q[0] X q[0] ENDCONTROL",
         "Error at line 1, column 9: You have set an illegal control qubit 0."},
        {"QINIT 1 CREG 1 DAGGER MEASURE q[0],c[0] ENDDAGGER",
         "Error at line 1, column 16: Error: \n\t<Code Pos> QProgNodeCollector\n\t<Note>Now shouldn't add QMeasure "
         "to QCircuit.\n"},
        {"QINIT 1 CREG 1 QIF c[0] QELSE X q[0] QELSEIF c[1] Y q[0] QENDIF",
         "Error at line 1, column 38: Expected 'QENDIF', got 'QELSEIF'."},
        {"QINIT 1 CREG 1 QIF c[0] X q[0] QENDWHILE", "Error at line 1, column 32: Expected 'QENDIF', got 'QENDWHILE'."},
        // A statement inside a block is placed itself, not at the block.
        {"QINIT 2 CREG 1\nQIF c[0]\n  DAGGER\n    X q[0]\n    h q[1]\n  ENDDAGGER\nQENDIF",
         "Error at line 5, column 5: Error:\n\t<Expected> KestalIR Statement\n\t<Problem> The string is invalid "
         "kestalir string.It's Identifier (h)\n\t<Hint> gate names are case sensitive; write H\n\t<Result> Exit.\n"},
        {"QINIT 2\nCONTROL q[0]\n  X q[5]\nENDCONTROL",
         "Error at line 3, column 3: too little qubits is allocated: X acts on q[5], but QINIT declares 2 qubits"},
    };
    for (const auto& f : failures)
        EXPECT_EQ(compile_failure(f.text), f.message) << f.text;

    std::string deep = "QINIT 1 ";
    for (int i = 0; i < 5000; ++i)
        deep += "DAGGER ";
    EXPECT_EQ(compile_failure(deep),
              "Error at line 1, column 1801: IRQProgNodeCollectorParser | parseStatement | blocks are nested too "
              "deeply.\n");
}

TEST(KestalIRBlocks, BranchNodes)
{
    testing::internal::CaptureStdout();
    auto nodes = compile_nodes("QINIT 1 CREG 3\nQIF c[0],c[1] X q[0] QELSEIF c[1] Y q[0] QELSEIF c[2] Z q[0] "
                               "QELSE H q[0] QENDIF\nQWHILE c[0] X q[0] QENDWHILE QIF c QENDIF");
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(nodes.size(), 3u);
    const auto& qif = *std::get<std::shared_ptr<QIFNode>>(nodes[0]);
    EXPECT_EQ(qif.m_node_kind, 1);
    EXPECT_EQ(qif.m_cbits, std::vector<uint64_t>({0, 1}));
    EXPECT_EQ(describe_nodes(qif.m_body), "X0");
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
    EXPECT_EQ(describe_nodes(outer.m_body), "H0 H1 QIF");

    QProg prog("QINIT 2 CREG 2 H q[0] MEASURE q[0],c[0] QIF c[0] X q[1] QELSE Z q[1] QENDIF", false);
    EXPECT_EQ(prog.kestalir(), "QINIT 2\nCREG 1\nH q[0]\nMEASURE q[0],c[0]\nQIF c[0]\nX q[1]\nQELSE\nZ q[1]\nQENDIF\n");
}

TEST(KestalIRCustomGates, DefinitionsAndCalls)
{
    const std::string g = "QGATE G a,b (t)\nH a\nCNOT a,b\nRZ b,(t/2)\nENDQGATE\n";
    EXPECT_EQ(compiled("QINIT 2 " + g + "G q[0],q[1],(1.5)"), "H0 CNOT01 RZ1(0.75)");
    EXPECT_EQ(compiled("QINIT 2 " + g + "G q[0],q[1](1.5)"), "H0 CNOT01 RZ1(0.75)");
    EXPECT_EQ(compiled("QINIT 2 " + g + "G q,(1.5)"), "H0 CNOT01 RZ1(0.75)");
    // Names are replaced whole, and "2 - t" stays a subtraction.
    EXPECT_EQ(compiled("QINIT 1 QGATE K a (t, theta) RZ a,(theta) RX a,(2 - t) RY a,(2-t) ENDQGATE K q[0],(0.5, 3)"),
              "RZ0(3) RX0(1.5) RY0(1.5)");
    EXPECT_EQ(compiled("QINIT 1 QGATE E a (e) RZ a,(e * 2) ENDQGATE E q[0],(1e-5)"), "RZ0(2e-05)");
    EXPECT_EQ(compiled("QINIT 1 QGATE A a (t) RZ a,(0.123456789) ENDQGATE A q[0],(1)"), "RZ0(0.123457)");

    testing::internal::CaptureStdout();
    auto nodes = compile_nodes("QINIT 4 " + g + "QGATE F x,y\nG y,x,(0.5)\nENDQGATE\nF q[2],q[3]");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Custom Gate: G\nQbit Params: a=3\nQbit Params: b=2\nGate Params: t=0.5\n\nGate Operations: \n\tH 3,"
              "\nGate Operations: \n\tCNOT 3,2,\nGate Operations: \n\tRZ 2,0.25,\n");
    EXPECT_EQ(describe_nodes(nodes), "H3 CNOT32 RZ2(0.25)");

    // Redefinition changes every gate that uses the name.
    EXPECT_EQ(compiled("QINIT 1 QGATE A a H a ENDQGATE QGATE B a A a ENDQGATE QGATE A a X a ENDQGATE B q[0]"), "X0");

    // A call's failures are placed at the call, a definition's at the offending token.
    const std::string prefix = "IRQProgNodeCollectorParser | ";
    const auto at = [](int line, int column) {
        return "Error at line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
    };
    const struct {
        std::string text;
        std::string message;
    } failures[] = {
        {"QINIT 3 " + g + "G q,(1.5)",
         at(6, 1) + prefix +
             "parse_custom_gate_call_statement | Qubit parameter count of G (i.e. Custom gate) mismatch.\n"},
        {"QINIT 2 " + g + "G q[0],q[1],(1.5,2)",
         at(6, 1) + prefix +
             "parse_custom_gate_call_statement | Gate parameter count of G (i.e. Custom gate) mismatch.\n"},
        {"QINIT 2 " + g + "G q[0],q[1]",
         at(6, 1) + prefix +
             "parse_custom_gate_call_statement | Gate parameter count of G (i.e. Custom gate) mismatch.\n"},
        {"QINIT 2 " + g + "QGATE F x,y G y,x ENDQGATE F q[0],q[1]",
         at(6, 28) + prefix +
             "parse_custom_gate_call_nesting | Gate parameter count of G (i.e. Custom gate) mismatch.\n"},
        {"QGATE cnot a,b ENDQGATE",
         at(1, 7) + prefix +
             "parse_custom_gate_definition | cnot (i.e. Custom gate) conflict with built-in gates "
             "supported by KestalIR.\n"},
        {"QGATE H a ENDQGATE", at(1, 7) + "Expected 'Identifier', got 'H'."},
        {"QGATE G a NOT a ENDQGATE",
         at(1, 11) + prefix +
             "parse_custom_gate_operations | NOT is not a built-in gate or an existed QGATE "
             "supported by KestalIR.\n"},
        {"QGATE G a\n  H a\n  cnot a,a\nENDQGATE",
         at(3, 3) + prefix +
             "parse_custom_gate_operations | Identifier (cnot) is not a built-in gate or an existed "
             "QGATE supported by KestalIR.\n"},
        {"QGATE G a H a",
         at(1, 14) + prefix +
             "parse_custom_gate_operations | EOF is not a built-in gate or an existed QGATE "
             "supported by KestalIR.\n"},
        {"QGATE G a RZ a,(t", at(1, 18) + "Expected ')', got 'EOF'."},
        {"QINIT 2 QGATE G a H b ENDQGATE G q[0]",
         at(1, 32) + prefix + "resolve_custom_gate_operations | b is not a qubit of G (i.e. Custom gate).\n"},
        {"QINIT 1 QGATE G a (t) RZ a,(u) ENDQGATE\nG q[0],(1)",
         at(2, 1) + "Error: <Pos>:IdentifierExpression getFP: the name 'u' has no value"},
        // The angle text of a body is read at each call; its failure is placed at the call.
        {"QINIT 1 QGATE G a (t) RZ a,(t *) ENDQGATE\nH q[0]\n G q[0],(1)",
         at(3, 2) + "In the angle (t *) of RZ in custom gate G: Expected expression, got EOF."},
        {"QINIT 1 QGATE A a H a ENDQGATE QGATE A a A a ENDQGATE A q[0]",
         at(1, 55) + prefix + "parse_custom_gate_call_nesting | A (i.e. Custom gate) is nested too deeply.\n"},
    };
    for (const auto& f : failures)
        EXPECT_EQ(compile_failure(f.text), f.message) << f.text;
}

// Nested custom gates multiply: G5 below would expand into 2^30 gates. The
// expansion stops at the cap, long before that.
TEST(KestalIRCustomGates, TotalExpansionIsCapped)
{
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
    EXPECT_EQ(message.rfind(
                  "Error at line " + call_line + ", column 1: IRQProgNodeCollectorParser | expand_custom_gate | G", 0),
              0u)
        << message;
    EXPECT_NE(message.find("(i.e. Custom gate) expands into more than " +
                           std::to_string(CompilerKestalIR::kMaxCustomExpansion) + " operations."),
              std::string::npos)
        << message;

    // Below the cap all of it is expanded: G2 is 32^3 gates reached through
    // 32 + 32^2 calls.
    testing::internal::CaptureStdout();
    const auto nodes = compile_nodes(text + "G2 q[0]\n");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(nodes.size(), 32u * 32u * 32u);
}

TEST(KestalIRSecondGrammar, IncludeReadsNoFile)
{
    // The named file does not exist; the include line is skipped all the same.
    EXPECT_EQ(compiled("include \"/no/such/file.ir\" 1 CREG 1 QINIT 1 X q[0]"), "X0");
    EXPECT_EQ(compile_failure("include 3"),
              "Error at line 1, column 9: Expected 'StringLiteral', got "
              "'Integer_Literal' (3).");
}

} // namespace
