#pragma once
/// The circuit as a directed acyclic graph of gate nodes: the form the
/// transpiler passes work on.

#include <algorithm>
#include <cstddef>
#include <list>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/DAGNodePool.h"

namespace Tavrin3 {

struct DAGNode;

/// A node's list of neighbours: the first two (a gate's one or two qubits'
/// worth) kept in place, so that building a DAG allocates no list per node;
/// a longer list moves to the heap.
class NodeLinks {
public:
    NodeLinks() = default;
    NodeLinks(const NodeLinks&) = default;
    NodeLinks& operator=(const NodeLinks&) = default;

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    DAGNode** begin() { return m_on_heap ? m_heap.data() : m_inline; }
    DAGNode** end() { return begin() + m_size; }
    DAGNode* const* begin() const { return m_on_heap ? m_heap.data() : m_inline; }
    DAGNode* const* end() const { return begin() + m_size; }
    DAGNode*& operator[](std::size_t i) { return begin()[i]; }
    DAGNode* operator[](std::size_t i) const { return begin()[i]; }

    void push_back(DAGNode* node)
    {
        if (!m_on_heap && m_size < kInline)
            m_inline[m_size++] = node;
        else
            push_back_on_heap(node);
    }
    /// Removes [first, last), keeping the order of the rest.
    void erase(DAGNode** first, DAGNode** last)
    {
        DAGNode** const stop = end();
        std::move(last, stop, first);
        m_size -= static_cast<std::size_t>(last - first);
        if (m_on_heap)
            m_heap.resize(m_size);
    }
    void clear()
    {
        m_size = 0;
        m_heap.clear();
        m_on_heap = false;
    }

private:
    /// push_back once the inline places are taken: moves the list to the heap
    /// (kept apart so that the common case stays small enough to inline).
    void push_back_on_heap(DAGNode* node);

    static constexpr std::size_t kInline = 2;
    DAGNode* m_inline[kInline] = {nullptr, nullptr};
    std::vector<DAGNode*> m_heap;
    std::size_t m_size = 0;
    bool m_on_heap = false;
};

/// One gate of a DAG circuit with its edges. Edges are pointers to nodes that
/// live in the owning DAG's node list; copying a node copies the pointers.
struct DAGNode {
    size_t index = 0;
    QGate gate;
    NodeLinks pre_nodes;  ///< predecessors, in the order the edges were made
    NodeLinks post_nodes; ///< successors, in the order the edges were made

    DAGNode(size_t node_index, const QGate& node_gate) : index(node_index), gate(node_gate) {}
    DAGNode(size_t node_index, QGate&& node_gate) : index(node_index), gate(std::move(node_gate)) {}

    /// Erases the first predecessor entry with index i, if any.
    void remove_pre_node(size_t i);
    /// Erases the first successor entry with index i, if any.
    void remove_post_node(size_t i);
    /// Detaches this node from every neighbour (all occurrences); its own lists stay.
    void remove_edges();
};

/// One two-qubit block: the seed gate's qubits (controls, then targets) and
/// the block's node indices in circuit order.
struct Block2q {
    std::vector<size_t> qubits;
    std::vector<size_t> nodes;
};

/// A circuit held as gate nodes in circuit order, with edges from each gate to
/// the next gate on each of its qubits once `build` has run.
///
/// Construction and insertion make nodes without edges; `build` makes them.
/// Indices stay fixed until `reallocate_index`; removals leave null slots.
/// One thread changes a DAG at a time; several may read it while none changes it.
class DAGQCircuit {
public:
    /// Nodes come from a pool of the DAG's own (see DAGNodePool).
    using NodeList = std::list<DAGNode, DAGNodeAllocator<DAGNode>>;

    /// An empty DAG with room for 5000 node slots.
    DAGQCircuit();
    /// A DAG of the circuit's gates (see from_circuit), without edges.
    explicit DAGQCircuit(const QCircuit& circuit);
    /// Deep copy whose edges join the copy's own nodes, with the same
    /// global_phase. The copy's measure_gates is empty and its layout_set is false. The source must not be in the
    /// state left by remove_vertexs_need_build (its edges name erased nodes).
    DAGQCircuit(const DAGQCircuit& other);
    /// Takes over the other's nodes (addresses and edges stay valid).
    DAGQCircuit(DAGQCircuit&& other) noexcept;
    /// Takes over nodes, slots, circuit, layout and global_phase; keeps this
    /// DAG's measure_gates and layout_set.
    DAGQCircuit& operator=(DAGQCircuit&& other) noexcept;
    DAGQCircuit& operator=(const DAGQCircuit&) = delete;
    ~DAGQCircuit() = default;

    // ---- construction and conversion -------------------------------------

    /// Replaces every node by the circuit's flattened gates (only those on
    /// exactly two qubits when two_qubit_only); kinds above 54 are skipped.
    /// global_phase restarts at 0.
    void from_circuit(const QCircuit& circuit, bool two_qubit_only);
    /// Replaces every node by the flattened program's gates and measurements
    /// (as Measure gates: target {qubit}, parameter {bit}); barriers are kept.
    /// With check_controls, a gate with more than 5 controls is refused.
    /// global_phase restarts at 0.
    void from_qprog(const QProg& prog, bool unused, bool check_controls);
    /// The same, the program's gates moved into the nodes when it holds only
    /// gates and measurements (else as above); the program is then left
    /// without operations, its register (which never shrinks) as it was.
    void from_qprog(QProg&& prog, bool unused, bool check_controls);
    /// Drops every node; layout, global_phase and measure_gates stay.
    void clear();
    /// Rebuilds every edge from the qubit wires. A gate of a kind above 54 or
    /// on more than two qubits gets no edge and cuts every wire.
    void build();

    /// The nodes' gates as a circuit, rebuilt from the node list when stale.
    QCircuit& circuit();
    /// The nodes as a program; Measure gates become measurements.
    QProg to_qprog() const;
    /// As to_qprog, the gates moved out of the nodes; then drops every node (see clear).
    QProg release_qprog();
    /// The nodes' gates moved out, in order, the measurements apart (as
    /// to_qprog makes them); then drops every node (see clear).
    std::vector<QGate> release_gates(std::vector<QMeasure>& measurements);
    /// Copies of the gates in node-list order.
    std::vector<QGate> gate_list() const;
    std::vector<QGate> gates() const;
    /// Node indices in node-list order.
    std::vector<int> nodes() const;
    /// (node, successor) index pairs, per node in list order.
    std::vector<std::pair<int, int>> edges() const;

    // ---- editing ------------------------------------------------------------

    /// Inserts the gates, in order, right after the node `index`; refuses a
    /// missing index and the last node of the list. New nodes have no edges.
    void insert(size_t index, const std::vector<QGate>& gates);
    /// Inserts each list right after the node with its key; keys are looked
    /// for in repeated passes over the list. New nodes have no edges.
    void batch_insert(std::map<size_t, std::vector<QGate>>& gates_after);
    /// As above, the gates moved into the new nodes.
    void batch_insert(std::map<size_t, std::vector<QGate>>&& gates_after);
    /// Appends one node at the end of the list, without edges.
    void append_node(const QGate& gate);
    /// Removes the node and joins each predecessor to each successor that
    /// shares a qubit with it (each qubit once). The index form refuses an
    /// index out of range or of a removed node.
    void remove_vertex(DAGNode* node);
    void remove_vertex(size_t index);
    /// Removes the listed nodes without repairing edges; `build` must follow
    /// before edges are read or the DAG is copied. Checks every index first.
    void remove_vertexs_need_build(const std::vector<size_t>& indices);
    /// Erases the last node; meant for a last node without edges.
    void remove_back();
    /// Renumbers the nodes 0 .. n-1 in list order.
    void reallocate_index();

    /// Adds the edge u -> v (no test for an existing edge). The index forms
    /// here refuse an index out of range or of a removed node.
    void add_edge(DAGNode* u, DAGNode* v);
    void add_edge(size_t a, size_t b);
    /// Removes every edge u -> v.
    void remove_edge(DAGNode* u, DAGNode* v);
    void remove_edge(size_t a, size_t b);

    std::vector<std::vector<size_t>> in_edges(size_t i) const;
    std::vector<std::vector<size_t>> out_edges(size_t i) const;
    std::vector<size_t> in_neighbors(size_t i) const;
    std::vector<size_t> out_neighbors(size_t i) const;
    size_t in_degree(size_t i) const;
    size_t out_degree(size_t i) const;

    // ---- analyses (edges made by build) -----------------------------------

    /// Number of nodes, measurements and barriers included.
    size_t get_num_gates() const;
    /// Number of layers.
    size_t get_depth() const;
    /// Layers peeled from the nodes without predecessors; the DAG is not changed.
    std::vector<std::vector<int>> layers() const;
    /// Per qubit, the nodes acting on it in list order.
    std::vector<std::list<size_t>> to_qubits_dag() const;
    /// Chains of nodes of the given kinds in which every member but the last
    /// has exactly one successor, the next member.
    std::vector<std::vector<int>> collect_runs(std::set<GateType> kinds) const;
    /// The same over one-qubit gates (true) or all other gates (false).
    std::vector<std::vector<int>> collect_runs(bool one_qubit) const;
    /// Blocks of two-qubit gates on one pair with their neighbouring one-qubit gates.
    std::vector<Block2q> collect_2q_blocks() const;
    /// The same blocks, formed the same way, keeping only those that hold at
    /// least `least_pair_gates` gates on two qubits.
    std::vector<Block2q> collect_2q_blocks(size_t least_pair_gates) const;
    std::vector<QGate> two_qubit_gates() const;
    std::vector<int> two_qubit_gate_nodes() const;
    /// Gates of the nodes without predecessors.
    std::vector<QGate> get_initial_front_layer_gates() const;
    /// A longest chain of predecessors, from a node without predecessors to its
    /// end node; ties go to the smallest end index, then to the earliest
    /// predecessors in edge order.
    std::vector<int> longest_path() const;

    // ---- data ---------------------------------------------------------------

    std::vector<QGate> measure_gates;  ///< one Measure gate per measurement met by from_qprog
    NodeList node_list;                ///< nodes in circuit order
    std::vector<DAGNode*> node_slots;  ///< index -> live node, null for a removed index
    size_t next_index = 0;
    QCircuit cached_circuit;
    bool circuit_stale = true;
    std::unordered_map<int, int> layout; ///< logical -> physical qubit
    bool layout_set = false;
    /// The global phase the passes dropped while rewriting: the operation the
    /// DAG was built from equals e^{i global_phase} times the nodes' operation.
    double global_phase = 0;
    /// Set by the level-2 optimisation when its last round found no block to
    /// replace on edges made by `build`; every change through the DAG's own
    /// operations clears it (as does `build`). Code that changes nodes,
    /// gates or edges through the members above must clear it too.
    bool synthesis_settled = false;

    /// Whether the edges are those `build` made, with no change since
    /// through the DAG's own operations.
    bool edges_built() const { return edges_built_; }

private:
    /// Makes a node for `gate` with the next index and places it before `where`.
    NodeList::iterator make_node(NodeList::iterator where, const QGate& gate);
    NodeList::iterator make_node(NodeList::iterator where, QGate&& gate);
    /// Nodes for a flat program's operations (gates and measurements only), in
    /// order: a mutable list gives its gates up, a const one lends copies.
    template <class Operations>
    void add_flat_operations(Operations& operations);
    /// Erases the node at `index` from the list and nulls its slot.
    void erase_node(size_t index);
    /// Node in slot i; refuses (std::runtime_error naming `function`) an
    /// index out of range or of a removed node.
    DAGNode& node_at(size_t i, const char* function = "DAGQCircuit::node_at") const;

    /// Clears synthesis_settled and edges_built: the nodes or edges change.
    void changing()
    {
        synthesis_settled = false;
        edges_built_ = false;
    }

    /// List position of each slot's node, kept in step with node_slots.
    std::vector<NodeList::iterator> positions_;
    bool edges_built_ = false;
};

/// Whether gate b shares a qubit with gate a that is not yet in `used`; every
/// such qubit is added to `used`.
bool check_gate_connected(const QGate& a, const QGate& b, std::unordered_set<int>& used);

} // namespace Tavrin3
