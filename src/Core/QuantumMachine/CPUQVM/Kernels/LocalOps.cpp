/*
 * Turns a one- or two-qubit gate matrix into a Kernels::LocalOp whose bits are positions within an
 * ascending block of qubits. make_local_op tries the narrowest form first. A matrix with one
 * nonzero per row and column becomes a Monomial op. A 4 x 4 matrix that acts only where one bit is
 * 1 becomes a one-bit op with that bit as its control. Anything else is copied whole as a Matrix
 * op.
 */
#include "Core/QuantumMachine/CPUQVM/Kernels/LocalOps.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace Tavrin3 {

namespace {

// Exact comparison: only entries that are exactly zero count as zero.
bool is_zero(const std::complex<double>& c) { return c.real() == 0.0 && c.imag() == 0.0; }

// The column of each row's one nonzero entry, when the d x d matrix has one
// per row and column.
bool monomial_source(const std::complex<double>* m, std::size_t d, uint8_t* source)
{
    // Bit c of used marks column c as taken; d is at most 4, so a few bits suffice. An all-zero
    // row, a row with two nonzeros, or a column used twice each rejects the matrix.
    unsigned used = 0;
    for (std::size_t r = 0; r < d; ++r) {
        int column = -1;
        for (std::size_t c = 0; c < d; ++c) {
            if (is_zero(m[r * d + c]))
                continue;
            if (column >= 0)
                return false;
            column = static_cast<int>(c);
        }
        if (column < 0 || ((used >> column) & 1U))
            return false;
        used |= 1U << column;
        source[r] = static_cast<uint8_t>(column);
    }
    return true;
}

// Whether the 4 x 4 matrix leaves the amplitudes with bit `control` = 0 as
// they are and never mixes them with the others.
bool controlled_by(const std::complex<double>* m, unsigned control)
{
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t c = 0; c < 4; ++c) {
            // Only the block where both row and column have the control bit set may hold anything.
            // For example, control 0 leaves rows and columns 1 and 3 free and requires ones at
            // (0,0) and (2,2).
            const bool r_on = (r >> control) & 1U, c_on = (c >> control) & 1U;
            if (r_on && c_on)
                continue;
            const std::complex<double> expected = (r == c && !r_on) ? 1.0 : 0.0;
            if (m[r * 4 + c] != expected)
                return false;
        }
    return true;
}

uint8_t local_bit(const Qubits& block, uint64_t q)
{
    // The index of q in the ascending block is its local bit; the block must be sorted and hold q.
    return static_cast<uint8_t>(std::lower_bound(block.begin(), block.end(), q) - block.begin());
}

} // namespace

Kernels::LocalOp make_local_op(const std::complex<double>* m, const Qubits& ascending, const Qubits& block)
{
    const std::size_t d = ascending.size() == 1 ? 2 : 4;
    Kernels::LocalOp op;
    op.width = static_cast<uint8_t>(ascending.size());
    op.a = local_bit(block, ascending[0]);
    op.b = op.width == 2 ? local_bit(block, ascending[1]) : 0;
    uint8_t source[4];
    // Monomial is tried first, so a matrix such as CNOT, which is monomial as well as controlled,
    // is stored this way.
    if (monomial_source(m, d, source)) {
        op.kind = Kernels::LocalOp::Kind::Monomial;
        for (std::size_t r = 0; r < d; ++r) {
            op.source[r] = source[r];
            op.m[r] = m[r * d + source[r]];
        }
        return op;
    }
    if (d == 4) {
        for (unsigned control = 0; control < 2; ++control) {
            if (!controlled_by(m, control))
                continue;
            // The 2 x 2 block on the other bit where the control bit is 1.
            const std::size_t on = std::size_t{1} << control, other = std::size_t{1} << (1 - control);
            // Example for control 0: on = 1 and other = 2, so rows {1, 3} give the block (1,1),
            // (1,3), (3,1), (3,3).
            const std::size_t rows[2] = {on, on | other};
            for (std::size_t r = 0; r < 2; ++r)
                for (std::size_t c = 0; c < 2; ++c)
                    op.m[r * 2 + c] = m[rows[r] * 4 + rows[c]];
            // Matrix bit 0 is op.a and bit 1 is op.b, so control 0 makes op.b the target and op.a
            // the control.
            const uint8_t target = control == 0 ? op.b : op.a;
            op.control = static_cast<uint8_t>(1U << (control == 0 ? op.a : op.b));
            op.a = target;
            op.b = 0;
            op.width = 1;
            return op;
        }
    }
    // The fallback copies d * d entries: 4 for one qubit, 16 for two.
    std::copy(m, m + d * d, op.m);
    op.kind = Kernels::LocalOp::Kind::Matrix;
    return op;
}

} // namespace Tavrin3
