#pragma once
/// Expansion of a real 2^n x 2^n matrix into weighted Pauli strings.

#include <cstdint>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "Operators/PauliTerm.h"

namespace Tavrin3::HamiltonianPauli {

/// Weighted Pauli strings of a real matrix: every non-zero off-diagonal entry
/// (or mirrored pair) gives 2^n strings, the diagonal the strings of Z
/// letters. Weight k belongs to string k; each string carries a power of i.
class MatrixToPauli {
public:
    /// Precondition: a square matrix whose dimension is a power of two.
    explicit MatrixToPauli(const Eigen::MatrixXd& matrix);

    const std::vector<double>& getQMcoe() const { return QMcoe; }
    const std::vector<PauliTerm>& getQMcir() const { return QMcir; }

    /// The entries in storage order, column by column.
    std::vector<double> mat2array_d(const Eigen::MatrixXd& matrix) const;
    /// Binary digits of v, lowest first.
    std::vector<int> ASCII2BIN(int v) const;
    /// The n-digit lists of a and b, most significant first.
    std::pair<std::vector<int>, std::vector<int>> convert2FullBinaryIndex(int n, uint64_t a, uint64_t b) const;
    /// The 2^n strings of |a><b| and their signs.
    std::pair<std::vector<PauliTerm>, std::vector<int>> convert2PauliOperator(const std::vector<int>& da,
                                                                             const std::vector<int>& db,
                                                                             const std::vector<uint64_t>& qubits) const;
    /// The signs of convert2PauliOperator alone.
    std::vector<int> convert2Coefficient(const std::vector<int>& da, const std::vector<int>& db) const;

    void add2CirAndCoeII(std::vector<double>& elements, const std::vector<uint64_t>& qubits);
    void add2CirAndCoeIJ(std::vector<double>& elements, int i, int j, const std::vector<uint64_t>& qubits);
    void add2CirAndCoeIorJ(std::vector<double>& elements, int i, int j, const std::vector<uint64_t>& qubits);
    /// kind 1: the pair i, j; kind 2: the entry i, j; kind 3: the entry j, i.
    void matrixDecompositionSub(std::vector<double>& elements, int i, int j, uint16_t kind, int unused,
                                const std::vector<uint64_t>& qubits);
    void matrixDecompositionNew(const Eigen::MatrixXd& matrix);

private:
    void append_weights(const std::vector<double>& weights, const std::vector<PauliTerm>& strings);

    std::vector<double> QMcoe;
    std::vector<PauliTerm> QMcir;
};

} // namespace Tavrin3::HamiltonianPauli
