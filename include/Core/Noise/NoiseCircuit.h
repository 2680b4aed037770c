#pragma once
/// The noisy program of one shot: a flat copy of a program in which every gate
/// is followed by the errors the noise model attaches to it and every
/// measurement carries the read-out table of its qubit.

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QProgProcessor.h"

namespace Tavrin3 {

/// Builds noisy programs. Each thread has one instance, reached through
/// get_instance; the program it returns stays valid until that thread asks
/// for the next one.
class NoiseCircuit : public QProgProcessor {
public:
    /// The calling thread's instance.
    static NoiseCircuit& get_instance();

    /// Rebuilds m_prog as the noisy copy of `prog` under `model` and returns it.
    /// Error circuits are drawn afresh on every call. QIF and QWHILE programs,
    /// given directly or nested, and Kraus operations in `prog` are refused.
    const QProg& noise_prog(const QProg& prog, const NoiseModel& model);

    void process_gate(const QGate& gate) override;
    void process_measure(const QMeasure& measure) override;

    QProg m_prog;        ///< the noisy program of the current shot
    NoiseModel m_model;  ///< the model of the current shot
};

/// The noisy program of one shot of `prog` under `model` (see NoiseCircuit::noise_prog).
const QProg& generate_noise_prog(const QProg& prog, const NoiseModel& model);

} // namespace Tavrin3
