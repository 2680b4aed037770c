// The SABRE swap search: one gate list routed from one placement.
//
// The front layer holds the two-qubit gates whose earlier gates have all run.
// Each step runs every front gate on coupled qubits; when none can run, the
// SWAP the heuristic scores lowest is applied; after as many fruitless SWAPs
// as there are qubits the front is walked together along shortest paths.
// Per SWAP the work is proportional to the front layer, not to the chip: the
// partner, extended-set and decay tables are reset only where they were set.
//
// One-qubit gates wait for the next two-qubit gate on their qubit (or the
// end), so gates on different qubits may come out in another order. That is
// harmless except for measurements into one classical bit, where the last
// writer decides the bit: when a bit has several writers, a writer's earlier
// writers are emitted before it, and a two-qubit gate whose waiting gates
// cannot yet be emitted so is held out of the front layer until they can.

#include <algorithm>
#include <climits>
#include <random>
#include <unordered_map>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/MergeTranslation.h"
#include "Transpiler/RoutingPass.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

constexpr int kCoupled = 1;
constexpr double kDecayStart = 1.0;
constexpr double kDecayStep = 0.001;
constexpr int kDecayResetCount = 5;

enum class Heuristic { Basic, Lookahead, Decay };

Heuristic heuristic_of(const std::string& text)
{
    if (text == "decay")
        return Heuristic::Decay;
    if (text == "lookahead")
        return Heuristic::Lookahead;
    return Heuristic::Basic;
}

struct FrontEntry {
    int gate;
    int a;  ///< the qubit whose arrival completed the gate
    int b;
};

/// The state of one search call; see RoutingPass::sabre_mapping.
class SwapSearch {
public:
    SwapSearch(const RoutingPass& pass, const std::vector<QGate>& gates, const GateQubitLists& gate_qubits,
               const std::vector<size_t>& used_qubits, QubitGateLists& qubit_gates, std::set<size_t>& single_gates,
               const CouplingGraph& graph, const std::atomic<bool>& stop, const std::string& heuristic,
               bool layout_only)
        : m_pass(pass), m_gates(gates), m_gate_qubits(gate_qubits), m_qubit_gates(qubit_gates),
          m_single_gates(single_gates), m_dist(graph.dist_mat()), m_neighbours(graph.adj_mat()), m_stop(stop),
          m_used(used_qubits), m_heuristic(heuristic_of(heuristic)), m_building(!layout_only),
          m_stall_limit(used_qubits.size()),
          m_swap(SWAP(0, 1))
    {
        m_decay_step = m_heuristic == Heuristic::Basic ? -kDecayStep : kDecayStep;
    }

    /// Runs the search from the completed layout map; returns the output circuit.
    DAGQCircuit run(std::unordered_map<int, int>& layout_map);

private:
    void check_placement() const;
    void plan_bit_order();
    bool can_emit(size_t single);
    bool can_run(int gate);
    void emit_single(size_t single);
    void release_held();
    void arrive(int qubit);
    bool run_executable();
    void choose_swap();
    void fallback();
    std::vector<int> shortest_path(int source, int target) const;
    void exchange(int p1, int p2);
    void append_swap(int p1, int p2);
    void step_decay(int p);
    void reset_decay();

    const RoutingPass& m_pass;
    const std::vector<QGate>& m_gates;
    const GateQubitLists& m_gate_qubits;
    QubitGateLists& m_qubit_gates;
    std::set<size_t>& m_single_gates;
    const std::vector<std::vector<int>>& m_dist;
    const std::vector<std::vector<int>>& m_neighbours;
    const std::atomic<bool>& m_stop;
    const std::vector<size_t>& m_used;
    const Heuristic m_heuristic;
    const bool m_building;
    const size_t m_stall_limit;
    const QGate m_swap;
    double m_decay_step = 0;

    DAGQCircuit m_out;
    std::vector<int> m_layout;   ///< logical -> physical, -1 without one
    std::vector<int> m_reverse;  ///< physical -> logical, -1 without one
    std::vector<FrontEntry> m_front;
    std::vector<int> m_arrivals;
    std::vector<std::vector<size_t>> m_predecessors;

    // Set only in building mode when some classical bit has several writers.
    bool m_ordered_bits = false;
    std::vector<int> m_prev_writer;    ///< per measurement: the previous one into its bit, or -1
    std::vector<int> m_prev_on_wire;   ///< per one-qubit gate: the previous one since the last two-qubit gate there, or -1
    std::vector<int> m_wire_gate;      ///< per one-qubit gate: the last two-qubit gate before it on its qubit, or -1
    std::vector<char> m_done;          ///< per gate: executed, or emitted
    std::vector<unsigned> m_seen;      ///< per gate: the can_emit walk that last visited it
    unsigned m_walk = 0;
    std::vector<size_t> m_stack;
    std::vector<FrontEntry> m_held;    ///< arrived two-qubit gates that must wait for another qubit's gates

    std::vector<double> m_decay;
    std::vector<int> m_decay_touched;
    std::vector<int> m_partner;
    std::vector<int> m_partnered;
    std::vector<std::vector<int>> m_extended;
    std::vector<int> m_extended_touched;
    std::vector<ScoredSWAP> m_candidates;
    std::vector<std::pair<int, int>> m_history;
    size_t m_stall = 0;
    int m_decay_count = 0;
};

DAGQCircuit SwapSearch::run(std::unordered_map<int, int>& layout_map)
{
    m_layout = layout_table(layout_map);
    const size_t ids = m_neighbours.size();
    m_reverse.assign(ids, -1);
    for (size_t q = 0; q < m_layout.size(); ++q) {
        const int p = m_layout[q];
        if (p == -1)
            continue;
        if (p < 0 || size_t(p) >= ids || size_t(p) >= m_dist.size() || m_neighbours[size_t(p)].empty())
            TAVRIN_FAIL("sabre_mapping",
                        failure_message("logical qubit ", q, " is placed on ", p, ", which is not a coupling node."));
        if (m_reverse[size_t(p)] != -1)
            TAVRIN_FAIL("sabre_mapping", failure_message("logical qubits ", m_reverse[size_t(p)], " and ", q,
                                                         " are both placed on physical qubit ", p, "."));
        m_reverse[size_t(p)] = int(q);
    }
    check_placement();

    if (m_building) {
        m_predecessors = get_precessor_single_gates_map(m_gate_qubits);
        plan_bit_order();
    }
    m_decay.assign(ids, kDecayStart);
    m_partner.assign(ids, -1);
    m_extended.assign(ids, {});
    m_arrivals.assign(m_gates.size(), 0);
    m_history.assign(m_stall_limit, {-1, -1});

    for (size_t q = 0; q < m_qubit_gates.size(); ++q)
        arrive(int(q));

    while (!m_front.empty()) {
        if (m_stop.load())
            return std::move(m_out);
        if (!run_executable())
            choose_swap();
    }
    // The earliest two-qubit gate not yet run is never held, so none can be left.
    if (!m_held.empty())
        TAVRIN_FAIL("sabre_mapping", failure_message(m_held.size(), " two-qubit gates were held and never run."));

    if (m_building)
        for (const size_t i : m_single_gates)
            m_out.append_node(remap_qgate(m_gates[i], m_layout));
    layout_map.clear();
    for (size_t j = 0; j < m_layout.size(); ++j)
        if (m_layout[j] != -1)
            layout_map.emplace(int(j), m_layout[j]);
    return std::move(m_out);
}

// Every gate must have both qubits placed, on distinct physical qubits that a
// path joins: otherwise no sequence of SWAPs brings them together and the
// search would never end.
void SwapSearch::check_placement() const
{
    for (size_t i = 0; i < m_gate_qubits.size(); ++i) {
        const std::vector<size_t>& q = m_gate_qubits[i];
        for (const size_t qubit : q)
            if (qubit >= m_layout.size() || m_layout[qubit] == -1)
                TAVRIN_FAIL("sabre_mapping", failure_message("qubit ", qubit, " of gate ", i, " (",
                                                             m_gates[i].name(), ") has no physical qubit."));
        if (q.size() != 2)
            continue;
        if (q[0] == q[1])
            TAVRIN_FAIL("sabre_mapping", failure_message("gate ", i, " (", m_gates[i].name(), ") acts twice on qubit ",
                                                         q[0], "."));
        // The stall limit counts the used qubits, so they must list every gate qubit.
        for (const size_t qubit : q)
            if (!std::binary_search(m_used.begin(), m_used.end(), qubit))
                TAVRIN_FAIL("sabre_mapping",
                            failure_message("qubit ", qubit, " of gate ", i, " is missing from the used qubits."));
        const int pa = m_layout[q[0]], pb = m_layout[q[1]];
        if (m_dist[size_t(pa)][size_t(pb)] == CouplingGraph::kNoPath)
            TAVRIN_FAIL("sabre_mapping",
                        failure_message("qubits ", q[0], " and ", q[1], " of gate ", i, " (", m_gates[i].name(),
                                        ") are placed on physical qubits ", pa, " and ", pb,
                                        ", which no path of the coupling graph joins."));
    }
}

// One more arrival at the gate heading `qubit`'s list; the second arrival
// moves the gate into the front layer.
void SwapSearch::arrive(int qubit)
{
    std::list<std::pair<int, int>>& list = m_qubit_gates[size_t(qubit)];
    if (list.empty())
        return;
    const auto [gate, other] = list.front();
    if (++m_arrivals[size_t(gate)] < 2)
        return;
    if (m_ordered_bits && !can_run(gate))
        m_held.push_back({gate, qubit, other});
    else
        m_front.push_back({gate, qubit, other});
    for (const size_t q : m_gate_qubits[size_t(gate)])
        m_qubit_gates[q].pop_front();
}

void SwapSearch::plan_bit_order()
{
    const size_t n = m_gates.size();
    std::vector<int> prev_writer(n, -1), prev_on_wire(n, -1), wire_gate(n, -1);
    std::unordered_map<uint64_t, int> last_writer;
    std::unordered_map<size_t, int> last_single, last_pair;
    bool shared = false;
    for (size_t i = 0; i < n; ++i) {
        const std::vector<size_t>& q = m_gate_qubits[i];
        if (q.size() == 2) {
            for (const size_t w : q) {
                last_single.erase(w);
                last_pair[w] = int(i);
            }
            continue;
        }
        if (q.size() != 1)
            continue;
        if (const auto it = last_single.find(q[0]); it != last_single.end())
            prev_on_wire[i] = it->second;
        if (const auto it = last_pair.find(q[0]); it != last_pair.end())
            wire_gate[i] = it->second;
        last_single[q[0]] = int(i);
        if (m_gates[i].gate_type() != MEASURE_GATE)
            continue;
        const auto [it, first] = last_writer.try_emplace(MergeTranslation::measure_of(m_gates[i]).get_cbit(), int(i));
        if (!first) {
            prev_writer[i] = it->second;
            it->second = int(i);
            shared = true;
        }
    }
    if (!shared)
        return;
    m_ordered_bits = true;
    m_prev_writer = std::move(prev_writer);
    m_prev_on_wire = std::move(prev_on_wire);
    m_wire_gate = std::move(wire_gate);
    m_done.assign(n, 0);
    m_seen.assign(n, 0);
}

// Whether `single` and everything it must follow (earlier gates on its qubit,
// earlier writers of its bit, and theirs) can be emitted now: each one not yet
// emitted has its qubit's previous two-qubit gate run.
bool SwapSearch::can_emit(size_t single)
{
    ++m_walk;
    m_stack.assign(1, single);
    while (!m_stack.empty()) {
        const size_t t = m_stack.back();
        m_stack.pop_back();
        if (m_done[t] || m_seen[t] == m_walk)
            continue;
        m_seen[t] = m_walk;
        const int before = m_wire_gate[t];
        if (before != -1 && !m_done[size_t(before)])
            return false;
        for (const int p : {m_prev_on_wire[t], m_prev_writer[t]})
            if (p != -1)
                m_stack.push_back(size_t(p));
    }
    return true;
}

bool SwapSearch::can_run(int gate)
{
    for (const size_t s : m_predecessors[size_t(gate)])
        if (!can_emit(s))
            return false;
    return true;
}

// Emits `single` after everything it must follow; can_emit(single) holds.
void SwapSearch::emit_single(size_t single)
{
    m_stack.assign(1, single);
    while (!m_stack.empty()) {
        const size_t t = m_stack.back();
        if (m_done[t]) {
            m_stack.pop_back();
            continue;
        }
        const int on_wire = m_prev_on_wire[t], writer = m_prev_writer[t];
        if (on_wire != -1 && !m_done[size_t(on_wire)]) {
            m_stack.push_back(size_t(on_wire));
            continue;
        }
        if (writer != -1 && !m_done[size_t(writer)]) {
            m_stack.push_back(size_t(writer));
            continue;
        }
        m_out.append_node(remap_qgate(m_gates[t], m_layout));
        m_single_gates.erase(t);
        m_done[t] = 1;
        m_stack.pop_back();
    }
}

void SwapSearch::release_held()
{
    std::vector<FrontEntry> still;
    for (const FrontEntry& e : m_held) {
        if (can_run(e.gate))
            m_front.push_back(e);
        else
            still.push_back(e);
    }
    m_held = std::move(still);
}

bool SwapSearch::run_executable()
{
    std::vector<FrontEntry> waiting;
    std::vector<int> noted;
    for (const FrontEntry& e : m_front) {
        if (m_dist[size_t(m_layout[size_t(e.a)])][size_t(m_layout[size_t(e.b)])] != kCoupled) {
            waiting.push_back(e);
            continue;
        }
        m_stall = 0;
        if (m_building) {
            for (const size_t s : m_predecessors[size_t(e.gate)]) {
                if (m_ordered_bits) {
                    emit_single(s);
                    continue;
                }
                m_out.append_node(remap_qgate(m_gates[s], m_layout));
                m_single_gates.erase(s);
            }
            m_out.append_node(remap_qgate(m_gates[size_t(e.gate)], m_layout));
            if (m_ordered_bits)
                m_done[size_t(e.gate)] = 1;
        }
        noted.push_back(e.a);
        noted.push_back(e.b);
    }
    if (noted.empty())
        return false;
    m_front = std::move(waiting);
    for (const int q : noted)
        arrive(q);
    if (!m_held.empty())
        release_held();
    return true;
}

void SwapSearch::choose_swap()
{
    for (const int p : m_partnered)
        m_partner[size_t(p)] = -1;
    m_partnered.clear();
    const bool lookahead = m_heuristic != Heuristic::Basic;
    int front_sum = 0;
    std::vector<int> front_qubits;
    for (const FrontEntry& e : m_front) {
        const int pa = m_layout[size_t(e.a)], pb = m_layout[size_t(e.b)];
        m_partner[size_t(pa)] = pb;
        m_partner[size_t(pb)] = pa;
        m_partnered.push_back(pa);
        m_partnered.push_back(pb);
        front_qubits.push_back(e.a);
        front_qubits.push_back(e.b);
        if (lookahead)
            front_sum += m_dist[size_t(pa)][size_t(pb)];
    }
    for (const int p : m_extended_touched)
        m_extended[size_t(p)].clear();
    m_extended_touched.clear();
    m_candidates.clear();
    m_pass.get_gate_swap_candidate_list(m_partner, m_partnered, m_neighbours, m_candidates);
    if (m_candidates.empty())
        TAVRIN_FAIL("sabre_mapping", "no SWAP candidate for a front layer that cannot run.");

    std::pair<int, int> ext{0, 0};
    if (lookahead)
        ext = m_pass.get_extended_set(m_qubit_gates, m_layout, m_partner, m_dist, m_extended, std::move(front_qubits),
                                      m_extended_touched);
    const int front_size = int(m_front.size());
    const ScoredSWAP* best = nullptr;
    for (ScoredSWAP& c : m_candidates) {
        switch (m_heuristic) {
        case Heuristic::Lookahead:
            c.score = m_pass.lookahead_cost_function(c.first, c.second, front_size, ext.second, front_sum, ext.first,
                                                     m_dist, m_partner, m_extended);
            break;
        case Heuristic::Decay:
            c.score = m_pass.decay_cost_function(c.first, c.second, front_size, ext.second, front_sum, ext.first,
                                                 m_dist, m_partner, m_extended, m_decay);
            break;
        case Heuristic::Basic:
            c.score = m_pass.basic_cost_function(c.first, c.second, m_dist, m_partner, m_decay);
            break;
        }
        if (best == nullptr || c.score < best->score)
            best = &c;
    }
    const int q1 = best->first, q2 = best->second;
    exchange(q1, q2);
    if (m_decay_count < kDecayResetCount) {
        step_decay(q1);
        step_decay(q2);
    } else {
        reset_decay();
    }
    if (m_building)
        append_swap(q1, q2);
    if (m_stall >= m_history.size())
        TAVRIN_FAIL("sabre_mapping", "SWAP history overrun.");
    m_history[m_stall] = {q1, q2};
    if (++m_stall < m_stall_limit) {
        ++m_decay_count;
    } else {
        fallback();
        reset_decay();
    }
}

void SwapSearch::fallback()
{
    if (m_building)
        for (size_t k = m_stall; k-- > 0;) {
            exchange(m_history[k].first, m_history[k].second);
            m_out.remove_back();
        }
    for (const FrontEntry& e : m_front) {
        const std::vector<int> path = shortest_path(m_layout[size_t(e.a)], m_layout[size_t(e.b)]);
        if (path.size() < 2)
            TAVRIN_FAIL("sabre_mapping", failure_message("no path between the physical qubits of gate ", e.gate, "."));
        const size_t n = path.size(), h = n / 2;
        for (size_t k = 1; k <= h; ++k) {
            exchange(path[k - 1], path[k]);
            if (m_building)
                append_swap(path[k - 1], path[k]);
        }
        for (size_t k = n - 1; k >= n - h + 1; --k) {
            exchange(path[k], path[k - 1]);
            if (m_building)
                append_swap(path[k], path[k - 1]);
        }
    }
}

// The path a shortest-path search over unit edges would give when it settles
// nodes by (distance, id): each node's predecessor is its smallest-id
// neighbour one hop nearer the source. Empty when no path exists.
std::vector<int> SwapSearch::shortest_path(int source, int target) const
{
    const std::vector<int>& from = m_dist[size_t(source)];
    if (from[size_t(target)] == CouplingGraph::kNoPath)
        return {};
    std::vector<int> path{target};
    for (int v = target; v != source;) {
        int pred = -1;
        for (const int u : m_neighbours[size_t(v)])
            if (m_dist[size_t(u)][size_t(v)] == kCoupled && from[size_t(u)] == from[size_t(v)] - 1 &&
                (pred == -1 || u < pred))
                pred = u;
        v = pred;
        path.push_back(v);
    }
    std::reverse(path.begin(), path.end());
    return path;
}

void SwapSearch::exchange(int p1, int p2)
{
    const int l1 = m_reverse[size_t(p1)], l2 = m_reverse[size_t(p2)];
    if (l1 != -1)
        m_layout[size_t(l1)] = p2;
    if (l2 != -1)
        m_layout[size_t(l2)] = p1;
    std::swap(m_reverse[size_t(p1)], m_reverse[size_t(p2)]);
}

void SwapSearch::append_swap(int p1, int p2)
{
    QGate swap = m_swap;
    swap.m_targets = {uint64_t(p1), uint64_t(p2)};
    m_out.append_node(swap);
}

void SwapSearch::step_decay(int p)
{
    if (m_decay[size_t(p)] == kDecayStart)
        m_decay_touched.push_back(p);
    m_decay[size_t(p)] += m_decay_step;
}

void SwapSearch::reset_decay()
{
    for (const int p : m_decay_touched)
        m_decay[size_t(p)] = kDecayStart;
    m_decay_touched.clear();
    m_decay_count = 0;
}

/// The placement the search starts from: a random one on the largest
/// component when `layout` is empty, then every node without a logical qubit
/// given the next idle index (one that is not already a key).
void complete_layout(const std::vector<size_t>& used_qubits, const std::vector<size_t>& idle_indices,
                     const CouplingGraph& graph, std::unordered_map<int, int>& layout, std::optional<uint32_t> seed)
{
    for (const size_t q : used_qubits)
        if (q > size_t(INT_MAX))
            TAVRIN_FAIL("sabre_mapping", failure_message("qubit ", q, " is beyond ", INT_MAX, "."));
    if (layout.empty()) {
        std::mt19937 engine;
        if (seed) {
            engine.seed(*seed);
        } else {
            std::random_device device("/dev/urandom");
            engine.seed(device());
        }
        std::vector<int64_t> nodes = graph.largest_component();
        if (nodes.size() < used_qubits.size())
            TAVRIN_FAIL("sabre_mapping", component_range_message(used_qubits.size(), graph));
        for (size_t k = 0; k + 1 < nodes.size(); ++k) {
            const size_t j = std::uniform_int_distribution<size_t>(0, nodes.size() - 1 - k)(engine);
            if (j != 0)
                std::swap(nodes[k], nodes[k + j]);
        }
        for (size_t i = 0; i < used_qubits.size(); ++i)
            layout[int(used_qubits[i])] = int(nodes[i]);
    }
    std::set<int> taken;
    for (const auto& entry : layout)
        taken.insert(entry.second);
    auto idle = idle_indices.begin();
    for (const int node : graph.node_ids()) {
        if (taken.count(node))
            continue;
        while (idle != idle_indices.end() && (*idle > size_t(INT_MAX) || layout.count(int(*idle))))
            ++idle;
        if (idle == idle_indices.end())
            break;
        layout[int(*idle)] = node;
        ++idle;
    }
}

} // namespace

DAGQCircuit RoutingPass::sabre_mapping(const std::vector<QGate>& gates, const GateQubitLists& gate_qubits,
                                       const std::vector<size_t>& used_qubits, const std::vector<size_t>& idle_indices,
                                       QubitGateLists qubit_gates, std::set<size_t> single_gates,
                                       const CouplingGraph& graph, std::unordered_map<int, int>& layout,
                                       const std::atomic<bool>& stop, const std::string& heuristic, bool layout_only,
                                       std::optional<uint32_t> seed) const
{
    if (gate_qubits.size() != gates.size())
        TAVRIN_FAIL("sabre_mapping", failure_message(gates.size(), " gates but ", gate_qubits.size(), " qubit lists."));
    complete_layout(used_qubits, idle_indices, graph, layout, seed);
    SwapSearch search(*this, gates, gate_qubits, used_qubits, qubit_gates, single_gates, graph, stop, heuristic,
                      layout_only);
    return search.run(layout);
}

} // namespace Tavrin3
