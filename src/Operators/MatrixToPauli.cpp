/*
 * Decomposes a real square matrix of side 2^n into a weighted sum of Pauli strings over qubits
 * 0..n-1, keeping nonzero weights in QMcoe and the matching strings in QMcir at the same
 * positions. The constructor flattens the matrix once. Each unordered pair of off-diagonal
 * positions with a nonzero entry then adds the strings for that pair's X pattern, and the diagonal
 * adds its I/Z strings last. For string t, convert2PauliOperator puts a Z part on the qubits set
 * in t and an X part where the two indices differ, and every weight is a signed sum of entries
 * divided by 2^n. PauliOperator's matrix constructor checks the shape, then sums the stored pairs
 * into one operator.
 */
#include "Operators/MatrixToPauli.h"

#include <bitset>
#include <cmath>
#include <stdexcept>

#include "Operators/PauliOperator.h"

namespace Tavrin3::HamiltonianPauli {

namespace {

// (-1)^popcount(a AND t)
double parity_sign(uint64_t a, uint64_t t)
{
    // The sign depends only on how many bits a and t share: a=3, t=1 share one bit and give -1,
    // while a=3, t=3 share two and give +1.
    return (std::bitset<64>(a & t).count() & 1U) ? -1.0 : 1.0;
}

// Highest n whose 2^n strings and signs can be sized.
constexpr std::size_t kMaxStringQubits = 30;

} // namespace

MatrixToPauli::MatrixToPauli(const Eigen::MatrixXd& matrix)
{
    matrixDecompositionNew(matrix);
}

std::vector<double> MatrixToPauli::mat2array_d(const Eigen::MatrixXd& matrix) const
{
    // Copies the entries in Eigen's storage order, which is column-major for MatrixXd, so flat
    // index c*rows + r holds row r, column c; the code below therefore reads e[i*d + j] as row j,
    // column i.
    return std::vector<double>(matrix.data(), matrix.data() + matrix.size());
}

std::vector<int> MatrixToPauli::ASCII2BIN(int v) const
{
    std::vector<int> digits;
    while (true) {
        // Digits come least significant first, and the loop stops after pushing the digit for v of
        // -1, 0 or 1, so 6 gives {0,1,1} and 0 gives {0}.
        digits.push_back(v % 2);
        if (v >= -1 && v <= 1)
            break;
        v /= 2;
    }
    return digits;
}

std::pair<std::vector<int>, std::vector<int>> MatrixToPauli::convert2FullBinaryIndex(int n, uint64_t a,
                                                                                     uint64_t b) const
{
    std::vector<int> da = ASCII2BIN(static_cast<int>(a));
    std::vector<int> db = ASCII2BIN(static_cast<int>(b));
    // Pads with high zeros to n digits, then reverses so position k holds bit n-1-k: n=3 with a=6
    // gives {1,1,0}, and b=1 gives {0,0,1}.
    while (static_cast<int>(da.size()) < n)
        da.push_back(0);
    while (static_cast<int>(db.size()) < n)
        db.push_back(0);
    return {std::vector<int>(da.rbegin(), da.rend()), std::vector<int>(db.rbegin(), db.rend())};
}

std::pair<std::vector<PauliTerm>, std::vector<int>> MatrixToPauli::convert2PauliOperator(
    const std::vector<int>& da, const std::vector<int>& db, const std::vector<uint64_t>& qubits) const
{
    // String t picks its letters qubit by qubit: bit q of t decides a Z part, and a difference
    // between the two indices at qubit q decides an X part.
    const std::size_t n = da.size();
    if (n > kMaxStringQubits)
        throw std::length_error("convert2PauliOperator: too many qubits");
    const std::size_t count = std::size_t{1} << n;
    std::vector<PauliTerm> terms(count);
    std::vector<int> signs(count, 1);
    for (std::size_t t = 0; t < count; ++t)
        for (std::size_t k = 0; k < n; ++k) {
            // Position k is the most-significant-first digit, so it belongs to qubits[n-1-k], the
            // qubit matching bit n-1-k of the index.
            const uint64_t q = qubits.at(n - 1 - k);
            const bool differ = da[k] != db.at(k);
            const bool take_b = (t >> (n - 1 - k)) & 1U;
            if (!take_b) {
                terms[t].push_back(differ ? 'X' : 'I', q);
                continue;
            }
            if (differ) {
                // Pushing Z then X onto one qubit lets PauliTerm fold them into Y with a factor i
                // in the term's coefficient, so the string equals the product Z·X on that qubit.
                terms[t].push_back('Z', q);
                terms[t].push_back('X', q);
            } else {
                terms[t].push_back('Z', q);
            }
            // signs[t] ends as -1 raised to the number of qubits where both t and da are 1, the
            // value parity_sign gives; the add2CirAndCoe methods take only .first and compute
            // signs with parity_sign.
            if (da[k] == 1)
                signs[t] = -signs[t];
        }
    return {std::move(terms), std::move(signs)};
}

std::vector<int> MatrixToPauli::convert2Coefficient(const std::vector<int>& da, const std::vector<int>& db) const
{
    (void)db;
    const std::size_t n = da.size();
    if (n > kMaxStringQubits)
        throw std::length_error("convert2Coefficient: too many qubits");
    // Builds the same sign table as convert2PauliOperator, with db taking no part: for n=1 and
    // da={1}, signs is {1,-1}.
    std::vector<int> signs(std::size_t{1} << n, 1);
    for (std::size_t t = 0; t < signs.size(); ++t)
        for (std::size_t k = 0; k < n; ++k)
            if (((t >> (n - 1 - k)) & 1U) && da[k] == 1)
                signs[t] = -signs[t];
    return signs;
}

void MatrixToPauli::append_weights(const std::vector<double>& weights, const std::vector<PauliTerm>& strings)
{
    // Each weight is divided by the number of strings, 2^n, and exact zeros are dropped together
    // with their string so the two lists stay paired; a NaN weight is kept because it compares
    // unequal to zero.
    const double scale = static_cast<double>(weights.size());
    for (std::size_t t = 0; t < weights.size(); ++t)
        if (!(weights[t] == 0.0)) {
            QMcoe.push_back(weights[t] / scale);
            QMcir.push_back(strings[t]);
        }
}

void MatrixToPauli::add2CirAndCoeIJ(std::vector<double>& elements, int i, int j, const std::vector<uint64_t>& qubits)
{
    const int n = static_cast<int>(qubits.size());
    const std::size_t d = std::size_t{1} << n;
    const auto [da, db] = convert2FullBinaryIndex(n, static_cast<uint64_t>(i), static_cast<uint64_t>(j));
    const auto strings = convert2PauliOperator(da, db, qubits).first;
    // u is the entry at flat index i*d+j and v its mirror at j*d+i, and both share the strings
    // with X pattern i XOR j. With d=2, i=0, j=1, w = {u+v, u-v}, giving X with (u+v)/2 and the
    // Z-then-X string with (u-v)/2.
    const double u = elements[static_cast<std::size_t>(i) * d + static_cast<std::size_t>(j)];
    const double v = elements[static_cast<std::size_t>(j) * d + static_cast<std::size_t>(i)];
    std::vector<double> w(d);
    for (std::size_t t = 0; t < d; ++t)
        w[t] = std::fma(u, parity_sign(static_cast<uint64_t>(i), t), v * parity_sign(static_cast<uint64_t>(j), t));
    append_weights(w, strings);
}

void MatrixToPauli::add2CirAndCoeIorJ(std::vector<double>& elements, int i, int j,
                                      const std::vector<uint64_t>& qubits)
{
    const int n = static_cast<int>(qubits.size());
    const std::size_t d = std::size_t{1} << n;
    const auto [da, db] = convert2FullBinaryIndex(n, static_cast<uint64_t>(i), static_cast<uint64_t>(j));
    const auto strings = convert2PauliOperator(da, db, qubits).first;
    const double u = elements[static_cast<std::size_t>(i) * d + static_cast<std::size_t>(j)];
    std::vector<double> w(d);
    for (std::size_t t = 0; t < d; ++t)
        w[t] = u * parity_sign(static_cast<uint64_t>(i), t);
    append_weights(w, strings);
}

void MatrixToPauli::add2CirAndCoeII(std::vector<double>& elements, const std::vector<uint64_t>& qubits)
{
    const int n = static_cast<int>(qubits.size());
    const std::size_t d = std::size_t{1} << n;
    const auto [da, db] = convert2FullBinaryIndex(n, 0, 0);
    const auto strings = convert2PauliOperator(da, db, qubits).first;
    std::vector<double> w(d, 0.0);
    for (std::size_t t = 0; t < d; ++t)
        for (std::size_t j = 0; j < d; ++j)
            w[t] = std::fma(elements[j * d + j], parity_sign(j, t), w[t]);
    append_weights(w, strings);
}

void MatrixToPauli::matrixDecompositionSub(std::vector<double>& elements, int i, int j, uint16_t kind, int unused,
                                           const std::vector<uint64_t>& qubits)
{
    (void)unused;
    switch (kind) {
    case 1: add2CirAndCoeIJ(elements, i, j, qubits); break;
    case 2: add2CirAndCoeIorJ(elements, i, j, qubits); break;
    // Kind 3 swaps i and j so that add2CirAndCoeIorJ reads the single nonzero entry, at flat index
    // j*d+i; kind 0 adds nothing.
    case 3: add2CirAndCoeIorJ(elements, j, i, qubits); break;
    default: break;
    }
}

void MatrixToPauli::matrixDecompositionNew(const Eigen::MatrixXd& matrix)
{
    std::vector<double> e = mat2array_d(matrix);
    const std::size_t d = static_cast<std::size_t>(matrix.rows());
    if (d == 1) {
        // No qubit carries the one index: the entry weights the identity term.
        if (!(e[0] == 0.0)) {
            QMcoe.push_back(e[0]);
            QMcir.emplace_back();
        }
        return;
    }
    // The PauliOperator constructor admits only powers of two, so ceil(log2 d) is exact there: d=8
    // gives n=3 and qubits {0,1,2}.
    const int n = static_cast<int>(std::ceil(std::log2(static_cast<double>(d))));
    std::vector<uint64_t> qubits;
    for (int q = 0; q < n; ++q)
        qubits.push_back(static_cast<uint64_t>(q));
    // Pairs with the same i XOR j yield identical strings, so QMcir can hold repeats;
    // PauliOperator's push_back adds their weights together.
    for (std::size_t i = 0; i + 1 < d; ++i)
        for (std::size_t j = i + 1; j < d; ++j) {
            const bool u = !(e[i * d + j] == 0.0);
            const bool v = !(e[j * d + i] == 0.0);
            const uint16_t kind = u && v ? 1 : (u ? 2 : (v ? 3 : 0));
            matrixDecompositionSub(e, static_cast<int>(i), static_cast<int>(j), kind, 0, qubits);
        }
    // The diagonal runs after every pair, so its I/Z strings come last in QMcir.
    add2CirAndCoeII(e, qubits);
}

} // namespace Tavrin3::HamiltonianPauli

namespace Tavrin3 {

PauliOperator::PauliOperator(const Eigen::MatrixXd& matrix)
{
    const auto rows = static_cast<uint64_t>(matrix.rows());
    // rows & (rows-1) is zero only for powers of two, so a 1x1 matrix passes and a 6x6 one fails;
    // empty and non-square matrices also throw.
    if (matrix.size() == 0 || (rows & (rows - 1)) != 0 || matrix.rows() != matrix.cols())
        throw std::runtime_error("The input matrix is not a 2^n-dimensional square matrix!");
    const HamiltonianPauli::MatrixToPauli decomposition(matrix);
    const auto& weights = decomposition.getQMcoe();
    const auto& strings = decomposition.getQMcir();
    for (std::size_t k = 0; k < weights.size(); ++k)
        push_back(strings[k] * std::complex<double>(weights[k], 0.0));
}

} // namespace Tavrin3
