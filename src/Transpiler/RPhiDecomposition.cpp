// X, X1, RZ and CZ onto RPHI and CZ with per-qubit phase frames.

#include "Transpiler/RPhiDecomposition.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Utils/MathConstants.h"

namespace Tavrin3 {

namespace {

using MathConstants::kHalfPi;
using MathConstants::kPi;

/// The frame of qubit q; the frames must cover every qubit that reaches here.
double& frame_of(std::vector<double>& frames, uint64_t q)
{
    // A frame exists only for indices below frames.size(). A higher qubit throws instead of
    // growing the vector.
    if (q >= frames.size())
        throw std::out_of_range(fmt::format("decompose_to_RPhi: no phase frame for qubit {}", q));
    return frames[static_cast<size_t>(q)];
}

} // namespace

// Maps one gate in order, sharing frames across calls. X becomes RPHI(pi) and X1 becomes
// RPHI(pi/2), each at the qubit's current frame. RZ emits no rotation, only shifts the frame, and
// returns an identity on qubit 0. Other kinds throw.
QGate decompose_to_RPhi(const QGate& gate, std::vector<double>& frames, const CzCompensationMap& compensation,
                        const bool& compensate)
{
    switch (gate.gate_type()) {
    case X_GATE: {
        const uint64_t q = gate.qubits().at(0);
        return RPHI(q, kPi, frame_of(frames, q));
    }
    case X1_GATE: {
        const uint64_t q = gate.qubits().at(0);
        return RPHI(q, kHalfPi, frame_of(frames, q));
    }
    case RZ_GATE: {
        const uint64_t q = gate.qubits().at(0);
        // With frame 0, RZ(0.3) followed by X yields RPHI(q, pi, -0.3).
        frame_of(frames, q) -= gate.parameters().at(0);
        return I(0);
    }
    case CZ_GATE: {
        // With compensation, the pair is looked up as (lower, higher). Its first value is
        // subtracted from the lower qubit's frame and its second from the higher's. A missing pair
        // throws, and the CZ itself is returned unchanged.
        if (compensate) {
            const Qubits qubits = gate.qubits();
            const uint64_t a = qubits.at(0), b = qubits.at(1);
            const auto found = compensation.find({std::min(a, b), std::max(a, b)});
            if (found == compensation.end())
                throw std::runtime_error(fmt::format("invaild compensate qubit pair {}, {}", a, b));
            double& low = frame_of(frames, std::min(a, b));
            double& high = frame_of(frames, std::max(a, b));
            low -= found->second.first;
            high -= found->second.second;
        }
        return gate;
    }
    default:
        throw std::runtime_error(fmt::format("decompose_to_RPhi: Not case {}", gate_type_name(gate.gate_type())));
    }
}

} // namespace Tavrin3
