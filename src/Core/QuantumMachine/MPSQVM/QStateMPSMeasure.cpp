// QStateMPS: measurement, probabilities, amplitudes and expectation values.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "MPSMatrixArguments.h"
#include "Core/QuantumMachine/MPSQVM/QStateMPS.h"
#include "Utils/Failure.h"
#include "Utils/RandomEngine.h"

namespace Tavrin3 {

namespace {

// For outcome index j over k listed qubits (bit i = the i-th listed qubit),
// the index of the same values in a block that holds the qubits in ascending
// position order, leftmost the high bit.
std::vector<uint64_t> block_indices(const std::vector<uint64_t>& positions)
{
    const std::size_t k = positions.size();
    std::vector<uint64_t> rank(k);
    // rank[i] counts the listed positions left of the i-th one, i.e. that qubit's place in
    // ascending order.
    for (std::size_t i = 0; i < k; ++i)
        rank[i] = static_cast<uint64_t>(
            std::count_if(positions.begin(), positions.end(), [&](uint64_t p) { return p < positions[i]; }));
    // Bit i of j moves to bit k-1-rank[i]. For positions {5, 2} the ranks are {1, 0}: j = 1 maps
    // to 1 and j = 2 to 2, so the qubit on site 5 is the block's low bit.
    std::vector<uint64_t> map(uint64_t{1} << k);
    for (uint64_t j = 0; j < map.size(); ++j) {
        uint64_t s = 0;
        for (std::size_t i = 0; i < k; ++i)
            if ((j >> i) & 1U)
                s |= uint64_t{1} << (k - 1 - rank[i]);
        map[j] = s;
    }
    return map;
}

} // namespace

void QStateMPS::sort_if_moved()
{
    // Returns at the first qubit that is off its own site, after sorting the whole chain; a chain
    // already in order is left untouched.
    for (uint64_t q = 0; q < qubits_num; ++q)
        if (qubit_location[q] != q)
            return move_all_qubits_to_sorted_ordering();
}

bool QStateMPS::apply_measure(uint64_t q)
{
    check_qubits({q}, "apply_measure");
    // After sorting, qubit q sits on site q, so gammas[q] and the bonds next to it below belong to
    // it.
    sort_if_moved();
    const double z = expectation_value_pauli({q}).real();
    // p0 = (1 + <Z>) / 2 is the chance of reading 0, clamped against rounding outside [0, 1].
    const double p0 = std::clamp((z + 1) * 0.5, 0.0, 1.0);
    const double u = Utils::uniform_01(Utils::RandomEngineKind::Simulator);
    // Outcome 1 when u is at least p0. For p0 = 0.25 and u = 0.6 the outcome is 1 and the kept
    // amplitude is scaled by 1/sqrt(0.75), so the state keeps norm 1.
    const bool outcome = p0 <= u;
    MPSMatrix projector = MPSMatrix::Zero(2, 2);
    if (outcome)
        projector(1, 1) = 1.0 / std::sqrt(1.0 - p0);
    else
        projector(0, 0) = 1.0 / std::sqrt(p0);
    gammas[q].apply_matrix(projector, false);
    // The projection changes the Schmidt values on both sides; each sweep
    // stops at the first bond across which the state is a product.
    for (uint64_t i = q; i + 1 < qubits_num && lambdas[i].size() > 1; ++i)
        two_site_update(i, nullptr, false, false);
    // The left sweep starts at bond q - 1, just left of the measured site; a null gate only
    // re-splits each pair.
    for (uint64_t i = q; i > 0 && lambdas[i - 1].size() > 1; --i)
        two_site_update(i - 1, nullptr, false, false);
    return outcome;
}

std::vector<uint64_t> QStateMPS::apply_measure(qubits_t qubits)
{
    check_qubits(qubits, "apply_measure");
    // Each apply_measure collapses the state before the next, so later outcomes are conditioned on
    // earlier ones; outcomes follow the order of qubits.
    sort_if_moved();
    std::vector<uint64_t> outcomes;
    outcomes.reserve(qubits.size());
    for (auto q : qubits)
        outcomes.push_back(apply_measure(q) ? 1 : 0);
    return outcomes;
}

std::vector<std::vector<uint64_t>> QStateMPS::measure_all_noncollapsing(qubits_t qubits, int shots)
{
    if (shots < 0)
        throw std::length_error("measure_all_noncollapsing: negative shot count");
    check_qubits(qubits, "measure_all_noncollapsing");
    std::vector<std::vector<uint64_t>> rows(static_cast<std::size_t>(shots));
    // Sorting once here means every copy starts sorted; only the copies collapse, and each row is
    // a separate sample from the current state.
    sort_if_moved();
    for (auto& row : rows) {
        QStateMPS copy;
        copy.init_state(*this);
        row = copy.apply_measure(qubits);
    }
    return rows;
}

void QStateMPS::pmeasure(const qubits_t& qubits, std::vector<double>& probs) const
{
    check_qubits(qubits, "pmeasure");
    // A list of 31 or more qubits would need 2^31 or more entries.
    if (qubits.size() >= 31)
        TAVRIN_FAIL("pmeasure",
                       failure_message("a distribution over ", qubits.size(), " qubits is too large"));
    if (qubits.empty()) {
        probs.assign(1, 1.0);
        return;
    }
    qubits_t positions(qubits.size());
    for (std::size_t i = 0; i < qubits.size(); ++i)
        positions[i] = qubit_location[qubits[i]];
    // The method is const but gathering the qubits moves them, so the work is done on a copy.
    QStateMPS copy;
    copy.init_state(*this);
    qubits_t sorted, centred;
    copy.centralize_and_sort_qubits(positions, sorted, centred);
    // block_indices can use the original positions because the gathering keeps the listed qubits
    // in their left-to-right order.
    const MPS_Tensor block = copy.convert_qstate_to_mps_form(centred.front(), centred.back());
    const std::vector<uint64_t> map = block_indices(positions);
    probs.assign(map.size(), 0.0);
    for (std::size_t j = 0; j < map.size(); ++j)
        probs[j] = block.data[map[j]].squaredNorm();
}

MPSMatrix QStateMPS::density_matrix(const qubits_t& qubits) const
{
    check_qubits(qubits, "density_matrix");
    if (qubits.size() >= 16)
        TAVRIN_FAIL("density_matrix",
                       failure_message("a density matrix over ", qubits.size(), " qubits is too large"));
    if (qubits.empty())
        return MPSMatrix::Ones(1, 1);
    qubits_t positions(qubits.size());
    for (std::size_t i = 0; i < qubits.size(); ++i)
        positions[i] = qubit_location[qubits[i]];
    QStateMPS copy;
    copy.init_state(*this);
    qubits_t sorted, centred;
    copy.centralize_and_sort_qubits(positions, sorted, centred);
    const MPS_Tensor block = copy.convert_qstate_to_mps_form(centred.front(), centred.back());
    const std::vector<uint64_t> map = block_indices(positions);
    const auto dim = Eigen::Index(map.size());
    MPSMatrix rho(dim, dim);
    for (Eigen::Index a = 0; a < dim; ++a)
        for (Eigen::Index c = 0; c < dim; ++c)
            rho(a, c) = (block.data[map[a]].array() * block.data[map[c]].array().conjugate()).sum();
    return rho;
}

std::complex<double> QStateMPS::expectation_value_pauli(const qubits_t& qubits) const
{
    check_qubits(qubits, "expectation_value_pauli");
    if (qubits.empty())
        TAVRIN_FAIL("expectation_value_pauli", "no qubit to take the expectation value on");
    qubits_t list(qubits.size());
    for (std::size_t i = 0; i < qubits.size(); ++i)
        list[i] = qubit_location[qubits[i]];
    const uint64_t lo = *std::min_element(list.begin(), list.end());
    const uint64_t hi = *std::max_element(list.begin(), list.end());
    // list holds the listed qubits' sites first, then each unlisted site between lo and hi in
    // ascending order, counted in gaps.
    const qubits_t listed = list;
    uint64_t gaps = 0;
    for (uint64_t p = lo; p <= hi; ++p)
        if (std::find(listed.begin(), listed.end(), p) == listed.end()) {
            list.push_back(p);
            ++gaps;
        }
    // Z on every listed qubit: with several qubits, the parity <Z...Z>.
    const std::vector<GateType> kinds(qubits.size(), Z_GATE);
    return expectation_value_pauli_internal(list, kinds, lo, hi, gaps);
}

std::complex<double> QStateMPS::expectation_value_pauli_internal(const qubits_t& positions,
                                                                 const std::vector<GateType>& kinds,
                                                                 uint64_t first, uint64_t last,
                                                                 uint64_t gaps) const
{
    check_chain("expectation_value_pauli_internal");
    // positions must name every site from first to last exactly once, gaps of them beyond the
    // kinds.
    if (first > last || last >= qubits_num || kinds.size() + gaps != positions.size() ||
        positions.size() != last - first + 1)
        TAVRIN_FAIL("expectation_value_pauli_internal",
                       "the positions do not cover the range once each");
    // Kinds are taken last first, so positions[i] gets kinds[kinds.size() - 1 - i] for i below
    // kinds.size(), and the gap sites after them get the identity.
    std::vector<GateType> by_entry(kinds.rbegin(), kinds.rend());
    by_entry.insert(by_entry.end(), gaps, I_GATE);
    std::vector<GateType> at(last - first + 1, I_GATE);
    std::vector<bool> seen(at.size(), false);
    // at is indexed by offset from first; seen rejects a site named twice.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        if (positions[i] < first || positions[i] > last || seen[positions[i] - first])
            TAVRIN_FAIL("expectation_value_pauli_internal",
                           "the positions do not cover the range once each");
        seen[positions[i] - first] = true;
        at[positions[i] - first] = by_entry[i];
    }

    // adjoints copies each block of a site as its conjugate transpose, the bra side of the
    // contraction.
    auto adjoints = [](const MPS_Tensor& t) {
        MPS_Tensor a;
        for (const auto& m : t.data)
            a.data.emplace_back(m.adjoint());
        return a;
    };
    MPS_Tensor t = gammas[first];
    // The bond left of first is folded in here and the bond right of last at the last site; the
    // inner bonds are folded in one by one as each site is added.
    t.handle_gamma_by_lambda(left_bond(first), false, true);
    if (first == last)
        t.handle_gamma_by_lambda(right_bond(last), true, true);
    MPSMatrix r;
    {
        // The adjoint is taken before the Pauli is applied, so r pairs the unchanged bra with the
        // Pauli-acted ket.
        const MPS_Tensor a = adjoints(t);
        apply_pauli(t, at[0]);
        MPS_Tensor::contract_2_dimensions(a, t, r);
    }
    for (uint64_t j = first + 1; j <= last; ++j) {
        MPS_Tensor s = gammas[j];
        s.handle_gamma_by_lambda(lambdas[j - 1], false, true);
        if (j == last)
            s.handle_gamma_by_lambda(right_bond(last), true, true);
        const MPS_Tensor b = adjoints(s);
        apply_pauli(s, at[j - first]);
        // The carried tensor holds r times each of the new site's two blocks, one per basis value
        // of its qubit.
        const MPS_Tensor carried({r * s.data[0], r * s.data[1]});
        MPSMatrix next;
        MPS_Tensor::contract_2_dimensions(b, carried, next);
        r = std::move(next);
    }
    // Closing the range with the trace gives the expectation of the Pauli string over first..last.
    return r.trace();
}

void QStateMPS::apply_pauli(MPS_Tensor& tensor, GateType kind)
{
    const std::complex<double> i(0.0, 1.0);
    switch (kind) {
    case I_GATE:
        return;
    case X_GATE:
        std::swap(tensor.data[0], tensor.data[1]);
        return;
    case Y_GATE: {
        // Y maps (b0, b1) to (-i b1, i b0); the old block 1 is read before block 1 is overwritten.
        MPSMatrix zero = -i * tensor.data[1];
        tensor.data[1] = i * tensor.data[0];
        tensor.data[0] = std::move(zero);
        return;
    }
    case Z_GATE:
        tensor.data[1] = -tensor.data[1];
        return;
    default:
        throw std::invalid_argument("illegal gate for contract_with_self");
    }
}

double QStateMPS::get_expectation_value(qubits_t qubits, const matrix_t& matrix) const
{
    // Only one or two qubits are accepted; the real part of the complex result is returned.
    if (qubits.empty() || qubits.size() > 2)
        report_failure(FailurePlaces::kMPSExpectationValue, "expectation_value param error");
    const MPSMatrix m = MPSArguments::square(matrix, qubits.size(), "get_expectation_value");
    return get_expectation_value(qubits, m).real();
}

std::complex<double> QStateMPS::get_expectation_value(const qubits_t& qubits, const MPSMatrix& matrix) const
{
    if (qubits.size() == 2)
        return double_expectation_value(qubits, matrix);
    if (qubits.size() == 1)
        return single_expectation_value(qubits, matrix);
    report_failure(FailurePlaces::kMPSExpectationValue, "expectation_value param error");
}

// ||K psi||^2 from the block of the listed sites alone: with the outer bonds
// multiplied in, the environment on either side is orthonormal.
std::complex<double> QStateMPS::single_expectation_value(const qubits_t& qubits, const MPSMatrix& matrix) const
{
    check_qubits(qubits, "single_expectation_value");
    if (qubits.size() != 1)
        report_failure(FailurePlaces::kMPSExpectationValue, "expectation_value param error");
    MPSArguments::require_dimension(matrix, 1, "single_expectation_value");
    const uint64_t p = qubit_location[qubits[0]];
    MPS_Tensor site = convert_qstate_to_mps_form(p, p);
    site.apply_matrix(matrix, false);
    // The sum is <psi| K^dagger K |psi>, a real number, so the imaginary part is zero.
    double sum = 0;
    for (const auto& m : site.data)
        sum += m.squaredNorm();
    return {sum, 0.0};
}

std::complex<double> QStateMPS::double_expectation_value(const qubits_t& qubits, const MPSMatrix& matrix) const
{
    // A repeated qubit is reported before check_qubits runs, under its own failure place.
    if (qubits.size() == 2 && qubits[0] == qubits[1])
        report_failure(FailurePlaces::kMPSInsert, "insert error");
    check_qubits(qubits, "double_expectation_value");
    if (qubits.size() != 2)
        report_failure(FailurePlaces::kMPSExpectationValue, "expectation_value param error");
    MPSArguments::require_dimension(matrix, 2, "double_expectation_value");
    // A copy, because gathering the two qubits onto adjacent sites moves them and the method is
    // const.
    QStateMPS copy;
    copy.init_state(*this);
    const qubits_t positions{qubit_location[qubits[0]], qubit_location[qubits[1]]};
    qubits_t sorted, centred;
    copy.centralize_and_sort_qubits(positions, sorted, centred);
    MPS_Tensor pair = copy.convert_qstate_to_mps_form(centred[0], centred[1]);
    // The pair's high bit is its left site; the matrix has qubits[1] there.
    pair.apply_matrix(matrix, positions[0] < positions[1]);
    double sum = 0;
    for (const auto& m : pair.data)
        sum += m.squaredNorm();
    return {sum, 0.0};
}

// Amplitudes of named basis states.

namespace {

void check_lengths(const std::vector<std::string>& list, uint64_t n)
{
    // Every string must have exactly n characters; one of another length throws before any
    // amplitude is computed.
    for (const auto& bits : list)
        if (bits.size() != n)
            throw std::runtime_error("pmeasure_bin_index str size error");
}

} // namespace

std::vector<std::complex<double>> QStateMPS::pmeasure_bin_subset(const std::vector<std::string>& list) const
{
    check_chain("pmeasure_bin_subset");
    check_lengths(list, qubits_num);
    std::vector<MPS_Tensor> sites = gammas;
    // Each inner bond is folded into the site on its left, so an amplitude is the product of one
    // block per site along the chain.
    for (uint64_t j = 0; j + 1 < qubits_num; ++j)
        sites[j].handle_gamma_by_lambda(lambdas[j], true, true);
    std::vector<std::complex<double>> amplitudes;
    amplitudes.reserve(list.size());
    for (const auto& bits : list) {
        MPSMatrix m = MPSMatrix::Ones(1, 1);
        for (uint64_t j = 0; j < qubits_num; ++j) {
            // Strings put qubit n-1 first and qubit 0 last, and qubit_order[j] is the qubit on
            // site j; for n = 3 the site holding qubit 0 reads bits[2]. A character other than '0'
            // or '1' throws.
            const char c = bits[qubits_num - 1 - qubit_order[j]];
            if (c != '0' && c != '1')
                throw std::runtime_error("pmeasure_bin_index str error");
            m = m * sites[j].data[c == '1' ? 1 : 0];
        }
        amplitudes.push_back(m(0, 0));
    }
    return amplitudes;
}

std::complex<double> QStateMPS::pmeasure_bin_index(const std::string& bits) const
{
    return pmeasure_bin_subset({bits}).front();
}

std::complex<double> QStateMPS::pmeasure_dec_index(const std::string& text) const
{
    return pmeasure_dec_subset({text}).front();
}

std::vector<std::complex<double>> QStateMPS::pmeasure_dec_subset(const std::vector<std::string>& list) const
{
    check_chain("pmeasure_dec_subset");
    std::vector<std::string> bits;
    bits.reserve(list.size());
    for (const auto& text : list) {
        // Text that does not parse becomes all ones, so each of the n bits is '1' when n is at
        // most 128.
        auto [ok, value] = parse_unsigned_128(text);
        if (!ok)
            value = ~static_cast<unsigned __int128>(0);
        bits.push_back(to_bit_string(value, static_cast<int64_t>(qubits_num)));
    }
    return pmeasure_bin_subset(bits);
}

std::pair<bool, unsigned __int128> QStateMPS::parse_unsigned_128(const std::string& text)
{
    unsigned __int128 value = 0;
    std::size_t i = 0;
    // An optional '+' is skipped; then "0" followed by an octal digit means base 8 and "0x" or
    // "0X" base 16. So "017" gives 15 and "0x1F" gives 31, while "08" stays decimal and gives 8.
    if (i < text.size() && text[i] == '+')
        ++i;
    unsigned base = 10;
    if (i + 1 < text.size() && text[i] == '0') {
        const char next = text[i + 1];
        if (next >= '0' && next <= '7') {
            base = 8;
            ++i;
        } else if (next == 'x' || next == 'X') {
            base = 16;
            i += 2;
        }
    }
    for (; i < text.size(); ++i) {
        const char c = text[i];
        // Apostrophes are digit separators and are skipped.
        if (c == '\'')
            continue;
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = unsigned(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = unsigned(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = unsigned(c - 'A' + 10);
        else
            return {false, value};
        // A character that is not a digit of the base ends parsing with false and the value read
        // so far; values past 2^128 - 1 wrap, as unsigned arithmetic does.
        if (digit >= base)
            return {false, value};
        value = value * base + digit;
    }
    return {true, value};
}

std::string QStateMPS::to_bit_string(unsigned __int128 value, int64_t n)
{
    std::string bits;
    if (n <= 0)
        return bits;
    bits.reserve(static_cast<std::size_t>(n));
    // n characters, highest bit first; bits at 128 and above are always '0'. For value 5 and n = 4
    // the string is "0101".
    for (int64_t a = n; a >= 1; --a)
        bits.push_back(a - 1 < 128 && ((value >> (a - 1)) & 1U) ? '1' : '0');
    return bits;
}

} // namespace Tavrin3
