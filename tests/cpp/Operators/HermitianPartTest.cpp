#include "Operators/HermitianPart.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Operators/Expectation.h"
#include "Operators/OperatorTestSupport.h"

namespace Tavrin3 {
namespace {

using cd = std::complex<double>;
using HamiltonianPauli::PauliTerm;
using TestSupport::Mat;
using TestSupport::Vec;

std::vector<cd> to_vector(const Vec& v)
{
    return std::vector<cd>(v.data(), v.data() + v.size());
}

// P in for the term's letters (coefficient left out), one basis state at a
// time from the letters' textbook action: X|b> = |1-b>, Y|0> = i|1>,
// Y|1> = -i|0>, Z|b> = (-1)^b |b>. Qubits beyond the vector hold |0>.
std::vector<cd> letters_applied(const PauliTerm& term, const std::vector<cd>& in)
{
    std::vector<cd> out(in.size());
    for (uint64_t i = 0; i < in.size(); ++i) {
        cd factor = 1.0;
        uint64_t j = i;
        bool outside = false;
        for (const auto& [q, letter] : term.pauli_map()) {
            const bool one = q < 64 && ((i >> q) & 1) != 0;
            if (letter.is_X() || letter.is_Y()) {
                if (q >= 64) {
                    outside = true;
                    break;
                }
                j ^= uint64_t{1} << q;
            }
            if (letter.is_Y())
                factor *= one ? cd(0, -1) : cd(0, 1);
            if (letter.is_Z() && one)
                factor = -factor;
        }
        if (!outside && j < in.size())
            out[j] += factor * in[i];
    }
    return out;
}

cd overlap(const std::vector<cd>& a, const std::vector<cd>& b)
{
    cd s = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i)
        s += std::conj(a[i]) * b[i];
    return s;
}

bool has_letters(const PauliTerm& term)
{
    return std::any_of(term.pauli_map().begin(), term.pauli_map().end(),
                       [](const auto& letter) { return !letter.second.is_I(); });
}

// A random operator on qubits 0 .. span - 1 with complex coefficients: `terms`
// strings of 0 to 4 letters (I included), so identity terms, Y terms and
// letters on the highest qubits all occur.
PauliOperator random_operator(std::mt19937_64& rng, uint64_t span, int terms)
{
    std::uniform_int_distribution<uint64_t> qubit(0, span - 1);
    std::uniform_int_distribution<int> letter(0, 3), count(0, 4);
    std::uniform_real_distribution<double> part(-1.0, 1.0);
    PauliOperator op;
    for (int t = 0; t < terms; ++t) {
        std::string text;
        std::vector<uint64_t> used;
        const int letters = std::min<int>(count(rng), static_cast<int>(span));
        while (static_cast<int>(used.size()) < letters) {
            const uint64_t q = qubit(rng);
            if (std::find(used.begin(), used.end(), q) != used.end())
                continue;
            used.push_back(q);
            text += (text.empty() ? "" : " ") + std::string(1, "IXYZ"[letter(rng)]) + std::to_string(q);
        }
        op += PauliOperator(PauliTerm(text, cd(part(rng), part(rng))));
    }
    return op;
}

// Everything the helpers give on one amplitude vector, against the
// letter-by-letter reference: O' in, Re <in|O'|in>, and every term's
// <in|P|in>, alone and through expval_pauli_term.
void expect_matches_letters(const PauliOperator& op, const std::vector<cd>& in)
{
    std::vector<cd> want(in.size());
    double energy = 0.0;
    for (const auto& term : op.terms()) {
        const std::vector<cd> p_in = letters_applied(term, in);
        for (std::size_t i = 0; i < in.size(); ++i)
            want[i] += term.coef().real() * p_in[i];
        // A term without letters reads its coefficient's real part.
        energy += term.coef().real() * (has_letters(term) ? overlap(in, p_in).real() : 1.0);
        const cd value = overlap(in, p_in);
        const cd got = pauli_string_expectation(term, in);
        EXPECT_NEAR(got.real(), value.real(), 1e-12) << term.to_string_without_I(false);
        EXPECT_NEAR(got.imag(), value.imag(), 1e-12) << term.to_string_without_I(false);
        const double want_term = term.coef().real() * (has_letters(term) ? value.real() : 1.0);
        EXPECT_NEAR(expval_pauli_term(in, term, 1, cd(1.0, 0.0)), want_term, 1e-12) << term.to_string_without_I(false);
    }
    std::vector<cd> got;
    apply_hermitian_part(op, in, got);
    ASSERT_EQ(got.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(std::abs(got[i] - want[i]), 0.0, 1e-12) << "amplitude " << i;
    EXPECT_NEAR(hermitian_part_expectation(op, in), energy, 1e-12);
}

// Small states against dense matrices of Kronecker products: O' (real parts
// of the coefficients) and every Pauli string.
TEST(HermitianPartTest, MatchesDenseReference)
{
    for (const int n : {1, 2, 3, 6}) {
        SCOPED_TRACE(testing::Message() << n << " qubits");
        std::mt19937_64 rng(300 + static_cast<uint64_t>(n));
        PauliOperator op = random_operator(rng, static_cast<uint64_t>(n), 25);
        op += PauliOperator(PauliTerm("", cd(0.4, -2.0)));
        op += PauliOperator(PauliTerm("Y0", cd(0.0, 1.5))); // no real part: reads nothing
        const Vec psi = TestSupport::random_state(n, rng);
        const std::vector<cd> amps = to_vector(psi);

        Mat hermitian = Mat::Zero(psi.size(), psi.size());
        for (const auto& term : op.terms()) {
            const Mat p = TestSupport::dense_term(PauliTerm(term) * (1.0 / term.coef()), n);
            hermitian += term.coef().real() * p;
            const cd want = (psi.adjoint() * p * psi)(0, 0);
            const cd got = pauli_string_expectation(term, amps);
            EXPECT_NEAR(std::abs(got - want), 0.0, 1e-12) << term.to_string_without_I(false);
            // Under a phase, as expval_pauli_term offers it.
            const cd phase = std::polar(1.0, 0.7);
            if (has_letters(term)) {
                EXPECT_NEAR(expval_pauli_term(amps, term, 1, phase), term.coef().real() * (phase * want).real(), 1e-12)
                    << term.to_string_without_I(false);
            }
        }
        const Vec want = hermitian * psi;
        std::vector<cd> got;
        apply_hermitian_part(op, amps, got);
        for (Eigen::Index i = 0; i < psi.size(); ++i)
            EXPECT_NEAR(std::abs(got[static_cast<std::size_t>(i)] - want[i]), 0.0, 1e-12) << "amplitude " << i;
        EXPECT_NEAR(hermitian_part_expectation(op, amps), (psi.adjoint() * want)(0, 0).real(), 1e-12);
    }
}

// States of several chunks, where a flip pairs amplitudes of different
// chunks, with states from both machines and from a seeded normal draw; the
// terms reach up to two qubits beyond the state.
TEST(HermitianPartTest, ChunkedStatesMatchLetterByLetter)
{
    struct Case {
        uint64_t seed;
        int qubits;
        int terms;
        int machine; // 0: random state, 1: CPUQVM<double>, 2: CPUQVM<float>
    };
    const Case cases[] = {{11, 4, 30, 0}, {12, 12, 30, 0}, {13, 13, 40, 1}, {14, 14, 40, 2}, {15, 14, 20, 0}};
    for (const auto& k : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << k.seed << ", " << k.qubits << " qubits");
        std::mt19937_64 rng(k.seed);
        const PauliOperator op = random_operator(rng, static_cast<uint64_t>(k.qubits) + 2, k.terms);
        std::vector<cd> amps;
        if (k.machine == 0) {
            amps = to_vector(TestSupport::random_state(k.qubits, rng));
        } else {
            std::uniform_real_distribution<double> angle(-3.0, 3.0);
            QCircuit c;
            for (int layer = 0; layer < 2; ++layer) {
                for (uint64_t q = 0; q < static_cast<uint64_t>(k.qubits); ++q)
                    c << RY(q, angle(rng)) << RZ(q, angle(rng));
                for (uint64_t q = 0; q + 1 < static_cast<uint64_t>(k.qubits); ++q)
                    c << CNOT(q, q + 1);
            }
            if (k.machine == 1) {
                CPUQVM<double> qvm;
                qvm.run(QProg(c), 1);
                amps = qvm.result().m_amplitudes;
            } else {
                CPUQVM<float> qvm;
                qvm.run(QProg(c), 1);
                amps = qvm.result().m_amplitudes;
            }
        }
        expect_matches_letters(op, amps);
    }
}

// Letters beyond the vector act on |0>, up to qubits of 64 and more; vectors
// of one entry or none.
TEST(HermitianPartTest, LettersBeyondTheState)
{
    std::mt19937_64 rng(21);
    const std::vector<cd> amps = to_vector(TestSupport::random_state(3, rng));
    const PauliOperator op(std::vector<std::string>{"Z0 Z5", "X1 X4", "Y3", "Z100", "X100", "Z2 Z70", "I9", "Y0 Y1"},
                           std::vector<cd>{0.5, 2.0, 3.0, cd(0.25, 1.0), 7.0, -1.5, 0.75, -0.5});
    expect_matches_letters(op, amps);
    // The flipping terms fall away: what is left is Z0, Z2, the letterless
    // terms and Y0 Y1.
    const auto z = [&](uint64_t q) {
        double s = 0.0;
        for (uint64_t i = 0; i < amps.size(); ++i)
            s += (((i >> q) & 1) ? -1.0 : 1.0) * std::norm(amps[i]);
        return s;
    };
    const double y0y1 = -0.5 * overlap(amps, letters_applied(PauliTerm("Y0 Y1", 1.0), amps)).real();
    EXPECT_NEAR(hermitian_part_expectation(op, amps), 0.5 * z(0) + 0.25 - 1.5 * z(2) + 0.75 + y0y1, 1e-12);

    for (const std::vector<cd>& tiny : {std::vector<cd>{cd(0.6, 0.8)}, std::vector<cd>{}}) {
        SCOPED_TRACE(testing::Message() << tiny.size() << " amplitudes");
        std::vector<cd> out(5, cd(9.0, 9.0));
        apply_hermitian_part(op, tiny, out);
        EXPECT_EQ(out.size(), tiny.size());
        const double letterless = 0.25 + 0.75;
        const double z_terms = tiny.empty() ? 0.0 : 0.5 - 1.5;
        EXPECT_NEAR(hermitian_part_expectation(op, tiny), letterless + z_terms, 1e-15);
        EXPECT_EQ(pauli_string_expectation(PauliTerm("X0", 1.0), tiny), cd(0.0, 0.0));
    }
}

} // namespace
} // namespace Tavrin3
