/*
 * Numeric helpers for the noise code: probability and matrix checks, and the tensor and
 * composition products that build multi-qubit or chained Kraus and Pauli errors. Kraus matrices
 * are flat row-major vectors of complex numbers, 4 entries for one qubit and 16 for two.
 * get_tensor_matrices and get_compose_karus_matrices both form every product of the two lists.
 * They then shrink the result with optimize_karus_matrices, which drops zero matrices and merges
 * matrices that differ only by a positive factor.
 */
#include "Core/Noise/NoiseUtils.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace Tavrin3::NoiseUtils {

namespace {

constexpr const char* kProbsSumMessage = "The sum of probabilities is not equal to 1";
constexpr const char* kMatricesParamMessage = "matrices param error";
constexpr const char* kSizeMessage = "karus matrices size error";

/// Side of a square flat matrix; refuses a length that is not a perfect square.
size_t square_side(size_t length)
{
    // std::sqrt on a double can come out one off for large lengths, and the two loops correct it.
    // For example, 16 gives 4, while 8 gives 2 and throws since 4 != 8.
    auto side = static_cast<size_t>(std::sqrt(static_cast<double>(length)));
    while (side * side > length)
        --side;
    while ((side + 1) * (side + 1) <= length)
        ++side;
    if (side * side != length)
        throw std::runtime_error(kMatricesParamMessage);
    return side;
}

bool near(double a, double b)
{
    return std::abs(a - b) <= kKarusTolerance;
}

bool is_zero_matrix(const KarusMatrix& m)
{
    return std::all_of(m.begin(), m.end(), [](const std::complex<double>& z) {
        return std::abs(z.real()) <= kKarusTolerance && std::abs(z.imag()) <= kKarusTolerance;
    });
}

double largest_modulus(const KarusMatrix& m)
{
    // std::norm is the squared modulus, so the square root is taken once at the end. The -1 start
    // is never returned for the non-zero matrices this is called on.
    double best = -1.0;
    for (const auto& z : m)
        best = std::max(best, std::norm(z));
    return std::sqrt(best);
}

} // namespace

void assert_probs_equal_to_one(const std::vector<double>& probs)
{
    double sum = 0.0;
    for (double p : probs)
        sum += p;
    // The test is negated so that a NaN sum also throws.
    if (!(std::abs(1.0 - sum) <= kKarusTolerance))
        throw std::runtime_error(kProbsSumMessage);
}

bool matrix_equal(const KarusMatrix& a, const KarusMatrix& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!near(a[i].real(), b[i].real()) || !near(a[i].imag(), b[i].imag()))
            return false;
    return true;
}

void unique_vector(std::vector<uint64_t>& values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

bool optimize_karus_matrices(KarusMatrices& matrices)
{
    // Zero matrices contribute nothing to the channel and are dropped. Each kept matrix is divided
    // by its largest modulus, so its biggest entry has modulus 1 and matrix_equal can spot
    // multiples.
    KarusMatrices kept;
    std::vector<double> scales;
    for (auto& m : matrices) {
        if (is_zero_matrix(m))
            continue;
        const double s = largest_modulus(m);
        for (auto& z : m)
            z /= s;
        kept.push_back(std::move(m));
        scales.push_back(s);
    }
    // Matrices equal after normalisation are positive multiples of one
    // another: s_i N and s_j N act as the single operator sqrt(s_i^2 + s_j^2) N.
    for (size_t i = 0; i < kept.size(); ++i) {
        for (size_t j = i + 1; j < kept.size();) {
            if (matrix_equal(kept[i], kept[j])) {
                // For example, 0.6 X and 0.8 X both normalise to X with scales 0.6 and 0.8, and
                // merge to scale 1.0, leaving X alone. j is not advanced after an erase because
                // the next matrix has moved into slot j.
                scales[i] = std::sqrt(scales[i] * scales[i] + scales[j] * scales[j]);
                kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(j));
                scales.erase(scales.begin() + static_cast<std::ptrdiff_t>(j));
            } else {
                ++j;
            }
        }
    }
    for (size_t i = 0; i < kept.size(); ++i)
        for (auto& z : kept[i])
            z *= scales[i];
    matrices = std::move(kept);
    // Always returns true; the caller's list is replaced by the reduced one.
    return true;
}

PauliProbabilities tensor_map(const PauliProbabilities& a, const PauliProbabilities& b)
{
    PauliProbabilities result;
    // Keys are concatenated with a's letter first and their probabilities multiplied. For example,
    // {X: 0.1, I: 0.9} with itself gives XX 0.01, XI 0.09, IX 0.09 and II 0.81. Keys of equal
    // length make every concatenation distinct.
    for (const auto& [ka, pa] : a)
        for (const auto& [kb, pb] : b)
            result[ka + kb] = pa * pb;
    return result;
}

KarusMatrix tensor(const KarusMatrix& a, const KarusMatrix& b)
{
    const size_t da = square_side(a.size());
    const size_t db = square_side(b.size());
    const size_t d = da * db;
    KarusMatrix result(a.size() * b.size());
    // Kronecker product: a's row and column select the high part of each index and b's the low
    // part. For two 2 x 2 inputs, entry (ra*2+rb, ca*2+cb) of the 4 x 4 result is a[ra][ca] *
    // b[rb][cb].
    for (size_t ra = 0; ra < da; ++ra)
        for (size_t ca = 0; ca < da; ++ca)
            for (size_t rb = 0; rb < db; ++rb)
                for (size_t cb = 0; cb < db; ++cb)
                    result[(ra * db + rb) * d + ca * db + cb] = a[ra * da + ca] * b[rb * db + cb];
    return result;
}

KarusMatrices get_tensor_matrices(const KarusMatrices& a, const KarusMatrices& b)
{
    // Only one-qubit matrices may be tensored here, and the results are two-qubit matrices.
    for (const auto* list : {&a, &b})
        for (const auto& m : *list)
            if (m.size() != 4)
                throw std::runtime_error(kSizeMessage);
    KarusMatrices result;
    result.reserve(a.size() * b.size());
    for (const auto& ma : a)
        for (const auto& mb : b)
            result.push_back(tensor(ma, mb));
    optimize_karus_matrices(result);
    return result;
}

uint64_t get_karus_error_qubit_num(const KarusMatrices& matrices)
{
    if (matrices.empty())
        throw std::runtime_error("karus matrices is empty");
    const size_t length = matrices.front().size();
    for (const auto& m : matrices)
        if (m.size() != length)
            throw std::runtime_error(kMatricesParamMessage);
    if (length == 4)
        return 1;
    if (length == 16)
        return 2;
    throw std::runtime_error(kSizeMessage);
}

std::vector<double> get_tensor_probs(const std::vector<double>& p, const std::vector<double>& q)
{
    assert_probs_equal_to_one(p);
    assert_probs_equal_to_one(q);
    if (p.size() != q.size())
        throw std::runtime_error("probs size error");
    std::vector<double> result;
    result.reserve(p.size() * q.size());
    for (double pi : p)
        for (double qj : q)
            result.push_back(pi * qj);
    return result;
}

KarusMatrix operator*(const KarusMatrix& a, const KarusMatrix& b)
{
    if (a.size() != b.size())
        throw std::runtime_error(kMatricesParamMessage);
    const size_t n = square_side(a.size());
    KarusMatrix result(a.size());
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j) {
            std::complex<double> sum = 0.0;
            for (size_t k = 0; k < n; ++k)
                sum += a[n * i + k] * b[n * k + j];
            result[n * i + j] = sum;
        }
    return result;
}

KarusMatrices get_compose_karus_matrices(const KarusMatrices& a, const KarusMatrices& b)
{
    // An empty side returns the other list unchanged and unoptimised. Otherwise every product ma *
    // mb is formed with a's matrix on the left, so a's operator acts after b's.
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    KarusMatrices result;
    result.reserve(a.size() * b.size());
    for (const auto& ma : a)
        for (const auto& mb : b)
            result.push_back(ma * mb);
    optimize_karus_matrices(result);
    return result;
}

bool is_rotation_gate(GateType type)
{
    return type == RX_GATE || type == RY_GATE || type == RZ_GATE || type == CP_GATE;
}

} // namespace Tavrin3::NoiseUtils
