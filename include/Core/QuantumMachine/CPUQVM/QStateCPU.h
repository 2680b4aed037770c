#pragma once
/// Dense state vector of the CPU simulator in double (QStateCPU<double>) or
/// single (QStateCPU<float>) precision.
///
/// Amplitude index bit k is qubit k. Matrices always arrive as complex doubles
/// in row-major order; a matrix on several qubits acts with bit k of its index
/// on the k-th listed qubit, for every size and with or without controls.
///
/// Every member that takes qubits checks them once per call before touching
/// any amplitude: a qubit at or beyond the qubit count, repeated targets, or a
/// matrix of the wrong length are refused with a failure line and a
/// std::runtime_error, and the state stays as it was.
///
/// The amplitudes live in one buffer that copies of the state, run results
/// and arrays handed out may share (share_state_vector). A state never writes
/// into a buffer that anything else still refers to: before it changes its
/// amplitudes it takes a buffer of its own, so whatever was shared keeps its
/// values.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/StateKernels.h"

namespace Tavrin3 {

template <class T>
class QStateCPU {
public:
    using amplitude_t = std::complex<T>;
    using state_t = std::vector<amplitude_t>;
    using matrix_t = std::vector<std::complex<double>>;
    using qubits_t = std::vector<uint64_t>;

    /// Most qubits a state can have: 2^63 amplitudes and more cannot be
    /// counted in the 64-bit index arithmetic.
    static constexpr uint64_t kMaxQubits = 62;

    /// No qubit count (0) and no amplitudes until an initialisation.
    QStateCPU() = default;
    /// Qubit count n; no amplitudes are allocated until an initialisation.
    explicit QStateCPU(uint64_t n) : m_qubit_num(n) {}

    uint64_t qubits_num() const { return m_qubit_num; }
    /// Sets the qubit count only; the amplitudes stay as they are.
    void set_qubits_num(uint64_t n) { m_qubit_num = n; }

    /// Restarts the amplitudes: from the held initial state when holding, else
    /// the all-zero basis state of the current qubit count.
    void init_state();
    /// Sets the qubit count; a non-empty `state` (2^n entries) becomes the
    /// amplitudes and the held initial state, an empty one gives the all-zero
    /// basis state and stops holding. A non-empty state whose squared norm
    /// differs from 1 by more than 1e-6 (or is not a number) is refused with a
    /// failure line, and nothing changes.
    void init_state(uint64_t n, const matrix_t& state);
    /// With an empty `matrix`: 2^a amplitudes holding the flattened identity of
    /// dimension floor(sqrt(2^a)). A non-empty `matrix` changes nothing.
    void init_matrix_state(uint64_t a, const matrix_t& matrix);
    /// Stops restarting from the held state (which stays stored).
    void disable_holding_init_state() { m_hold = false; }
    /// In calc-unitary mode the gate members transpose the matrix they are given.
    void is_calc_unitary(bool flag) { m_calc_unitary = flag; }

    /// The amplitudes for reading and writing. When they are shared, the state
    /// first takes a copy of its own. Writes through the reference reach the
    /// state only until it is shared again (share_state_vector, a copy of the
    /// state): after that it takes a new buffer before it changes anything.
    state_t& current_state() { return writable_state(true); }
    const state_t& current_state() const { return m_state ? *m_state : empty_state(); }
    /// The amplitudes for writing: a buffer of the state's own, holding the
    /// current values when keep_values is set, else zeros of the same length
    /// (for a caller that overwrites every entry).
    state_t& writable_state(bool keep_values);
    /// A copy of the amplitudes in complex double.
    std::vector<std::complex<double>> get_state_vector() const;
    /// The amplitudes in complex double, read-only, for a run's result or a
    /// caller that keeps them: the state's own buffer in double precision
    /// (no copy; the state leaves it alone from now on), a widened copy in float.
    std::shared_ptr<const std::vector<std::complex<double>>> share_state_vector() const;

    /// Measures qubit q, collapses the state and returns the outcome. An
    /// outcome of probability 0 is never chosen; a state of zero norm is refused.
    uint64_t apply_measure(uint64_t q);
    /// Measures the listed qubits in order (all are checked first).
    std::vector<uint64_t> apply_measure(qubits_t qubits);
    /// Measures q and flips it back to 0 when the outcome was 1.
    void reset(uint64_t q);
    /// Adds the marginal probabilities of the listed qubits (first listed = bit 0
    /// of the outcome) into probs, which is resized to 2^k entries first.
    void pmeasure(qubits_t& qubits, std::vector<double>& probs);

    /// Workers a loop over `size` amplitudes may use: always 1.
    uint64_t _omp_thread_num(uint64_t size) const;

    // Index helpers: insert a 0 bit at each given position of i.
    static uint64_t _insert(uint64_t i, uint64_t q);
    static uint64_t _insert(uint64_t i, uint64_t a, uint64_t b);
    /// Positions ascending.
    static uint64_t _insert(uint64_t i, uint64_t a, uint64_t b, uint64_t c);
    static uint64_t _insert(uint64_t i, uint64_t a, uint64_t b, uint64_t c, uint64_t d);
    static uint64_t _insert(uint64_t i, uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e);
    /// Sorts the caller's list ascending first.
    static uint64_t _insert(uint64_t i, qubits_t& qubits);
    /// The first `count` positions of an ascending list.
    static uint64_t _insert(const qubits_t& qubits, uint64_t count, uint64_t i);
    /// out[j] = i + sum of 2^qubits[k] over the bits k < count set in j, j < size.
    static void load_index(uint64_t i, uint64_t count, uint64_t* out, uint64_t size, const qubits_t& qubits);

    // One-qubit gates (matrix: 4 entries). The matrix argument is scratch: the
    // dagger edits and the calc-unitary transpose are made in the caller's vector.

    /// Applies a one-qubit gate of the given kind.
    void apply_single_gate(uint64_t q, matrix_t& matrix, bool dagger, GateType type);
    /// Applies a one-qubit gate where every control qubit is 1.
    void apply_single_gate_with_control(uint64_t q, qubits_t& controls, matrix_t& matrix, bool dagger,
                                        GateType type);
    void _single_qubit_normal_unitary(uint64_t q, matrix_t& matrix, bool dagger);
    void _single_qubit_normal_unitary(uint64_t q, qubits_t& controls, matrix_t& matrix, bool dagger);
    void _X(uint64_t q);
    void _X(uint64_t q, qubits_t& controls);
    void _Y(uint64_t q);
    void _Y(uint64_t q, qubits_t& controls);
    void _Z(uint64_t q);
    void _Z(uint64_t q, qubits_t& controls);
    void _S(uint64_t q, bool dagger);
    void _S(uint64_t q, bool dagger, qubits_t& controls);
    void _U1(uint64_t q, matrix_t& matrix, bool dagger);
    void _U1(uint64_t q, matrix_t& matrix, bool dagger, qubits_t& controls);
    void _P(uint64_t q, matrix_t& matrix, bool dagger);
    void _P(uint64_t q, matrix_t& matrix, bool dagger, qubits_t& controls);
    void _RZ(uint64_t q, matrix_t& matrix, bool dagger);
    void _RZ(uint64_t q, matrix_t& matrix, bool dagger, qubits_t& controls);
    void _H(uint64_t q, matrix_t& matrix);
    void _H(uint64_t q, matrix_t& matrix, qubits_t& controls);
    /// Phase e^{i theta} (e^{-i theta} with dagger) on the amplitudes with q = 1.
    void U1(uint64_t q, double theta, bool dagger);
    void P(uint64_t q, double theta, bool dagger);
    /// The matrix in the state's precision.
    std::vector<amplitude_t> convert(const matrix_t& matrix) const;
    /// The transpose of a square row-major matrix (dimension floor(sqrt(length))).
    matrix_t vectorize_matrix(const matrix_t& matrix) const;
    /// Applies the transpose (not conjugated) of the matrix; no dagger, no controls.
    void single_qubit_gate_fusion(uint64_t q, matrix_t& matrix);

    // Two-qubit gates (matrix: 16 entries, first qubit a = low bit of its index).

    void apply_double_gate(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger, GateType type);
    void apply_double_gate_with_control(uint64_t a, uint64_t b, qubits_t& controls, matrix_t& matrix,
                                        bool dagger, GateType type);
    void _double_qubit_normal_unitary(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger);
    void _double_qubit_normal_unitary(uint64_t a, uint64_t b, qubits_t& controls, matrix_t& matrix,
                                      bool dagger);
    void _CNOT(uint64_t a, uint64_t b);
    void _CNOT(uint64_t a, uint64_t b, qubits_t& controls);
    void _CZ(uint64_t a, uint64_t b);
    void _CZ(uint64_t a, uint64_t b, qubits_t& controls);
    void _SWAP(uint64_t a, uint64_t b);
    void _SWAP(uint64_t a, uint64_t b, qubits_t& controls);
    void _CP(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger);
    void _CP(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger, qubits_t& controls);
    void _CR(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger);
    void _CR(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger, qubits_t& controls);
    void _CU(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger);
    void _CU(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger, qubits_t& controls);
    void _iSWAP(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger);
    void _iSWAP(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger, qubits_t& controls);
    void _iSWAP_theta(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger);
    void _iSWAP_theta(uint64_t a, uint64_t b, matrix_t& matrix, bool dagger, qubits_t& controls);
    /// Transposed general kernel, a the low bit.
    void double_qubit_gate_fusion(uint64_t a, uint64_t b, matrix_t& matrix);
    /// Transposed general kernel, the smaller qubit the low bit.
    void triple_qubit_gate_fusion(uint64_t a, uint64_t b, matrix_t& matrix);

    // Gates on any number of qubits (matrix: 4^m entries, bit k on qubits[k]).
    // The qubit list is sorted ascending on return.

    void apply_gate(qubits_t& qubits, matrix_t& matrix, bool dagger);
    void apply_control_gate(qubits_t& qubits, const qubits_t& controls, matrix_t& matrix, bool dagger);
    void _three_qubit_gate(qubits_t& qubits, matrix_t& matrix, bool dagger, const qubits_t& controls);
    void _four_qubit_gate(qubits_t& qubits, matrix_t& matrix, bool dagger, const qubits_t& controls);
    void _five_qubit_gate(qubits_t& qubits, matrix_t& matrix, bool dagger, const qubits_t& controls);
    /// Whether the processor runs the AVX2 kernels (asked once, then cached).
    static bool is_supported_avx2();

    // Blocks of gates (qubits distinct and below the qubit count; bit k of a
    // matrix index on qubits[k]). Refused like the other members otherwise.

    /// Diagonal matrix on up to five qubits, given by its 2^m diagonal entries.
    void apply_diagonal(const qubits_t& qubits, const matrix_t& diagonal);
    /// Monomial matrix on up to five qubits: the new amplitude of row r is
    /// phases[r] times the old one of column source[r] (source a permutation).
    void apply_monomial(const qubits_t& qubits, const std::vector<uint8_t>& source, const matrix_t& phases);
    /// Ops on up to six qubits applied in order, group by group, in one pass.
    void apply_gate_sequence(const qubits_t& qubits, const std::vector<Kernels::LocalOp>& ops);

    /// Squared norm of K applied to the state (one or two qubits, the first
    /// listed the low bit of K's index); the state is unchanged.
    double get_expectation_value(qubits_t qubits, matrix_t& matrix);

private:
    void check_ready(const char* function) const;
    void check_qubit(uint64_t q, const char* function) const;
    uint64_t control_mask(const qubits_t& controls, const char* function) const;
    bool check_two(uint64_t a, uint64_t b, uint64_t mask, const char* function) const;
    uint64_t block_qubits(const qubits_t& qubits, std::size_t most, const char* function) const;
    void dense_gate(qubits_t& qubits, std::size_t m, const matrix_t& matrix, bool dagger,
                    const qubits_t& controls, const char* function);
    void transpose_in_place(matrix_t& matrix) const;
    uint64_t measure_checked(uint64_t q);
    /// For the kernels that write.
    Kernels::StateView<T> view() { return {writable_state(true).data(), m_qubit_num}; }
    /// For the kernels that only read (probabilities, image norms): no copy is
    /// taken, and the kernel must not write through the view.
    Kernels::StateView<T> read_view() const
    {
        return {const_cast<amplitude_t*>(current_state().data()), m_qubit_num};
    }
    /// Makes the amplitudes a buffer of the state's own of 2^n entries for the
    /// caller to overwrite: the present one when it is unshared and of that
    /// length (false: old values), else a new one of zeros (true).
    bool restart_buffer(uint64_t n, const char* function);
    static const state_t& empty_state();

    uint64_t m_qubit_num = 0;
    bool m_calc_unitary = false;
    bool m_hold = false;
    /// Null until the first initialisation.
    std::shared_ptr<state_t> m_state;
    state_t m_init_state;
};

extern template class QStateCPU<double>;
extern template class QStateCPU<float>;

} // namespace Tavrin3
