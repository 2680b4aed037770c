#pragma once
/// The nodes a KestalIR reading hands over to build a program from.

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"

namespace Tavrin3 {

struct QIFNode;
struct QWhileNode;

/// One collected statement: gate (0), measurement (1), circuit (2), QIF block
/// (3) or QWHILE block (4).
using QProgNode = std::variant<QGate, QMeasure, QCircuit, std::shared_ptr<QIFNode>,
                               std::shared_ptr<QWhileNode>>;

/// One QIF, QELSEIF or QELSE block as collected.
struct QIFNode {
    static constexpr int32_t kIf = 1;     ///< the QIF line that opens the block
    static constexpr int32_t kElse = 2;   ///< a QELSE line
    static constexpr int32_t kElseIf = 3; ///< a QELSEIF line

    int32_t m_node_kind = kIf;
    std::vector<uint64_t> m_cbits;        ///< the condition's bits; empty for QELSE
    std::vector<QProgNode> m_body;
    std::vector<QIFNode> m_branches;      ///< in the opening node: the QELSEIF and QELSE nodes, in text order
};

/// One QWHILE block as collected.
struct QWhileNode {
    std::vector<uint64_t> m_cbits;
    std::vector<QProgNode> m_body;
};

} // namespace Tavrin3
