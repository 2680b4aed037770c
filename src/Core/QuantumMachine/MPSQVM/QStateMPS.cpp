// QStateMPS: initialisation, gates and the moves of qubits along the chain.

#include "Core/QuantumMachine/MPSQVM/QStateMPS.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "MPSMatrixArguments.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

QStateMPS::qubits_t iota(uint64_t n)
{
    QStateMPS::qubits_t v(n);
    std::iota(v.begin(), v.end(), uint64_t{0});
    return v;
}

bool consecutive_ascending(const QStateMPS::qubits_t& v)
{
    for (std::size_t i = 1; i < v.size(); ++i)
        if (v[i] != v[i - 1] + 1)
            return false;
    return true;
}

// The identity of dimension 2^(c + t) with G (2^t) in its bottom-right
// corner: G acts where every high bit (every control) is 1.
MPSMatrix controlled(const MPSMatrix& gate, std::size_t controls)
{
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

MPSBond QStateMPS::left_bond(uint64_t first) const
{
    return first == 0 ? MPSBond::Ones(1) : lambdas[first - 1];
}

MPSBond QStateMPS::right_bond(uint64_t last) const
{
    return last + 1 == qubits_num ? MPSBond::Ones(1) : lambdas[last];
}

void QStateMPS::check_chain(const char* function) const
{
    if (qubits_num == 0 || gammas.size() != qubits_num)
        TAVRIN_FAIL(function, "the matrix product state has no chain yet");
}

void QStateMPS::check_qubits(const qubits_t& qubits, const char* function) const
{
    check_chain(function);
    for (std::size_t i = 0; i < qubits.size(); ++i) {
        if (qubits[i] >= qubits_num)
            TAVRIN_FAIL(function,
                           failure_message("qubit ", qubits[i], " is out of range for a state of ", qubits_num,
                                           " qubits"));
        for (std::size_t j = 0; j < i; ++j)
            if (qubits[j] == qubits[i])
                TAVRIN_FAIL(function, "Repeated qubit positions found.");
    }
}

void QStateMPS::check_positions(const qubits_t& positions, const char* function) const
{
    check_qubits(positions, function);
}

// Initialisation.

void QStateMPS::init_state(uint64_t, const matrix_t& amplitudes)
{
    held_state.clear();
    if (amplitudes.empty())
        return;
    double sum = 0;
    for (const auto& a : amplitudes)
        sum += (std::isinf(a.real()) || std::isinf(a.imag())) ? HUGE_VAL : std::norm(a);
    // Written so that a NaN norm is refused too.
    if (!(std::abs(sum - 1.0) <= 1e-6))
        report_failure(FailurePlaces::kMPSInitState, "state error");
    held_state = amplitudes;
    holding_init_state = true;
}

void QStateMPS::rebuild_zero_state(uint64_t n)
{
    qubits_num = n;
    MPSMatrix zero(1, 1), one(1, 1);
    zero(0, 0) = 1.0;
    one(0, 0) = 0.0;
    gammas.assign(n, MPS_Tensor({zero, one}));
    lambdas.assign(n - 1, MPSBond::Ones(1));
    qubit_order = iota(n);
    qubit_location = iota(n);
}

void QStateMPS::init_state(uint64_t, uint64_t, uint64_t n)
{
    if (n == 0)
        TAVRIN_FAIL("init_state", "a matrix product state needs at least one qubit");
    if (held_state.empty())
        return rebuild_zero_state(n);
    if (n >= 63 || held_state.size() != (uint64_t{1} << n))
        TAVRIN_FAIL("init_state",
                       failure_message("a held state of ", held_state.size(), " amplitudes does not fit ", n,
                                       " qubits"));
    const MPSMatrix row = Eigen::Map<const MPSMatrix>(held_state.data(), 1, Eigen::Index(held_state.size()));
    init_matrix_state(n, row);
    // The amplitude index has qubit 0 as its lowest bit, the chain reads
    // position 0 as the highest.
    std::reverse(qubit_order.begin(), qubit_order.end());
    std::reverse(qubit_location.begin(), qubit_location.end());
}

void QStateMPS::init_state()
{
    if (holding_init_state && !held_state.empty()) {
        const auto n = static_cast<uint64_t>(std::log2(static_cast<double>(held_state.size())));
        return init_state(0, 0, n);
    }
    init_state(0, 0, qubits_num);
}

void QStateMPS::init_state(const QStateMPS& other)
{
    if (&other == this)
        return;
    qubits_num = other.qubits_num;
    gammas = other.gammas;
    lambdas = other.lambdas;
    qubit_order = other.qubit_order;
    qubit_location = other.qubit_location;
}

void QStateMPS::init_matrix_state(uint64_t n, const MPSMatrix& m)
{
    if (n == 0 || n >= 63 || m.rows() == 0 || m.cols() % Eigen::Index(uint64_t{1} << n) != 0 || m.cols() == 0)
        TAVRIN_FAIL("init_matrix_state",
                       failure_message("a ", m.rows(), " x ", m.cols(), " matrix cannot be split into ", n,
                                       " sites"));
    gammas.clear();
    lambdas.clear();
    qubit_order = iota(n);
    qubit_location = iota(n);
    qubits_num = 0;
    if (n == 1) {
        const Eigen::Index half = m.cols() / 2;
        gammas.emplace_back(std::vector<MPSMatrix>{m.leftCols(half), m.rightCols(half)});
        qubits_num = 1;
        return;
    }
    MPSMatrix remainder = m;
    Eigen::MatrixXcd kept_v;
    for (uint64_t site = 0; site + 1 < n; ++site) {
        if (site > 0)
            remainder = mul_v_by_s(kept_v, lambdas.back()).adjoint();
        const Eigen::Index r = remainder.rows();
        const Eigen::Index half = remainder.cols() / 2;
        Eigen::MatrixXcd reshaped(2 * r, half);
        reshaped << remainder.leftCols(half), remainder.rightCols(half);
        TruncatedSVD svd;
        if (!truncated_svd(reshaped, svd))
            report_failure(FailurePlaces::kMPSInitMatrixState, "svd error");
        MPS_Tensor gamma({svd.u.topRows(r), svd.u.bottomRows(r)});
        if (site > 0)
            gamma.handle_gamma_by_lambda(lambdas.back(), false, false);
        gammas.push_back(std::move(gamma));
        lambdas.push_back(std::move(svd.values));
        kept_v = std::move(svd.v);
        ++qubits_num;
    }
    const Eigen::MatrixXcd last = kept_v.adjoint();
    const Eigen::Index half = last.cols() / 2;
    gammas.emplace_back(std::vector<MPSMatrix>{last.leftCols(half), last.rightCols(half)});
    ++qubits_num;
}

MPS_Tensor QStateMPS::convert_qstate_to_mps_form(uint64_t first, uint64_t last) const
{
    MPS_Tensor t = gammas[first];
    t.handle_gamma_by_lambda(left_bond(first), false, true);
    for (uint64_t a = first + 1; a <= last; ++a)
        t = MPS_Tensor::contract(t, lambdas[a - 1], gammas[a]);
    t.handle_gamma_by_lambda(right_bond(last), true, true);
    return t;
}

MPSMatrix QStateMPS::mul_v_by_s(const MPSMatrix& v, const MPSBond& s)
{
    if (is_trivial_bond(s))
        return v;
    return v * s.asDiagonal();
}

// Gates.

void QStateMPS::apply_single_gate(uint64_t q, const matrix_t& matrix, bool dagger, GateType)
{
    check_qubits({q}, "apply_single_gate");
    MPSMatrix g = MPSArguments::square(matrix, 1, "apply_single_gate");
    if (dagger)
        g.adjointInPlace();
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
    qubits_t list = controls;
    list.push_back(q);
    check_qubits(list, "apply_single_gate_with_control");
    MPSMatrix g = controlled(MPSArguments::square(matrix, 1, "apply_single_gate_with_control"), controls.size());
    if (dagger)
        g.adjointInPlace();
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
    l.handle_gamma_by_lambda(left, false, true);
    r.handle_gamma_by_lambda(right, true, true);
    MPS_Tensor pair = MPS_Tensor::contract(l, lambdas[a], r);
    if (exchange)
        std::swap(pair.data[1], pair.data[2]);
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
    if (p1 > p0 + 1)
        for (uint64_t i = p1; i >= p0 + 2; --i)
            swap_qubits_location(i, i - 1);
    else if (p1 + 1 < p0)
        for (uint64_t j = p1; j + 2 <= p0; ++j)
            swap_qubits_location(j, j + 1);
    const bool q1_left = p1 < p0;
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
    gate_on_block(qubits, reverse_bits(gate, qubits.size()));
}

void QStateMPS::gate_on_block(const qubits_t& msb_first, const MPSMatrix& gate)
{
    const std::size_t k = msb_first.size();
    qubits_t positions(k);
    for (std::size_t i = 0; i < k; ++i)
        positions[i] = qubit_location[msb_first[i]];
    qubits_t targets = positions;
    if (k > 1 && !consecutive_ascending(positions)) {
        qubits_t order = iota(qubits_num);
        move_qubits_to_right_end(positions, targets, order);
    }
    const uint64_t first = targets[0];
    const uint64_t last = first + k - 1;
    MPS_Tensor block = convert_qstate_to_mps_form(first, last);
    block.apply_matrix(gate, false);

    const Eigen::Index dl = block.data[0].rows();
    const Eigen::Index dr = block.data[0].cols();
    MPSMatrix side_by_side(dl, dr * Eigen::Index(block.data.size()));
    for (std::size_t s = 0; s < block.data.size(); ++s)
        side_by_side.middleCols(Eigen::Index(s) * dr, dr) = block.data[s];
    QStateMPS fresh;
    fresh.init_matrix_state(k, side_by_side);

    if (k == qubits_num) {
        gammas = std::move(fresh.gammas);
        lambdas = std::move(fresh.lambdas);
        return;
    }
    const MPSBond left = left_bond(first);
    const MPSBond right = right_bond(last);
    for (std::size_t i = 0; i < k; ++i)
        gammas[first + i] = std::move(fresh.gammas[i]);
    for (std::size_t i = 0; i + 1 < k; ++i)
        lambdas[first + i] = std::move(fresh.lambdas[i]);
    gammas[first].handle_gamma_by_lambda(left, false, false);
    gammas[last].handle_gamma_by_lambda(right, true, false);
}

// Moves.

void QStateMPS::swap_qubits_location(uint64_t p, uint64_t q)
{
    check_positions({p, q}, "swap_qubits_location");
    const uint64_t lo = std::min(p, q);
    const uint64_t hi = std::max(p, q);
    if (hi == lo + 1) {
        two_site_update(lo, nullptr, false, true);
        std::swap(qubit_order[lo], qubit_order[hi]);
        for (uint64_t m = 0; m < qubits_num; ++m)
            qubit_location[qubit_order[m]] = m;
        return;
    }
    for (uint64_t j = lo; j < hi; ++j)
        swap_qubits_location(j, j + 1);
    for (uint64_t i = hi - 1; i-- > lo;)
        swap_qubits_location(i + 1, i);
}

void QStateMPS::change_qubits_location(uint64_t from, uint64_t to)
{
    if (from == to)
        return;
    if (from < to)
        for (uint64_t j = from; j < to; ++j)
            swap_qubits_location(j, j + 1);
    else
        for (uint64_t j = from; j > to; --j)
            swap_qubits_location(j, j - 1);
}

void QStateMPS::move_qubits_to_right_end(const qubits_t& positions, qubits_t& targets, qubits_t& order)
{
    if (positions.empty())
        return;
    const uint64_t top = *std::max_element(positions.begin(), positions.end());
    uint64_t placed = 0;
    for (std::size_t i = positions.size(); i-- > 0;) {
        const auto it = std::find(order.begin(), order.end(), positions[i]);
        if (it == order.end())
            continue;
        auto j = static_cast<uint64_t>(it - order.begin());
        while (j < top - placed) {
            swap_qubits_location(j, j + 1);
            std::swap(order[j], order[j + 1]);
            ++j;
        }
        ++placed;
    }
    const uint64_t m = positions.size();
    targets.resize(m);
    for (uint64_t i = 0; i < m; ++i)
        targets[i] = top - m + 1 + i;
}

void QStateMPS::move_all_qubits_to_sorted_ordering()
{
    for (uint64_t j = 0; j + 1 < qubits_num; ++j) {
        uint64_t i = j + 1;
        while (i < qubits_num && qubit_order[i] != j)
            ++i;
        if (i == qubits_num)
            continue;
        for (; i > j; --i)
            swap_qubits_location(i, i - 1);
    }
}

void QStateMPS::centralize_and_sort_qubits(const qubits_t& positions, qubits_t& sorted, qubits_t& centred)
{
    if (positions.empty())
        TAVRIN_FAIL("centralize_and_sort_qubits", "no position to gather");
    sorted = positions;
    if (!consecutive_ascending(sorted))
        std::sort(sorted.begin(), sorted.end());
    const std::size_t count = sorted.size();
    const std::size_t m = (count - 1) / 2;
    const uint64_t c = sorted[m];
    centred.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        centred[i] = c - m + i;
    for (std::size_t i = m; i < count; ++i)
        change_qubits_location(sorted[i], centred[i]);
    for (std::size_t i = m; i-- > 0;)
        change_qubits_location(sorted[i], centred[i]);
}

std::vector<std::complex<double>> QStateMPS::get_state_vector() const
{
    check_chain("get_state_vector");
    if (qubits_num >= 63)
        TAVRIN_FAIL("get_state_vector",
                       failure_message("the amplitudes of ", qubits_num, " qubits cannot be listed"));
    const MPS_Tensor all = convert_qstate_to_mps_form(0, qubits_num - 1);
    const uint64_t size = uint64_t{1} << qubits_num;
    std::vector<std::complex<double>> result(size);
    for (uint64_t j = 0; j < size; ++j) {
        uint64_t index = 0;
        for (uint64_t p = 0; p < qubits_num; ++p)
            if ((j >> (qubits_num - 1 - p)) & 1U)
                index |= uint64_t{1} << qubit_order[p];
        result[index] = all.data[j](0, 0);
    }
    return result;
}

} // namespace Tavrin3
