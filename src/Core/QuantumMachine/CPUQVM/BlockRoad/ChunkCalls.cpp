/*
 * Turns a single gate into a call that a kernel can apply to each chunk of the state on its own,
 * judges whether a chunked call fits inside smaller first-level chunks, and applies a call to one
 * chunk. gate_chunk_call checks the gate's targets and controls, splitting controls into those
 * inside the chunk (call.controls) and those above it (call.need). It reads the gate's matrix,
 * taking its adjoint for a dagger gate, and hands it to one_target, two_targets or
 * selecting_target, which fill the ChunkCall's kernel, qubits and entries. apply_chunk_call later
 * reads those same fields back; block steps instead use their step's own tables and qubits.
 */
#include "ChunkCalls.h"

#include <algorithm>

#include "../Kernels/AppliedMatrix.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

// Precondition: q is below 64, since a shift of 64 or more is undefined.
uint64_t bit(uint64_t q) { return uint64_t{1} << q; }

// Whether the kernel reads matrix entries (the others need none).
bool reads_entries(GateKernel kernel)
{
    // These kernels have a fixed action, so gate_chunk_call builds no matrix for them and their m
    // stays all zero.
    switch (kernel) {
    case GateKernel::NoOp:
    case GateKernel::PauliX:
    case GateKernel::PauliY:
    case GateKernel::PauliZ:
    case GateKernel::Hadamard:
    case GateKernel::PhaseS:
    case GateKernel::Cnot:
    case GateKernel::Cz:
    case GateKernel::Swap:
        return false;
    default:
        return true;
    }
}

// A one-target call on q whose entries are m's (already adjoint where the gate is).
bool one_target(GateKernel kernel, uint64_t q, const std::complex<double>* m, bool dagger, ChunkCall& call)
{
    // These fields are written before the switch, so they are set even when the kernel is refused
    // and false is returned.
    call.targets = 1;
    call.a = q;
    call.kernel = kernel;
    switch (kernel) {
    case GateKernel::NoOp:
    case GateKernel::PauliX:
    case GateKernel::PauliY:
    case GateKernel::PauliZ:
    case GateKernel::Hadamard:
        return true;
    // S carries no entries; the dagger flag alone picks S or its adjoint in the kernel.
    case GateKernel::PhaseS:
        call.adjoint = dagger;
        return true;
    // All four 2 x 2 entries are kept, though apply_chunk_call reads only m[0] and m[3] for
    // Diagonal and only m[3] for Phase.
    case GateKernel::Matrix:
    case GateKernel::Diagonal:
    case GateKernel::Phase:
        std::copy(m, m + 4, call.m);
        return true;
    default:
        return false;
    }
}

// The 2 x 2 block of a 4 x 4 row-major matrix at rows and columns r, r + 1.
void take_block(const std::complex<double>* m, std::size_t r, ChunkCall& call)
{
    // With r = 2 this takes m[10], m[11], m[14], m[15], the lower-right block; with r = 1, m[5],
    // m[6], m[9], m[10], the middle one.
    call.m[0] = m[r * 4 + r];
    call.m[1] = m[r * 4 + r + 1];
    call.m[2] = m[(r + 1) * 4 + r];
    call.m[3] = m[(r + 1) * 4 + r + 1];
}

// A two-target call on (a, b), both inside the chunk.
bool two_targets(GateKernel kernel, uint64_t a, uint64_t b, const std::complex<double>* m, ChunkCall& call,
                 std::vector<std::complex<double>>& entries)
{
    call.targets = 2;
    call.a = a;
    call.b = b;
    call.kernel = kernel;
    switch (kernel) {
    case GateKernel::Matrix:
        // Sixteen entries do not fit in call.m, so they go to the end of the step's entries and
        // call.matrix records their offset, which apply_chunk_call adds to step.entries.data().
        call.matrix = static_cast<uint32_t>(entries.size());
        entries.insert(entries.end(), m, m + 16);
        return true;
    // Both act only on the rows where the first target is 1, so the lower-right block is all the
    // kernel needs.
    case GateKernel::ControlledBlock:
    case GateKernel::ControlledPhase:
        take_block(m, 2, call);
        return true;
    // An exchange mixes only the middle two basis states, so the middle block is kept; the plain
    // exchange kernel then reads just m[1] and m[2].
    case GateKernel::Exchange:
    case GateKernel::PartialExchange:
        take_block(m, 1, call);
        return true;
    case GateKernel::Cnot:
    case GateKernel::Cz:
    case GateKernel::Swap:
        return true;
    default:
        return false;
    }
}

// A two-target gate with one target above the chunk that only selects
// chunks: the gate acts as a one-target one on the other target there.
bool selecting_target(GateKernel kernel, uint64_t a, uint64_t b, bool a_inside, const std::complex<double>* m,
                      ChunkCall& call)
{
    // With chunk_bits 16 and targets (3, 20): inside is 3 and outside is 20, and bit 20 goes into
    // need, so the call runs only on chunks whose qubit 20 the caller finds set.
    const uint64_t inside = a_inside ? a : b, outside = a_inside ? b : a;
    call.need |= bit(outside);
    switch (kernel) {
    // CZ flips the sign only where both qubits are 1, so with the outside one held at 1 it is a Z
    // on the inside one.
    case GateKernel::Cz:
        return one_target(GateKernel::PauliZ, inside, m, false, call);
    // The phase m[15] falls only on the state where both are 1, so it becomes diag(1, m[15]) on
    // the inside qubit.
    case GateKernel::ControlledPhase: {
        const std::complex<double> phase[4] = {1.0, 0.0, 0.0, m[15]};
        return one_target(GateKernel::Phase, inside, phase, false, call);
    }
    // Only a CNOT whose control (the first target) lies above the chunk becomes an X on the
    // target; a target above the chunk would move amplitudes between chunks, so it is refused.
    case GateKernel::Cnot:
        return !a_inside && one_target(GateKernel::PauliX, b, m, false, call);
    case GateKernel::ControlledBlock: {
        const std::complex<double> block[4] = {m[10], m[11], m[14], m[15]};
        return !a_inside && one_target(GateKernel::Matrix, b, block, false, call);
    }
    default:
        return false;
    }
}

} // namespace

// Returns false at any point where the gate cannot run chunk by chunk, leaving it to the
// whole-state road.
bool gate_chunk_call(const QGate& gate, uint64_t chunk_bits, uint64_t state_qubits, ChunkCall& call,
                     std::vector<std::complex<double>>& entries)
{
    const GateTraits& traits = gate_traits(gate.gate_type());
    if (traits.directive || !traits.unitary)
        return false;
    const Qubits& targets = gate.m_targets;
    if (targets.empty() || targets.size() > 2 || (targets.size() == 2 && targets[0] == targets[1]))
        return false;
    // A gate reaching past the state runs whole, where it is refused.
    if (std::any_of(targets.begin(), targets.end(), [&](uint64_t q) { return q >= state_qubits; }))
        return false;
    // The call is cleared before anything is set, since the caller reuses one ChunkCall across
    // gates and fields such as need and controls are only ever ORed in.
    call = ChunkCall{};
    // A control must lie in the state, must not be a target and must not repeat; with chunk_bits
    // 16, control 5 sets bit 5 of controls, while control 18 sets bit 18 of need.
    for (auto c : gate.m_controls) {
        // A repeated qubit is the whole-state road's to report.
        if (c >= state_qubits || std::find(targets.begin(), targets.end(), c) != targets.end() || ((call.controls | call.need) & bit(c)))
            return false;
        (c < chunk_bits ? call.controls : call.need) |= bit(c);
    }
    // One target gives a 2 x 2 matrix and two a 4 x 4, stored row-major in m with stride d.
    const std::size_t d = targets.size() == 1 ? 2 : 4;
    const bool dagger = gate.is_dagger();
    // Row-major entries, zero past the gate's d x d.
    std::complex<double> m[16] = {};
    // A matrix whose shape differs from d x d is refused rather than read.
    if (reads_entries(traits.kernel)) {
        const Eigen::MatrixXcd matrix = gate.matrix(false);
        if (matrix.rows() != static_cast<Eigen::Index>(d) || matrix.cols() != static_cast<Eigen::Index>(d))
            return false;
        for (std::size_t r = 0; r < d; ++r)
            for (std::size_t c = 0; c < d; ++c)
                m[r * d + c] = matrix(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c));
        // The kernels read entries of the adjoint where the gate is one, as
        // the whole-state road edits them (for the S kernel, its flag).
        if (dagger)
            Kernels::Detail::adjoint_in_place(m, d);
    }
    // A single target must lie inside the chunk, or it would pair amplitudes from different
    // chunks.
    if (d == 2)
        return targets[0] < chunk_bits && one_target(traits.kernel, targets[0], m, dagger, call);
    const uint64_t a = targets[0], b = targets[1];
    const bool a_inside = a < chunk_bits, b_inside = b < chunk_bits;
    if (a_inside && b_inside)
        return two_targets(traits.kernel, a, b, m, call, entries);
    if (a_inside || b_inside)
        return selecting_target(traits.kernel, a, b, a_inside, m, call);
    // Both targets above the chunk: no chunk holds the pairs the gate mixes.
    return false;
}

bool goes_inner(const ChunkCall& call, uint64_t block, uint64_t inner_bits)
{
    // Diagonal and monomial calls set up tables on each call, which chunks this small do not
    // repay.
    if (call.kind == ChunkCall::Kind::Diagonal || call.kind == ChunkCall::Kind::Monomial)
        return false;
    // A gate call's qubits are its targets and its in-chunk controls; need bits lie above the
    // chunk and are left out. With inner_bits 12, targets 3 and 11 give a mask below 4096, so the
    // call goes inner, while a control on 14 keeps it out.
    const uint64_t inside =
        call.kind == ChunkCall::Kind::Gate ? bit(call.a) | (call.targets == 2 ? bit(call.b) : 0) | call.controls : block;
    return (inside >> inner_bits) == 0;
}

// v views one chunk; block kinds run their step's tables on the chunk-numbered qubits with a zero
// last argument, where gate calls pass their control mask, and the gate kind falls through to a
// dispatch on its target count.
template <class T>
void apply_chunk_call(Kernels::StateView<T> v, const ChunkCall& call, const BlockStep& step, const uint64_t* qubits)
{
    const std::complex<double>* m = call.m;
    const uint64_t a = call.a, b = call.b, controls = call.controls;
    switch (call.kind) {
    case ChunkCall::Kind::Gate:
        break;
    case ChunkCall::Kind::Dense: {
        const std::size_t k = step.qubits.size();
        // One or two qubits take the dedicated kernels; larger blocks take the general dense one.
        if (k == 1)
            Kernels::one_qubit_matrix(v, qubits[0], step.entries.data(), 0);
        else if (k == 2)
            Kernels::two_qubit_matrix(v, qubits[0], qubits[1], step.entries.data(), 0);
        else
            Kernels::dense_matrix(v, qubits, k, step.entries.data(), false, 0);
        return;
    }
    case ChunkCall::Kind::Sequence:
        Kernels::gate_sequence(v, qubits, step.qubits.size(), step.ops.data(), step.ops.size(), 0);
        return;
    case ChunkCall::Kind::Diagonal:
        Kernels::diagonal_matrix(v, qubits, step.qubits.size(), step.entries.data(), 0);
        return;
    case ChunkCall::Kind::Monomial:
        Kernels::monomial_matrix(v, qubits, step.qubits.size(), step.source.data(), step.entries.data(),
                                 0);
        return;
    }
    // m holds a 2 x 2 row-major block, so m[0] and m[3] are its diagonal and m[1] and m[2] its
    // off-diagonal.
    if (call.targets == 1) {
        switch (call.kernel) {
        case GateKernel::NoOp:
            return;
        case GateKernel::Matrix:
            return Kernels::one_qubit_matrix(v, a, m, controls);
        case GateKernel::PauliX:
            return Kernels::one_qubit_x(v, a, controls);
        case GateKernel::PauliY:
            return Kernels::one_qubit_y(v, a, controls);
        case GateKernel::PauliZ:
            return Kernels::one_qubit_z(v, a, controls);
        case GateKernel::Diagonal:
            return Kernels::one_qubit_diagonal(v, a, m[0], m[3], controls);
        case GateKernel::Hadamard:
            return Kernels::one_qubit_hadamard(v, a, controls);
        case GateKernel::Phase:
            return Kernels::one_qubit_phase(v, a, m[3], controls);
        case GateKernel::PhaseS:
            return Kernels::one_qubit_s(v, a, call.adjoint, controls);
        default:
            break;
        }
    } else {
        switch (call.kernel) {
        case GateKernel::Matrix:
            // The 16 entries are read from the step's entries at the offset two_targets recorded.
            return Kernels::two_qubit_matrix(v, a, b, step.entries.data() + call.matrix, controls);
        case GateKernel::Cnot:
            return Kernels::two_qubit_cnot(v, a, b, controls);
        case GateKernel::Cz:
            return Kernels::two_qubit_cz(v, a, b, controls);
        case GateKernel::Swap:
            return Kernels::two_qubit_swap(v, a, b, controls);
        case GateKernel::ControlledPhase:
            return Kernels::two_qubit_phase(v, a, b, m[3], controls);
        case GateKernel::ControlledBlock:
            return Kernels::two_qubit_controlled_block(v, a, b, m, controls);
        case GateKernel::Exchange:
            return Kernels::two_qubit_exchange(v, a, b, m[1], m[2], controls);
        case GateKernel::PartialExchange:
            return Kernels::two_qubit_partial_exchange(v, a, b, m[0], m[1], m[2], m[3], controls);
        default:
            break;
        }
    }
    // Reached only when the kind is Gate and neither switch handles the kernel with that target
    // count.
    TAVRIN_FAIL("BlockRoad", "a chunk call without a kernel");
}

// Explicit instantiations for double and float states, the only precisions this file provides.
template void apply_chunk_call<double>(Kernels::StateView<double>, const ChunkCall&, const BlockStep&,
                                       const uint64_t*);
template void apply_chunk_call<float>(Kernels::StateView<float>, const ChunkCall&, const BlockStep&,
                                      const uint64_t*);

} // namespace Tavrin3
