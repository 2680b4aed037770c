#pragma once
/// The program visitor that applies gates, Kraus channels and measurements to
/// a simulator state and records classical bits and counts in a QResult.

#include <complex>
#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/QProgProcessor.h"
#include "Core/QuantumMachine/QResult.h"

namespace Tavrin3 {

/// Visitor over a simulator state S: QStateCPU<double>, QStateCPU<float> or
/// QStateMPS (explicitly instantiated). Used by one thread at a time; its
/// random draws come from the calling thread's engines.
template <class S>
class QuantumState : public QProgProcessor {
public:
    S& state() { return m_state; }
    const S& state() const { return m_state; }

    /// Loads 2^k amplitudes as the state and as the held initial state from
    /// which later runs start. Fewer than two amplitudes are ignored.
    void init_state(const std::vector<std::complex<double>>& amplitudes);

    /// Applies a gate under the walk's adjoint bit and enclosing controls.
    /// BARRIER, Measure, ECHO and IDLE gates are skipped.
    void process_gate(const QGate& gate) override;
    /// Applies one Kraus operator, chosen by its probability and renormalised.
    void process_karus(const Karus& karus) override;
    /// Collapses the measured qubit and writes its (read-out distorted) value;
    /// while measurements are deferred, only records the measurement.
    void process_measure(const QMeasure& measure) override;
    /// The value of each listed classical bit; false for a bit never written.
    std::vector<bool> get_cbit_vals(CBits& cbits) override;

    /// Samples `shots` outcomes of the recorded measurements from the saved
    /// final amplitudes and counts each one.
    void measure_noncollapsing(uint64_t shots);

    QResult m_result;
    S m_state;
};

} // namespace Tavrin3
