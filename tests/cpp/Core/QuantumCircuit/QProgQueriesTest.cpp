#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/Karus.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"

using namespace Tavrin3;

namespace {

// One word per operation of each layer: the gate's name, "M<qubit>" for a
// measurement, "circuit" or "prog" for a whole nested circuit or program.
std::vector<std::vector<std::string>> describe(const std::vector<std::vector<QProgOperation>>& layers)
{
    std::vector<std::vector<std::string>> out;
    for (const auto& layer : layers) {
        auto& words = out.emplace_back();
        for (const auto& op : layer) {
            switch (op.index()) {
            case 0:
                words.push_back(std::get<QGate>(op).name());
                break;
            case 1:
                words.push_back("circuit");
                break;
            case 3:
                words.push_back("M" + std::to_string(std::get<QMeasure>(op).get_qubit()));
                break;
            case 4:
                words.push_back("prog");
                break;
            default:
                words.push_back("karus");
            }
        }
    }
    return out;
}

using Words = std::vector<std::vector<std::string>>;

} // namespace

TEST(QProgQueries, LayersOfOperation)
{
    QProg p;
    p << H(0) << X(1) << CNOT(0, 1);
    EXPECT_EQ(describe(p.layers_of_operation({})), (Words{{"H", "X"}, {"CNOT"}}));

    QCircuit two;
    two << H(0) << Y(1);
    QProg q;
    q << two << Z(0);
    EXPECT_EQ(describe(q.layers_of_operation({{"all", 1}})), (Words{{"H", "Y"}, {"Z"}}));
    EXPECT_EQ(describe(q.layers_of_operation({})), (Words{{"circuit"}, {"Z"}}));
    EXPECT_EQ(describe(q.layers_of_operation({{two.m_name, 1}})), (Words{{"H", "Y"}, {"Z"}}));
    EXPECT_EQ(describe(q.layers_of_operation({{two.m_name, 0}})), (Words{{"circuit"}, {"Z"}}));

    // Kraus operations are in no layer; measurements are, and occupy their qubit.
    QProg k;
    k << Karus({0}, {{1, 0, 0, 1}}) << QMeasure(0, 0) << X(0) << H(1);
    EXPECT_EQ(describe(k.layers_of_operation({})), (Words{{"M0", "H"}, {"X"}}));

    // A nested program is one operation unless expanded; expanded into its
    // gates it drops its measurements.
    QProg inner;
    inner << H(2) << QMeasure(2, 0) << CNOT(2, 3);
    QProg outer;
    outer << X(3) << inner;
    EXPECT_EQ(describe(outer.layers_of_operation({})), (Words{{"X"}, {"prog"}}));
    EXPECT_EQ(describe(outer.layers_of_operation({{"all", 1}})), (Words{{"X", "H"}, {"CNOT"}}));
    // Any other value expands one level: the measurement stays.
    EXPECT_EQ(describe(outer.layers_of_operation({{inner.m_name, 2}})), (Words{{"X", "H"}, {"M2"}, {"CNOT"}}));

    // A nested program without qubits is in no layer.
    QProg nothing;
    QProg holder;
    holder << nothing << H(0);
    EXPECT_EQ(describe(holder.layers_of_operation({})), (Words{{"H"}}));
}

TEST(QProgQueries, DepthAndCounts)
{
    QProg p;
    p << H(0) << CNOT(0, 1) << X(1);
    EXPECT_EQ(p.depth(false), 3);
    EXPECT_EQ(p.depth(true), 1);
    EXPECT_EQ(QProg().depth(false), 0);

    // Measurements and Kraus operations do not count.
    QProg m;
    m << H(0) << QMeasure(0, 0) << Karus({0}, {{1, 0, 0, 1}}) << H(0);
    EXPECT_EQ(m.depth(false), 2);

    QProg c;
    c << H(0) << H(1) << X(2).control(Qubits{0, 1});
    const std::unordered_map<std::string, int32_t> expected{{"H", 2}, {"CCX", 1}};
    EXPECT_EQ(c.count_ops(false), expected);
    const std::unordered_map<std::string, int32_t> none;
    EXPECT_EQ(c.count_ops(true), none);

    // Every branch of a QIF program counts as if it ran.
    auto qif = std::make_shared<QIFNode>();
    qif->m_cbits = {0};
    qif->m_body = {H(0), H(0)};
    QIFNode other;
    other.m_node_kind = QIFNode::kElse;
    other.m_body = {CNOT(0, 1)};
    qif->m_branches = {other};
    QProg branched;
    branched << QMeasure(0, 0) << QProg::from_qprog_qifnode(qif);
    EXPECT_EQ(branched.depth(false), 3);
    const std::unordered_map<std::string, int32_t> branch_counts{{"H", 2}, {"CNOT", 1}};
    EXPECT_EQ(branched.count_ops(false), branch_counts);
    const std::unordered_map<std::string, int32_t> two_qubit{{"CNOT", 1}};
    EXPECT_EQ(branched.count_ops(true), two_qubit);
}
