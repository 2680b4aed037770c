#pragma once
/// The gate-only circuit: an ordered list of gates and nested circuits with a
/// qubit cache, a unique name, adjoint runs and control segments.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumCircuit/QuantumRegister.h"

namespace Tavrin3 {

class QCircuit;
class Karus;
class QMeasure;
class QProg;

/// One operation of a circuit: a gate (0) or a nested circuit (1).
using CircuitOperation = std::variant<QGate, QCircuit>;
/// One operation of a program, or of a layer: gate (0), circuit (1), Kraus
/// operation (2), measurement (3), nested program (4).
using ProgOperation = std::variant<QGate, QCircuit, Karus, QMeasure, QProg>;
using QProgOperation = ProgOperation;

/// A stretch of `m_count` operations laid after the earlier runs; adjoint when `m_dagger`.
struct DaggerRun {
    uint64_t m_count = 0;
    bool m_dagger = false;
};

/// Control qubits laid over the operations 0 .. m_count-1.
struct ControlSegment {
    uint64_t m_count = 0;
    Qubits m_qubits;
};

/// A circuit of gates and nested circuits. It is a value: appending copies the
/// operand, copying copies everything, the name included.
///
/// The adjoint and the controls of the circuit are not pushed into its
/// operations; they are recorded as runs and segments and applied when the
/// circuit is flattened or walked.
class QCircuit {
public:
    /// Empty circuit with a new name.
    QCircuit();
    /// Empty circuit whose qubit list starts as 0 .. qubit_count-1.
    explicit QCircuit(uint64_t qubit_count);

    QCircuit(const QCircuit&) = default;
    QCircuit(QCircuit&&) noexcept = default;
    QCircuit& operator=(const QCircuit&) = default;
    QCircuit& operator=(QCircuit&&) noexcept = default;
    ~QCircuit() = default;

    QCircuit& operator<<(const QGate& gate);
    QCircuit& operator<<(QGate&& gate);
    QCircuit& operator<<(const QCircuit& circuit);
    QCircuit& operator<<(QCircuit&& circuit);

    /// Turns the circuit into its adjoint: reverses the operations and marks
    /// each of them adjoint (or no longer adjoint).
    QCircuit& dagger_in_place();
    /// Same as dagger_in_place: the argument is not read (false also takes the adjoint).
    void set_dagger(bool dagger);
    /// Adjoint copy; the circuit itself is unchanged.
    QCircuit dagger() const;
    /// Whether the operation at `position` lies in an adjoint run.
    bool is_dagger(const uint64_t& position) const;

    /// Adds control qubits over every current operation. Refuses (changing
    /// nothing) a qubit the circuit already uses; a repeated qubit is added once.
    void control_in_place(const Qubits& controls);
    QCircuit& add_control_in_place(const Qubits& controls);
    /// Copy with control_in_place applied.
    QCircuit control(const Qubits& controls) const;
    /// Every control qubit added to the circuit (those of its first segment).
    Qubits control_qubits() const;
    void clear_control() { m_control_segments.clear(); }

    /// Control qubits, then every qubit the operations touch, in first-seen order.
    Qubits qubits() const;
    /// Every qubit the operations touch (gate controls included), first-seen order.
    Qubits target_qubits() const;
    /// Refreshes the qubit cache if it is stale.
    void update_qubits_cache() const;

    /// Removes the operations with their adjoint runs and control segments;
    /// the qubit cache keeps the qubits seen so far.
    void clear();

    /// The flattened circuit: gates only, nested circuits expanded, adjoint
    /// runs and control segments applied. With two_qubit_only, only the gates
    /// that end up with exactly two qubits.
    std::vector<QGate> gate_operations(bool two_qubit_only = false) const;
    /// The circuit's unitary over qubits 0 .. its highest qubit, bit q of a
    /// basis index being qubit q (1 x 1 for a circuit without qubits).
    Eigen::MatrixXcd matrix() const;
    /// Stored gates with exactly two qubits, nested circuits counted alike;
    /// runs and segments are not applied.
    int32_t num_2q_gate() const;
    /// Per flattened gate: (target) for one qubit; (target, control) or
    /// (target0, target1) for two. Gates on more qubits are refused.
    std::vector<Qubits> get_qubits_of_gates() const;
    /// Layers of flattened-gate positions (gates on at most two qubits).
    std::vector<std::vector<size_t>> layers_of_gate() const;
    /// layers_of_gate, each split into its one-qubit gates and the others.
    std::vector<std::pair<std::vector<size_t>, std::vector<size_t>>>
    layer_of_gate_with_single_double_gates_seperated() const;
    /// Layers of operations for drawing. The options map nested-circuit
    /// names (or "all") to 1 (expand into gates), another non-zero value
    /// (expand one level) or 0 (keep whole). Needs QProg.h where it is used.
    std::vector<std::vector<QProgOperation>> layers_of_operation(std::map<std::string, int32_t> options) const;
    /// Longest chain of flattened gates over shared qubits.
    uint64_t depth(bool two_qubit_only = false) const;
    /// Flattened gates by name, one "C" in front per control qubit.
    std::unordered_map<std::string, int32_t> count_ops(bool two_qubit_only = false) const;

    /// Fuses the flattened circuit into fewer U4 and ORACLE gates in place,
    /// with the default fusion settings; the circuit gets a new name.
    void fusion();

    /// Moves the k-th smallest qubit of qubits() to new_qubits[k]. Every number
    /// is checked before anything changes; extra entries are not used.
    QCircuit& remap(const std::vector<int32_t>& new_qubits);
    QCircuit& remap(std::initializer_list<int32_t> new_qubits);
    /// Replaces every qubit that is a key of the map by its value.
    QCircuit& remap(const std::map<uint64_t, uint64_t>& qubit_map);

    /// KestalIR body of the circuit: its operations inside CONTROL and DAGGER
    /// blocks for its controls and adjoint, so that the text reads back to the
    /// same circuit. Raises max_qubit to every qubit written.
    std::string ir_str(uint64_t& max_qubit, uint32_t precision) const;
    /// Complete KestalIR text: QINIT with the highest qubit written + 1, CREG 1, the body.
    std::string kestalir(uint32_t precision = 8) const;

    /// Adjoint flag of every operation, from the runs (size of the operation list).
    std::vector<bool> dagger_marks() const;
    /// Control qubits that the segments lay on the operation at `position`,
    /// appended to `out` without repeats among themselves.
    void append_controls_at(uint64_t position, Qubits& out) const;

    std::vector<DaggerRun> m_dagger_runs;
    mutable QuantumRegister m_register;
    std::string m_name;
    std::vector<ControlSegment> m_control_segments;
    std::vector<CircuitOperation> m_operations;
    uint64_t m_last_dagger_count = 0;

private:
    void push_partial_segments_into_operations();
};

/// Writes the text picture of the circuit.
std::ostream& operator<<(std::ostream& out, const QCircuit& circuit);

} // namespace Tavrin3
