// QStateMPS: gates on one, two and more qubits, and the two-site update
// every step of the chain is built from.

#include "Core/QuantumMachine/MPSQVM/QStateMPS.h"

#include <utility>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "MPSMatrixArguments.h"
#include "MPSQubitLists.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

// The identity of dimension 2^(c + t) with G (2^t) in its bottom-right
// corner: G acts where every high bit (every control) is 1.
MPSMatrix controlled(const MPSMatrix& gate, std::size_t controls)
{
    // The result has 2^controls times the gate's rows; for a 2x2 gate with two controls that is 8,
    // and only rows and columns 6 and 7, where both high bits are 1, hold the gate.
    const Eigen::Index dim = gate.rows() << controls;
    MPSMatrix m = MPSMatrix::Identity(dim, dim);
    m.bottomRightCorner(gate.rows(), gate.cols()) = gate;
    return m;
}

// The same matrix over k qubits with the order of its index bits reversed:
// from bit j on the j-th listed qubit to the first listed qubit as the high bit.
MPSMatrix reverse_bits(const MPSMatrix& g, std::size_t k)
{
    const Eigen::Index dim = g.rows();
    // rev[i] is i with its k low bits mirrored: for k = 2, index 1 (binary 01) maps to 2 (10)
    // while 0 and 3 stay. Mirroring undoes itself, so applying reverse_bits twice gives g back.
    std::vector<Eigen::Index> rev(static_cast<std::size_t>(dim));
    for (Eigen::Index i = 0; i < dim; ++i) {
        Eigen::Index r = 0;
        for (std::size_t b = 0; b < k; ++b)
            if ((i >> b) & 1)
                r |= Eigen::Index(1) << (k - 1 - b);
        rev[static_cast<std::size_t>(i)] = r;
    }
    MPSMatrix r(dim, dim);
    for (Eigen::Index i = 0; i < dim; ++i)
        for (Eigen::Index j = 0; j < dim; ++j)
            r(i, j) = g(rev[std::size_t(i)], rev[std::size_t(j)]);
    return r;
}

} // namespace

using MPSQubitLists::consecutive_ascending;
using MPSQubitLists::iota;

void QStateMPS::apply_single_gate(uint64_t q, const matrix_t& matrix, bool dagger, GateType)
{
    check_qubits({q}, "apply_single_gate");
    MPSMatrix g = MPSArguments::square(matrix, 1, "apply_single_gate");
    if (dagger)
        g.adjointInPlace();
    // qubit_location gives the site the logical qubit currently occupies; a one-site gate changes
    // no bond, so nothing is moved or re-split.
    gammas[qubit_location[q]].apply_matrix(g, false);
}

void QStateMPS::execute_one_qubit_gate(uint64_t q, const MPSMatrix& gate)
{
    check_qubits({q}, "execute_one_qubit_gate");
    MPSArguments::require_dimension(gate, 1, "execute_one_qubit_gate");
    gammas[qubit_location[q]].apply_matrix(gate, false);
}

// The controlled forms list the controls first and hand the block a matrix
// whose first listed qubit is the high bit, so the controls are the high bits.

void QStateMPS::apply_single_gate_with_control(uint64_t q, const qubits_t& controls, const matrix_t& matrix,
                                               bool dagger, GateType)
{
    // The controls come first so they become the high bits of the controlled matrix, with the
    // target last and lowest.
    qubits_t list = controls;
    list.push_back(q);
    check_qubits(list, "apply_single_gate_with_control");
    MPSMatrix g = controlled(MPSArguments::square(matrix, 1, "apply_single_gate_with_control"), controls.size());
    if (dagger)
        g.adjointInPlace();
    // With one control the two-site path is used, and it reads its second qubit as the high bit,
    // so the bits are mirrored to put the target there.
    if (list.size() == 2)
        execute_two_qubit_gate(list[0], list[1], reverse_bits(g, 2));
    else
        gate_on_block(list, g);
}

void QStateMPS::apply_double_gate(uint64_t q0, uint64_t q1, const matrix_t& matrix, bool dagger, GateType type)
{
    check_qubits({q0, q1}, "apply_double_gate");
    MPSMatrix g = MPSArguments::square(matrix, 2, "apply_double_gate");
    if (dagger)
        g.adjointInPlace();
    // Without the flag the matrix already has q1 as its high bit, as execute_two_qubit_gate
    // expects; with it q0 is high and the bits are mirrored.
    if (first_target_high(type))
        g = reverse_bits(g, 2);
    execute_two_qubit_gate(q0, q1, g);
}

void QStateMPS::apply_double_gate_with_control(uint64_t q0, uint64_t q1, const qubits_t& controls,
                                               const matrix_t& matrix, bool dagger, GateType type)
{
    qubits_t list = controls;
    list.push_back(q0);
    list.push_back(q1);
    check_qubits(list, "apply_double_gate_with_control");
    MPSMatrix g = MPSArguments::square(matrix, 2, "apply_double_gate_with_control");
    // gate_on_block wants q0, the earlier listed target, as the high bit, which is the reverse of
    // the default two-qubit convention; the controls are added above both afterwards.
    if (!first_target_high(type))
        g = reverse_bits(g, 2);
    g = controlled(g, controls.size());
    if (dagger)
        g.adjointInPlace();
    gate_on_block(list, g);
}

void QStateMPS::apply_gate(const qubits_t& qubits, const matrix_t& matrix, bool dagger)
{
    check_qubits(qubits, "apply_gate");
    if (qubits.empty())
        TAVRIN_FAIL("apply_gate", "a gate needs at least one qubit");
    // The matrix must have 2^n rows for n listed qubits, with bit j on the j-th listed qubit.
    MPSMatrix g = MPSArguments::square(matrix, qubits.size(), "apply_gate");
    if (dagger)
        g.adjointInPlace();
    execute_multi_qubit_gate(qubits, g);
}

void QStateMPS::apply_control_gate(const qubits_t& targets, const qubits_t& controls, const matrix_t& matrix,
                                   bool dagger)
{
    qubits_t list = controls;
    list.insert(list.end(), targets.begin(), targets.end());
    check_qubits(list, "apply_control_gate");
    if (targets.empty())
        TAVRIN_FAIL("apply_control_gate", "a gate needs at least one target");
    const MPSMatrix target_matrix = MPSArguments::square(matrix, targets.size(), "apply_control_gate");
    // The target matrix has bit j on the j-th target; mirroring puts the first target high, and
    // the controls then go above it, matching the list order.
    MPSMatrix g = controlled(reverse_bits(target_matrix, targets.size()), controls.size());
    if (dagger)
        g.adjointInPlace();
    gate_on_block(list, g);
}

// Contracts the neighbouring sites a and a+1 with their outer bonds, applies
// the gate (if any) and splits the pair again. Works on copies: a failed
// split leaves the chain as it was.
void QStateMPS::two_site_update(uint64_t a, const MPSMatrix* gate, bool swapped, bool exchange)
{
    const MPSBond left = left_bond(a);
    const MPSBond right = right_bond(a + 1);
    MPS_Tensor l = gammas[a];
    MPS_Tensor r = gammas[a + 1];
    // The final true folds the outer bonds into the copies so the pair holds the whole two-site
    // state; the false calls after the split take them out again.
    l.handle_gamma_by_lambda(left, false, true);
    r.handle_gamma_by_lambda(right, true, true);
    MPS_Tensor pair = MPS_Tensor::contract(l, lambdas[a], r);
    // Blocks 1 and 2 hold the mixed values 01 and 10; exchanging them moves each site's qubit to
    // the other site, which is how swap_qubits_location moves qubits.
    if (exchange)
        std::swap(pair.data[1], pair.data[2]);
    // A null gate only re-splits the pair, as measurement uses it to renew the bond values.
    if (gate)
        pair.apply_matrix(*gate, swapped);
    MPS_Tensor new_left, new_right;
    MPSBond bond;
    MPS_Tensor::decompose(pair, new_left, bond, new_right);
    new_left.handle_gamma_by_lambda(left, false, false);
    new_right.handle_gamma_by_lambda(right, true, false);
    gammas[a] = std::move(new_left);
    gammas[a + 1] = std::move(new_right);
    lambdas[a] = std::move(bond);
}

void QStateMPS::execute_two_qubit_gate(uint64_t q0, uint64_t q1, const MPSMatrix& gate)
{
    check_qubits({q0, q1}, "execute_two_qubit_gate");
    MPSArguments::require_dimension(gate, 2, "execute_two_qubit_gate");
    const uint64_t p0 = qubit_location[q0];
    const uint64_t p1 = qubit_location[q1];
    // Only q1 moves, by adjacent swaps that never touch site p0: for p0 = 2, p1 = 5 the swaps
    // (5,4) and (4,3) leave q1 on 3; for p1 = 0, p0 = 3 the swaps (0,1) and (1,2) leave it on 2.
    if (p1 > p0 + 1)
        for (uint64_t i = p1; i >= p0 + 2; --i)
            swap_qubits_location(i, i - 1);
    else if (p1 + 1 < p0)
        for (uint64_t j = p1; j + 2 <= p0; ++j)
            swap_qubits_location(j, j + 1);
    const bool q1_left = p1 < p0;
    // a is the pair's left site: p0 - 1 when q1 ended up to the left, p0 otherwise.
    const uint64_t a = q1_left ? p0 - 1 : p0;
    // The pair reads its left site as the high bit; the gate has q1 there.
    two_site_update(a, &gate, !q1_left, false);
}

void QStateMPS::execute_multi_qubit_gate(const qubits_t& qubits, const MPSMatrix& gate)
{
    check_qubits(qubits, "execute_multi_qubit_gate");
    if (qubits.empty())
        TAVRIN_FAIL("execute_multi_qubit_gate", "a gate needs at least one qubit");
    MPSArguments::require_dimension(gate, qubits.size(), "execute_multi_qubit_gate");
    // Callers put bit j on the j-th listed qubit, while gate_on_block needs the first listed qubit
    // high, hence the mirror.
    gate_on_block(qubits, reverse_bits(gate, qubits.size()));
}

void QStateMPS::gate_on_block(const qubits_t& msb_first, const MPSMatrix& gate)
{
    const std::size_t k = msb_first.size();
    qubits_t positions(k);
    for (std::size_t i = 0; i < k; ++i)
        positions[i] = qubit_location[msb_first[i]];
    qubits_t targets = positions;
    // Qubits already on adjacent sites in listed order are used in place; otherwise they are
    // pushed right with the last listed on the rightmost site, so the block's left site is the
    // gate's high bit.
    if (k > 1 && !consecutive_ascending(positions)) {
        qubits_t order = iota(qubits_num);
        move_qubits_to_right_end(positions, targets, order);
    }
    const uint64_t first = targets[0];
    const uint64_t last = first + k - 1;
    MPS_Tensor block = convert_qstate_to_mps_form(first, last);
    block.apply_matrix(gate, false);

    // The 2^k block matrices, dl by dr each, are laid side by side, and fresh splits that single
    // matrix into a k-site chain with its own bonds.
    const Eigen::Index dl = block.data[0].rows();
    const Eigen::Index dr = block.data[0].cols();
    MPSMatrix side_by_side(dl, dr * Eigen::Index(block.data.size()));
    for (std::size_t s = 0; s < block.data.size(); ++s)
        side_by_side.middleCols(Eigen::Index(s) * dr, dr) = block.data[s];
    QStateMPS fresh;
    fresh.init_matrix_state(k, side_by_side);

    // When the block is the whole chain there are no outer bonds, so fresh replaces everything.
    if (k == qubits_num) {
        gammas = std::move(fresh.gammas);
        lambdas = std::move(fresh.lambdas);
        return;
    }
    // Only the k sites and k - 1 bonds inside the block are replaced; the end sites then take out
    // the bonds outside the block with the same false call two_site_update uses after its split.
    const MPSBond left = left_bond(first);
    const MPSBond right = right_bond(last);
    for (std::size_t i = 0; i < k; ++i)
        gammas[first + i] = std::move(fresh.gammas[i]);
    for (std::size_t i = 0; i + 1 < k; ++i)
        lambdas[first + i] = std::move(fresh.lambdas[i]);
    gammas[first].handle_gamma_by_lambda(left, false, false);
    gammas[last].handle_gamma_by_lambda(right, true, false);
}

} // namespace Tavrin3
