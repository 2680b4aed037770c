/*
 * QStateCPU keeps its amplitudes in a shared_ptr buffer of 2^n complex values and checks every
 * argument before a kernel runs. The buffer may be shared with results and copies. writable_state
 * gives the state a private buffer when another holder exists. restart_buffer reuses the buffer
 * only when the state is its sole holder and the size fits; otherwise it allocates first, so a
 * refused size changes nothing. init_state sets the zero state or a held one, measurement samples
 * the branch weights and collapses, and expectation kernels read the state without copying it.
 */
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "GateArguments.h"
#include "Utils/BitIndex.h"
#include "Utils/Failure.h"
#include "Utils/RandomEngine.h"

namespace Tavrin3 {

namespace {

// Taken from the double instantiation and used for float as well.
constexpr uint64_t kMaxQubits = QStateCPU<double>::kMaxQubits;

// How far the squared norm of a given state may be from 1.
constexpr double kNormTolerance = 1e-6;

/// A new list of 2^n zero amplitudes, refused with a failure line when n is
/// too large to represent or the memory cannot be had.
template <class T>
std::vector<std::complex<T>> allocate_amplitudes(uint64_t n, const char* function)
{
    // Checked before the shift, because shifting 1 by n at or past the width of size_t is
    // undefined.
    if (n > kMaxQubits)
        TAVRIN_FAIL(function,
                       failure_message("a state of ", n, " qubits cannot be represented"));
    try {
        // Value-initialised std::complex entries are 0 + 0i.
        return std::vector<std::complex<T>>(std::size_t{1} << n);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    TAVRIN_FAIL(function,
                   failure_message("cannot allocate a state of ", n, " qubits"));
}

/// Called after use_count() (a relaxed read) found the state the buffer's only
/// holder: a holder that let go on another thread did its reads before the
/// writes that follow. ThreadSanitizer does not model fences (and GCC warns
/// about them there), so its builds leave it out.
inline void acquire_sole_ownership()
{
#if !defined(__SANITIZE_THREAD__)
    std::atomic_thread_fence(std::memory_order_acquire);
#endif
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
    // Fails when no buffer of exactly 2^n entries exists, such as before any init_state. The ||
    // short-circuits, so the shift is never evaluated for n above kMaxQubits.
    if (m_qubit_num > kMaxQubits || current_state().size() != (std::size_t{1} << m_qubit_num))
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
    // Duplicate controls set the same bit only once, and an empty list gives mask 0.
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
    // True when neither a nor b is a control, meaning the gate has work to do. For example a = 0,
    // b = 2, mask = 0b010 gives true.
    return (mask & ((uint64_t{1} << a) | (uint64_t{1} << b))) == 0;
}

// ---- the amplitude buffer ----

template <class T>
const typename QStateCPU<T>::state_t& QStateCPU<T>::empty_state()
{
    // A function-local static, built once and shared by every state of this precision.
    static const state_t none;
    return none;
}

template <class T>
typename QStateCPU<T>::state_t& QStateCPU<T>::writable_state(bool keep_values)
{
    // Three cases. Without a buffer, an empty one is made. A shared buffer is replaced by a
    // private one of the same size, copied when keep_values is set and zero-filled otherwise. A
    // sole holder writes in place after the fence.
    if (!m_state) {
        m_state = std::make_shared<state_t>();
    } else if (m_state.use_count() > 1) {
        // A result, an array or a copy of the state still refers to these
        // amplitudes; they keep them, and the state goes on in a buffer of its own.
        m_state = std::make_shared<state_t>(keep_values ? *m_state : state_t(m_state->size()));
    } else {
        acquire_sole_ownership();
    }
    return *m_state;
}

template <class T>
bool QStateCPU<T>::restart_buffer(uint64_t n, const char* function)
{
    // Returning false means the old amplitudes remain and the caller must clear them; a fresh
    // buffer (true) is already all zeros.
    if (m_state && n <= kMaxQubits && m_state->size() == (std::size_t{1} << n) && m_state.use_count() == 1) {
        acquire_sole_ownership();
        return false;
    }
    // Allocated before the old buffer is let go, so that a refused size leaves
    // the state as it was.
    auto fresh = std::make_shared<state_t>(allocate_amplitudes<T>(n, function));
    m_state.swap(fresh);
    return true;
}

template <class T>
std::shared_ptr<const std::vector<std::complex<double>>> QStateCPU<T>::share_state_vector() const
{
    // For double the buffer already has the returned type and is shared without copying. This
    // raises its use count, so the next writable_state or restart_buffer moves to a new buffer.
    // For float the amplitudes are widened into a new vector.
    if constexpr (std::is_same_v<T, double>) {
        if (m_state)
            return m_state;
        return std::make_shared<const state_t>();
    } else {
        return std::make_shared<const std::vector<std::complex<double>>>(get_state_vector());
    }
}

// ---- initialisation ----

template <class T>
void QStateCPU<T>::init_state()
{
    // With a held state, the qubit count comes from its length: k = floor(log2(size)). For
    // example, 8 entries give clzll = 60 and k = 3. The held state must cover at least m_qubit_num
    // qubits.
    if (m_hold) {
        const uint64_t held = m_init_state.size();
        const uint64_t k = held == 0 ? 0 : static_cast<uint64_t>(63 - __builtin_clzll(held));
        if (held == 0 || k < m_qubit_num)
            TAVRIN_FAIL("init_state", "init_state qubits num error.");
        restart_buffer(k, "init_state");
        std::copy(m_init_state.begin(), m_init_state.end(), m_state->begin());
        m_qubit_num = k;
        return;
    }
    // A reused buffer is zero-filled here, then amplitude 0 is set to 1, giving the basis state
    // with every qubit 0.
    if (!restart_buffer(m_qubit_num, "init_state"))
        std::fill(m_state->begin(), m_state->end(), amplitude_t(0));
    (*m_state)[0] = amplitude_t(1);
}

template <class T>
void QStateCPU<T>::init_state(uint64_t n, const matrix_t& state)
{
    // Checked before dim is computed, so the shift stays defined.
    if (n > kMaxQubits)
        TAVRIN_FAIL("init_state",
                       failure_message("a state of ", n, " qubits cannot be represented"));
    const std::size_t dim = std::size_t{1} << n;
    // An empty vector means starting from the all-zero basis state and dropping any held state.
    if (state.empty()) {
        if (!restart_buffer(n, "init_state"))
            std::fill(m_state->begin(), m_state->end(), amplitude_t(0));
        (*m_state)[0] = amplitude_t(1);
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
    // The negated form also rejects NaN, because every comparison with NaN is false.
    if (!(deviation <= kNormTolerance))
        TAVRIN_FAIL("init_state",
                       failure_message("init_state: the squared norm of the state differs from 1 by ",
                                       deviation, ", more than ", kNormTolerance, "."));
    // The narrowed copy is made before restart_buffer, so a refused allocation is reported before
    // the buffer changes. The copy then becomes m_init_state, from which the no-argument
    // init_state restores.
    state_t held = allocate_amplitudes<T>(n, "init_state");
    std::transform(state.begin(), state.end(), held.begin(), narrow<T>);
    restart_buffer(n, "init_state");
    std::copy(held.begin(), held.end(), m_state->begin());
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
    // d is the side of a square layout over 2^a entries, and index i(d+1) is diagonal entry i. For
    // example a = 4 gives d = 4 and ones at 0, 5, 10 and 15.
    const auto d = static_cast<uint64_t>(std::sqrt(static_cast<double>(fresh.size())));
    for (uint64_t i = 0; i < d; ++i)
        fresh[i * (d + 1)] = amplitude_t(1);
    m_state = std::make_shared<state_t>(std::move(fresh));
    m_qubit_num = a;
}

template <class T>
std::vector<std::complex<double>> QStateCPU<T>::get_state_vector() const
{
    // Widening copy: for float each part is converted to double.
    const state_t& amplitudes = current_state();
    return std::vector<std::complex<double>>(amplitudes.begin(), amplitudes.end());
}

// ---- measurement ----

template <class T>
uint64_t QStateCPU<T>::measure_checked(uint64_t q)
{
    double p0 = 0.0, p1 = 0.0;
    Kernels::branch_probabilities(read_view(), q, p0, p1);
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
    // Every qubit is checked before the first measurement, so a bad index leaves the state
    // uncollapsed. The measurements then run in list order, each on the state the previous one
    // left.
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
    // After a collapse to 1, X moves the surviving amplitudes to the 0 branch, so the qubit ends
    // in 0 either way.
    if (measure_checked(q) == 1)
        Kernels::one_qubit_x(view(), q, 0);
}

template <class T>
void QStateCPU<T>::pmeasure(qubits_t& qubits, std::vector<double>& probs)
{
    check_ready("pmeasure");
    for (uint64_t q : qubits)
        check_qubit(q, "pmeasure");
    // probs receives 2^k entries for k listed qubits, and this bound keeps that shift defined.
    if (qubits.size() > kMaxQubits)
        TAVRIN_FAIL("pmeasure",
                       failure_message("a distribution over ", qubits.size(),
                                       " qubits cannot be represented"));
    // resize keeps entries already in probs and zero-fills only the new ones.
    probs.resize(std::size_t{1} << qubits.size(), 0.0);
    Kernels::add_marginals(read_view(), qubits.data(), qubits.size(), probs.data());
}

template <class T>
uint64_t QStateCPU<T>::_omp_thread_num(uint64_t) const
{
    // Always reports one thread; the argument is not read.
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
    // Sorts the caller's vector in place, then inserts in ascending order.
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
    // out[j] adds to i the qubit bits selected by j: bit k of j adds 2^qubits[k]. For example i =
    // 0, qubits {1, 3}, count 2 and size 4 give 0, 2, 8, 10. Because the bits are added rather
    // than ORed, i must have them clear.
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
    // Only one- or two-qubit observables are accepted; the matrix must then have 4 or 16 entries.
    if (qubits.empty() || qubits.size() > 2)
        TAVRIN_FAIL("get_expectation_value", "get_expectation_value error");
    check_ready("get_expectation_value");
    if (qubits.size() == 1) {
        check_qubit(qubits[0], "get_expectation_value");
        GateArguments::require_entries(matrix, 4, "get_expectation_value");
    } else {
        // Mask 0, so only the range and distinctness checks matter here and the returned flag is
        // ignored.
        check_two(qubits[0], qubits[1], 0, "get_expectation_value");
        GateArguments::require_entries(matrix, 16, "get_expectation_value");
    }
    // The image is summed as it is formed; the state itself is not copied.
    if (qubits.size() == 1) {
        // In unitary mode the caller's one-qubit matrix is transposed in place before use; the
        // two-qubit matrix is passed as given.
        if (m_calc_unitary)
            transpose_in_place(matrix);
        return Kernels::one_qubit_image_norm(read_view(), qubits[0], matrix.data());
    }
    return Kernels::two_qubit_image_norm(read_view(), qubits[0], qubits[1], matrix.data());
}

// Explicit instantiation of every member for both precisions.
template class QStateCPU<double>;
template class QStateCPU<float>;

} // namespace Tavrin3
