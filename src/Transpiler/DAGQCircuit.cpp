// The circuit DAG's structure: its node list, conversion from and to circuits
// and programs, edge building and editing. It stays one file because every
// member here keeps the node list, the node indices and the edges consistent
// together; the analyses (layers, runs, blocks) are in DAGQCircuitAnalysis.cpp.

#include "Transpiler/DAGQCircuit.h"

#include <algorithm>
#include <stdexcept>
#include <utility>
#include <variant>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QubitLimit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Transpiler/QubitSlots.h"
#include "Utils/NumberUtils.h"

namespace Tavrin3 {

namespace {

// Starting capacity of the slot and position vectors for a DAG made by the default constructor; it
// only spares early reallocations.
constexpr size_t kDefaultSlotReserve = 5000;
/// Large circuits are common in the transpiler; reserving once keeps the slot
/// vector from reallocating while their nodes are made.
constexpr size_t kCircuitSlotReserve = 5000000;
// A program gate with more than this many controls is refused when checking is on: six controls
// throw, five pass.
constexpr size_t kMaxControlsFromProgram = 5;

// Erase-remove: drops every copy of `node`, so parallel edges to the same node all go at once.
void erase_all(NodeLinks& list, const DAGNode* node)
{
    list.erase(std::remove(list.begin(), list.end(), node), list.end());
}

/// The edge u -> v, for callers that have already marked the DAG as changing.
void join(DAGNode* u, DAGNode* v)
{
    // Both sides are written together so that `pre_nodes` and `post_nodes` stay mirror images; no
    // check for an existing u -> v is made.
    u->post_nodes.push_back(v);
    v->pre_nodes.push_back(u);
}

// Only the first link with a matching index goes, so one of two parallel edges survives; no match
// leaves the list as it is.
void erase_first_with_index(NodeLinks& list, size_t index)
{
    const auto it =
        std::find_if(list.begin(), list.end(), [index](const DAGNode* n) { return n->index == index; });
    if (it != list.end())
        list.erase(it, it + 1);
}

} // namespace

// ---- NodeLinks --------------------------------------------------------------

void NodeLinks::push_back_on_heap(DAGNode* node)
{
    // On the first spill the inline entries move to `m_heap` and the flag flips; from then on
    // every entry, old and new, lives on the heap.
    if (!m_on_heap) {
        m_heap.assign(m_inline, m_inline + m_size);
        m_on_heap = true;
    }
    m_heap.push_back(node);
    ++m_size;
}

// ---- DAGNode ----------------------------------------------------------------

void DAGNode::remove_pre_node(size_t i) { erase_first_with_index(pre_nodes, i); }

void DAGNode::remove_post_node(size_t i) { erase_first_with_index(post_nodes, i); }

// Detaches this node from its neighbours' lists only; its own `pre_nodes` and `post_nodes` still
// name them afterwards.
void DAGNode::remove_edges()
{
    for (DAGNode* p : pre_nodes)
        erase_all(p->post_nodes, this);
    for (DAGNode* s : post_nodes)
        erase_all(s->pre_nodes, this);
}

// True when `b` shares with `a` at least one qubit that `used` did not hold yet; every newly
// shared qubit is recorded. Example: `a` on {0,1}, `b` on {1,2}, empty `used`: 1 is inserted,
// true. A later call with a gate on {1} returns false.
bool check_gate_connected(const QGate& a, const QGate& b, std::unordered_set<int>& used)
{
    const Qubits qa = a.qubits();
    bool added = false;
    for (const uint64_t q : b.qubits()) {
        const int qi = static_cast<int>(q);
        if (std::find(qa.begin(), qa.end(), q) != qa.end() && used.insert(qi).second)
            added = true;
    }
    return added;
}

// ---- construction -----------------------------------------------------------

DAGQCircuit::DAGQCircuit()
{
    node_slots.reserve(kDefaultSlotReserve);
    positions_.reserve(kDefaultSlotReserve);
    // Keeps the average bucket load of `layout` at one entry or less.
    layout.max_load_factor(1.0f);
}

// Only nodes are made; `build()` must run before any edge-based query.
DAGQCircuit::DAGQCircuit(const QCircuit& circuit)
{
    layout.max_load_factor(1.0f);
    from_circuit(circuit, false);
}

DAGQCircuit::DAGQCircuit(const DAGQCircuit& other)
    : next_index(other.next_index),
      cached_circuit(other.cached_circuit),
      circuit_stale(other.circuit_stale)
{
    // Sized by `next_index`, not by the node count, so every index the other DAG handed out has a
    // slot; erased ones stay null with an end position.
    node_slots.assign(next_index, nullptr);
    positions_.assign(next_index, node_list.end());
    for (const DAGNode& node : other.node_list) {
        // The copied node still carries edge pointers into `other`'s nodes until the loop below
        // rewrites them.
        const auto it = node_list.insert(node_list.end(), node);
        node_slots[node.index] = &*it;
        positions_[node.index] = it;
    }
    // Point every copied edge at the copy's node of the same index.
    for (DAGNode& node : node_list) {
        // `p` still points at `other`'s node here, so its index finds the copy's node with that
        // index.
        for (DAGNode*& p : node.pre_nodes)
            p = node_slots[p->index];
        for (DAGNode*& s : node.post_nodes)
            s = node_slots[s->index];
    }
    layout.max_load_factor(other.layout.max_load_factor());
    layout = other.layout;
    global_phase = other.global_phase;
}

DAGQCircuit::DAGQCircuit(DAGQCircuit&& other) noexcept
    : measure_gates(std::move(other.measure_gates)),
      node_list(std::move(other.node_list)),
      node_slots(std::move(other.node_slots)),
      next_index(other.next_index),
      cached_circuit(std::move(other.cached_circuit)),
      circuit_stale(other.circuit_stale),
      layout(std::move(other.layout)),
      layout_set(other.layout_set),
      global_phase(other.global_phase),
      positions_(std::move(other.positions_))
{
    // The list moves with its pool, so nodes stay where they are and edges and
    // positions stay valid; the other DAG gets a pool of its own for later nodes.
    other.node_list = NodeList();
    // Emptied slots and a zero counter leave `other` usable as a fresh, empty DAG.
    other.node_slots.clear();
    other.positions_.clear();
    other.next_index = 0;
}

DAGQCircuit& DAGQCircuit::operator=(DAGQCircuit&& other) noexcept
{
    if (this == &other)
        return *this;
    // Marks this DAG as changing before its nodes are replaced.
    changing();
    node_list = std::move(other.node_list);
    // Gives `other` a fresh empty list, as the move constructor does.
    other.node_list = NodeList();
    next_index = other.next_index;
    node_slots = std::move(other.node_slots);
    other.node_slots.clear();
    positions_ = std::move(other.positions_);
    other.positions_.clear();
    cached_circuit = other.cached_circuit;
    circuit_stale = other.circuit_stale;
    layout = std::move(other.layout);
    global_phase = other.global_phase;
    return *this;
}

// Forwards a copy to the move overload, so slots, positions and the counter are kept in step in
// one place.
DAGQCircuit::NodeList::iterator DAGQCircuit::make_node(NodeList::iterator where, const QGate& gate)
{
    return make_node(where, QGate(gate));
}

// The new node's index is `next_index`, and pushing onto `node_slots` and `positions_` keeps slot
// i holding the node with index i. List position follows `where`, so after inserts the list order
// and the index order can differ. No edges are made.
DAGQCircuit::NodeList::iterator DAGQCircuit::make_node(NodeList::iterator where, QGate&& gate)
{
    changing();
    const auto it = node_list.emplace(where, next_index, std::move(gate));
    node_slots.push_back(&*it);
    positions_.push_back(it);
    ++next_index;
    return it;
}

// The index is never reused because `next_index` stays put. Neighbours' edge lists are not
// touched; `remove_vertex` unlinks them before calling this.
void DAGQCircuit::erase_node(size_t index)
{
    changing();
    node_list.erase(positions_[index]);
    node_slots[index] = nullptr;
    positions_[index] = node_list.end();
}

// `circuit_stale` is set so the next `circuit()` call rebuilds from the now-empty list. `layout`,
// `global_phase` and `measure_gates` are left as they are.
void DAGQCircuit::clear()
{
    changing();
    node_list.clear();
    node_slots.clear();
    positions_.clear();
    next_index = 0;
    circuit_stale = true;
}

// Directive gates make no node, so the kept gates get consecutive indices in circuit order. No
// edges are made; `build()` follows.
void DAGQCircuit::from_circuit(const QCircuit& circuit, bool two_qubit_only)
{
    clear();
    global_phase = 0;
    // The big reserve only grows capacity; the `gates.size()` reserve below only matters for
    // larger circuits.
    if (node_slots.capacity() < kCircuitSlotReserve)
        node_slots.reserve(kCircuitSlotReserve);
    const std::vector<QGate> gates = circuit.gate_operations(two_qubit_only);
    node_slots.reserve(gates.size());
    positions_.reserve(gates.size());
    for (const QGate& gate : gates)
        if (!gate_traits(gate.gate_type()).directive)
            make_node(node_list.end(), gate);
}

namespace {

// Only refuses when checking is on.
bool too_many_controls(const QGate& gate, bool check_controls)
{
    return check_controls && gate.m_controls.size() > kMaxControlsFromProgram;
}

/// Whether the program is its own flattening, gates and measurements only,
/// with no gate to refuse: its gates can go straight into nodes.
bool flat_program(const QProg& prog, bool check_controls)
{
    // An ordinary program whose every operation is a gate within the control limit or a
    // measurement. An empty ordinary program counts as flat; any other operation sends the program
    // down the flattening path.
    const std::vector<ProgOperation>& own = prog.m_operations;
    return prog.m_kind == QProg::kOrdinaryKind && std::all_of(own.begin(), own.end(), [&](const ProgOperation& op) {
               const auto* gate = std::get_if<QGate>(&op);
               return gate ? !too_many_controls(*gate, check_controls) : std::holds_alternative<QMeasure>(op);
           });
}

/// The node gate of a measurement: target {qubit}, parameter {bit}.
QGate measure_node_gate(const QMeasure& measure)
{
    // The classical bit travels as a double parameter; `measure_of` turns it back into a
    // measurement.
    return QGate(MEASURE_GATE, Qubits{measure.get_qubit()}, GateParams{static_cast<double>(measure.get_cbit())});
}

} // namespace

// Works on const and non-const lists. A measurement's node gate is kept in `measure_gates` and the
// node gets a copy of it.
template <class Operations>
void DAGQCircuit::add_flat_operations(Operations& operations)
{
    node_slots.reserve(operations.size());
    positions_.reserve(operations.size());
    for (auto& op : operations) {
        // A const list's gate stays const through the move, so it is copied.
        if (auto* gate = std::get_if<QGate>(&op)) {
            make_node(node_list.end(), std::move(*gate));
        } else {
            measure_gates.push_back(measure_node_gate(std::get<QMeasure>(op)));
            make_node(node_list.end(), measure_gates.back());
        }
    }
}

// The second flag is ignored.
void DAGQCircuit::from_qprog(const QProg& prog, bool, bool check_controls)
{
    clear();
    global_phase = 0;
    if (flat_program(prog, check_controls)) {
        // A program of gates and measurements is its own flattening: its
        // gates are copied straight into the nodes. (A refused one takes
        // the road below, which refuses it.)
        add_flat_operations(prog.m_operations);
        return;
    }
    // The flattened list is this call's own copy: its gates move into the nodes.
    std::vector<ProgOperation> operations = prog.flatten_operations();
    // Gates are collected before any node is made, so a refused gate throws while the node list is
    // still empty. Operations that are neither gates nor measurements are dropped.
    std::vector<QGate> collected;
    collected.reserve(operations.size());
    for (ProgOperation& op : operations) {
        if (auto* gate = std::get_if<QGate>(&op)) {
            if (too_many_controls(*gate, check_controls))
                throw std::runtime_error("Your circuit contains control gates with more than 5 qubits.");
            collected.push_back(std::move(*gate));
        } else if (const auto* measure = std::get_if<QMeasure>(&op)) {
            measure_gates.push_back(measure_node_gate(*measure));
            collected.push_back(measure_gates.back());
        }
    }
    node_slots.reserve(collected.size());
    positions_.reserve(collected.size());
    for (QGate& gate : collected)
        make_node(node_list.end(), std::move(gate));
}

// A non-flat program goes to the const overload, which flattens a copy. A flat one gives up its
// gates; its operations are then cleared and its cached bit data is marked invalid, so it reads as
// empty.
void DAGQCircuit::from_qprog(QProg&& prog, bool unused, bool check_controls)
{
    if (!flat_program(prog, check_controls)) {
        from_qprog(static_cast<const QProg&>(prog), unused, check_controls);
        return;
    }
    clear();
    global_phase = 0;
    add_flat_operations(prog.m_operations);
    prog.m_operations.clear();
    prog.m_cbits_cache_valid = false;
}

namespace {

/// Slots for every qubit the nodes name; a qubit above kMaxQubitIndex is refused.
/// Drops every node's edges on the way, so that build walks the list once
/// before making new ones.
QubitSlots unlinked_wire_slots(DAGQCircuit::NodeList& nodes)
{
    // The highest qubit and the count of qubit mentions decide between dense slots indexed by
    // qubit number and sparse slots over the qubits actually named.
    uint64_t highest = 0;
    size_t occurrences = 0;
    for (DAGNode& node : nodes) {
        node.pre_nodes.clear();
        node.post_nodes.clear();
        const QGate& gate = node.gate;
        occurrences += gate.m_targets.size() + gate.m_controls.size();
        for (const uint64_t q : gate.m_targets)
            highest = std::max(highest, q);
        for (const uint64_t q : gate.m_controls)
            highest = std::max(highest, q);
    }
    qubit_count_through(highest, "DAGQCircuit::build");
    if (QubitSlots::dense_enough(highest, occurrences))
        return QubitSlots::dense(highest);
    std::vector<uint64_t> qubits;
    qubits.reserve(occurrences);
    for (const DAGNode& node : nodes)
        for (const Qubits* list : {&node.gate.m_targets, &node.gate.m_controls})
            qubits.insert(qubits.end(), list->begin(), list->end());
    return QubitSlots::sparse(std::move(qubits));
}

} // namespace

// Rebuilds every edge from scratch in list order. Each node is joined to the last node seen on
// each of its wires. A directive or a gate on more than two qubits clears every wire, so no edge
// crosses it, and that node gets no edges. A gate on no qubits throws.
void DAGQCircuit::build()
{
    changing();
    // last[slot of q]: the last node seen on wire q, null when none (or cut).
    const QubitSlots wires = unlinked_wire_slots(node_list);
    std::vector<DAGNode*> last(wires.size(), nullptr);
    for (DAGNode& node : node_list) {
        // Read before any edge is made: the compiler cannot tell that making
        // an edge leaves the gate's lists alone.
        const QGate& gate = node.gate;
        const size_t target_count = gate.m_targets.size();
        const size_t control_count = gate.m_controls.size();
        const size_t count = target_count + control_count;
        if (gate_traits(gate.gate_type()).directive || count > 2) {
            std::fill(last.begin(), last.end(), nullptr);
            continue;
        }
        if (count == 0)
            throw std::runtime_error("DAGQCircuit::build:  Only supports single and double gate");

        const uint64_t* targets = gate.m_targets.data();
        const uint64_t* controls = gate.m_controls.data();
        // `w1` is the first target, or the first control when there are no targets. `w2` is the
        // first control, else the second target, else `w1`. Example: control 0, target 1 gives w1
        // = 1, w2 = 0; a one-qubit gate on 3 gives w1 = w2 = 3.
        const uint64_t w1 = target_count == 0 ? controls[0] : targets[0];
        const uint64_t w2 = control_count != 0 ? controls[0] : (target_count > 1 ? targets[1] : w1);

        // References into `last`, so the assignments below update the wire's record. The `l2 !=
        // l1` check below keeps back-to-back gates on the same pair to one edge. Example: A and B
        // both on 0,1: wire 1 joins A -> B, and wire 0 also last saw A, so no second edge is made.
        DAGNode*& l1 = last[wires.slot(w1)];
        if (l1 != nullptr)
            join(l1, &node);
        else
            l1 = &node;
        if (count == 2) {
            DAGNode*& l2 = last[wires.slot(w2)];
            if (l2 != nullptr && l2 != l1)
                join(l2, &node);
            l2 = &node;
        }
        l1 = &node;
    }
    edges_built_ = true;
}

// ---- conversion -------------------------------------------------------------

QCircuit& DAGQCircuit::circuit()
{
    // Rebuilt lazily from the nodes in list order, with Measure nodes included as gates. The
    // returned reference refers to the cache, which the next rebuild replaces.
    if (circuit_stale) {
        cached_circuit = QCircuit();
        cached_circuit.m_operations.reserve(node_list.size());
        for (const DAGNode& node : node_list)
            cached_circuit << node.gate;
        circuit_stale = false;
    }
    return cached_circuit;
}

namespace {

/// The measurement of a Measure gate: its first target, into the bit its parameter names.
QMeasure measure_of(const QGate& gate)
{
    const GateParams& params = gate.m_parameters;
    // With no parameter the bit is 0; `at(0)` throws for a gate without targets.
    const uint64_t cbit = params.empty() ? 0 : Utils::saturating_double_to_uint64(params[0]);
    return QMeasure(gate.m_targets.at(0), cbit);
}

/// Appends a node's gate to the program, a Measure gate as a measurement.
template <class Gate>
void append_node_gate(QProg& prog, Gate&& gate)
{
    // Forwarding copies a const node gate and moves a released one.
    if (gate.gate_type() == MEASURE_GATE)
        prog << measure_of(gate);
    else
        prog << std::forward<Gate>(gate);
}

} // namespace

QProg DAGQCircuit::to_qprog() const
{
    QProg prog;
    // `node_slots.size()` counts erased slots too, so this is an upper bound on the operations.
    prog.m_operations.reserve(node_slots.size());
    for (const DAGNode& node : node_list)
        append_node_gate(prog, node.gate);
    return prog;
}

// Measurements are appended to the caller's vector, which is not cleared first. Gates are moved
// out in list order, and the DAG is then cleared.
std::vector<QGate> DAGQCircuit::release_gates(std::vector<QMeasure>& measurements)
{
    std::vector<QGate> gates;
    gates.reserve(node_list.size());
    for (DAGNode& node : node_list) {
        QGate& gate = node.gate;
        if (gate.gate_type() == MEASURE_GATE)
            measurements.push_back(measure_of(gate));
        else
            gates.push_back(std::move(gate));
    }
    clear();
    return gates;
}

QProg DAGQCircuit::release_qprog()
{
    QProg prog;
    prog.m_operations.reserve(node_list.size());
    for (DAGNode& node : node_list)
        append_node_gate(prog, std::move(node.gate));
    clear();
    return prog;
}

// Same result as `gates()`, with one allocation up front.
std::vector<QGate> DAGQCircuit::gate_list() const
{
    std::vector<QGate> out;
    out.reserve(node_list.size());
    for (const DAGNode& node : node_list)
        out.push_back(node.gate);
    return out;
}

std::vector<QGate> DAGQCircuit::gates() const
{
    std::vector<QGate> out;
    for (const DAGNode& node : node_list)
        out.push_back(node.gate);
    return out;
}

// Indices in list order, which need not be sorted.
std::vector<int> DAGQCircuit::nodes() const
{
    std::vector<int> out;
    out.reserve(node_list.size());
    for (const DAGNode& node : node_list)
        out.push_back(static_cast<int>(node.index));
    return out;
}

// One pair per `post_nodes` entry, so parallel edges appear more than once.
std::vector<std::pair<int, int>> DAGQCircuit::edges() const
{
    std::vector<std::pair<int, int>> out;
    for (const DAGNode& node : node_list)
        for (const DAGNode* s : node.post_nodes)
            out.emplace_back(static_cast<int>(node.index), static_cast<int>(s->index));
    return out;
}

// ---- editing ----------------------------------------------------------------

void DAGQCircuit::insert(size_t index, const std::vector<QGate>& gates)
{
    // Refused for an out-of-range index, an erased node or the last node in the list; appending
    // after the last node goes through `append_node`. No edges are made.
    if (index >= node_slots.size() || node_slots[index] == nullptr ||
        std::next(positions_[index]) == node_list.end())
        throw std::runtime_error("DAGQCircuit::insert: index out of range");
    // The anchor is fixed once and each gate goes in just before it, so gates G1, G2 after node X
    // give X, G1, G2.
    const auto before = std::next(positions_[index]);
    for (const QGate& gate : gates)
        make_node(before, gate);
    // The cached circuit no longer matches the nodes.
    if (!gates.empty())
        circuit_stale = true;
}

// Works on a copy, so the caller's map keeps its gates.
void DAGQCircuit::batch_insert(std::map<size_t, std::vector<QGate>>& gates_after)
{
    batch_insert(std::map<size_t, std::vector<QGate>>(gates_after));
}

// Keys are taken in ascending order, each pass over the list consuming the keys whose nodes it
// meets in that order. Example: list order 3, 1 with keys {1, 3}: the first pass takes 1, the
// second takes 3. A pass that consumes nothing means the key names no live node.
void DAGQCircuit::batch_insert(std::map<size_t, std::vector<QGate>>&& gates_after)
{
    auto key = gates_after.begin();
    bool inserted = false;
    while (key != gates_after.end()) {
        bool consumed = false;
        for (auto it = node_list.begin(); it != node_list.end() && key != gates_after.end();) {
            const auto follower = std::next(it);
            if (it->index == key->first) {
                for (QGate& gate : key->second)
                    make_node(follower, std::move(gate));
                // Tracks whether any node was made, so the cache is marked stale even when a later
                // key throws.
                inserted = inserted || !key->second.empty();
                ++key;
                consumed = true;
            }
            // Jumping to `follower` steps over the nodes just inserted.
            it = follower;
        }
        if (key != gates_after.end() && !consumed) {
            if (inserted)
                circuit_stale = true;
            throw std::runtime_error("DAGQCircuit::insert: index out of range");
        }
    }
    circuit_stale = true;
}

// The node is placed at the end of the list with no edges.
void DAGQCircuit::append_node(const QGate& gate)
{
    make_node(node_list.end(), gate);
    circuit_stale = true;
}

// Reconnects predecessors to successors that share a qubit, then unlinks and erases the node.
// Sorting by index fixes which pairs are tried first. `used` is shared across all pairs, so each
// qubit re-joins at most one pair, and an edge that already exists is not doubled.
void DAGQCircuit::remove_vertex(DAGNode* node)
{
    changing();
    auto by_index = [](const DAGNode* a, const DAGNode* b) { return a->index < b->index; };
    std::vector<DAGNode*> preds(node->pre_nodes.begin(), node->pre_nodes.end());
    std::vector<DAGNode*> succs(node->post_nodes.begin(), node->post_nodes.end());
    std::sort(preds.begin(), preds.end(), by_index);
    std::sort(succs.begin(), succs.end(), by_index);

    // Each qubit re-joins only the first (predecessor, successor) pair sharing it.
    std::unordered_set<int> used;
    for (DAGNode* p : preds)
        for (DAGNode* s : succs)
            if (check_gate_connected(p->gate, s->gate, used) &&
                std::find(p->post_nodes.begin(), p->post_nodes.end(), s) == p->post_nodes.end()) {
                p->post_nodes.push_back(s);
                s->pre_nodes.push_back(p);
            }
    for (DAGNode* p : preds)
        erase_all(p->post_nodes, node);
    for (DAGNode* s : succs)
        erase_all(s->pre_nodes, node);

    erase_node(node->index);
    circuit_stale = true;
}

void DAGQCircuit::remove_vertex(size_t index) { remove_vertex(&node_at(index, "DAGQCircuit::remove_vertex")); }

// Every index is checked before any erase, so a bad index removes nothing. A repeated index passes
// the check and is skipped by the null test below. Edge lists of the remaining nodes are
// untouched; `build()` rebuilds every edge.
void DAGQCircuit::remove_vertexs_need_build(const std::vector<size_t>& indices)
{
    for (const size_t i : indices)
        if (i >= next_index || i >= node_slots.size() || node_slots[i] == nullptr)
            throw std::runtime_error("DAGQCircuit::remove_vertexs_need_build: vertex not found.");
    for (const size_t i : indices)
        if (node_slots[i] != nullptr)
            erase_node(i);
    circuit_stale = true;
}

// Removes the last node in list order, which need not have the highest index; neighbours' edges
// are not touched.
void DAGQCircuit::remove_back()
{
    if (node_list.empty())
        return;
    erase_node(node_list.back().index);
    circuit_stale = true;
}

// Renumbers the live nodes 0..n-1 in list order and drops erased slots. Example: indices 4, 0, 7
// become 0, 1, 2. Edges are pointers, so they stay valid.
void DAGQCircuit::reallocate_index()
{
    next_index = 0;
    node_slots.clear();
    positions_.clear();
    node_slots.reserve(node_list.size());
    positions_.reserve(node_list.size());
    for (auto it = node_list.begin(); it != node_list.end(); ++it) {
        it->index = next_index++;
        node_slots.push_back(&*it);
        positions_.push_back(it);
    }
}

// No duplicate check: adding u -> v twice makes a parallel edge.
void DAGQCircuit::add_edge(DAGNode* u, DAGNode* v)
{
    changing();
    join(u, v);
}

void DAGQCircuit::add_edge(size_t a, size_t b)
{
    add_edge(&node_at(a, "DAGQCircuit::add_edge"), &node_at(b, "DAGQCircuit::add_edge"));
}

// Removes every parallel u -> v edge at once.
void DAGQCircuit::remove_edge(DAGNode* u, DAGNode* v)
{
    changing();
    erase_all(u->post_nodes, v);
    erase_all(v->pre_nodes, u);
}

void DAGQCircuit::remove_edge(size_t a, size_t b)
{
    remove_edge(&node_at(a, "DAGQCircuit::remove_edge"), &node_at(b, "DAGQCircuit::remove_edge"));
}

// An erased index throws just like an out-of-range one, with the caller's name in the message.
DAGNode& DAGQCircuit::node_at(size_t i, const char* function) const
{
    if (i >= node_slots.size() || node_slots[i] == nullptr)
        throw std::runtime_error(std::string(function) + ": vertex not found.");
    return *node_slots[i];
}

std::vector<std::vector<size_t>> DAGQCircuit::in_edges(size_t i) const
{
    std::vector<std::vector<size_t>> out;
    for (const DAGNode* p : node_at(i).pre_nodes)
        out.push_back({p->index, i});
    return out;
}

std::vector<std::vector<size_t>> DAGQCircuit::out_edges(size_t i) const
{
    std::vector<std::vector<size_t>> out;
    for (const DAGNode* s : node_at(i).post_nodes)
        out.push_back({i, s->index});
    return out;
}

std::vector<size_t> DAGQCircuit::in_neighbors(size_t i) const
{
    std::vector<size_t> out;
    for (const DAGNode* p : node_at(i).pre_nodes)
        out.push_back(p->index);
    return out;
}

std::vector<size_t> DAGQCircuit::out_neighbors(size_t i) const
{
    std::vector<size_t> out;
    out.reserve(64);
    for (const DAGNode* s : node_at(i).post_nodes)
        out.push_back(s->index);
    return out;
}

// Parallel edges are counted once each.
size_t DAGQCircuit::in_degree(size_t i) const { return node_at(i).pre_nodes.size(); }

size_t DAGQCircuit::out_degree(size_t i) const { return node_at(i).post_nodes.size(); }

} // namespace Tavrin3
