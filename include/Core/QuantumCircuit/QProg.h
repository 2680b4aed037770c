#pragma once
/// The program: gates, circuits, Kraus operations, measurements and nested
/// programs, with qubit and classical-bit caches; QIF and QWHILE programs.

#include <complex>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <iosfwd>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <cstddef>
#include <vector>

#include "Core/QuantumCircuit/CBitConditionExpression.h"
#include "Core/QuantumCircuit/Karus.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProgNode.h"

namespace Tavrin3 {

struct ChipBackend;

/// Branch data of a QIF program: branch i's condition guards operation i.
struct QIfData {
    std::vector<CBitConditionExpression> m_branch_exps;
    /// Keys of the conditions added so far; present while branches are being added.
    std::optional<std::unordered_set<uint64_t>> m_used_keys;
};

/// A program. It is a value: appending copies (or moves) the operand, copying
/// copies everything, the name included. The read-only queries refresh the
/// qubit and classical-bit caches in place.
class QProg {
public:
    static constexpr int32_t kQIfKind = 0;      ///< QIF branch program
    static constexpr int32_t kQWhileKind = 1;   ///< QWHILE loop program
    static constexpr int32_t kOrdinaryKind = 3; ///< ordinary program

    /// Empty ordinary program with a new name.
    QProg();
    /// Empty program whose qubit list starts as 0 .. qubit_count-1.
    explicit QProg(uint64_t qubit_count);
    /// Program holding a copy of the circuit.
    explicit QProg(const QCircuit& circuit);
    /// Program read from KestalIR text, or from the file at that path when
    /// is_file is true. A reading that yields no operation is refused.
    QProg(std::string text, bool is_file);

    QProg(const QProg&) = default;
    QProg(QProg&&) noexcept = default;
    QProg& operator=(const QProg&) = default;
    QProg& operator=(QProg&&) noexcept = default;
    ~QProg() = default;

    QProg& operator<<(const QGate& gate);
    QProg& operator<<(QGate&& gate);
    QProg& operator<<(const QCircuit& circuit);
    QProg& operator<<(QCircuit&& circuit);
    QProg& operator<<(const Karus& karus);
    QProg& operator<<(Karus&& karus);
    QProg& operator<<(const QMeasure& measure);
    QProg& operator<<(QMeasure&& measure);
    QProg& operator<<(const QProg& prog);
    QProg& operator<<(QProg&& prog);

    /// Folds the operations appended since the last refresh into the qubit cache.
    void update_qubits_cache() const;
    /// Size of the register: at least the largest qubit used + 1.
    uint64_t qubits_num() const;
    /// Every qubit used, in first-seen order.
    Qubits qubits() const;
    /// Classical bits written by measurements (nested programs included), first-seen order.
    CBits cbits() const;
    /// Largest classical bit + 1, or 0 without measurements.
    uint64_t cbits_num() const;

    /// For an ordinary program: the operations with circuits flattened into
    /// gates and nested ordinary programs spliced in (QIF and QWHILE programs
    /// stay whole). For a branch or loop program: a copy of its list.
    std::vector<ProgOperation> operations() const;
    /// As operations(), with nested ordinary programs spliced in at every
    /// depth and nested branch or loop programs flattened.
    std::vector<ProgOperation> flatten_operations() const;
    /// A new program (with a new name) of flatten_operations(); a branch or
    /// loop program keeps its name and structure with every body flattened.
    QProg flatten() const;
    /// Every gate, circuits flattened, bodies of every branch and loop included.
    std::vector<QGate> gate_operations(bool two_qubit_only = false) const;
    /// A new circuit of gate_operations(false).
    QCircuit to_circuit() const;
    /// Applies one- and two-qubit gates, in order, to `state` (2^qubits.size()
    /// amplitudes, index bit j = the qubit at local position j). A qubit
    /// missing from `positions` is added at position 0. The program is not read.
    void get_circuit_state(std::vector<std::complex<double>>& state, const std::vector<QGate>& gates,
                           const Qubits& qubits, std::unordered_map<int32_t, int32_t>& positions) const;
    /// The unitary of `gates` over `qubits` as one gate: U4 on one qubit, else
    /// ORACLE on the qubits ascending. Sorts `qubits`. The program is not read.
    QGate generate_operation_oracle(const std::vector<QGate>& gates, Qubits& qubits) const;
    /// A new program of block gates, each on at most n qubits, that together
    /// equal this program's gates, followed by its top-level measurements.
    /// Kraus operations and nested measurements are not carried over.
    QProg collect_nq_blocks(int32_t n) const;
    /// Copies of the top-level measurements.
    std::vector<ProgOperation> get_measure_nodes() const;

    /// Fuses runs of gates into fewer U4 and ORACLE gates in place, with the
    /// default fusion settings; the other operations stay where they are.
    void fusion();
    /// Qubits of the top-level measurements, ascending, without repeats.
    Qubits measure_qubits() const;
    /// Classical bits of the top-level measurements, ascending, without repeats.
    CBits measure_cbits() const;

    /// Moves the k-th smallest used qubit to qubits[k] and the k-th smallest
    /// used classical bit to cbits[k] (measurements and branch conditions
    /// alike). Every number is checked before anything changes.
    QProg& remap(const std::vector<int32_t>& qubits, const std::vector<int32_t>& cbits);
    QProg& remap(std::initializer_list<int32_t> qubits, std::initializer_list<int32_t> cbits);
    /// Replaces the qubits and classical bits that are keys of the maps.
    /// Two keys of one map may not share a value.
    QProg& remap(std::map<uint64_t, uint64_t> qubit_map, std::map<uint64_t, uint64_t> cbit_map);

    /// Layers of operations for drawing. The options map the names of nested
    /// circuits and programs (or "all") to 1 (expand into gates), another
    /// non-zero value (expand one level) or 0 (keep whole). Kraus operations
    /// and operations without qubits are in no layer.
    std::vector<std::vector<QProgOperation>> layers_of_operation(std::map<std::string, int32_t> options) const;
    /// Longest chain of gates over shared qubits; the gates of every branch
    /// and loop body count as if they all ran.
    int64_t depth(bool two_qubit_only = false) const;
    /// Gates by name, one "C" in front per control qubit.
    std::unordered_map<std::string, int32_t> count_ops(bool two_qubit_only = false) const;

    /// KestalIR body of the program; raises max_qubit and max_cbit to every
    /// qubit and classical bit written. Kraus operations become a comment.
    std::string ir_str(uint64_t& max_qubit, uint64_t& max_cbit, uint32_t precision) const;
    /// Complete KestalIR text: QINIT and CREG from the highest qubit and bit written, the body.
    std::string kestalir(uint32_t precision = 8) const;

    /// JSON instruction list of a program of RPhi, CZ, ECHO, IDLE and BARRIER
    /// gates and measurements for the chip `backend`, qubits shifted by
    /// qubit_offset; with separate_layers, RPhi and CZ gates never share a
    /// layer and CZ gates of different groups neither. Sets instruction_duration.
    std::string to_instruction(const ChipBackend& backend, int32_t qubit_offset, bool separate_layers);

    /// Adds a branch to a QIF program; a condition on the same bit set as an
    /// earlier branch is refused while branches are being added.
    void add_condition_branch(const CBitConditionExpression& condition, const QProg& body);
    /// Ends the adding of branches.
    void finished_branch();
    /// The branch conditions of a QIF program.
    std::vector<CBitConditionExpression> branch_exps() const;
    /// Appends collected nodes; QIF and QWHILE nodes become branch and loop programs.
    void from_qprog_nodes(std::vector<QProgNode>& nodes);
    /// A QIF program from a collected QIF block.
    static QProg from_qprog_qifnode(const std::shared_ptr<QIFNode>& node);
    /// A QWHILE program from a collected QWHILE block.
    static QProg from_qprog_qwhilenode(const std::shared_ptr<QWhileNode>& node);

    bool is_qif() const { return m_kind == kQIfKind; }
    bool is_qwhile() const { return m_kind == kQWhileKind; }

    mutable QuantumRegister m_register;
    mutable CBits m_cbits;
    mutable bool m_cbits_cache_valid = false;
    std::vector<ProgOperation> m_operations;
    std::string m_name;
    int64_t instruction_duration = 0;
    int32_t m_kind = kOrdinaryKind;
    std::optional<QIfData> m_if_data;
    std::optional<CBitConditionExpression> m_while_condition;
    /// Set when the program holds classical control flow; the simulators then
    /// measure as they go instead of sampling at the end.
    bool m_control_flow = false;

private:
    struct NoReserve {};
    explicit QProg(NoReserve);
    static QProg body_from_nodes(std::vector<QProgNode>& nodes);
    void append_node(QProgNode& node);
    void invalidate_caches();
    /// Appends an operation as the given alternative of the operation list;
    /// defined beside its only users.
    template <class Alternative, class T>
    QProg& append_operation(T&& operation);
};

/// Writes the text picture of the program.
std::ostream& operator<<(std::ostream& out, const QProg& prog);

} // namespace Tavrin3
