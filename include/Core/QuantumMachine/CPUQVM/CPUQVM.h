#pragma once
/// The state-vector machine: runs programs for a number of shots under a
/// noise model on a dense state in double or single precision.

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "Core/QuantumMachine/QResult.h"
#include "Core/QuantumMachine/SharedAmplitudes.h"
#include "Core/QuantumMachine/QuantumState.h"

namespace Tavrin3 {

/// Runs programs on QStateCPU<T>. One machine is used by one thread at a
/// time; machines on different threads draw from their threads' own engines.
///
/// Programs above 10 qubits, and circuits given to evolve above 17 qubits and
/// 1000 gates, are first grouped into gates on at most four qubits, when that
/// grouping is exact for them (see block_prepass_applies).
template <class T>
class CPUQVM : public QuantumState<QStateCPU<T>> {
public:
    using amplitudes_t = std::vector<std::complex<T>>;

    CPUQVM() = default;

    /// Runs `prog` for `shots` shots under `model` and fills the result. When
    /// every measurement is terminal and there is no noise, the state evolves
    /// once and the shots are sampled from it; otherwise every shot restarts
    /// the state (from the held initial state, if one was loaded).
    void run(QProg prog, uint64_t shots, NoiseModel model = NoiseModel());

    /// Applies a circuit to the current amplitudes; no reset, noise or shots.
    amplitudes_t& evolve(const QCircuit& circuit);
    /// Replaces the current amplitudes by `amplitudes` (same length), then evolve(circuit).
    amplitudes_t& evolve(const QCircuit& circuit, const amplitudes_t& amplitudes);

    /// A copy of the result of the last run. Its amplitudes are shared with the
    /// machine, not copied; they never change when the machine runs again.
    QResult result() const { return this->m_result; }
    /// The current amplitudes, writable. Right after a run they are still
    /// shared with the result, so this first takes a copy for the state; read
    /// them through state().current_state() on a const machine to avoid it.
    amplitudes_t& current_state() { return this->m_state.current_state(); }

    /// Switches the block grouping of large programs and circuits (on by default).
    void set_block_prepass(bool enabled) { m_block_prepass = enabled; }
    bool block_prepass() const { return m_block_prepass; }

private:
    /// The run's amplitudes for its result: the state's own buffer in double,
    /// a widened copy in float (see m_widened). Amplitudes from which no
    /// outcome can be drawn (NaN, infinite, all zero) are refused with a
    /// failure line instead.
    SharedAmplitudes share_usable_amplitudes();

    bool m_block_prepass = true;
    /// In float, the buffer of the last result's widened copy. A run writes
    /// its copy into it again when nothing else holds it (the result lets go
    /// of its amplitudes at the start of a run), sparing a large state a fresh
    /// allocation and its page faults every run.
    std::shared_ptr<std::vector<std::complex<double>>> m_widened;
};

/// Whether grouping into blocks leaves a program's outcome unchanged: an
/// ordinary program without branches, loops or Kraus operations whose gates
/// all act on one or two distinct qubits with a unitary matrix, in which no
/// gate acts on a qubit after its measurement, under a model without gate
/// errors (read-out tables are allowed).
bool block_prepass_applies(const QProg& prog, const NoiseModel& model);

/// The same for a circuit's flattened gates.
bool block_prepass_applies(const std::vector<QGate>& gates);

extern template class CPUQVM<double>;
extern template class CPUQVM<float>;

} // namespace Tavrin3
