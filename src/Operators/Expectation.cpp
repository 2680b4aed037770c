#include "Operators/Expectation.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <iostream>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Operators/HermitianPart.h"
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

// Where each measured qubit's outcome stands in a probability-list index: the
// list is indexed by the written classical bits in ascending order, so a
// qubit's digit is the rank of the bit its last measurement writes.
std::map<uint64_t, uint64_t> outcome_digits(const std::vector<ProgOperation>& measures)
{
    std::set<uint64_t> cbits;
    std::map<uint64_t, uint64_t> cbit_of_qubit;
    for (const auto& op : measures) {
        const auto& m = std::get<QMeasure>(op);
        cbits.insert(m.get_cbit());
        cbit_of_qubit[m.get_qubit()] = m.get_cbit();
    }
    std::map<uint64_t, uint64_t> digits;
    for (const auto& [qubit, cbit] : cbit_of_qubit)
        digits[qubit] = static_cast<uint64_t>(std::distance(cbits.begin(), cbits.find(cbit)));
    return digits;
}

// The term's program for the noisy regime: the gates, a basis change per
// letter, the measurements. Sets the parity mask over outcome digits; returns
// false when the term's value is 0 without a run (an X or Y on a qubit the
// program never reaches, which stays |0>).
bool basis_changed_program(const QProg& source, const QCircuit& circuit, const HamiltonianPauli::PauliTerm& term,
                           const std::vector<ProgOperation>& measures, const std::map<uint64_t, uint64_t>& digits,
                           QProg& prog, uint64_t& parity_mask)
{
    auto& factory = QGateImplementation::getInstance();
    const Qubits used = source.qubits();
    prog << circuit;
    parity_mask = 0;
    for (const auto& [q, letter] : term.pauli_map()) {
        const auto digit = digits.find(q);
        if (digit == digits.end()) {
            if (std::find(used.begin(), used.end(), q) != used.end())
                TAVRIN_FAIL("expval_pauli_operator",
                               failure_message("qubit ", q, " of a Pauli term is not measured by the program."));
            if (letter.is_X() || letter.is_Y())
                return false;
            continue; // a Z on an untouched qubit reads +1
        }
        if (letter.is_X())
            prog << factory.implement(H_GATE, {q}, {}, {});
        else if (letter.is_Y())
            prog << factory.implement(RX_GATE, {q}, {}, {kHalfPi});
        else if (!letter.is_Z())
            continue;
        if (digit->second < 64)
            parity_mask |= uint64_t{1} << digit->second;
    }
    for (const auto& m : measures)
        prog << std::get<QMeasure>(m);
    return true;
}

} // namespace

double expval_pauli_term(const std::vector<std::complex<double>>& a, const HamiltonianPauli::PauliTerm& term,
                         uint64_t used_threads, std::complex<double> initial_phase)
{
    (void)used_threads;
    const std::size_t n = a.size();
    if (n >= 2 && !is_power_of_two(n))
        TAVRIN_FAIL("expval_pauli_term",
                       failure_message("amplitude count ", n, " is not a power of two."));
    const PauliMasks m = HamiltonianPauli::pauli_masks(term);
    const double re_coef = term.coef().real();
    const bool flips = m.flip != 0 || m.flip_beyond_64;
    if (!flips && m.sign == 0)
        return re_coef;
    // A flip that leaves the vector pairs every amplitude with a zero one.
    if (flips && !HamiltonianPauli::flips_stay_inside(m, n))
        return 0.0 * re_coef;
    return (initial_phase * pauli_string_expectation(term, a)).real() * re_coef;
}

double expval_pauli_operator(const QProg& prog, const PauliOperator& op, uint64_t shots, NoiseModel model,
                             uint64_t used_threads, std::string backend)
{
    if (backend != "CPU" && backend != "GPU")
        TAVRIN_FAIL("expval_pauli_operator",
                       "backend must be \"CPU\" or \"GPU\", not \"" + backend + "\".");
    (void)used_threads;
    QProg copy(prog);
    if (!model.is_enabled()) {
        CPUQVM<double> qvm;
        qvm.run(QProg(copy.to_circuit()), 1, NoiseModel());
        const QResult run = qvm.result();
        return hermitian_part_expectation(op, run.m_amplitudes);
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
    // With no shot nothing is counted, so every measured term adds 0: the
    // value is kept as it comes, but not without a word.
    if (shots == 0)
        std::cerr << "Warning: shots is 0 with a noise model: no term is measured, and every term with Pauli letters "
                     "adds 0 to the expectation value\n";
    const QCircuit circuit = copy.to_circuit();
    const std::map<uint64_t, uint64_t> digits = outcome_digits(measures);
    CPUQVM<double> qvm;
    double result = 0.0;
    for (const auto& entry : op.term_map()) {
        const auto& term = entry.second;
        if (term.pauli_map().empty()) {
            result += term.coef().real();
            continue;
        }
        uint64_t measured_mask = 0;
        QProg term_prog;
        if (!basis_changed_program(copy, circuit, term, measures, digits, term_prog, measured_mask))
            continue;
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
