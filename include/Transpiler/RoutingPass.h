#pragma once
/// The pass that makes every two-qubit gate act on coupled physical qubits,
/// inserting SWAP gates found by the SABRE swap search.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Transpiler/TranspilationPass.h"

namespace Tavrin3 {

/// One SWAP the search may apply: two coupled physical qubits and its score.
struct ScoredSWAP {
    int first;     ///< a physical qubit of a front gate
    int second;    ///< a neighbour of `first`
    double score;  ///< 2147483647.0 until scored
};

/// Per logical qubit, in gate order: (gate index, the gate's other qubit) for
/// every two-qubit gate on it that has not yet entered the front layer.
using QubitGateLists = std::vector<std::list<std::pair<int, int>>>;
/// Per gate: {q0, q1} for a two-qubit gate, {q} for a one-qubit gate, empty otherwise.
using GateQubitLists = std::vector<std::vector<size_t>>;

/// SABRE routing of a DAG circuit onto the parameter's coupling graph.
///
/// Whether routing runs is decided per call from that call's own parameter:
/// a coupling graph without nodes (no chip) leaves the DAG circuit as it is.
/// The pass holds no mutable state, so one instance serves concurrent calls.
///
/// A DAG whose placement came from the layout pass (layout_set) is only
/// relabelled; one with a caller's placement is routed from it on the calling
/// thread; one without a placement is routed by two trials on the worker pool
/// (two threads where the pool can start them), each refining its own
/// starting placement forward, backward and forward again, and the first to
/// finish gives the result.
class RoutingPass : public TranspilationPass {
public:
    RoutingPass(const std::string& name, int32_t int_option);

    /// Routes `dag` in place; afterwards `dag.layout` holds the final layout
    /// (logical -> physical, every node of the chip the image of one key).
    /// Nothing of `dag` changes when it is refused.
    void operate(DAGQCircuit& dag, const TranspilationParameter& param) const override;
    /// Deprecated: always throws.
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;

    /// Per-qubit gate lists of two-qubit gate records {q0, q1, gate index}.
    QubitGateLists get_q2_gates_layers_list(const std::vector<std::vector<size_t>>& records) const;

    /// Routes `gates` from `layout` (empty: a random placement drawn on the
    /// largest component) and returns the routed gates on physical qubits
    /// with the inserted SWAPs (measurements into one classical bit in their
    /// order); `layout` ends as the final layout. With
    /// `layout_only` the result is empty and only `layout` moves. When `stop`
    /// reads true the search returns what it has, leaving `layout` as
    /// completed at the start. `seed` fixes the random placement (tests);
    /// without it the engine is seeded from the random device.
    ///
    /// Refused (std::runtime_error): a placement that leaves a used qubit out,
    /// puts two qubits on one physical qubit or a qubit off the chip, or puts
    /// the two qubits of a gate in parts of the chip that no path joins.
    DAGQCircuit sabre_mapping(const std::vector<QGate>& gates, const GateQubitLists& gate_qubits,
                              const std::vector<size_t>& used_qubits, const std::vector<size_t>& idle_indices,
                              QubitGateLists qubit_gates, std::set<size_t> single_gates,
                              const CouplingGraph& graph, std::unordered_map<int, int>& layout,
                              const std::atomic<bool>& stop, const std::string& heuristic, bool layout_only,
                              std::optional<uint32_t> seed = std::nullopt) const;

    /// Appends one candidate per coupling edge at every physical qubit that has
    /// a partner, grouped at the partner's position in ascending order.
    /// `partnered` lists the physical qubits whose partner is set, in any order.
    void get_gate_swap_candidate_list(const std::vector<int>& partner, const std::vector<int>& partnered,
                                      const std::vector<std::vector<int>>& neighbours,
                                      std::vector<ScoredSWAP>& candidates) const;
    /// The extended set: gates beyond the front on the qubits of `front_qubits`
    /// (those with pending gates, ascending), taken sweep by sweep until at
    /// least 20. Fills `extended` (per physical qubit, its extended partners;
    /// expected empty) and returns (half the distance sum, the entry count).
    /// Every physical qubit it fills is appended to `touched`.
    std::pair<int, int> get_extended_set(const QubitGateLists& qubit_gates, const std::vector<int>& layout,
                                         const std::vector<int>& partner, const std::vector<std::vector<int>>& dist,
                                         std::vector<std::vector<int>>& extended, std::vector<int> front_qubits,
                                         std::vector<int>& touched) const;
    /// Decay-weighted change of the front distances of the SWAP (q1, q2).
    double basic_cost_function(int q1, int q2, const std::vector<std::vector<int>>& dist,
                               const std::vector<int>& partner, const std::vector<double>& decay) const;
    /// Mean front distance plus 0.1 times mean extended distance after the SWAP (q1, q2).
    double lookahead_cost_function(int q1, int q2, int front_size, int extended_size, int front_sum,
                                   int extended_sum, const std::vector<std::vector<int>>& dist,
                                   const std::vector<int>& partner,
                                   const std::vector<std::vector<int>>& extended) const;
    /// The lookahead score times the larger decay value of q1 and q2.
    double decay_cost_function(int q1, int q2, int front_size, int extended_size, int front_sum, int extended_sum,
                               const std::vector<std::vector<int>>& dist, const std::vector<int>& partner,
                               const std::vector<std::vector<int>>& extended,
                               const std::vector<double>& decay) const;
    /// Every decay value back to 1.0.
    void reset_qubit_decay(std::vector<double>& decay) const;
};

/// Per gate, the one-qubit gates (by index, in order) that run on its qubits
/// since the previous two-qubit gate there; empty for one-qubit gates.
std::vector<std::vector<size_t>> get_precessor_single_gates_map(const GateQubitLists& gate_qubits);

/// A copy of `gate` with every target and control q below the table's length
/// replaced by table[q]; qubits beyond the table stay. A qubit inside the
/// table without a physical qubit (-1) is refused with std::runtime_error.
QGate remap_qgate(const QGate& gate, const std::vector<int>& table);

/// The refusal text for `used` logical qubits on a chip whose largest
/// connected component, where routing keeps them all, is smaller.
std::string component_range_message(size_t used, const CouplingGraph& graph);

/// The layout as a table indexed by logical qubit, -1 where a logical qubit
/// below the largest key has no entry. Negative keys are refused.
std::vector<int> layout_table(const std::unordered_map<int, int>& layout);

} // namespace Tavrin3
