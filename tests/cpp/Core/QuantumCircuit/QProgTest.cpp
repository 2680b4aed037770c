/*
 * Tests the quantum program container: its name counter, the qubit and classical bit caches, walks
 * that expand circuits and nested programs, branch and loop programs built from nodes,
 * construction from program text, the nesting depth limit, and remapping of qubits and bits.
 * describe turns a list of operations into one compact token string so each test can compare whole
 * structures at once. qif_program supplies a three-branch program used by several tests, including
 * remap, whose branch conditions must follow the measurements' bits. Several tests also check that
 * refused calls leave the program unchanged.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/Nesting.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "support/ExpectFailure.h"

using namespace Tavrin3;

namespace {

// One token per operation: gate name with qubits, "M(q->c)", "K", "C" or "P".
std::string describe(const std::vector<ProgOperation>& ops)
{
    // Variant index chooses the token: 0 gate, 1 circuit "C", 2 Kraus "K", 3 measurement
    // "M<qubit>><bit>", otherwise a nested program "P" followed by its kind number.
    std::string s;
    for (const auto& op : ops) {
        if (!s.empty())
            s += " ";
        switch (op.index()) {
        case 0: {
            const auto& g = std::get<QGate>(op);
            // Adjoint gates get a "~", controls are "c"-prefixed before targets: RX on 1
            // controlled by 0 gives "RXc01".
            s += (g.m_dagger ? "~" : "") + g.m_name;
            for (auto q : g.m_controls)
                s += "c" + std::to_string(q);
            for (auto q : g.m_targets)
                s += std::to_string(q);
            break;
        }
        case 1: s += "C"; break;
        case 2: s += "K"; break;
        case 3: {
            const auto& m = std::get<QMeasure>(op);
            s += "M" + std::to_string(m.m_qubit) + ">" + std::to_string(m.m_cbit);
            break;
        }
        default: s += "P" + std::to_string(std::get<QProg>(op).m_kind);
        }
    }
    return s;
}

// Wraps bare gates as operations so describe can print them.
std::vector<ProgOperation> as_ops(const std::vector<QGate>& gates)
{
    return std::vector<ProgOperation>(gates.begin(), gates.end());
}

// Number after the first underscore: "QProg_12" gives 12.
int name_number(const std::string& name)
{
    return std::stoi(name.substr(name.find('_') + 1));
}

// Three branches: bit 0 runs H(0), else-if bit 1 runs X(0) and measures qubit 0 into bit 2, else
// runs Y(1).
QProg qif_program()
{
    auto qif = std::make_shared<QIFNode>();
    qif->m_cbits = {0};
    qif->m_body = {H(0)};
    QIFNode elif;
    elif.m_node_kind = QIFNode::kElseIf;
    elif.m_cbits = {1};
    elif.m_body = {X(0), QMeasure(0, 2)};
    QIFNode other;
    other.m_node_kind = QIFNode::kElse;
    other.m_body = {Y(1)};
    qif->m_branches = {elif, other};
    return QProg::from_qprog_qifnode(qif);
}

} // namespace

TEST(QProg, NamesAndCaches)
{
    QProg a;
    QProg b;
    // Each new program takes the next number from a shared counter.
    EXPECT_EQ(name_number(b.m_name), name_number(a.m_name) + 1);
    EXPECT_EQ(a.m_name.rfind("QProg_", 0), 0u);
    // A copy keeps the original's name.
    EXPECT_EQ(QProg(a).m_name, a.m_name);
    EXPECT_EQ(a.m_kind, QProg::kOrdinaryKind);
    EXPECT_FALSE(a.m_control_flow);

    // Sized construction seeds qubits 0 to 2.
    QProg three(3);
    EXPECT_EQ(three.qubits(), Qubits({0, 1, 2}));
    EXPECT_EQ(three.qubits_num(), 3u);
    three << H(5);
    EXPECT_EQ(three.qubits(), Qubits({0, 1, 2, 5}));
    // qubits_num is the highest qubit plus one, 6 after H(5), not the count 4.
    EXPECT_EQ(three.qubits_num(), 6u);

    QProg order;
    order << H(2) << X(0);
    EXPECT_EQ(order.qubits(), Qubits({2, 0}));
    QCircuit c;
    c << CNOT(4, 3);
    c.control_in_place({7});
    order << c << Karus({9}, {}) << QMeasure(8, 1);
    // Qubits appear in first-seen order; the circuit contributes its control 7 before its targets
    // 4 and 3.
    EXPECT_EQ(order.qubits(), Qubits({2, 0, 7, 4, 3, 9, 8}));
    // Five top-level operations were scanned: H, X, the circuit, the Kraus operation and the
    // measurement.
    EXPECT_EQ(order.m_register.m_scanned_count, 5u);

    QProg m;
    m << QMeasure(0, 4);
    EXPECT_EQ(m.cbits(), CBits({4}));
    // Highest bit 4 plus one gives 5; an empty program gives 0.
    EXPECT_EQ(m.cbits_num(), 5u);
    QProg none;
    EXPECT_EQ(none.cbits_num(), 0u);
    EXPECT_EQ(qif_program().cbits(), CBits({2})) << "conditions do not add bits";

    QProg bits;
    bits << QMeasure(0, 3) << QMeasure(1, 1) << QMeasure(2, 3);
    // measure_cbits is sorted and unique, while cbits keeps first-seen order.
    EXPECT_EQ(bits.measure_cbits(), CBits({1, 3}));
    EXPECT_EQ(bits.cbits(), CBits({3, 1}));
    EXPECT_EQ(bits.measure_qubits(), Qubits({0, 1, 2}));
    QProg nested;
    nested << bits << QMeasure(5, 0);
    EXPECT_EQ(nested.cbits(), CBits({3, 1, 0}));
    EXPECT_EQ(nested.measure_cbits(), CBits({0})) << "top level only";
    EXPECT_EQ(describe(nested.get_measure_nodes()), "M5>0");
}

TEST(QProg, Walks)
{
    QCircuit c;
    c << H(0) << X(1);
    c.dagger_in_place();
    QProg inner;
    inner << QMeasure(0, 0) << Karus({1}, {});
    QProg p;
    p << c << inner << qif_program() << Z(2);

    // The circuit's adjoint is applied (reversed, each gate flagged) and the plain nested program
    // is spliced in, but the branch program stays one entry.
    EXPECT_EQ(describe(p.operations()), "~X1 ~H0 M0>0 K P0 Z2");
    EXPECT_EQ(describe(p.flatten_operations()), "~X1 ~H0 M0>0 K P0 Z2");
    const QProg flat = p.flatten();
    EXPECT_NE(flat.m_name, p.m_name);
    EXPECT_EQ(describe(flat.m_operations), describe(p.flatten_operations()));
    // Gate walks enter every branch body as if all ran, and drop measurements and Kraus
    // operations.
    EXPECT_EQ(describe(as_ops(p.gate_operations())), "~X1 ~H0 H0 X0 Y1 Z2");
    EXPECT_EQ(describe(as_ops(p.to_circuit().gate_operations())), "~X1 ~H0 H0 X0 Y1 Z2");
    EXPECT_TRUE(p.gate_operations(true).empty());

    // A branch program keeps its list, name and kind; flatten flattens each body.
    const QProg qif = qif_program();
    // Each branch body is held as its own nested program.
    EXPECT_EQ(describe(qif.operations()), "P3 P3 P3");
    const QProg qif_flat = qif.flatten();
    EXPECT_EQ(qif_flat.m_name, qif.m_name);
    EXPECT_EQ(qif_flat.m_kind, QProg::kQIfKind);
    EXPECT_EQ(qif_flat.branch_exps().size(), 3u);
    EXPECT_EQ(describe(std::get<QProg>(qif_flat.m_operations[1]).m_operations), "X0 M0>2");

    // Two-qubit filter over programs.
    QProg two;
    two << CNOT(0, 1) << RX(1, 0.5).control(Qubits{0}) << H(0) << X(2).control(Qubits{0, 1});
    // The filter keeps gates acting on two qubits counting controls: CNOT and singly controlled RX
    // stay, H and doubly controlled X go.
    EXPECT_EQ(describe(as_ops(two.gate_operations(true))), "CNOT01 RXc01");

    QProg from_circuit(c);
    // A program built from a circuit holds it as one entry.
    EXPECT_EQ(describe(from_circuit.m_operations), "C");
    QProg hm;
    hm << H(0) << QMeasure(0, 0);
    // Only the gate survives conversion to a circuit.
    EXPECT_EQ(hm.to_circuit().m_operations.size(), 1u);
}

TEST(QProg, BranchPrograms)
{
    const QProg qif = qif_program();
    EXPECT_EQ(qif.m_kind, QProg::kQIfKind);
    EXPECT_TRUE(qif.m_control_flow);
    const auto exps = qif.branch_exps();
    ASSERT_EQ(exps.size(), 3u);
    EXPECT_EQ(exps[0].m_cbits, CBits({0}));
    EXPECT_EQ(exps[1].m_cbits, CBits({1}));
    EXPECT_TRUE(exps[2].m_is_else);
    for (const auto& op : qif.m_operations)
        EXPECT_TRUE(std::get<QProg>(op).m_control_flow);
    // The set of used keys is released once the branch list is finished.
    EXPECT_FALSE(qif.m_if_data->m_used_keys.has_value()) << "finished";

    // Keys ignore order; an empty bit list collides with the else condition.
    EXPECT_EQ(CBitConditionExpression({0, 1}).m_key, CBitConditionExpression({1, 0}).m_key);
    // Repeated bits count: {0,0} and {0} give different keys.
    EXPECT_NE(CBitConditionExpression({0, 0}).m_key, CBitConditionExpression({0}).m_key);
    EXPECT_EQ(CBitConditionExpression(CBits{}).m_key, CBitConditionExpression::else_condition().m_key);

    // if on {0,1} and else-if on {1,0} share a key, so building throws.
    auto dup = std::make_shared<QIFNode>();
    dup->m_cbits = {0, 1};
    QIFNode again;
    again.m_node_kind = QIFNode::kElseIf;
    again.m_cbits = {1, 0};
    dup->m_branches = {again};
    try {
        QProg::from_qprog_qifnode(dup);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Shouldn't use same CBitConditionExpression");
    }

    // A node that does not open a QIF gives a QIF program without branches.
    auto stray = std::make_shared<QIFNode>();
    stray->m_node_kind = QIFNode::kElse;
    EXPECT_TRUE(QProg::from_qprog_qifnode(stray).branch_exps().empty());

    auto loop = std::make_shared<QWhileNode>();
    loop->m_cbits = {0};
    loop->m_body = {H(0)};
    const QProg qwhile = QProg::from_qprog_qwhilenode(loop);
    EXPECT_EQ(qwhile.m_kind, QProg::kQWhileKind);
    EXPECT_TRUE(qwhile.m_control_flow);
    ASSERT_EQ(qwhile.m_operations.size(), 1u);
    EXPECT_TRUE(std::get<QProg>(qwhile.m_operations[0]).m_control_flow);
    EXPECT_EQ(qwhile.m_while_condition->m_cbits, CBits({0}));
    // The loop program's qubits come from its body.
    EXPECT_EQ(qwhile.qubits(), Qubits({0}));

    QProg plain;
    try {
        plain.branch_exps();
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The prog is not branch qprog. Shouldn't use branch_exps()");
    }
    EXPECT_THROW(plain.add_condition_branch(CBitConditionExpression({0}), QProg()), std::runtime_error);
    EXPECT_THROW(plain.finished_branch(), std::runtime_error);

    // Nodes: gates, measurements, circuits and blocks, in order.
    std::vector<QProgNode> nodes = {H(0), QMeasure(0, 0), QCircuit(), loop};
    // A fresh program has no qubits cached before nodes are appended.
    QProg built;
    EXPECT_EQ(built.qubits(), Qubits{});
    built.from_qprog_nodes(nodes);
    // Nodes become operations in order; the while node becomes a nested loop program and marks the
    // program as control flow.
    EXPECT_EQ(describe(built.m_operations), "H0 M0>0 C P1");
    EXPECT_TRUE(built.m_control_flow);
    EXPECT_EQ(built.qubits(), Qubits({0})) << "appending nodes refreshes the caches";
    std::vector<QProgNode> bad = {std::shared_ptr<QIFNode>()};
    // A null branch node is refused.
    EXPECT_THROW(built.from_qprog_nodes(bad), std::runtime_error);

    // Adding a branch keeps the qubit cache right.
    QProg manual = QProg::from_qprog_qifnode(stray);
    EXPECT_TRUE(manual.qubits().empty());
    QProg body;
    body << H(4);
    manual.add_condition_branch(CBitConditionExpression({3}), body);
    EXPECT_EQ(manual.qubits(), Qubits({4}));
}

TEST(QProg, ConstructionFromText)
{
    // false means the string is the program text itself; true, as below, means it is a file path.
    QProg p("QINIT 2\nCREG 1\nH q[0]\nCNOT q[0],q[1]\n", false);
    EXPECT_EQ(describe(p.m_operations), "H0 CNOT01");
    try {
        QProg empty("", false);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Constructed a empty QProg object.\n");
    }
    // A file that cannot be read gives the empty-program text, then its name.
    for (const std::string path : {"/no/such/file", "/tmp"}) {
        try {
            QProg unread(path, true);
            ADD_FAILURE() << path;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Constructed a empty QProg object.\ncannot read the program file \"" + path + "\"");
        }
    }
}

TEST(QProg, NestingDepthIsCapped)
{
    // Programs inside programs, with a circuit at the bottom.
    QCircuit bottom;
    bottom << H(0);
    QProg p(bottom);
    // p starts two levels deep (a program holding a circuit), and each pass adds one level until
    // the limit is reached.
    for (std::size_t level = 2; level < kMaxNestingDepth; ++level) {
        QProg outer;
        outer << std::move(p);
        p = std::move(outer);
    }
    EXPECT_EQ(nesting_depth(p), kMaxNestingDepth);
    QProg top;
    // One more level would pass the limit, so appending fails, top stays empty, and p still walks,
    // flattens and prints.
    TestSupport::expect_failure([&] { top << p; },
                                "nesting a circuit or program of " + std::to_string(kMaxNestingDepth) +
                                    " levels would pass the limit of " + std::to_string(kMaxNestingDepth) +
                                    " levels of circuits and programs inside one another");
    EXPECT_TRUE(top.m_operations.empty());
    EXPECT_EQ(p.gate_operations().size(), 1u);
    EXPECT_EQ(p.flatten().m_operations.size(), 1u);
    EXPECT_EQ(p.depth(), 1);
    EXPECT_NE(p.kestalir().find("H q[0]"), std::string::npos);
}

TEST(QProg, RemapByLists)
{
    QProg p;
    p << H(0) << CNOT(0, 1);
    // The i-th qubit of the program maps to the i-th list entry; an empty bit list is accepted
    // because there are no measurements.
    p.remap({5, 6}, {});
    EXPECT_EQ(describe(p.m_operations), "H5 CNOT56");
    // The cache keeps the old qubits next to the new ones, so the highest is 6 and qubits_num is
    // 7.
    EXPECT_EQ(p.qubits(), Qubits({0, 1, 5, 6}));
    EXPECT_EQ(p.qubits_num(), 7u);

    QProg m;
    m << H(0) << QMeasure(1, 1);
    m.remap({3, 7}, {4});
    EXPECT_EQ(describe(m.m_operations), "H3 M7>4");

    // Conditions follow the measurements' bits; nested caches see the new qubits.
    QProg outer;
    outer << QMeasure(0, 0) << QMeasure(1, 1) << qif_program();
    // Qubits 0 and 1 go to 10 and 11, bits 0, 1, 2 to 20, 21, 22: branch conditions on bits 0 and
    // 1 become 20 and 21, and the measurement into 2 becomes 22.
    outer.remap({10, 11}, {20, 21, 22});
    const QProg& qif = std::get<QProg>(outer.m_operations[2]);
    EXPECT_EQ(qif.branch_exps()[0].m_cbits, CBits({20}));
    EXPECT_EQ(qif.branch_exps()[1].m_cbits, CBits({21}));
    EXPECT_EQ(describe(std::get<QProg>(qif.m_operations[1]).m_operations), "X10 M10>22");
    EXPECT_EQ(qif.qubits(), Qubits({0, 1, 10, 11}));
    EXPECT_EQ(outer.qubits(), Qubits({0, 1, 10, 11}));

    // Refusals change nothing.
    QProg r;
    r << H(0) << X(1) << QMeasure(1, 0);
    // Each size refusal also writes a line to stderr.
    testing::internal::CaptureStderr();
    try {
        // One qubit given for two qubits in use, then an empty bit list for one bit in use.
        r.remap({5}, {0});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "remap qubits size error.");
    }
    try {
        r.remap({5, 6}, {});
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "remap cbits size error.");
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "QProg 1016 remap remap qubits size error.\nQProg 1018 remap remap cbits size error.\n");
    try {
        r.remap({3, 3}, {0});
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "remap_qubits contains duplicate values.");
    }
    try {
        r.remap({-1, 2}, {0});
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "remap_qubits contains negative values.");
    }
    try {
        r.remap({1, 2}, {-4});
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "remap_cbits contains negative values.");
    }
    EXPECT_EQ(describe(r.m_operations), "H0 X1 M1>0");

    // A number the caches miss is refused before anything moves.
    r.qubits();
    std::get<QMeasure>(r.m_operations[2]).m_cbit = 9;
    // remap throws out_of_range and leaves every operation as it was.
    EXPECT_THROW(r.remap({4, 5}, {6}), std::out_of_range);
    EXPECT_EQ(describe(r.m_operations), "H0 X1 M1>9");
}

TEST(QProg, RemapByMaps)
{
    QProg p;
    p << H(0) << CNOT(0, 1) << QMeasure(1, 2);
    // Each key is an old number and its value the new one; here the qubit cache holds only the new
    // qubits 3 and 4.
    p.remap(std::map<uint64_t, uint64_t>{{0, 3}, {1, 4}}, std::map<uint64_t, uint64_t>{{2, 0}});
    EXPECT_EQ(describe(p.m_operations), "H3 CNOT34 M4>0");
    EXPECT_EQ(p.qubits(), Qubits({3, 4}));
    EXPECT_EQ(p.qubits_num(), 5u);
    EXPECT_EQ(p.cbits(), CBits({0}));
    try {
        // Two qubits sent to 2 are refused, naming the clashing target.
        p.remap(std::map<uint64_t, uint64_t>{{3, 2}, {4, 2}}, {});
        ADD_FAILURE();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "remap map contains duplicate bits: 2");
    }
    EXPECT_EQ(describe(p.m_operations), "H3 CNOT34 M4>0");
}

TEST(QCircuitLayers, OperationLayers)
{
    QCircuit pair;
    pair << H(0) << X(1);
    QCircuit c;
    c << pair << QCircuit() << Y(2) << Z(0);

    // Wraps each layer in brackets.
    auto shape = [](const std::vector<std::vector<QProgOperation>>& layers) {
        std::string s;
        for (const auto& layer : layers)
            s += "[" + describe(layer) + "]";
        return s;
    };
    // Kept whole, the nested circuit blocks both its qubits; the empty one is in no layer.
    EXPECT_EQ(shape(c.layers_of_operation({})), "[C Y2][Z0]");
    // "all" with 1 expands every nested circuit; the empty circuit still adds nothing.
    EXPECT_EQ(shape(c.layers_of_operation({{"all", 1}})), "[H0 X1 Y2][Z0]");
    EXPECT_EQ(shape(c.layers_of_operation({{pair.m_name, 1}})), "[H0 X1 Y2][Z0]");
    // "all" with 0 keeps nested circuits whole.
    EXPECT_EQ(shape(c.layers_of_operation({{"all", 0}})), "[C Y2][Z0]");

    // One level of expansion keeps the grandchildren whole, without their records.
    QCircuit outer;
    outer << c;
    EXPECT_EQ(shape(outer.layers_of_operation({{c.m_name, 2}})), "[C Y2][Z0]");

    // The circuit's own records are applied first.
    QCircuit adj;
    adj << H(0) << X(0);
    adj.dagger_in_place();
    adj.control_in_place({3});
    // The adjoint reverses X, H and flags both, then control 3 is added to each; both act on qubit
    // 0, so they take separate layers.
    EXPECT_EQ(shape(adj.layers_of_operation({})), "[~Xc30][~Hc30]");
}
