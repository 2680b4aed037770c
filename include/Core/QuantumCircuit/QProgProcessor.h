#pragma once
/// Base of every walker of programs: the order of the walk, the adjoint and
/// control state laid by enclosing circuits, and the measurement pre-pass.

#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/QProg.h"

namespace Tavrin3 {

/// Walks programs and hands single gates, Kraus operations and measurements
/// to the subclass. A subclass treats a gate as adjoint when exactly one of
/// the gate's own flag and m_in_dagger is set, and as controlled by the gate's
/// own controls together with m_control_stack.
class QProgProcessor {
public:
    /// Most QWHILE body walks of one loop.
    static constexpr uint64_t kMaxLoopTimes = 10000;

    virtual ~QProgProcessor() = default;

    virtual void process_gate(const QGate& gate);
    virtual void process_karus(const Karus& karus);
    virtual void process_measure(const QMeasure& measure);
    /// Walks a circuit as its flattening reads it.
    virtual void process_circuit(const QCircuit& circuit);
    /// Current value of each listed classical bit (the list may be changed).
    virtual std::vector<bool> get_cbit_vals(CBits& cbits);

    bool is_optimize_measure() const { return m_optimize_measure; }
    void set_optimize_status(bool status) { m_optimize_measure = status; }

    /// Empties the adjoint state, the control stack and the recorded measurements.
    void reset_traversal_state();

    /// Walks a program by its kind.
    void process_program(const QProg& prog);
    /// Walks the first branch whose condition bits all read 1 (or the else branch).
    void process_qif_prog(const QProg& prog);
    /// Walks the body while the condition bits all read 1, at most kMaxLoopTimes times.
    void process_qwhile_prog(const QProg& prog);
    /// Visits one operation by its kind.
    void process_operations(const ProgOperation& operation);

    /// Pre-pass over a program's operations: records the measurements and
    /// turns the measurement optimisation off as soon as a gate touches a
    /// measured qubit. Stops at the first operation met with it off.
    void pre_process(const std::vector<ProgOperation>& operations);
    void pre_process_program(const QProg& prog);
    void pre_process_gate(const QGate& gate);
    void pre_process_circuit(const QCircuit& circuit);
    void pre_process_measure(const QMeasure& measure);
    void pre_process_operations(const ProgOperation& operation);

    bool m_in_dagger = false;
    Qubits m_control_stack;          ///< controls of the enclosing circuits, outermost first
    bool m_optimize_measure = false;
    Qubits m_measure_qubits;         ///< entry i: the qubit last measured into m_measure_cbits[i]
    CBits m_measure_cbits;           ///< distinct classical bits, first-seen order
    Qubits m_measured_qubits;        ///< every qubit measured so far in the pre-pass

private:
    bool touches_measured(const Qubits& qubits) const;
};

} // namespace Tavrin3
