#pragma once
/// A Kraus-channel operation on a list of qubits.

#include <complex>
#include <cstdint>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumCircuit/QuantumGate/QubitLimit.h"

namespace Tavrin3 {

/// Kraus operators as flat row-major lists of complex numbers.
using KarusMatrices = std::vector<std::vector<std::complex<double>>>;

/// Applies a Kraus channel to its qubits; nothing about the matrices is
/// checked here (the noise model checks them). Qubits above kMaxQubitIndex
/// are refused.
class Karus {
public:
    Karus(const Qubits& qubits, const KarusMatrices& karus_matrices)
        : m_qubits(qubits), m_karus_matrices(karus_matrices)
    {
        check_qubit_indices(m_qubits, "Karus");
    }

    Qubits qubits() const { return m_qubits; }
    const KarusMatrices& karus_matrices() const { return m_karus_matrices; }

    Qubits m_qubits;                 ///< in the order the matrices assume
    KarusMatrices m_karus_matrices;
};

} // namespace Tavrin3
