#pragma once
/// Gate kernels of the dense state vector, as free function templates over
/// the amplitude precision T (float or double, explicitly instantiated).
///
/// Conventions shared by every kernel:
/// - amplitude index bit k is qubit k (qubit 0 is the least significant bit);
/// - a matrix arrives as complex doubles in row-major order; in the float
///   instance every entry is rounded to complex float and all arithmetic is
///   done in float;
/// - a matrix on several qubits acts with bit k of its row/column index on the
///   k-th qubit of the list it is given with (the two-qubit kernels: the
///   first qubit is the low bit);
/// - `controls` is a bit mask: the gate acts only on the amplitudes whose
///   control bits are all 1 (0 means no control).
///
/// Kernels never raise and check nothing: the callers (the QStateCPU members)
/// keep every qubit below `qubits`, the targets distinct and apart from the
/// controls, and pass the matrix length the kernel reads.

#include <complex>
#include <cstddef>
#include <cstdint>

namespace Tavrin3::Kernels {

/// The amplitudes of an n-qubit register: 2^qubits contiguous values.
template <class T>
struct StateView {
    std::complex<T>* data;
    uint64_t qubits;
};

using Complex = std::complex<double>;

// One target qubit q.

/// General 2x2 matrix m[4]: a0' = m0 a0 + m1 a1, a1' = m2 a0 + m3 a1.
template <class T>
void one_qubit_matrix(StateView<T> s, uint64_t q, const Complex* m, uint64_t controls);
/// Pauli X: exchanges the amplitude pair.
template <class T>
void one_qubit_x(StateView<T> s, uint64_t q, uint64_t controls);
/// Pauli Y: a0' = -i a1, a1' = i a0.
template <class T>
void one_qubit_y(StateView<T> s, uint64_t q, uint64_t controls);
/// Pauli Z: a1' = -a1.
template <class T>
void one_qubit_z(StateView<T> s, uint64_t q, uint64_t controls);
/// S (a1' = i a1) or its adjoint (a1' = -i a1).
template <class T>
void one_qubit_s(StateView<T> s, uint64_t q, bool adjoint, uint64_t controls);
/// Phase on the 1 branch: a1' = a1 * phase.
template <class T>
void one_qubit_phase(StateView<T> s, uint64_t q, Complex phase, uint64_t controls);
/// Diagonal: a0' = a0 * d0, a1' = a1 * d1.
template <class T>
void one_qubit_diagonal(StateView<T> s, uint64_t q, Complex d0, Complex d1, uint64_t controls);
/// Hadamard: a0' = (a0 + a1) c, a1' = (a0 - a1) c with c the nearest T to 1/sqrt 2.
template <class T>
void one_qubit_hadamard(StateView<T> s, uint64_t q, uint64_t controls);

// Two target qubits a (low bit of the matrix index) and b, a != b.
// Group of four: A0 (a=0,b=0), A1 (a=1), A2 (b=1), A3 (both 1).

/// General 4x4 matrix m[16]: Ak' = ((m[4k] A0 + m[4k+1] A1) + m[4k+2] A2) + m[4k+3] A3.
template <class T>
void two_qubit_matrix(StateView<T> s, uint64_t a, uint64_t b, const Complex* m, uint64_t controls);
/// CNOT with control a and target b: A1 and A3 exchanged.
template <class T>
void two_qubit_cnot(StateView<T> s, uint64_t a, uint64_t b, uint64_t controls);
/// CZ: A3' = -A3.
template <class T>
void two_qubit_cz(StateView<T> s, uint64_t a, uint64_t b, uint64_t controls);
/// SWAP: A1 and A2 exchanged.
template <class T>
void two_qubit_swap(StateView<T> s, uint64_t a, uint64_t b, uint64_t controls);
/// Controlled phase: A3' = A3 * phase.
template <class T>
void two_qubit_phase(StateView<T> s, uint64_t a, uint64_t b, Complex phase, uint64_t controls);
/// Controlled 2x2 block u[4] = (u00, u01, u10, u11) on the pair (A1, A3), a the control.
template <class T>
void two_qubit_controlled_block(StateView<T> s, uint64_t a, uint64_t b, const Complex* u,
                                uint64_t controls);
/// Exchange with phases: A2' = e21 A1, A1' = e12 A2.
template <class T>
void two_qubit_exchange(StateView<T> s, uint64_t a, uint64_t b, Complex e21, Complex e12,
                        uint64_t controls);
/// Partial exchange: A2' = m5 A2 + m6 A1, A1' = m9 A2 + m10 A1.
template <class T>
void two_qubit_partial_exchange(StateView<T> s, uint64_t a, uint64_t b, Complex m5, Complex m6,
                                Complex m9, Complex m10, uint64_t controls);

// Any number of target qubits.

/// Dense 2^m x 2^m matrix u (row-major, 4^m entries) on qubits[0..m), bit k
/// of the matrix index on qubits[k]; with `adjoint` its conjugate transpose
/// is applied instead. Each new amplitude is the sum over the column index in
/// ascending order, starting from the first product. m up to 5 uses
/// fixed-size kernels on the stack; larger m takes a scratch matrix from the
/// heap once per call.
template <class T>
void dense_matrix(StateView<T> s, const uint64_t* qubits, std::size_t m, const Complex* u,
                  bool adjoint, uint64_t controls);

/// Diagonal matrix d (2^m entries) on qubits[0..m), bit k of the entry index
/// on qubits[k]: each amplitude times its entry, formed as the dense kernel
/// forms the one product that is not zero. Amplitudes whose entry is exactly
/// 1 are not touched. m up to 5.
template <class T>
void diagonal_matrix(StateView<T> s, const uint64_t* qubits, std::size_t m, const Complex* d,
                     uint64_t controls);

/// Monomial matrix (one entry per row and column) on qubits[0..m): the new
/// amplitude of row r is phase[r] times the old one of column source[r].
/// Rows whose phase is exactly 1 are copied, not multiplied, and rows with
/// source[r] == r and phase 1 are not touched. m up to 5; source a permutation.
template <class T>
void monomial_matrix(StateView<T> s, const uint64_t* qubits, std::size_t m, const uint8_t* source,
                     const Complex* phase, uint64_t controls);

/// One gate of a sequence that gate_sequence applies group by group. Its bits
/// are local: bit k of a group index is the k-th qubit of the sequence.
struct LocalOp {
    enum class Kind : uint8_t {
        /// Dense 2^width x 2^width matrix m, row-major; each new amplitude the
        /// sum over the columns in ascending order, from the first product.
        Matrix,
        /// Row r takes column source[r] times m[r]; exact 1s are copies.
        Monomial,
    };
    Kind kind = Kind::Matrix;
    uint8_t width = 1;   ///< 1 or 2 local bits
    uint8_t a = 0;       ///< local bit of matrix bit 0
    uint8_t b = 0;       ///< local bit of matrix bit 1 (width 2)
    uint8_t control = 0; ///< local bits that must all be 1 where the op acts
    uint8_t source[4] = {0, 1, 2, 3};
    Complex m[16] = {};
};

/// Applies ops[0..count) in order to qubits[0..m) (m up to 6) in one pass:
/// every group of 2^m amplitudes is read once, all ops act on it in turn, and
/// it is written back. Each op does the arithmetic it describes on every
/// amplitude; only the order in which groups are visited differs from
/// applying the ops one after another.
template <class T>
void gate_sequence(StateView<T> s, const uint64_t* qubits, std::size_t m, const LocalOp* ops,
                   std::size_t count, uint64_t controls);

// Measurement.

/// Probabilities of qubit q being 0 and 1: each a sum over the amplitude pairs
/// in ascending order, accumulated in double from squared magnitudes in T.
template <class T>
void branch_probabilities(StateView<T> s, uint64_t q, double& p0, double& p1) noexcept;

/// Keeps the branch `outcome` (0 or 1) of qubit q, every amplitude of it
/// multiplied by `factor` rounded to T, and sets the other branch to 0.
template <class T>
void collapse(StateView<T> s, uint64_t q, uint64_t outcome, double factor) noexcept;

/// For every amplitude index j in ascending order adds its squared magnitude
/// to probs[r], where bit t of r is bit qubits[t] of j (k listed qubits,
/// probs holding 2^k entries).
template <class T>
void add_marginals(StateView<T> s, const uint64_t* qubits, std::size_t k, double* probs) noexcept;

/// Squared norm of the state with the one-qubit matrix m[4] applied to qubit
/// q, or the two-qubit matrix m[16] to (a, b), without changing the state:
/// the image amplitudes are formed as the matrix kernels form them and their
/// squared magnitudes summed in ascending index order, in double.
template <class T>
double one_qubit_image_norm(StateView<T> s, uint64_t q, const Complex* m) noexcept;
template <class T>
double two_qubit_image_norm(StateView<T> s, uint64_t a, uint64_t b, const Complex* m) noexcept;

/// Squared magnitude in T, re*re + im*im, +infinity when either part is infinite.
template <class T>
T squared_magnitude(const std::complex<T>& a) noexcept;

/// Sum of the squared magnitudes in ascending index order, accumulated in double.
template <class T>
double total_probability(const std::complex<T>* data, std::size_t count) noexcept;

} // namespace Tavrin3::Kernels
