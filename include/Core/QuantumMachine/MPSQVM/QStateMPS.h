#pragma once
/// Matrix-product-state simulator state: one site tensor per qubit position in
/// Vidal's canonical form, with the singular values of every bond between.
///
/// Conventions, shared with the dense state QStateCPU so one program visitor
/// drives both:
/// - amplitude index bit q is qubit q; a probability list over listed qubits
///   has the first listed qubit as bit 0 of its index;
/// - matrices arrive as flat row-major lists of complex doubles;
/// - a matrix over a list of qubits has bit k of its index on the k-th listed
///   qubit, in every member that takes a list and a matrix;
/// - apply_double_gate(_with_control) reads the matrix in the natural order of
///   the gate kind, as the dense state does: CNOT and CU with the first qubit
///   as the high bit (the control), every other kind with it as the low bit;
/// - a controlled matrix acts where every control is 1.
///
/// Gates on two or more qubits act on neighbouring sites: distant qubits are
/// first brought together by neighbour swaps and stay where they were moved;
/// `qubit_order` and `qubit_location` record the placement. Only singular
/// values at or below 1e-9 are dropped; the bond dimension is unbounded.
///
/// Members that take qubits check them once per call (a built chain, qubits
/// below the qubit count, no qubit listed twice, a matrix of the right length)
/// with a failure line and a std::runtime_error before anything changes.
/// Measurements draw from the library's Simulator random engine.

#include <complex>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumMachine/MPSQVM/MPSTensor.h"

namespace Tavrin3 {

class QStateMPS {
public:
    using matrix_t = std::vector<std::complex<double>>;
    using qubits_t = std::vector<uint64_t>;

    QStateMPS() = default;

    // Initialisation.

    /// Keeps a normalised amplitude vector (qubit 0 the lowest index bit) as
    /// the start of the next rebuild; the chain is not touched. An empty
    /// vector only forgets the held one. Fails with "state error" when the
    /// squared norm differs from 1 by more than 1e-6.
    void init_state(uint64_t n, const matrix_t& amplitudes);
    /// Rebuilds a chain of n qubits (only the third argument is read): from the
    /// held vector when there is one (its length must be 2^n), else |0...0>.
    void init_state(uint64_t unused_a, uint64_t unused_b, uint64_t n);
    /// Rebuilds the chain from the held vector, or the all-zero state of the
    /// current qubit count when none is held.
    void init_state();
    /// Copies another state's chain and placement (not its held vector).
    void init_state(const QStateMPS& other);
    /// Replaces the chain by n sites decomposed from M, whose columns read
    /// (value of position 0, ..., value of position n-1, right bond index)
    /// with position 0 the most significant; M's rows are a left bond.
    void init_matrix_state(uint64_t n, const MPSMatrix& m);

    /// Sites first ... last contracted into one tensor with the outer bond
    /// vectors multiplied in (position `first` the most significant bit).
    MPS_Tensor convert_qstate_to_mps_form(uint64_t first, uint64_t last) const;
    /// V·diag(S); a copy of V when S is [1.0].
    static MPSMatrix mul_v_by_s(const MPSMatrix& v, const MPSBond& s);
    /// Has no effect.
    void reset(uint64_t) {}

    // Gates. The GateType argument of the one-qubit forms is not read.

    void apply_single_gate(uint64_t q, const matrix_t& matrix, bool dagger, GateType type);
    void apply_single_gate_with_control(uint64_t q, const qubits_t& controls, const matrix_t& matrix,
                                        bool dagger, GateType type);
    void apply_double_gate(uint64_t q0, uint64_t q1, const matrix_t& matrix, bool dagger, GateType type);
    void apply_double_gate_with_control(uint64_t q0, uint64_t q1, const qubits_t& controls,
                                        const matrix_t& matrix, bool dagger, GateType type);
    /// Any number of qubits (bit k of the matrix on qubits[k]).
    void apply_gate(const qubits_t& qubits, const matrix_t& matrix, bool dagger);
    void apply_control_gate(const qubits_t& targets, const qubits_t& controls, const matrix_t& matrix,
                            bool dagger);

    /// G (2 x 2) on qubit q.
    void execute_one_qubit_gate(uint64_t q, const MPSMatrix& gate);
    /// G (4 x 4, bit 0 on q0) on the pair; q1 is brought next to q0 and stays there.
    void execute_two_qubit_gate(uint64_t q0, uint64_t q1, const MPSMatrix& gate);
    /// G (bit k on qubits[k]) on the listed qubits, gathered into one block first.
    void execute_multi_qubit_gate(const qubits_t& qubits, const MPSMatrix& gate);

    // Moves of qubits along the chain (positions, not qubit numbers).

    /// Exchanges the qubits at two positions (neighbour swaps in between).
    void swap_qubits_location(uint64_t p, uint64_t q);
    /// Moves the qubit at `from` to `to`; those between shift towards `from`.
    void change_qubits_location(uint64_t from, uint64_t to);
    /// Gathers the listed positions, in list order, into the block ending at
    /// the largest of them. `order` tracks the original position of the site
    /// now at each position; `targets` (one entry per listed position) gets
    /// the block's positions.
    void move_qubits_to_right_end(const qubits_t& positions, qubits_t& targets, qubits_t& order);
    /// Moves every qubit q to position q.
    void move_all_qubits_to_sorted_ordering();
    /// Gathers the listed positions (not empty) into a block around their
    /// median, in ascending order of their former positions.
    void centralize_and_sort_qubits(const qubits_t& positions, qubits_t& sorted, qubits_t& centred);

    /// The 2^n amplitudes, qubit 0 the lowest index bit.
    std::vector<std::complex<double>> get_state_vector() const;

    // Measurement, probabilities and expectation values.

    /// Measures qubit q, collapses and renormalises the state.
    bool apply_measure(uint64_t q);
    bool qubit_measure(uint64_t q) { return apply_measure(q); }
    bool measure_one_collapsing(uint64_t q) { return apply_measure(q); }
    /// Measures the listed qubits in list order.
    std::vector<uint64_t> apply_measure(qubits_t qubits);
    /// `shots` rows of outcomes of the listed qubits, each from its own copy;
    /// the amplitudes never change. A negative count is refused (length_error).
    std::vector<std::vector<uint64_t>> measure_all_noncollapsing(qubits_t qubits, int shots);
    /// Probabilities of the listed qubits' values (first listed = bit 0); probs
    /// is resized to 2^k. The state is not changed.
    void pmeasure(const qubits_t& qubits, std::vector<double>& probs) const;
    /// Reduced density matrix of the listed qubits, bit k of its index on the
    /// k-th listed qubit. The state is not changed.
    MPSMatrix density_matrix(const qubits_t& qubits) const;
    /// <Z> of the one listed qubit.
    std::complex<double> expectation_value_pauli(const qubits_t& qubits) const;
    /// <P> for the product of Pauli kinds over positions first ... last: the
    /// kinds go with the list's first entries in reverse order, the `gaps`
    /// trailing positions get I.
    std::complex<double> expectation_value_pauli_internal(const qubits_t& positions,
                                                          const std::vector<GateType>& kinds,
                                                          uint64_t first, uint64_t last, uint64_t gaps) const;
    /// Real part of the matrix form below (a flat row-major matrix).
    double get_expectation_value(qubits_t qubits, const matrix_t& matrix) const;
    /// ||K psi||^2 for K on one or two listed qubits (bit k on qubits[k]).
    std::complex<double> get_expectation_value(const qubits_t& qubits, const MPSMatrix& matrix) const;
    std::complex<double> single_expectation_value(const qubits_t& qubits, const MPSMatrix& matrix) const;
    std::complex<double> double_expectation_value(const qubits_t& qubits, const MPSMatrix& matrix) const;

    /// Amplitude of the basis state named by binary digits, the last one qubit 0.
    std::complex<double> pmeasure_bin_index(const std::string& bits) const;
    std::vector<std::complex<double>> pmeasure_bin_subset(const std::vector<std::string>& list) const;
    /// Amplitude of the basis state with the given (unsigned, 128-bit) index text.
    std::complex<double> pmeasure_dec_index(const std::string& text) const;
    std::vector<std::complex<double>> pmeasure_dec_subset(const std::vector<std::string>& list) const;

    /// Applies Pauli I, X, Y or Z to a site tensor's physical index.
    static void apply_pauli(MPS_Tensor& tensor, GateType kind);
    /// Whether the text is an unsigned integer ("+" once, 0 octal, 0x hex,
    /// apostrophes skipped), and its value modulo 2^128.
    static std::pair<bool, unsigned __int128> parse_unsigned_128(const std::string& text);
    /// The n lowest bits of value, most significant first.
    static std::string to_bit_string(unsigned __int128 value, int64_t n);

    uint64_t qubit_count() const { return qubits_num; }

    matrix_t held_state;
    qubits_t qubit_order;     ///< the qubit at each position
    qubits_t qubit_location;  ///< the position of each qubit
    uint64_t qubits_num = 0;
    bool holding_init_state = false;
    std::vector<MPS_Tensor> gammas;
    std::vector<MPSBond> lambdas; ///< lambdas[i]: the bond between positions i and i+1

private:
    MPSBond left_bond(uint64_t first) const;
    MPSBond right_bond(uint64_t last) const;
    void rebuild_zero_state(uint64_t n);
    void two_site_update(uint64_t a, const MPSMatrix* gate, bool swapped, bool exchange);
    /// G with its first listed qubit as the high bit, on the listed qubits
    /// gathered into one block (list order, left to right).
    void gate_on_block(const qubits_t& msb_first, const MPSMatrix& gate);
    void check_chain(const char* function) const;
    void check_qubits(const qubits_t& qubits, const char* function) const;
    void check_positions(const qubits_t& positions, const char* function) const;
    void sort_if_moved();
};

} // namespace Tavrin3
