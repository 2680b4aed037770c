#pragma once
/// Site tensor of the matrix-product-state simulator, and the contractions and
/// splittings the simulator builds its steps from.
///
/// Matrices here are row-major; bond vectors hold the singular values kept
/// across a bond, in decreasing order. The single value [1.0] stands for the
/// missing bond beyond either end of a chain.

#include <complex>
#include <vector>

#include <Eigen/Core>

namespace Tavrin3 {

using MPSMatrix = Eigen::Matrix<std::complex<double>, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using MPSBond = Eigen::VectorXd;

/// Singular values at or below this are dropped when a pair is split.
constexpr double kMPSTruncation = 1e-9;

/// One complex matrix per value of the physical index of one site (two
/// matrices) or of k contracted neighbouring sites (2^k matrices, the leftmost
/// site the most significant bit of the matrix number). All matrices share one
/// shape: rows = left bond dimension, columns = right bond dimension.
class MPS_Tensor {
public:
    MPS_Tensor() = default;
    explicit MPS_Tensor(std::vector<MPSMatrix> matrices) : data(std::move(matrices)) {}

    /// Multiplies (or divides) every matrix's columns (`by_column`) or rows by
    /// the bond vector. Precondition: the vector is as long as that dimension.
    /// The vector [1.0] leaves the tensor untouched.
    void handle_gamma_by_lambda(const MPSBond& lambda, bool by_column, bool multiply);

    /// The two tensors joined across the bond: matrix i·|right| + j is
    /// left[i]·diag(lambda)·right[j].
    static MPS_Tensor contract(const MPS_Tensor& left, const MPSBond& lambda, const MPS_Tensor& right);

    /// out = sum over k of left[k]·right[k]. Throws std::runtime_error on a
    /// shape or count mismatch, leaving `out` untouched.
    static void contract_2_dimensions(const MPS_Tensor& left, const MPS_Tensor& right, MPSMatrix& out);

    /// Splits a pair tensor (four matrices) into two site tensors and the bond
    /// between them by a singular value decomposition, keeping the singular
    /// values above kMPSTruncation. Fails ("svd  error") when none is kept or
    /// the decomposition is not finite; the outputs are then left as they were.
    static void decompose(const MPS_Tensor& in, MPS_Tensor& left, MPSBond& lambda, MPS_Tensor& right);

    /// Applies G to the physical index: new[k] = sum over m of G(k, m)·data[m].
    /// With `swapped`, G's index reads the two sites of a pair in exchanged
    /// order. An identity G changes nothing.
    void apply_matrix(const MPSMatrix& gate, bool swapped = false);

    std::vector<MPSMatrix> data;
};

/// A thin singular value decomposition m = u diag(values) v^H that keeps only
/// the singular values above kMPSTruncation (in decreasing order).
struct TruncatedSVD {
    Eigen::MatrixXcd u;
    MPSBond values;
    Eigen::MatrixXcd v;
};

/// Decomposes m into `out`. Returns false, leaving `out` as it was, when no
/// singular value is kept or the decomposition is not finite.
bool truncated_svd(const Eigen::MatrixXcd& m, TruncatedSVD& out);

/// Whether the bond vector is the single value 1.0 (no bond to scale by).
bool is_trivial_bond(const MPSBond& lambda);

} // namespace Tavrin3
