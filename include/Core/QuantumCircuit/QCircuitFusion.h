#pragma once
/// Gate fusion: rewrites a circuit or program into fewer, larger gates with
/// the same combined effect (U4 gates on one qubit, ORACLE gates on more).

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3 {

class QCircuit;
class QProg;

/// Fuses runs of matrix gates in two stages: merge passes that gather the
/// gates acting only on the qubits of an uncontrolled one-qubit (then
/// two-qubit) gate, for programs on fewer than kMergeQubitLimit qubits; then a
/// cost-based aggregation that cuts the gate list into consecutive windows of
/// at most kMaxWindowQubits qubits and fuses every window of two or more gates.
///
/// Every operation that is not a matrix gate (measurements, Kraus operations,
/// QIF and QWHILE programs, BARRIER, ECHO, IDLE) stays where it is, and no
/// gate is moved across it. A rewrite either completes or leaves its operand
/// unchanged.
class OCircuitFusion {
public:
    static constexpr double kDefaultCostFactor = 1.8;
    static constexpr std::size_t kCostSlots = 64;
    /// Widest window the aggregation fuses.
    static constexpr std::size_t kMaxWindowQubits = 5;
    /// The merge passes run only for programs of fewer qubits than this.
    static constexpr uint64_t kMergeQubitLimit = 18;

    /// Default settings: cost factor 1.8, no explicit window costs.
    OCircuitFusion();

    /// Fuses the circuit in place (through a program of its gates).
    void fusion(QCircuit& circuit) const;
    /// Fuses the program in place: flattens it, then fuses each run of matrix
    /// gates between the other operations. GATE_NOP gates are dropped.
    void fusion(QProg& prog) const;
    /// As fusion(QProg&) without the merge passes.
    void multi_bit_gate_fusion(QProg& prog) const;

    /// Cost of executing a window whose gates touch m >= 1 distinct qubits:
    /// costs[m - 1] when positive, else 1.0, 1.0, 1.1, 3.0 for m = 1..4 and
    /// cost_factor^(m - 2) from 5 on.
    double window_cost(std::size_t m) const;
    /// Sets costs[m - 1]; a value not above 0 restores the default rule.
    /// Refuses m outside 1..kCostSlots.
    void set_cost(std::size_t m, double cost);
    void set_cost_factor(double factor) { cost_factor = factor; }

    /// Aggregation stage on a list of matrix gates: cuts it into consecutive
    /// windows by dynamic programming and replaces every window of two or more
    /// gates by its fused gate, marking the absorbed gates GATE_NOP. Returns
    /// true when some window cost no more than its gates alone; the list is
    /// unchanged when it returns false.
    bool aggreate(std::vector<QGate>& gates) const;
    /// Cost of the window of gates first..last (inclusive).
    double distance_cost(const std::vector<QGate>& gates, std::size_t first, std::size_t last) const;
    /// One merge pass over a list of matrix gates: every uncontrolled gate on
    /// exactly nq qubits absorbs the neighbouring gates acting only on its
    /// qubits, looking past gates on other qubits.
    void merge_gate_runs(std::vector<QGate>& gates, std::size_t nq) const;
    /// The fused gate of a block of matrix gates in program order: a U4 gate
    /// (an ORACLE when the product is not unitary) for one qubit, an ORACLE
    /// on the ascending qubits otherwise.
    QGate generate_operation1(const std::vector<QGate>& block) const;

    /// Appends each of the gate's qubits (controls, then targets) not yet in the set.
    static void add_optimize_qubits(Qubits& set, const QGate& gate);
    /// True when the gate cannot join a run on `set`: it has controls, or some
    /// qubit of it is outside a non-empty set, in which case its qubits leave
    /// the set.
    static bool exclude_escaped_qubits(Qubits& set, const QGate& gate);

    /// Cost of executing one gate on its own; base of the cost of wide windows.
    double cost_factor = kDefaultCostFactor;
    /// costs[m - 1], when positive, is the cost of a window touching m qubits.
    std::array<double, kCostSlots> costs;

private:
    void rewrite(QProg& prog, bool merge_passes) const;
    void fuse_run(std::vector<QGate>& gates, bool merge_passes) const;
    void merge_gate_block(std::vector<QGate>& gates, std::size_t& anchor,
                          std::vector<std::size_t>& block) const;
    void append_fusion_gate(std::vector<QGate>& gates, std::size_t first, std::size_t last) const;
};

/// Product M_m ... M_1 of the complete matrices (controls and adjoint flag
/// applied) of gates acting on the local qubits 0..k-1, in program order; bit
/// j of an index is local qubit j. Computed by evolving a vectorised identity
/// on the double-precision state vector. Requires 1 <= k <= kMaxWindowQubits.
Eigen::MatrixXcd fused_matrix(const std::vector<QGate>& local_gates, std::size_t k);

} // namespace Tavrin3
