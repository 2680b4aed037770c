// Read-only analyses of a DAG circuit: layers, runs, two-qubit blocks and the
// longest path. They follow the edges that DAGQCircuit::build made.

#include <algorithm>
#include <cstdint>
#include <deque>
#include <stdexcept>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QubitLimit.h"
#include "Transpiler/DAGQCircuit.h"

namespace Tavrin3 {

namespace {

/// Follows single-successor chains from every start node that `belongs`
/// accepts. The walk from a node depends on that node alone, so once a node
/// is in a run, every node a walk could reach from it is in a run too: a
/// start already visited would add nothing, and a walk that reaches a visited
/// node has nothing left to add. Both stop there, which keeps the whole
/// collection linear in the number of nodes on long chains.
template <class Belongs>
std::vector<std::vector<int>> runs_of(const DAGQCircuit& dag, Belongs belongs)
{
    std::vector<std::vector<int>> result;
    std::vector<bool> visited(dag.node_slots.size(), false);
    for (const DAGNode& start : dag.node_list) {
        if (visited[start.index] || !belongs(*dag.node_slots[start.index]))
            continue;
        std::vector<int> run;
        // A revisit ends the walk, so edges joined into a cycle end it too.
        for (const DAGNode* current = &start; !visited[current->index];) {
            run.push_back(static_cast<int>(current->index));
            visited[current->index] = true;
            if (current->post_nodes.size() != 1 || !belongs(*current->post_nodes[0]))
                break;
            current = current->post_nodes[0];
        }
        result.push_back(std::move(run));
    }
    return result;
}

} // namespace

size_t DAGQCircuit::get_num_gates() const { return node_list.size(); }

size_t DAGQCircuit::get_depth() const { return layers().size(); }

std::vector<std::vector<int>> DAGQCircuit::layers() const
{
    // Peeling layers as if each layer's nodes were removed in turn: a node
    // joins the next layer when, at the moment one of its predecessors is
    // taken, that predecessor is the only one it has left. Remaining
    // predecessor counts stand in for removing nodes from a copy.
    std::vector<size_t> remaining(node_slots.size(), 0);
    std::vector<int> current;
    for (const DAGNode& node : node_list) {
        remaining[node.index] = node.pre_nodes.size();
        if (node.pre_nodes.empty())
            current.push_back(static_cast<int>(node.index));
    }
    std::vector<std::vector<int>> result;
    while (!current.empty()) {
        std::vector<int> next;
        for (const int u : current) {
            const DAGNode& node = node_at(static_cast<size_t>(u));
            for (const DAGNode* s : node.post_nodes)
                if (remaining[s->index] == 1)
                    next.push_back(static_cast<int>(s->index));
            for (const DAGNode* s : node.post_nodes)
                --remaining[s->index];
        }
        result.push_back(std::move(current));
        current = std::move(next);
    }
    return result;
}

std::vector<std::list<size_t>> DAGQCircuit::to_qubits_dag() const
{
    std::vector<std::list<size_t>> wires;
    for (const DAGNode& node : node_list)
        for (const uint64_t q : node.gate.qubits()) {
            if (q >= wires.size())
                wires.resize(size_t(qubit_count_through(q, "DAGQCircuit::to_qubits_dag")));
            wires[q].push_back(node.index);
        }
    return wires;
}

std::vector<std::vector<int>> DAGQCircuit::collect_runs(std::set<GateType> kinds) const
{
    return runs_of(*this, [&kinds](const DAGNode& n) { return kinds.count(n.gate.gate_type()) != 0; });
}

std::vector<std::vector<int>> DAGQCircuit::collect_runs(bool one_qubit) const
{
    return runs_of(*this, [one_qubit](const DAGNode& n) { return (n.gate.qubits_num() == 1) == one_qubit; });
}

std::vector<Block2q> DAGQCircuit::collect_2q_blocks() const { return collect_2q_blocks(0); }

std::vector<Block2q> DAGQCircuit::collect_2q_blocks(size_t least_pair_gates) const
{
    std::vector<Block2q> result;
    if (least_pair_gates == 0)
        result.reserve(node_slots.size());
    // The block being grown; copied out only when it is kept.
    std::vector<size_t> members;
    members.reserve(64);
    // Per node: its shape (kDirective for a directive, else its qubit count, 3
    // for three or more), read many times by the walks, and how the walks have
    // met it (kSeen: passed over or taken by an earlier block; kInBlock: taken
    // by the block being grown). Not a byte: a store through a character type
    // may alias anything, and the walks would reload every vector after each.
    constexpr uint16_t kShape = 7;
    constexpr uint16_t kDirective = 4;
    constexpr uint16_t kInBlock = 8;
    constexpr uint16_t kSeen = 16;
    std::vector<uint16_t> node_bits(node_slots.size(), 0);
    for (const DAGNode& node : node_list)
        node_bits[node.index] = gate_traits(node.gate.gate_type()).directive
                                    ? kDirective
                                    : static_cast<uint16_t>(std::min<size_t>(node.gate.qubits_num(), 3));
    const auto shape = [&node_bits](const DAGNode& node) { return node_bits[node.index] & kShape; };
    const auto unvisited = [&node_bits](const DAGNode& node) { return node_bits[node.index] <= kShape; };
    // A first-in first-out queue of nodes: read from `head`, emptied between searches.
    std::vector<const DAGNode*> queue;
    queue.reserve(64);

    for (const DAGNode& seed : node_list) {
        if (shape(seed) == kDirective) {
            node_bits[seed.index] |= kSeen;
            continue;
        }
        if (!unvisited(seed) || shape(seed) != 2)
            continue;

        const QGate& pair = seed.gate;
        // The seed's two qubits, controls first as qubits() gives them, read in
        // place (qubits() would copy them twice).
        uint64_t pair_qubits[2];
        std::copy(pair.m_targets.begin(), pair.m_targets.end(),
                  std::copy(pair.m_controls.begin(), pair.m_controls.end(), pair_qubits));
        const uint64_t pair_a = pair_qubits[0];
        const uint64_t pair_b = pair_qubits[1];
        // Plain loops: the lists hold one or two entries, too few for the
        // unrolled search std::all_of makes of them.
        const auto all_held = [pair_a, pair_b](const Qubits& qubits) {
            for (const uint64_t q : qubits)
                if (q != pair_a && q != pair_b)
                    return false;
            return true;
        };
        const auto all_in_block = [&node_bits](const NodeLinks& nodes) {
            for (const DAGNode* p : nodes)
                if ((node_bits[p->index] & kInBlock) == 0)
                    return false;
            return true;
        };
        members.clear();
        size_t pair_gates = 0;
        auto take = [&](const DAGNode& node) {
            if (unvisited(node)) {
                members.push_back(node.index);
                node_bits[node.index] |= kInBlock;
                pair_gates += shape(node) == 2 ? 1 : 0;
            }
        };

        // Backward: the chains of one-qubit gates leading into the seed.
        queue.assign(1, &seed);
        for (size_t head = 0; head < queue.size(); ++head) {
            const DAGNode& node = *queue[head];
            take(node);
            for (const DAGNode* p : node.pre_nodes) {
                if (shape(*p) == kDirective)
                    node_bits[p->index] |= kSeen;
                else if (unvisited(*p) && shape(*p) == 1)
                    queue.push_back(p);
            }
        }
        std::reverse(members.begin(), members.end());

        // Forward: one-qubit gates after the seed, and further gates on the
        // seed's pair once all of their predecessors are in the block.
        queue.assign(1, &seed);
        for (size_t head = 0; head < queue.size(); ++head) {
            const DAGNode& node = *queue[head];
            take(node);
            for (const DAGNode* s : node.post_nodes) {
                const int count = shape(*s);
                if (count == kDirective) {
                    node_bits[s->index] |= kSeen;
                } else if (count == 1) {
                    queue.push_back(s);
                } else if (count != 2) {
                    throw std::runtime_error("collect_2q_blocks not support more then 2q gate.");
                } else if (node.post_nodes.size() == 1) {
                    if (all_held(s->gate.m_controls) && all_held(s->gate.m_targets) && all_in_block(s->pre_nodes))
                        queue.push_back(s);
                }
            }
        }
        // The block is done: its members count as seen from here on.
        for (const size_t k : members)
            node_bits[k] ^= kInBlock | kSeen;
        if (pair_gates >= least_pair_gates)
            result.push_back({Qubits(pair_qubits, pair_qubits + 2), members});
    }
    return result;
}

std::vector<QGate> DAGQCircuit::two_qubit_gates() const
{
    std::vector<QGate> out;
    for (const DAGNode& node : node_list)
        if (node.gate.qubits_num() == 2)
            out.push_back(node.gate);
    return out;
}

std::vector<int> DAGQCircuit::two_qubit_gate_nodes() const
{
    std::vector<int> out;
    for (const DAGNode& node : node_list)
        if (node.gate.qubits_num() == 2)
            out.push_back(static_cast<int>(node.index));
    return out;
}

std::vector<QGate> DAGQCircuit::get_initial_front_layer_gates() const
{
    std::vector<QGate> out;
    for (const DAGNode& node : node_list)
        if (node.pre_nodes.empty())
            out.push_back(node.gate);
    return out;
}

std::vector<int> DAGQCircuit::longest_path() const
{
    // length[i]: nodes on the longest predecessor chain ending at i; via[i]:
    // the first predecessor (in edge order) that attains it. Chains are
    // enumerated end index first, then predecessors depth-first in edge order,
    // and the first chain of the greatest length wins; the first predecessor
    // of greatest length starts exactly that chain, so following `via`
    // reproduces it without enumerating every chain.
    const size_t slots = node_slots.size();
    std::vector<size_t> length(slots, 0);
    std::vector<DAGNode*> via(slots, nullptr);

    // Predecessors before successors: Kahn's order over the edges.
    std::vector<size_t> waiting(slots, 0);
    std::vector<const DAGNode*> order;
    order.reserve(node_list.size());
    for (const DAGNode& node : node_list) {
        waiting[node.index] = node.pre_nodes.size();
        if (node.pre_nodes.empty())
            order.push_back(&node);
    }
    for (size_t head = 0; head < order.size(); ++head)
        for (const DAGNode* s : order[head]->post_nodes)
            if (--waiting[s->index] == 0)
                order.push_back(s);

    for (const DAGNode* node : order) {
        size_t best = 0;
        for (DAGNode* p : node->pre_nodes)
            if (length[p->index] > best) {
                best = length[p->index];
                via[node->index] = p;
            }
        length[node->index] = best + 1;
    }

    size_t end = slots;
    for (size_t i = 0; i < slots; ++i)
        if (node_slots[i] != nullptr && length[i] > 0 && (end == slots || length[i] > length[end]))
            end = i;
    std::vector<int> path;
    for (const DAGNode* node = end == slots ? nullptr : node_slots[end]; node != nullptr;
         node = via[node->index])
        path.push_back(static_cast<int>(node->index));
    std::reverse(path.begin(), path.end());
    return path;
}

} // namespace Tavrin3
