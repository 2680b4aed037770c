#pragma once
/// The optimisation pass: simplifies a DAG circuit without changing the
/// operation it performs (up to a global phase).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/TranspilationPass.h"

namespace Tavrin3 {

/// Optimisation by the parameter's level: 0 nothing; 1 CNOT-pair cancellation
/// and merging of one-qubit stretches into U4 gates; 2 consolidation of
/// two-qubit blocks (repeated while anything changes, at most 64 rounds). A
/// pass named "pre" runs level 2 on the DAG's edges as they are; any other
/// name rebuilds them first and does nothing when the DAG has an empty layout
/// marked as set, or when its synthesis_settled mark says a round would find
/// nothing.
class OptimizationPass : public TranspilationPass {
public:
    OptimizationPass(const std::string& name, int32_t int_option);

    void operate(DAGQCircuit& dag, const TranspilationParameter& param) const override;
    /// Not provided: always throws std::runtime_error.
    DAGQCircuit operate(const QCircuit& circuit, const TranspilationParameter& param) const override;

    /// Cancels runs of equal CNOTs that follow each other directly (pairs
    /// vanish, an odd count leaves the first). Needs edges.
    void remove_cx(DAGQCircuit& dag) const;
    /// The same for H gates on one qubit.
    void remove_h(DAGQCircuit& dag) const;
    /// Merges directly consecutive RX (RY, RZ) gates on the same qubits into
    /// the first one, angles added. Needs edges.
    void merge_rx(DAGQCircuit& dag) const;
    void merge_ry(DAGQCircuit& dag) const;
    void merge_rz(DAGQCircuit& dag) const;

    /// Replaces each stretch of one-qubit gates on a qubit by one U4 gate
    /// (nothing when it is the identity up to phase, whose phase goes to
    /// dag.global_phase), placed before the operation that ends it;
    /// measurements, barriers, echo and idle gates and projectors end
    /// stretches and stay.
    /// The DAG ends renumbered and without edges; on a failure it is left as it was.
    void merge_q1_gate(DAGQCircuit& dag) const;
    /// The same walk on a gate list with accumulators for qubits 0..max_qubit;
    /// every stretch becomes a U4 gate, an identity included.
    std::vector<QGate> merge_q1_gate(const std::vector<QGate>& gates, size_t max_qubit) const;

    /// Replaces every two-qubit block holding two or more two-qubit gates and
    /// no directive or projector by its unitary: nothing, one or two U4 gates, or
    /// one ORACLE gate; the
    /// phase of a factor left out goes to dag.global_phase. True when
    /// anything was replaced; the DAG then has edges and indices 0..m-1.
    bool unitary_synthesis(DAGQCircuit& dag) const;

    /// Replaces every ORACLE gate by U4 and CZ gates equal to it up to a
    /// global phase, which goes to dag.global_phase (an oracle not on two
    /// qubits is refused). The DAG ends renumbered and without edges; on a
    /// failure it is left as it was.
    void decompose_oracle(DAGQCircuit& dag) const;

    /// Whether the gates of nodes a and b commute up to a global phase.
    bool check_commutation(DAGQCircuit& dag, size_t a, size_t b, int unused) const;
    /// Removes pairs of equal self-inverse gates that are separated only by
    /// gates commuting with them. True when anything was removed (edges are
    /// then rebuilt).
    bool commutation_cancel(DAGQCircuit& dag) const;

    bool is_pre; ///< set exactly when the pass is named "pre"
};

/// The U4 gate on `qubit` whose matrix equals the 2x2 unitary `m`, global phase included.
QGate matrix_to_u4(size_t qubit, const Eigen::Matrix2cd& m);

/// Whether the gate has a matrix that is not unitary: a projector, or an
/// oracle whose matrix is not. Such a gate never joins a product of gates
/// that is written back as one unitary gate.
bool acts_non_unitarily(const QGate& gate);

using GateUnitaryMatrixUtils::is_identity_up_to_phase;
/// The phase p of a matrix that is e^{ip} times the identity (arg of the trace).
double phase_of_identity(const Eigen::Matrix2cd& m);

/// Text key of a gate on a wire: name, node index, "qubit_wire", wire.
std::string block_index_map_key(std::string name, int node, int wire);
/// Text key of a gate in its commuting groups: name, "q" and each qubit, then
/// ",group" on its first wire and ",group" on its other wire (-1 for none).
std::string cancellation_map_key(QGate& gate, int unused, int group, int other_group);

/// Works out block i: sets changed[i] and fills results[i] with the block's
/// replacement when the block qualifies (the phase of a factor left out is
/// not reported; unitary_synthesis records it). Reads the DAG only.
void task(DAGQCircuit& dag, const Block2q& block, int i, std::vector<QCircuit>& results,
          std::vector<uint8_t>& changed);

/// True when the 4x4 matrix is a Kronecker product of two 2x2 matrices.
bool is_tensor_product(const Eigen::Matrix4cd& u);
/// Splits u into a (higher qubit) and b (lower qubit, determinant 1) with
/// u = a (x) b as closely as the blocks of u allow; the caller checks the product.
void decomposeTensorProduct(const Eigen::Matrix4cd& u, Eigen::Matrix2cd& a, Eigen::Matrix2cd& b);

} // namespace Tavrin3
