/*
 * Applies Pauli terms and operators to vectors of complex amplitudes. evolve_state_by_pauli_term
 * adds coef·phase·P·in into out using the masks from pauli_masks: X and Y letters flip index bits,
 * Y and Z letters give a sign from the parity of the index, and each Y adds a factor -i.
 * evolve_state_by_pauli_operator repeats that for every stored term, while the _v1 variant builds
 * the dense matrix and multiplies. The single-qubit X, Y and Z helpers check the register size,
 * then run the CPU kernels on the state in place.
 */
#include "Operators/PauliEvolve.h"

#include <iostream>

#include <Eigen/Core>

#include "PauliMasks.h"
#include "Utils/BitIndex.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/StateKernels.h"
#include "Operators/PauliMatrix.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

using cd = std::complex<double>;

void check_length(std::size_t n, const char* function)
{
    // Sizes 0 and 1 pass; any other size must be a power of two, which the index masks assume.
    if (n >= 2 && (n & (n - 1)) != 0)
        TAVRIN_FAIL(function,
                       failure_message("amplitude count ", n, " is not a power of two."));
}

} // namespace

void evolve_state_by_pauli_term(const std::vector<cd>& in, const HamiltonianPauli::PauliTerm& term,
                                std::vector<cd>& out, uint64_t used_threads, cd initial_phase)
{
    (void)used_threads;
    const std::size_t n = in.size();
    check_length(n, "evolve_state_by_pauli_term");
    if (out.size() < n)
        TAVRIN_FAIL("evolve_state_by_pauli_term",
                       failure_message("output of ", out.size(), " amplitudes is shorter than the input of ", n, "."));
    const auto m = HamiltonianPauli::pauli_masks(term);
    const cd c = term.coef();
    const bool flips = m.flip != 0 || m.flip_beyond_64;
    // No flip and no sign means the identity, so the input is added scaled by the coefficient
    // alone.
    if (!flips && m.sign == 0) {
        for (std::size_t i = 0; i < n; ++i)
            out[i] += c * in[i];
        return;
    }
    // phi is initial_phase times (-i) raised to the number of Y letters.
    const cd phi = HamiltonianPauli::times_minus_i_power(m.y_count, initial_phase);
    if (flips) {
        // A flip that leaves the vector maps every amplitude outside it.
        if (!HamiltonianPauli::flips_stay_inside(m, n))
            return;
        // Each iteration updates one index and its flip partner, each from the other's input,
        // giving out[k] += c·phi·(-1)^popcount(k&sign)·in[k XOR flip]. For a lone Y, flip=sign=1
        // and phi=-i, so out[0] += -i·in[1] and out[1] += i·in[0].
        for (uint64_t i = 0; i < n / 2; ++i) {
            const uint64_t i0 = Utils::insert_zero_bit(i, m.highest_flip);
            const uint64_t i1 = i0 ^ m.flip;
            const cd a = phi * in[i1];
            const cd b = phi * in[i0];
            out[i0] += c * (HamiltonianPauli::index_sign(i0, m.sign) * a);
            out[i1] += c * (HamiltonianPauli::index_sign(i1, m.sign) * b);
        }
        return;
    }
    // Terms without flips keep every index and only negate amplitudes whose index has odd overlap
    // with the sign mask.
    for (uint64_t i = 0; i < n; ++i)
        out[i] += c * (HamiltonianPauli::index_sign(i, m.sign) * (phi * in[i]));
}

void evolve_state_by_pauli_operator(const std::vector<cd>& in, const PauliOperator& op, std::vector<cd>& out)
{
    check_length(in.size(), "evolve_state_by_pauli_operator");
    // resize keeps amplitudes already in out, so the terms add onto them; pass an empty or zeroed
    // vector to get op·in alone.
    out.resize(in.size(), cd(0.0, 0.0));
    for (const auto& entry : op.term_map())
        evolve_state_by_pauli_term(in, entry.second, out, 1, cd(1.0, 0.0));
}

std::vector<cd> evolve_state_by_pauli_operator_v1(const std::vector<cd>& in, const PauliOperator& op)
{
    const Eigen::MatrixXcd mat = transPauliOperatorToMatrix(op);
    // The state length must equal the dense matrix side, 2^(largest qubit index + 1).
    if (static_cast<Eigen::Index>(in.size()) != mat.rows())
        TAVRIN_FAIL("evolve_state_by_pauli_operator_v1",
                       failure_message("state of ", in.size(), " amplitudes does not match the operator's matrix of ",
                                       mat.rows(), " rows."));
    Eigen::VectorXcd v(mat.rows());
    for (std::size_t i = 0; i < in.size(); ++i)
        v[static_cast<Eigen::Index>(i)] = in[i];
    // Writes the operator, state, matrix, its transpose and the vector to standard output before
    // the product is taken.
    std::cout << "pauli_operator:\n" << op.to_string_without_I(false) << "\n";
    std::cout << "state:\n";
    for (const auto& a : in)
        std::cout << "(" << a.real() << "," << a.imag() << "),";
    std::cout << "\n";
    std::cout << "mat:\n" << mat << "\n";
    std::cout << "mat.T:\n" << mat.transpose() << "\n";
    std::cout << "vec:" << v << "\n";
    Eigen::VectorXcd r = Eigen::VectorXcd::Zero(mat.rows());
    r.noalias() += mat * v;
    return std::vector<cd>(r.data(), r.data() + in.size());
}

void add_y_phase(uint64_t n, std::complex<double>& c)
{
    // Multiplies c in place by (-i)^(n mod 4); n=1 turns 1 into -i, and n=4 leaves c as it was.
    c = HamiltonianPauli::times_minus_i_power(n, c);
}

} // namespace Tavrin3

namespace {

using cd = std::complex<double>;

// The state as a kernel view, after checking that it holds exactly the
// 2^qubit_num amplitudes of a register containing `qubit`.
Tavrin3::Kernels::StateView<double> pauli_target(std::vector<cd>& state, uint64_t qubit_num, uint64_t qubit,
                                                 const char* function)
{
    // qubit_num is held to 1..63 so that 1 << qubit_num fits in 64 bits, and the state must have
    // exactly that many amplitudes.
    if (qubit_num < 1 || qubit_num > 63 || qubit >= qubit_num || state.size() != (std::size_t{1} << qubit_num))
        TAVRIN_FAIL(function,
                                Tavrin3::failure_message("state of ", state.size(), " amplitudes does not fit qubit ",
                                                         qubit, " of ", qubit_num, " qubits."));
    return {state.data(), qubit_num};
}

} // namespace

void X_evolove(std::vector<cd>& state, const uint64_t& qubit_num, uint64_t qubit)
{
    // pauli_target throws before any amplitude changes if the sizes disagree; otherwise the kernel
    // rewrites the state in place.
    Tavrin3::Kernels::one_qubit_x(pauli_target(state, qubit_num, qubit, "X_evolove"), qubit, 0);
}

void Y_evolove(std::vector<cd>& state, const uint64_t& qubit_num, uint64_t qubit)
{
    Tavrin3::Kernels::one_qubit_y(pauli_target(state, qubit_num, qubit, "Y_evolove"), qubit, 0);
}

void Z_evolove(std::vector<cd>& state, const uint64_t& qubit_num, uint64_t qubit)
{
    Tavrin3::Kernels::one_qubit_z(pauli_target(state, qubit_num, qubit, "Z_evolove"), qubit, 0);
}
