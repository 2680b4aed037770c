#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "GateArguments.h"
#include "Utils/BitIndex.h"
#include "Utils/Failure.h"
#include "Utils/RandomEngine.h"

namespace Tavrin3 {

namespace {

// 2^63 amplitudes and more cannot be counted in the 64-bit index arithmetic.
constexpr uint64_t kMaxQubits = 62;

// How far the squared norm of a given state may be from 1.
constexpr double kNormTolerance = 1e-6;

/// A new list of 2^n zero amplitudes, refused with a failure line when n is
/// too large to represent or the memory cannot be had.
template <class T>
std::vector<std::complex<T>> allocate_amplitudes(uint64_t n, const char* function)
{
    if (n > kMaxQubits)
        TAVRIN_FAIL(function,
                       failure_message("a state of ", n, " qubits cannot be represented"));
    try {
        return std::vector<std::complex<T>>(std::size_t{1} << n);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    TAVRIN_FAIL(function,
                   failure_message("cannot allocate a state of ", n, " qubits"));
}

template <class T>
std::complex<T> narrow(const std::complex<double>& c)
{
    return {static_cast<T>(c.real()), static_cast<T>(c.imag())};
}

} // namespace

// ---- validation shared by the gate, measurement and expectation members ----

template <class T>
void QStateCPU<T>::check_ready(const char* function) const
{
    if (m_qubit_num > kMaxQubits || m_state.size() != (std::size_t{1} << m_qubit_num))
        TAVRIN_FAIL(function,
                       failure_message("the state of ", m_qubit_num, " qubits is not initialised"));
}

template <class T>
void QStateCPU<T>::check_qubit(uint64_t q, const char* function) const
{
    if (q >= m_qubit_num)
        TAVRIN_FAIL(function,
                       failure_message("qubit ", q, " is out of range for a state of ", m_qubit_num,
                                       " qubits"));
}

template <class T>
uint64_t QStateCPU<T>::control_mask(const qubits_t& controls, const char* function) const
{
    uint64_t mask = 0;
    for (uint64_t c : controls) {
        check_qubit(c, function);
        mask |= uint64_t{1} << c;
    }
    return mask;
}

template <class T>
bool QStateCPU<T>::check_two(uint64_t a, uint64_t b, uint64_t mask, const char* function) const
{
    check_qubit(a, function);
    check_qubit(b, function);
    if (a == b)
        TAVRIN_FAIL(function, "Repeated qubit positions found.");
    return (mask & ((uint64_t{1} << a) | (uint64_t{1} << b))) == 0;
}

// ---- initialisation ----

template <class T>
void QStateCPU<T>::init_state()
{
    if (m_hold) {
        const uint64_t held = m_init_state.size();
        const uint64_t k = held == 0 ? 0 : static_cast<uint64_t>(63 - __builtin_clzll(held));
        if (held == 0 || k < m_qubit_num)
            TAVRIN_FAIL("init_state", "init_state qubits num error.");
        if (m_state.size() == held) {
            std::copy(m_init_state.begin(), m_init_state.end(), m_state.begin());
        } else {
            state_t fresh = allocate_amplitudes<T>(k, "init_state");
            fresh.resize(held);
            std::copy(m_init_state.begin(), m_init_state.end(), fresh.begin());
            m_state.swap(fresh);
        }
        m_qubit_num = k;
        return;
    }
    if (m_qubit_num <= kMaxQubits && m_state.size() == (std::size_t{1} << m_qubit_num)) {
        std::fill(m_state.begin(), m_state.end(), amplitude_t(0));
    } else {
        state_t fresh = allocate_amplitudes<T>(m_qubit_num, "init_state");
        m_state.swap(fresh);
    }
    m_state[0] = amplitude_t(1);
}

template <class T>
void QStateCPU<T>::init_state(uint64_t n, const matrix_t& state)
{
    if (n > kMaxQubits)
        TAVRIN_FAIL("init_state",
                       failure_message("a state of ", n, " qubits cannot be represented"));
    const std::size_t dim = std::size_t{1} << n;
    if (state.empty()) {
        if (m_state.size() == dim) {
            std::fill(m_state.begin(), m_state.end(), amplitude_t(0));
        } else {
            state_t fresh = allocate_amplitudes<T>(n, "init_state");
            m_state.swap(fresh);
        }
        m_state[0] = amplitude_t(1);
        m_qubit_num = n;
        m_hold = false;
        return;
    }
    if (state.size() != dim) {
        // The held state is resized to the new count, keeping its first entries.
        state_t held = allocate_amplitudes<T>(n, "init_state");
        std::copy_n(m_init_state.begin(), std::min(m_init_state.size(), dim), held.begin());
        m_init_state.swap(held);
        m_qubit_num = n;
        throw std::runtime_error("Error: init_state size.");
    }
    // Sampling reads the amplitudes as a probability distribution: a state
    // whose squared norm is not 1 would silently lose or invent shots.
    const double deviation = std::abs(Kernels::total_probability(state.data(), state.size()) - 1.0);
    if (!(deviation <= kNormTolerance))
        TAVRIN_FAIL("init_state",
                       failure_message("init_state: the squared norm of the state differs from 1 by ",
                                       deviation, ", more than ", kNormTolerance, "."));
    state_t held = allocate_amplitudes<T>(n, "init_state");
    std::transform(state.begin(), state.end(), held.begin(), narrow<T>);
    if (m_state.size() == dim) {
        std::copy(held.begin(), held.end(), m_state.begin());
    } else {
        state_t fresh = allocate_amplitudes<T>(n, "init_state");
        std::copy(held.begin(), held.end(), fresh.begin());
        m_state.swap(fresh);
    }
    m_init_state.swap(held);
    m_qubit_num = n;
    m_hold = true;
}

template <class T>
void QStateCPU<T>::init_matrix_state(uint64_t a, const matrix_t& matrix)
{
    if (!matrix.empty())
        return;
    state_t fresh = allocate_amplitudes<T>(a, "init_matrix_state");
    const auto d = static_cast<uint64_t>(std::sqrt(static_cast<double>(fresh.size())));
    for (uint64_t i = 0; i < d; ++i)
        fresh[i * (d + 1)] = amplitude_t(1);
    m_state.swap(fresh);
    m_qubit_num = a;
}

template <class T>
std::vector<std::complex<double>> QStateCPU<T>::get_state_vector() const
{
    return std::vector<std::complex<double>>(m_state.begin(), m_state.end());
}

// ---- measurement ----

template <class T>
uint64_t QStateCPU<T>::measure_checked(uint64_t q)
{
    double p0 = 0.0, p1 = 0.0;
    Kernels::branch_probabilities(view(), q, p0, p1);
    if (!(p0 > 0.0) && !(p1 > 0.0))
        TAVRIN_FAIL("apply_measure", "cannot measure a state of zero norm");
    const double u = Utils::uniform_01(Utils::RandomEngineKind::Simulator);
    // A branch of weight 0 is never chosen, so neither factor divides by 0.
    const uint64_t outcome = (!(p0 > 0.0) || (u > p0 && p1 > 0.0)) ? 1 : 0;
    const double factor = outcome == 1 ? 1.0 / std::sqrt(1.0 - p0) : 1.0 / std::sqrt(p0);
    Kernels::collapse(view(), q, outcome, factor);
    return outcome;
}

template <class T>
uint64_t QStateCPU<T>::apply_measure(uint64_t q)
{
    check_ready("apply_measure");
    check_qubit(q, "apply_measure");
    return measure_checked(q);
}

template <class T>
std::vector<uint64_t> QStateCPU<T>::apply_measure(qubits_t qubits)
{
    check_ready("apply_measure");
    for (uint64_t q : qubits)
        check_qubit(q, "apply_measure");
    std::vector<uint64_t> outcomes;
    outcomes.reserve(qubits.size());
    for (uint64_t q : qubits)
        outcomes.push_back(measure_checked(q));
    return outcomes;
}

template <class T>
void QStateCPU<T>::reset(uint64_t q)
{
    check_ready("reset");
    check_qubit(q, "reset");
    if (measure_checked(q) == 1)
        Kernels::one_qubit_x(view(), q, 0);
}

template <class T>
void QStateCPU<T>::pmeasure(qubits_t& qubits, std::vector<double>& probs)
{
    check_ready("pmeasure");
    for (uint64_t q : qubits)
        check_qubit(q, "pmeasure");
    if (qubits.size() > kMaxQubits)
        TAVRIN_FAIL("pmeasure",
                       failure_message("a distribution over ", qubits.size(),
                                       " qubits cannot be represented"));
    probs.resize(std::size_t{1} << qubits.size(), 0.0);
    Kernels::add_marginals(view(), qubits.data(), qubits.size(), probs.data());
}

template <class T>
uint64_t QStateCPU<T>::_omp_thread_num(uint64_t) const
{
    return 1;
}

// ---- index helpers ----

template <class T>
uint64_t QStateCPU<T>::_insert(uint64_t i, uint64_t q)
{
    return Utils::insert_zero_bit(i, q);
}

template <class T>
uint64_t QStateCPU<T>::_insert(uint64_t i, uint64_t a, uint64_t b)
{
    return _insert(_insert(i, std::min(a, b)), std::max(a, b));
}

template <class T>
uint64_t QStateCPU<T>::_insert(uint64_t i, uint64_t a, uint64_t b, uint64_t c)
{
    return _insert(_insert(_insert(i, a), b), c);
}

template <class T>
uint64_t QStateCPU<T>::_insert(uint64_t i, uint64_t a, uint64_t b, uint64_t c, uint64_t d)
{
    return _insert(_insert(i, a, b, c), d);
}

template <class T>
uint64_t QStateCPU<T>::_insert(uint64_t i, uint64_t a, uint64_t b, uint64_t c, uint64_t d, uint64_t e)
{
    return _insert(_insert(i, a, b, c, d), e);
}

template <class T>
uint64_t QStateCPU<T>::_insert(uint64_t i, qubits_t& qubits)
{
    std::sort(qubits.begin(), qubits.end());
    for (uint64_t q : qubits)
        i = _insert(i, q);
    return i;
}

template <class T>
uint64_t QStateCPU<T>::_insert(const qubits_t& qubits, uint64_t count, uint64_t i)
{
    return Utils::insert_zero_bits(i, qubits.data(), count);
}

template <class T>
void QStateCPU<T>::load_index(uint64_t i, uint64_t count, uint64_t* out, uint64_t size, const qubits_t& qubits)
{
    for (uint64_t j = 0; j < size; ++j) {
        uint64_t index = i;
        for (uint64_t k = 0; k < count; ++k)
            if ((j >> k) & 1U)
                index += uint64_t{1} << qubits[k];
        out[j] = index;
    }
}

// ---- expectation ----

template <class T>
double QStateCPU<T>::get_expectation_value(qubits_t qubits, matrix_t& matrix)
{
    if (qubits.empty() || qubits.size() > 2)
        TAVRIN_FAIL("get_expectation_value", "get_expectation_value error");
    check_ready("get_expectation_value");
    if (qubits.size() == 1) {
        check_qubit(qubits[0], "get_expectation_value");
        GateArguments::require_entries(matrix, 4, "get_expectation_value");
    } else {
        check_two(qubits[0], qubits[1], 0, "get_expectation_value");
        GateArguments::require_entries(matrix, 16, "get_expectation_value");
    }
    // The image is summed as it is formed; the state itself is not copied.
    if (qubits.size() == 1) {
        if (m_calc_unitary)
            transpose_in_place(matrix);
        return Kernels::one_qubit_image_norm(view(), qubits[0], matrix.data());
    }
    return Kernels::two_qubit_image_norm(view(), qubits[0], qubits[1], matrix.data());
}

template class QStateCPU<double>;
template class QStateCPU<float>;

} // namespace Tavrin3
