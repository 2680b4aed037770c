// Members of QStateCPU that apply a whole block of gates: as a diagonal, as a
// monomial matrix, or as its gates group by group.

#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

// Checks that the state is ready and that the block has 1 to `most` distinct valid qubits, and
// returns them as a bitmask. For example, qubits {0, 3} give 0b1001, while {2, 2} fails at the
// second 2 because bit 2 is already set.
template <class T>
uint64_t QStateCPU<T>::block_qubits(const qubits_t& qubits, std::size_t most, const char* function) const
{
    check_ready(function);
    if (qubits.empty() || qubits.size() > most)
        TAVRIN_FAIL(function, failure_message("a block on ", qubits.size(), " qubits where 1 to ", most,
                                              " are supported"));
    uint64_t mask = 0;
    for (uint64_t q : qubits) {
        check_qubit(q, function);
        if ((mask >> q) & 1U)
            TAVRIN_FAIL(function, "Repeated qubit positions found.");
        mask |= uint64_t{1} << q;
    }
    return mask;
}

template <class T>
void QStateCPU<T>::apply_diagonal(const qubits_t& qubits, const matrix_t& diagonal)
{
    block_qubits(qubits, 5, "apply_diagonal");
    // A diagonal needs one entry per basis state of the block, so 2^k entries are required: three
    // qubits need 8.
    if (diagonal.size() != (std::size_t{1} << qubits.size()))
        TAVRIN_FAIL("apply_diagonal", failure_message(diagonal.size(), " diagonal entries for ", qubits.size(),
                                                      " qubits"));
    Kernels::diagonal_matrix(view(), qubits.data(), qubits.size(), diagonal.data(), 0);
}

template <class T>
void QStateCPU<T>::apply_monomial(const qubits_t& qubits, const std::vector<uint8_t>& source, const matrix_t& phases)
{
    block_qubits(qubits, 5, "apply_monomial");
    const std::size_t dim = std::size_t{1} << qubits.size();
    if (source.size() != dim || phases.size() != dim)
        TAVRIN_FAIL("apply_monomial", failure_message("a monomial matrix on ", qubits.size(), " qubits needs ", dim,
                                                      " rows"));
    // Each row must take a different column that lies in range, so the sources form a permutation
    // of 0..dim-1. For example, {1,0,3,2} passes, but {1,1,3,2} fails at its second 1.
    std::vector<bool> seen(dim);
    for (uint8_t from : source) {
        if (from >= dim || seen[from])
            TAVRIN_FAIL("apply_monomial", "the row sources are not a permutation");
        seen[from] = true;
    }
    Kernels::monomial_matrix(view(), qubits.data(), qubits.size(), source.data(), phases.data(), 0);
}

template <class T>
void QStateCPU<T>::apply_gate_sequence(const qubits_t& qubits, const std::vector<Kernels::LocalOp>& ops)
{
    // Sequences allow blocks of up to six qubits, one more than the diagonal and monomial blocks
    // allow.
    block_qubits(qubits, 6, "apply_gate_sequence");
    const std::size_t m = qubits.size();
    for (const auto& op : ops) {
        // An op fits when it is one or two bits wide, its targets are distinct local bits below m,
        // and its control mask uses only local bits that are not its targets.
        const bool fits = (op.width == 1 || op.width == 2) && op.a < m && (op.width == 1 || (op.b < m && op.b != op.a)) &&
                          (op.control >> m) == 0 && ((op.control >> op.a) & 1U) == 0 &&
                          (op.width == 1 || ((op.control >> op.b) & 1U) == 0);
        unsigned sources = 0;
        // Marks which local rows the op's 2^width sources name, using the low three bits of each.
        // A monomial op must name all of them: width 1 needs 0b11, width 2 needs 0b1111.
        for (std::size_t r = 0; r < (std::size_t{1} << op.width); ++r)
            sources |= 1U << (op.source[r] & 7U);
        const bool permutes = op.kind != Kernels::LocalOp::Kind::Monomial || sources == (1U << (1U << op.width)) - 1;
        if (!fits || !permutes)
            TAVRIN_FAIL("apply_gate_sequence", "an op reaches outside its block");
    }
    Kernels::gate_sequence(view(), qubits.data(), m, ops.data(), ops.size(), 0);
}

// Explicit instantiations for double and float, so these member definitions exist for callers
// compiled elsewhere.
#define TAVRIN_BLOCK_MEMBERS(T)                                                                            \
    template uint64_t QStateCPU<T>::block_qubits(const qubits_t&, std::size_t, const char*) const;          \
    template void QStateCPU<T>::apply_diagonal(const qubits_t&, const matrix_t&);                          \
    template void QStateCPU<T>::apply_monomial(const qubits_t&, const std::vector<uint8_t>&, const matrix_t&); \
    template void QStateCPU<T>::apply_gate_sequence(const qubits_t&, const std::vector<Kernels::LocalOp>&);

TAVRIN_BLOCK_MEMBERS(double)
TAVRIN_BLOCK_MEMBERS(float)
#undef TAVRIN_BLOCK_MEMBERS

} // namespace Tavrin3
