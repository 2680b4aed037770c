// Programs built from the statements the KestalIR compiler collects.

#include <memory>
#include <stdexcept>
#include <type_traits>
#include <variant>
#include <vector>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QProgNode.h"

namespace Tavrin3 {

void QProg::append_node(QProgNode& node)
{
    // A variant left empty by a failed assignment cannot be visited and is refused.
    if (node.valueless_by_exception())
        throw std::runtime_error("QProg::from_qprog_nodes");
    std::visit(
        [this](const auto& statement) {
            using Statement = std::decay_t<decltype(statement)>;
            // Plain statements are copied in as they are, and if or while nodes become nested
            // QProgs built recursively.
            if constexpr (std::is_same_v<Statement, QGate> || std::is_same_v<Statement, QMeasure> ||
                          std::is_same_v<Statement, QCircuit>) {
                m_operations.emplace_back(std::in_place_type<Statement>, statement);
            } else {
                if (!statement)
                    throw std::runtime_error("QProg::from_qprog_nodes");
                if constexpr (std::is_same_v<Statement, std::shared_ptr<QIFNode>>)
                    m_operations.emplace_back(std::in_place_type<QProg>, from_qprog_qifnode(statement));
                else
                    m_operations.emplace_back(std::in_place_type<QProg>, from_qprog_qwhilenode(statement));
                // Any if or while statement marks the enclosing program as holding control flow.
                m_control_flow = true;
            }
        },
        node);
    // Caches are invalidated after each append, because the operation list has changed.
    invalidate_caches();
}

QProg QProg::body_from_nodes(std::vector<QProgNode>& nodes)
{
    QProg body;
    for (auto& node : nodes)
        body.append_node(node);
    return body;
}

void QProg::from_qprog_nodes(std::vector<QProgNode>& nodes)
{
    for (auto& node : nodes)
        append_node(node);
}

QProg QProg::from_qprog_qifnode(const std::shared_ptr<QIFNode>& node)
{
    QProg result;
    result.m_if_data.emplace();
    result.m_if_data->m_used_keys.emplace();
    result.m_if_data->m_used_keys->max_load_factor(1.0f);
    result.m_kind = kQIfKind;
    result.m_control_flow = true;
    // A null node, or one whose kind is not kIf, gives an if-program with no branches on which
    // finished_branch is never called.
    if (!node || node->m_node_kind != QIFNode::kIf)
        return result;
    // The if's own condition becomes branch 0, and else-if and else branches follow in node order;
    // branches of any other kind are skipped.
    result.add_condition_branch(CBitConditionExpression(node->m_cbits), body_from_nodes(node->m_body));
    for (auto& branch : node->m_branches) {
        if (branch.m_node_kind == QIFNode::kElseIf)
            result.add_condition_branch(CBitConditionExpression(branch.m_cbits),
                                        body_from_nodes(branch.m_body));
        else if (branch.m_node_kind == QIFNode::kElse)
            result.add_condition_branch(CBitConditionExpression::else_condition(),
                                        body_from_nodes(branch.m_body));
    }
    result.finished_branch();
    return result;
}

QProg QProg::from_qprog_qwhilenode(const std::shared_ptr<QWhileNode>& node)
{
    if (!node)
        throw std::runtime_error("QProg::from_qprog_nodes");
    QProg result;
    // The loop holds a single operation, its body as a nested QProg, which processors read with
    // front().
    result.m_while_condition = CBitConditionExpression(node->m_cbits);
    result.m_kind = kQWhileKind;
    result.m_control_flow = true;
    QProg body = body_from_nodes(node->m_body);
    // The body is flagged as control flow too, even when it holds only gates.
    body.m_control_flow = true;
    result.m_operations.emplace_back(std::in_place_type<QProg>, std::move(body));
    result.invalidate_caches();
    return result;
}

} // namespace Tavrin3
