#pragma once
/// The matrix value of the quantum-information classes: explicit row and
/// column totals, a kind tag and entries that read as 0 until set.

#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <Eigen/Core>

namespace Tavrin3::QuantumInformation {

/// What a matrix holds.
enum MatrixKind : int32_t {
    UNITARY_MATRIX = 2,   ///< the unitary of a Unitary
    FILLED_MATRIX = 4,    ///< a square matrix filled entry by entry (gate matrices, identities)
    COMPUTED_MATRIX = 5,  ///< a computed result (products, expansions) or an empty matrix
};

/// Entries are held densely, column by column: every matrix the library
/// builds sets all of its entries, so absent and zero entries read alike.
template <class T>
class Matrix {
public:
    Matrix() = default;
    /// rows x cols zeros of the given kind.
    Matrix(size_t rows, size_t cols, int32_t kind);

    size_t row_total() const { return m_rows; }
    size_t col_total() const { return m_cols; }
    int32_t kind() const { return m_kind; }
    void set_kind(int32_t kind) { m_kind = kind; }
    /// Sets both totals; every entry reads as 0 afterwards.
    void reset(size_t rows, size_t cols);

    /// The entry, 0 outside the totals.
    T get(size_t row, size_t col) const;
    /// Sets an entry inside the totals.
    void set(size_t row, size_t col, const T& value) { m_entries[col * m_rows + row] = value; }
    /// Column-major storage (row_total x col_total).
    T* data() { return m_entries.data(); }
    const T* data() const { return m_entries.data(); }

    /// this x other; refuses mismatched totals.
    Matrix matrix_multply_on_left(const Matrix& other) const;
    /// this (x) other, other's index being the low part.
    Matrix kron(const Matrix& other) const;
    /// Every entry multiplied by z.
    Matrix scaled(const T& z) const;
    /// The matrix of a gate on `gate_qubits` (first qubit most significant)
    /// expanded onto `order` (order[0] most significant), identity elsewhere.
    static Matrix convert(const Matrix& gate, const std::vector<size_t>& gate_qubits, const std::vector<size_t>& order);

    /// Dense copy.
    Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> to_eigen() const;

protected:
    std::vector<T> m_entries;
    size_t m_rows = 0;
    size_t m_cols = 0;
    int32_t m_kind = COMPUTED_MATRIX;
};

/// A matrix meant to be square; adds nothing.
template <class T>
class SquareMatrix : public Matrix<T> {
public:
    using Matrix<T>::Matrix;
    SquareMatrix() = default;
    SquareMatrix(const Matrix<T>& m) : Matrix<T>(m) {}
};

extern template class Matrix<std::complex<double>>;

} // namespace Tavrin3::QuantumInformation
