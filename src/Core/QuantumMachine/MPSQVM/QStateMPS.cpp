// QStateMPS: the chain's set-up and checks, initialisation from amplitudes
// or a matrix, and the amplitudes read back.

#include "Core/QuantumMachine/MPSQVM/QStateMPS.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "MPSQubitLists.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

// An initial state's squared norm must be 1 to within this.
constexpr double kNormTolerance = 1e-6;

} // namespace

using MPSQubitLists::iota;

// Copy of the bond to the left of site first; site 0 has none and gets a trivial bond of one 1.0,
// which handle_gamma_by_lambda skips.
MPSBond QStateMPS::left_bond(uint64_t first) const
{
    return first == 0 ? MPSBond::Ones(1) : lambdas[first - 1];
}

// Likewise on the right: the last site gets the trivial bond.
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
    // Each entry is checked against the range and against every earlier entry, so any repeat is
    // refused.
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
    // The held state is cleared first, so an empty list leaves none held; that path does not
    // change holding_init_state.
    if (amplitudes.empty())
        return;
    double sum = 0;
    for (const auto& a : amplitudes)
        sum += (std::isinf(a.real()) || std::isinf(a.imag())) ? HUGE_VAL : std::norm(a);
    // Written so that a NaN norm is refused too.
    if (!(std::abs(sum - 1.0) <= kNormTolerance))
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
    // Each site holds the 1 x 1 matrices 1 and 0, so every qubit is |0> and every bond is trivial;
    // n must be at least 1, since n - 1 bonds are made.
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
    // The held list must have exactly 2^n amplitudes, and the n >= 63 test keeps the shift in
    // range.
    if (n >= 63 || held_state.size() != (uint64_t{1} << n))
        TAVRIN_FAIL("init_state",
                       failure_message("a held state of ", held_state.size(), " amplitudes does not fit ", n,
                                       " qubits"));
    // Copied into a 1 x 2^n row whose column index is the amplitude index.
    const MPSMatrix row = Eigen::Map<const MPSMatrix>(held_state.data(), 1, Eigen::Index(held_state.size()));
    init_matrix_state(n, row);
    // The amplitude index has qubit 0 as its lowest bit, the chain reads
    // position 0 as the highest.
    std::reverse(qubit_order.begin(), qubit_order.end());
    // For 2 qubits both lists become {1, 0}, so site 0 holds qubit 1.
    std::reverse(qubit_location.begin(), qubit_location.end());
}

void QStateMPS::init_state()
{
    if (holding_init_state && !held_state.empty()) {
        // n is log2 of the held size, truncated: 8 gives 3, while 6 gives 2 and is then refused
        // because 6 != 4.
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
    // The columns of m must be a nonzero multiple of 2^n; each site splits off the highest
    // remaining bit of the column index.
    if (n == 0 || n >= 63 || m.rows() == 0 || m.cols() % Eigen::Index(uint64_t{1} << n) != 0 || m.cols() == 0)
        TAVRIN_FAIL("init_matrix_state",
                       failure_message("a ", m.rows(), " x ", m.cols(), " matrix cannot be split into ", n,
                                       " sites"));
    gammas.clear();
    lambdas.clear();
    qubit_order = iota(n);
    qubit_location = iota(n);
    // qubits_num counts the sites as they are added and reaches n at the end.
    qubits_num = 0;
    if (n == 1) {
        const Eigen::Index half = m.cols() / 2;
        gammas.emplace_back(std::vector<MPSMatrix>{m.leftCols(half), m.rightCols(half)});
        qubits_num = 1;
        return;
    }
    MPSMatrix remainder = m;
    Eigen::MatrixXcd kept_v;
    // Left-to-right sweep: for n = 2 and the row [c00 c01 c10 c11], site 0 stacks the halves into
    // [[c00, c01], [c10, c11]]; its U gives site 0 and its V^H gives site 1.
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
        // The rows of U carry the previous bond's weights, so they are divided out here;
        // convert_qstate_to_mps_form multiplies them back.
        if (site > 0)
            gamma.handle_gamma_by_lambda(lambdas.back(), false, false);
        gammas.push_back(std::move(gamma));
        lambdas.push_back(std::move(svd.values));
        kept_v = std::move(svd.v);
        ++qubits_num;
    }
    // The last site takes V^H without the weights, which stay in lambdas.back().
    const Eigen::MatrixXcd last = kept_v.adjoint();
    const Eigen::Index half = last.cols() / 2;
    gammas.emplace_back(std::vector<MPSMatrix>{last.leftCols(half), last.rightCols(half)});
    ++qubits_num;
}

MPS_Tensor QStateMPS::convert_qstate_to_mps_form(uint64_t first, uint64_t last) const
{
    // Weights the rows by the left bond, contracts each later site through the bond before it,
    // then weights the columns by the right bond; the result has 2^(last - first + 1) matrices,
    // with the first site as the high bit.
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
        // Chains built in this file have outer bonds one wide, so each matrix is 1 x 1 and entry
        // (0, 0) is the amplitude.
        result[index] = all.data[j](0, 0);
    }
    return result;
}

} // namespace Tavrin3
