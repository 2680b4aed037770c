#include "Operators/Expectation.h"

#include <cmath>
#include <iostream>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "PauliMasks.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

using cd = std::complex<double>;
using HamiltonianPauli::PauliMasks;

constexpr double kHalfPi = 1.5707963267948966;

bool is_power_of_two(std::size_t n)
{
    return n != 0 && (n & (n - 1)) == 0;
}

// The term's program for the noisy regime: the gates, a basis change per
// letter, the measurements. Returns the measured-letter mask.
QProg basis_changed_program(const QCircuit& circuit, const HamiltonianPauli::PauliTerm& term,
                            const std::vector<ProgOperation>& measures, uint64_t& measured_mask)
{
    auto& factory = QGateImplementation::getInstance();
    QProg prog;
    prog << circuit;
    measured_mask = 0;
    for (const auto& [q, letter] : term.pauli_map()) {
        if (letter.is_X())
            prog << factory.implement(H_GATE, {q}, {}, {});
        else if (letter.is_Y())
            prog << factory.implement(RX_GATE, {q}, {}, {kHalfPi});
        else if (!letter.is_Z())
            continue;
        if (q < 64)
            measured_mask |= uint64_t{1} << q;
    }
    for (const auto& m : measures)
        prog << std::get<QMeasure>(m);
    return prog;
}

} // namespace

double expval_pauli_term(const std::vector<std::complex<double>>& a, const HamiltonianPauli::PauliTerm& term,
                         uint64_t used_threads, std::complex<double> initial_phase)
{
    (void)used_threads;
    const std::size_t n = a.size();
    if (n >= 2 && !is_power_of_two(n))
        report_failure(__FILE__, __LINE__, "expval_pauli_term",
                       failure_message("amplitude count ", n, " is not a power of two."));
    const PauliMasks m = HamiltonianPauli::pauli_masks(term);
    const double re_coef = term.coef().real();
    const bool flips = m.flip != 0 || m.flip_beyond_64;
    if (!flips && m.sign == 0)
        return re_coef;
    const cd phi = HamiltonianPauli::times_minus_i_power(m.y_count, initial_phase);
    double acc = 0.0;
    if (flips) {
        // A flip that leaves the vector pairs every amplitude with a zero one.
        if (!HamiltonianPauli::flips_stay_inside(m, n))
            return 0.0 * re_coef;
        for (uint64_t i = 0; i < n / 2; ++i) {
            const uint64_t i0 = HamiltonianPauli::insert_zero_bit(i, m.highest_flip);
            const uint64_t i1 = i0 ^ m.flip;
            const double t0 = (phi * a[i1] * std::conj(a[i0])).real();
            const double t1 = (phi * a[i0] * std::conj(a[i1])).real();
            acc = (acc + HamiltonianPauli::index_sign(i0, m.sign) * t0) + HamiltonianPauli::index_sign(i1, m.sign) * t1;
        }
        return acc * re_coef;
    }
    for (uint64_t i = 0; i < n; ++i)
        acc += HamiltonianPauli::index_sign(i, m.sign) * (phi * a[i] * std::conj(a[i])).real();
    return acc * re_coef;
}

double expval_pauli_operator(const QProg& prog, const PauliOperator& op, uint64_t shots, NoiseModel model,
                             uint64_t used_threads, std::string backend)
{
    if (backend != "CPU" && backend != "GPU")
        report_failure(__FILE__, __LINE__, "expval_pauli_operator",
                       "backend must be \"CPU\" or \"GPU\", not \"" + backend + "\".");
    QProg copy(prog);
    if (!model.is_enabled()) {
        CPUQVM<double> qvm;
        qvm.run(QProg(copy.to_circuit()), 1, NoiseModel());
        const std::vector<cd> amplitudes = qvm.result().m_amplitudes;
        double result = 0.0;
        for (const auto& entry : op.term_map())
            result += expval_pauli_term(amplitudes, entry.second, used_threads, cd(1.0, 0.0));
        return result;
    }

    std::vector<ProgOperation> measures = copy.get_measure_nodes();
    if (measures.empty()) {
        std::cerr << (backend == "CPU" ? "Warning: There is no measure nodes for excuting expectation with noise "
                                         "model. Here, append all measure operations for all qubits\n"
                                       : "Warning: There is no measure nodes for excuting expectation with noise "
                                         "model. Here, append measure operations for all qubits\n");
        for (uint64_t q : copy.qubits())
            copy << QMeasure(q, q);
        measures = copy.get_measure_nodes();
    }
    const QCircuit circuit = copy.to_circuit();
    CPUQVM<double> qvm;
    double result = 0.0;
    for (const auto& entry : op.term_map()) {
        const auto& term = entry.second;
        if (term.pauli_map().empty()) {
            result += term.coef().real();
            continue;
        }
        uint64_t measured_mask = 0;
        const QProg term_prog = basis_changed_program(circuit, term, measures, measured_mask);
        qvm.run(term_prog, shots, model);
        const std::vector<double> probs = qvm.result().get_prob_list({});
        if (probs.empty())
            continue;
        double total = 0.0;
        for (std::size_t i = 0; i < probs.size(); ++i)
            total += ((__builtin_popcountll(static_cast<uint64_t>(i) & measured_mask) & 1) ? -1.0 : 1.0) * probs[i];
        result = std::fma(term.coef().real(), total, result);
    }
    return result;
}

double expval_hamiltonian(const QProg& prog, const Hamiltonian& hamiltonian, uint64_t shots, NoiseModel model,
                          uint64_t used_threads, std::string backend)
{
    return expval_pauli_operator(prog, hamiltonian.paulis(), shots, std::move(model), used_threads,
                                 std::move(backend));
}

} // namespace Tavrin3
