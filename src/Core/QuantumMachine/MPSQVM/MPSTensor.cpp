/*
 * Implements tensor operations on the sites of a matrix product state; an MPS_Tensor keeps one
 * matrix per physical value, two for a site and four for a contracted pair. A two-site update runs
 * three steps: contract folds the bond weights into the left site and multiplies every pair of
 * matrices; apply_matrix mixes the four matrices by a gate; decompose splits them back into two
 * sites and a new bond through truncated_svd. handle_gamma_by_lambda scales rows or columns by a
 * bond's values.
 */
#include "Core/QuantumMachine/MPSQVM/MPSTensor.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "Utils/EigenDecompositions.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

// A gate is skipped as the identity only when every entry's squared distance
// from it is below this: what rounding leaves, not a real rotation.
constexpr double kIdentityNorm = 1e-24;

bool is_identity(const MPSMatrix& g)
{
    if (g.rows() != g.cols())
        return false;
    for (Eigen::Index r = 0; r < g.rows(); ++r)
        for (Eigen::Index c = 0; c < g.cols(); ++c) {
            const double n2 = std::norm(g(r, c));
            if (r == c) {
                // A diagonal entry fails when its squared distance from 1 exceeds 1e-24 times its
                // squared size capped at 1; 1 + 1e-13 gives 1e-26 and passes, while 0 always
                // fails.
                if (std::norm(g(r, c) - 1.0) > kIdentityNorm * std::min(n2, 1.0))
                    return false;
            } else if (n2 > kIdentityNorm) {
                // An off-diagonal entry of 1e-11 squares to 1e-22 and fails here.
                return false;
            }
        }
    return true;
}

} // namespace

bool truncated_svd(const Eigen::MatrixXcd& m, TruncatedSVD& out)
{
    Eigen::JacobiSVD<Eigen::MatrixXcd> svd(m, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const Eigen::VectorXd& values = svd.singularValues();
    Eigen::Index kept = 0;
    // Eigen returns singular values in decreasing order, so the kept ones form a leading prefix; a
    // NaN value also ends the loop.
    while (kept < values.size() && values[kept] > kMPSTruncation)
        ++kept;
    // On false, out is left untouched, and both callers in this code report the failure.
    if (kept == 0 || !values.allFinite() || !svd.matrixU().allFinite() || !svd.matrixV().allFinite())
        return false;
    out.u = svd.matrixU().leftCols(kept);
    out.values = values.head(kept);
    out.v = svd.matrixV().leftCols(kept);
    return true;
}

bool is_trivial_bond(const MPSBond& lambda) { return lambda.size() == 1 && lambda[0] == 1.0; }

void MPS_Tensor::handle_gamma_by_lambda(const MPSBond& lambda, bool by_column, bool multiply)
{
    if (is_trivial_bond(lambda) || data.empty() || data[0].rows() == 0 || data[0].cols() == 0)
        return;
    const Eigen::Index rows = data[0].rows();
    const Eigen::Index cols = data[0].cols();
    for (auto& m : data) {
        for (Eigen::Index r = 0; r < rows; ++r)
            for (Eigen::Index c = 0; c < cols; ++c) {
                // All matrices are taken to share data[0]'s shape; by_column scales column c by
                // lambda[c], otherwise row r by lambda[r].
                const double s = lambda[by_column ? c : r];
                if (multiply)
                    m(r, c) *= s;
                else
                    m(r, c) /= s;
            }
    }
}

MPS_Tensor MPS_Tensor::contract(const MPS_Tensor& left, const MPSBond& lambda, const MPS_Tensor& right)
{
    MPS_Tensor scaled = left;
    // Works on a copy, so left is unchanged; the bond's weights go onto the columns of the left
    // site.
    scaled.handle_gamma_by_lambda(lambda, true, true);
    MPS_Tensor result;
    result.data.reserve(scaled.data.size() * right.data.size());
    // The left index runs outer and the right inner, so two single sites give matrices in the
    // order 00, 01, 10, 11, with the left site as the high bit.
    for (const auto& l : scaled.data)
        for (const auto& r : right.data)
            result.data.emplace_back(l * r);
    return result;
}

void MPS_Tensor::contract_2_dimensions(const MPS_Tensor& left, const MPS_Tensor& right, MPSMatrix& out)
{
    if (left.data.empty() || right.data.empty() || left.data[0].cols() != right.data[0].rows())
        throw std::runtime_error("left_columns != right_rows");
    if (left.data.size() != right.data.size())
        throw std::runtime_error("left_size != right_size");
    out = MPSMatrix::Zero(left.data[0].rows(), right.data[0].cols());
    for (std::size_t k = 0; k < left.data.size(); ++k)
        out.noalias() += left.data[k] * right.data[k];
}

void MPS_Tensor::decompose(const MPS_Tensor& in, MPS_Tensor& left, MPSBond& lambda, MPS_Tensor& right)
{
    const Eigen::Index dl = in.data[0].rows();
    const Eigen::Index dr = in.data[0].cols();
    // Rows read (left value, left bond), columns (right value, right bond).
    Eigen::MatrixXcd block(2 * dl, 2 * dr);
    // Comma initialisation fills row by row: data[0] top-left, data[1] top-right, data[2]
    // bottom-left, data[3] bottom-right.
    block << in.data[0], in.data[1], in.data[2], in.data[3];

    TruncatedSVD svd;
    if (!truncated_svd(block, svd))
        report_failure(FailurePlaces::kMPSDecompose, "svd  error");

    // The count k of kept singular values becomes the new bond width: the halves of U are dl x k
    // and the halves of V^H are k x dr.
    left.data = {svd.u.topRows(dl), svd.u.bottomRows(dl)};
    lambda = std::move(svd.values);
    const Eigen::MatrixXcd vh = svd.v.adjoint();
    right.data = {vh.leftCols(dr), vh.rightCols(dr)};
}

void MPS_Tensor::apply_matrix(const MPSMatrix& gate, bool swapped)
{
    if (is_identity(gate))
        return;
    // Exchanging data[1] and data[2] around the product makes the gate act with the pair's two
    // indices exchanged; the second swap restores the tensor's own order.
    if (swapped)
        std::swap(data[1], data[2]);
    std::vector<MPSMatrix> result;
    result.reserve(static_cast<std::size_t>(gate.rows()));
    // Result k is the sum over m of gate(k, m) * data[m], skipping zero entries; data needs at
    // least gate.cols() matrices.
    for (Eigen::Index k = 0; k < gate.rows(); ++k) {
        MPSMatrix sum = MPSMatrix::Zero(data[0].rows(), data[0].cols());
        for (Eigen::Index m = 0; m < gate.cols(); ++m)
            if (gate(k, m) != 0.0)
                sum.noalias() += gate(k, m) * data[static_cast<std::size_t>(m)];
        result.push_back(std::move(sum));
    }
    data = std::move(result);
    if (swapped)
        std::swap(data[1], data[2]);
}

} // namespace Tavrin3
