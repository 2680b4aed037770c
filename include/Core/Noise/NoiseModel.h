#pragma once
/// The noise of a run: quantum errors per gate kind and qubit (or qubit pair),
/// and read-out tables per measured qubit.

#include <cstddef>
#include <iterator>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "Core/Noise/QuantumError.h"
#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"

namespace Tavrin3 {

/// Kinds of noise operation.
enum NoiseOpType : int32_t {
    BITFLIP_KRAUS_OPERATOR = 0,
    BIT_PHASE_FLIP_OPRATOR = 1,
    DAMPING_KRAUS_OPERATOR = 2,
    DECOHERENCE_KRAUS_OPERATOR = 3,
    DEPHASING_KRAUS_OPERATOR = 4,
    DEPOLARIZING_KRAUS_OPERATOR = 5,
    PHASE_DAMPING_OPRATOR = 6,
};

struct NoiseOpNameEntry {
    NoiseOpType type;
    const char* name;
};

/// Every noise-operation kind with its name, ascending.
inline constexpr NoiseOpNameEntry kNoiseOpNameTable[] = {
    {BITFLIP_KRAUS_OPERATOR, "BITFLIP_KRAUS_OPERATOR"},
    {BIT_PHASE_FLIP_OPRATOR, "BIT_PHASE_FLIP_OPRATOR"},
    {DAMPING_KRAUS_OPERATOR, "DAMPING_KRAUS_OPERATOR"},
    {DECOHERENCE_KRAUS_OPERATOR, "DECOHERENCE_KRAUS_OPERATOR"},
    {DEPHASING_KRAUS_OPERATOR, "DEPHASING_KRAUS_OPERATOR"},
    {DEPOLARIZING_KRAUS_OPERATOR, "DEPOLARIZING_KRAUS_OPERATOR"},
    {PHASE_DAMPING_OPRATOR, "PHASE_DAMPING_OPRATOR"},
};

namespace detail {
constexpr bool noise_op_table_is_dense()
{
    for (std::size_t i = 0; i < std::size(kNoiseOpNameTable); ++i)
        if (kNoiseOpNameTable[i].type != static_cast<NoiseOpType>(i))
            return false;
    return true;
}
} // namespace detail

static_assert(std::size(kNoiseOpNameTable) == 7, "seven noise-operation kinds");
static_assert(detail::noise_op_table_is_dense(), "noise-operation table lists kinds 0..6 in order");

/// Kind -> name of the noise operations.
const std::map<NoiseOpType, std::string>& noise_op_type_names();

/// Errors after a one-qubit gate kind on one qubit (-1: any qubit).
using SingleGateErrorTuple = std::tuple<GateType, int32_t, std::vector<QuantumError>>;
/// Errors after a two-qubit gate kind on an unordered pair, smaller first ((-1, -1): any pair).
using DoubleGateErrorTuple = std::tuple<GateType, int32_t, int32_t, std::vector<QuantumError>>;

/// Which quantum errors follow which gates, and which read-out tables distort
/// which measurements. A value type; copies are independent.
///
/// Lookups take the first matching entry in creation order, so an entry for
/// any qubit created before an entry for one qubit shadows it, and the other
/// way round. Qubit numbers must be below 2^31.
class NoiseModel {
public:
    NoiseModel() = default;

    /// Registers `error` after gates of `type` on `qubits` (every qubit, or
    /// pair, when empty). A two-qubit kind needs no qubits or at least two;
    /// other kinds than one- and two-qubit kinds are refused, and so is an
    /// error that cannot act on the kind's qubits.
    void add_quantum_error(const QuantumError& error, GateType type, Qubits qubits);
    /// The single-kind form for each kind in order; stops at the first refused kind.
    void add_quantum_error(const QuantumError& error, std::vector<GateType> types, Qubits qubits);
    /// The single-kind form with no qubits.
    void add_all_qubit_quantum_error(const QuantumError& error, GateType type);
    /// The single-kind form with no qubits, for each kind in order.
    void add_all_qubit_quantum_error(const QuantumError& error, std::vector<GateType> types);

    /// Stores the read-out table of `qubit` (-1: every qubit without its own
    /// table). The table must be 2 x 2 with entries in [0, 1] and rows summing to 1.
    void add_read_out_error(const ReadOutTable& table, int32_t qubit);
    /// add_read_out_error with the qubit -1.
    void add_all_qubit_read_out_error(const ReadOutTable& table);

    /// True when any gate error or read-out table is registered.
    bool is_enabled() const;

    /// Whether errors follow a gate of `type` on `qubits` (controls first, then targets).
    bool check(GateType type, Qubits qubits) const;
    /// The errors of the first entry matching a gate of `type` on `qubits`.
    std::vector<QuantumError> get_quantum_error(GateType type, const Qubits& qubits) const;
    /// The read-out table of a measurement of `qubit`: its own, else the one for
    /// every qubit, else null.
    const ReadOutTable* find_read_out_error(uint64_t qubit) const;

    void set_single_gate_error(GateType type, const QuantumError& error, const Qubits& qubits);
    void set_double_gate_error(GateType type, const QuantumError& error, const Qubits& qubits);
    void update_error_tuple(GateType type, int32_t qubit, const QuantumError& error);
    void update_error_tuple(GateType type, int32_t first, int32_t second, const QuantumError& error);

    const std::map<GateType, Qubits>& single_gate_qubits() const { return m_single_gate_qubits; }
    const std::map<GateType, Qubits>& double_gate_qubits() const { return m_double_gate_qubits; }
    const std::map<int32_t, ReadOutTable>& read_out_errors() const { return m_read_out_errors; }
    /// Kept and copied with the model; nothing gives it a use.
    bool flag() const { return m_flag; }
    const std::vector<SingleGateErrorTuple>& single_error_tuples() const { return m_single_gate_errors; }
    const std::vector<DoubleGateErrorTuple>& double_error_tuples() const { return m_double_gate_errors; }

private:
    std::map<GateType, Qubits> m_single_gate_qubits;
    std::map<GateType, Qubits> m_double_gate_qubits;
    std::map<int32_t, ReadOutTable> m_read_out_errors;
    bool m_flag = false;
    std::vector<SingleGateErrorTuple> m_single_gate_errors;
    std::vector<DoubleGateErrorTuple> m_double_gate_errors;
};

} // namespace Tavrin3
