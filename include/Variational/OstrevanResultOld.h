#pragma once
/// The concrete circuits a variational circuit generates from a batch of
/// parameter sets, in the batch shape, with expectation values on them.

#include <cstdint>
#include <string>
#include <vector>

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Operators/Hamiltonian.h"
#include "Operators/PauliOperator.h"
#include "Variational/NdArray.h"

namespace Tavrin3 {

/// One circuit per parameter set, row-major over the batch shape, and the
/// values of the last expectation call over all of them. A value type.
///
/// A batch multi-index picks a circuit by NdArrayBase::flat_index (its
/// failures: std::out_of_range for too many entries or no shape,
/// IndexOutOfBoundsException for a partial sum past the element count), then
/// std::out_of_range when no circuit or value sits at that index; each text
/// names the index and the batch shape.
class OstrevanResultOld {
public:
    OstrevanResultOld() = default;

    /// Takes the circuits and sets the batch shape (NdArrayBase::set_dim_size_s
    /// failures, after the circuits are stored).
    void set_data(std::vector<QCircuit>&& circuits, const std::vector<uint64_t>& dim_size_s);
    void set_dim_info(const std::vector<uint64_t>& dim_size_s);

    QCircuit& at(const std::vector<uint64_t>& multi_index);
    /// The value stored for the circuit by the last all-circuit expectation call.
    double expval_at(const std::vector<uint64_t>& multi_index) const;

    /// The expectation value on every circuit, in order (expval_hamiltonian of
    /// the expectation functions: exact without noise, from shots with it);
    /// stored and returned. After a failure the circuits before the failing
    /// one keep their values and the rest hold 0.
    const std::vector<double>& expval_hamiltonian(const Hamiltonian& hamiltonian, uint64_t shots, NoiseModel model,
                                                  uint64_t used_threads, std::string backend);
    const std::vector<double>& expval_pauli_operator(const PauliOperator& op, uint64_t shots, NoiseModel model,
                                                     uint64_t used_threads, std::string backend);
    /// The expectation value on the one circuit at the multi-index; nothing is stored.
    double expval_hamiltonian(const Hamiltonian& hamiltonian, const std::vector<uint64_t>& multi_index,
                              uint64_t shots, NoiseModel model, uint64_t used_threads, std::string backend);
    double expval_pauli_operator(const PauliOperator& op, const std::vector<uint64_t>& multi_index, uint64_t shots,
                                 NoiseModel model, uint64_t used_threads, std::string backend);

    const std::vector<QCircuit>& circuits() const { return m_circuits; }
    const std::vector<double>& expvals() const { return m_expvals; }
    /// The batch shape.
    const NdArrayBase& dims() const { return m_dims; }

private:
    /// Flat index of a batch multi-index naming one of `count` items (`item` names them in the texts).
    uint64_t index_of(const std::vector<uint64_t>& multi_index, std::size_t count, const char* item) const;

    std::vector<QCircuit> m_circuits;
    std::vector<double> m_expvals;
    NdArrayBase m_dims;
};

} // namespace Tavrin3
