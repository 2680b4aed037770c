/*
 * A batch of circuits laid out in an N-dimensional shape, with optional expectation values for
 * each circuit. set_data stores the circuits and the shape. at and expval_at map a multi-index to
 * a flat position through the shape, then check it against the stored circuits or values. The
 * batch expval_* calls fill m_expvals with one value per circuit, which expval_at then reads. The
 * single-index expval_* calls compute one circuit's value and store nothing.
 */
#include "Variational/OstrevanResultOld.h"

#include <stdexcept>
#include <utility>

#include "Core/QuantumCircuit/QProg.h"
#include "Operators/Expectation.h"

namespace Tavrin3 {

namespace {

// index_of compares these names by address, so callers must pass these constants themselves.
constexpr const char* kCircuits = "circuit";
constexpr const char* kExpectationValues = "expectation value";

} // namespace

void OstrevanResultOld::set_data(std::vector<QCircuit>&& circuits, const std::vector<uint64_t>& dim_size_s)
{
    m_circuits = std::move(circuits);
    m_dims.set_dim_size_s(dim_size_s);
}

void OstrevanResultOld::set_dim_info(const std::vector<uint64_t>& dim_size_s)
{
    m_dims.set_dim_size_s(dim_size_s);
}

// Applies two checks: the shape's own non-strict bound, then flat < count. For shape {2,3} with 5
// circuits, index {1,2} gives flat 5 and is refused here, with the batch shape in the message.
uint64_t OstrevanResultOld::index_of(const std::vector<uint64_t>& multi_index, std::size_t count,
                                     const char* item) const
{
    const uint64_t flat = m_dims.flat_index(multi_index, "OTRResult: batch index");
    if (flat >= count) {
        std::string text = "vector: OTRResult: batch index " + index_text(multi_index) + " names " + item + " " +
                           std::to_string(flat) + ", but there are " + std::to_string(count) + " (batch shape " +
                           dims_text(m_dims.dims()) + ")";
        // The hint is added only when no values exist, that is, before any batch call or after one
        // over an empty batch.
        if (m_expvals.empty() && item == kExpectationValues)
            text += "; expval_at reads the values of the last expval_hamiltonian or expval_pauli_operator call "
                    "over all circuits";
        throw std::out_of_range(text);
    }
    return flat;
}

QCircuit& OstrevanResultOld::at(const std::vector<uint64_t>& multi_index)
{
    return m_circuits[index_of(multi_index, m_circuits.size(), kCircuits)];
}

double OstrevanResultOld::expval_at(const std::vector<uint64_t>& multi_index) const
{
    return m_expvals[index_of(multi_index, m_expvals.size(), kExpectationValues)];
}

const std::vector<double>& OstrevanResultOld::expval_hamiltonian(const Hamiltonian& hamiltonian, uint64_t shots,
                                                                 NoiseModel model, uint64_t used_threads,
                                                                 std::string backend)
{
    // Forwards the Hamiltonian's Pauli form to the batch PauliOperator overload.
    return expval_pauli_operator(hamiltonian.paulis(), shots, std::move(model), used_threads, std::move(backend));
}

const std::vector<double>& OstrevanResultOld::expval_pauli_operator(const PauliOperator& op, uint64_t shots,
                                                                    NoiseModel model, uint64_t used_threads,
                                                                    std::string backend)
{
    // Clearing first means an empty batch leaves no values from an earlier call.
    m_expvals.clear();
    if (m_circuits.empty())
        return m_expvals;
    // If one evaluation throws, the entries from that circuit onward stay 0.
    m_expvals.assign(m_circuits.size(), 0.0);
    // One expectation value per circuit, each with its own warnings.
    for (std::size_t i = 0; i < m_circuits.size(); ++i)
        m_expvals[i] = Tavrin3::expval_pauli_operator(QProg(m_circuits[i]), op, shots, model, used_threads, backend);
    // The reference is to the member, so its contents change on the next batch call.
    return m_expvals;
}

double OstrevanResultOld::expval_hamiltonian(const Hamiltonian& hamiltonian, const std::vector<uint64_t>& multi_index,
                                             uint64_t shots, NoiseModel model, uint64_t used_threads,
                                             std::string backend)
{
    return expval_pauli_operator(hamiltonian.paulis(), multi_index, shots, std::move(model), used_threads,
                                 std::move(backend));
}

double OstrevanResultOld::expval_pauli_operator(const PauliOperator& op, const std::vector<uint64_t>& multi_index,
                                                uint64_t shots, NoiseModel model, uint64_t used_threads,
                                                std::string backend)
{
    // Evaluates only this circuit and leaves m_expvals as it was.
    const QCircuit& circuit = at(multi_index);
    return Tavrin3::expval_pauli_operator(QProg(circuit), op, shots, std::move(model), used_threads,
                                          std::move(backend));
}

} // namespace Tavrin3
