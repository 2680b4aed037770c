#include "QuantumInformation/Unitary.h"

#include <algorithm>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Utils/Failure.h"

namespace Tavrin3::QuantumInformation {

namespace {

// Largest unitary built: its dense form holds 4^14 complex doubles (4 GiB).
constexpr uint64_t kMaxUnitaryQubits = 14;

} // namespace

Unitary::Unitary(const QCircuit& circuit, SystemType)
{
    const Qubits qubits = circuit.qubits();
    const uint64_t n = qubits.empty() ? 0 : *std::max_element(qubits.begin(), qubits.end()) + 1;
    if (n > kMaxUnitaryQubits)
        TAVRIN_FAIL("Unitary",
                       failure_message("the unitary of a circuit on ", n, " qubits is too large."));
    const Eigen::Index dim = Eigen::Index{1} << n;
    m_matrix.resize(dim, dim);
    if (n == 0) {
        m_matrix.insert(0, 0) = 1;
        return;
    }
    std::vector<Eigen::Triplet<std::complex<double>>> entries;
    std::vector<std::complex<double>> basis(static_cast<std::size_t>(dim), 0);
    CPUQVM<double> machine;
    for (Eigen::Index c = 0; c < dim; ++c) {
        basis[static_cast<std::size_t>(c)] = 1;
        machine.init_state(basis);
        basis[static_cast<std::size_t>(c)] = 0;
        const auto& column = machine.evolve(circuit);
        for (Eigen::Index r = 0; r < dim; ++r)
            if (column[static_cast<std::size_t>(r)] != std::complex<double>(0))
                entries.emplace_back(r, c, column[static_cast<std::size_t>(r)]);
    }
    m_matrix.setFromTriplets(entries.begin(), entries.end());
}

Eigen::MatrixXcd Unitary::to_eigen() const
{
    return Eigen::MatrixXcd(m_matrix);
}

} // namespace Tavrin3::QuantumInformation
