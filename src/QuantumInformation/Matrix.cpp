/*
 * Keeps a dense matrix of T as a flat vector in column-major order, with a kind tag set at
 * construction. Products and Kronecker products build new matrices tagged COMPUTED_MATRIX, and
 * multiplication reuses the storage in place through Eigen maps. convert expands a gate acting on
 * some qubits into a full matrix over a given qubit ordering by permuting index bits. Only
 * Matrix<std::complex<double>> is instantiated.
 */
#include "QuantumInformation/Matrix.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>

namespace Tavrin3::QuantumInformation {

namespace {

// Joins the message pieces into the text of a single runtime_error.
[[noreturn]] void raise(std::initializer_list<const char*> pieces)
{
    std::ostringstream ss;
    for (const char* p : pieces)
        ss << p;
    throw std::runtime_error(ss.str());
}

} // namespace

template <class T>
Matrix<T>::Matrix(size_t rows, size_t cols, int32_t kind) : m_kind(kind)
{
    reset(rows, cols);
}

template <class T>
void Matrix<T>::reset(size_t rows, size_t cols)
{
    m_rows = rows;
    m_cols = cols;
    // All entries are reset to zero; the old contents are discarded even when the size is
    // unchanged.
    m_entries.assign(rows * cols, T(0));
}

template <class T>
T Matrix<T>::get(size_t row, size_t col) const
{
    // Out-of-range indices read as zero rather than failing.
    if (row >= m_rows || col >= m_cols)
        return T(0);
    // Column-major: entry (row, col) is at col*rows+row, e.g. (1,2) of a 3x3 matrix is index 7.
    return m_entries[col * m_rows + row];
}

// Computes this*other; the column-major storage matches Eigen's default layout, so the maps view
// the entries without copying them.
template <class T>
Matrix<T> Matrix<T>::matrix_multply_on_left(const Matrix& other) const
{
    if (m_cols != other.m_rows)
        raise({"Error.\n", "\t<Code Pos> MatrixInterface matrix_multply_on_left\n",
               "\t<Request> col_total() == other.row_total() \n",
               "\t<Problem>Here,col_total() != other.row_total()\n"});
    using Dense = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;
    Matrix result(m_rows, other.m_cols, COMPUTED_MATRIX);
    const Eigen::Index r = static_cast<Eigen::Index>(m_rows), k = static_cast<Eigen::Index>(m_cols);
    const Eigen::Index c = static_cast<Eigen::Index>(other.m_cols);
    // noalias holds because result is a fresh matrix that neither operand overlaps, which lets
    // Eigen write the product straight into it.
    Eigen::Map<Dense>(result.data(), r, c).noalias() =
        Eigen::Map<const Dense>(data(), r, k) * Eigen::Map<const Dense>(other.data(), k, c);
    return result;
}

template <class T>
Matrix<T> Matrix<T>::kron(const Matrix& other) const
{
    // Entry (p,q) of this scales a whole copy of other placed at rows p*other.rows and columns
    // q*other.cols; for two 2x2 inputs, this(1,0)*other(0,1) lands at (2,1).
    Matrix result(m_rows * other.m_rows, m_cols * other.m_cols, COMPUTED_MATRIX);
    for (size_t q = 0; q < m_cols; ++q)
        for (size_t p = 0; p < m_rows; ++p) {
            const T a = get(p, q);
            for (size_t j = 0; j < other.m_cols; ++j)
                for (size_t i = 0; i < other.m_rows; ++i)
                    result.set(i + p * other.m_rows, j + q * other.m_cols, a * other.get(i, j));
        }
    return result;
}

template <class T>
Matrix<T> Matrix<T>::scaled(const T& z) const
{
    Matrix result = *this;
    for (auto& v : result.m_entries)
        v *= z;
    return result;
}

template <class T>
Matrix<T> Matrix<T>::convert(const Matrix& gate, const std::vector<size_t>& gate_qubits, const std::vector<size_t>& order)
{
    if (gate_qubits.empty())
        raise({"Error: ", "\t<Code Pos> : MatrixInterface Matrix::convert\n",
               "\t<Requirement>: The input param self shouldn't be 0.\n", "\t<Problem>: Here, it's 0.\n"});
    if (order.empty())
        raise({"Error: ", "\t<Code Pos> : MatrixInterface Matrix::convert\n",
               "\t<Requirement>: The input param target shouldn't be 0.\n", "\t<Problem>: Here, it's 0.\n"});

    // P = the gate's qubits, then the other ordered qubits; X = gate (x) identity.
    std::vector<size_t> p = gate_qubits;
    for (size_t q : order)
        if (std::find(gate_qubits.begin(), gate_qubits.end(), q) == gate_qubits.end())
            p.push_back(q);
    const size_t n = order.size();
    // extra counts the qubits in order beyond the gate's; the identity acts on those low bits.
    const size_t extra = n > gate_qubits.size() ? n - gate_qubits.size() : 0;
    const size_t dim = size_t(1) << n;
    // Two full indices are joined by the gate only when their extra low bits agree, which this
    // mask tests.
    const size_t low_mask = (size_t(1) << extra) - 1;

    // Bit of each P position inside an index over `order` (order[0] most significant).
    std::vector<int> source_bit(p.size(), -1);
    for (size_t k = 0; k < p.size(); ++k) {
        const auto it = std::find(order.begin(), order.end(), p[k]);
        if (it != order.end())
            source_bit[k] = static_cast<int>(n - 1 - static_cast<size_t>(it - order.begin()));
    }
    // rearranged maps each index over order to the index over P, moving each qubit's bit to its P
    // position. Example: gate_qubits {2}, order {0,2}: P is {2,0}, so the two bits swap and index
    // 1 maps to 2.
    std::vector<size_t> rearranged(dim, 0);
    for (size_t i = 0; i < dim; ++i) {
        size_t r = 0;
        for (size_t k = 0; k < p.size() && k < n; ++k)
            if (source_bit[k] >= 0 && ((i >> source_bit[k]) & 1U) != 0)
                r |= size_t(1) << (n - 1 - k);
        rearranged[i] = r;
    }

    Matrix result(dim, dim, COMPUTED_MATRIX);
    for (size_t j = 0; j < dim; ++j) {
        const size_t c = rearranged[j];
        for (size_t i = 0; i < dim; ++i) {
            const size_t r = rearranged[i];
            // Pairs whose identity bits differ stay zero; otherwise the gate entry comes from the
            // top bits, e.g. with extra 1, r=2 reads gate row 1.
            if ((r & low_mask) == (c & low_mask))
                result.set(i, j, gate.get(r >> extra, c >> extra));
        }
    }
    return result;
}

template <class T>
Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic> Matrix<T>::to_eigen() const
{
    using Dense = Eigen::Matrix<T, Eigen::Dynamic, Eigen::Dynamic>;
    return Eigen::Map<const Dense>(data(), static_cast<Eigen::Index>(m_rows), static_cast<Eigen::Index>(m_cols));
}

// The member definitions live only in this file, so this is the one element type other translation
// units can link against.
template class Matrix<std::complex<double>>;

} // namespace Tavrin3::QuantumInformation
