/*
 * Holds one quantum error as either Pauli probabilities, which map letter strings to weights, or
 * Kraus matrices, and turns it into what the simulator applies to a gate's qubits. The
 * constructors validate the input and fix the qubit count, and the factory functions may give one
 * error both forms by calling set_karus_matrices afterwards. tensor, compose and expand build new
 * errors through NoiseUtils and keep only the form they combined. error_circuit draws one Pauli
 * string with the ErrorCircuit random engine and emits X, Y and Z gates, while error_karus hands
 * over the Kraus list with the qubit order reversed.
 */
#include "Core/Noise/QuantumError.h"

#include <cmath>
#include <stdexcept>

#include "Core/QuantumCircuit/Karus.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Utils/Failure.h"
#include "Utils/RandomEngine.h"

namespace Tavrin3 {

namespace {

// The failure lines of this class name this source and fixed line numbers.
constexpr const char* kKarusEmpty = "karus matrices is empty";
constexpr const char* kOneQubitOnly = "single gate quantum error qubits != 1.";

bool is_pauli_letter(char c)
{
    return c == 'X' || c == 'Y' || c == 'Z' || c == 'I';
}

/// Index drawn from weights by one 64-bit engine output: the number of
/// normalised partial sums (all but the last weight) that lie at or below u.
size_t draw_index(const std::vector<double>& weights)
{
    // The weights need not sum to 1, because each partial sum is divided by the total. For
    // example, weights {1, 3} give one partial sum of 0.25, so u = 0.1 picks 0 and u = 0.5 picks
    // 1. Only size - 1 partial sums are compared, so the index never exceeds the last position.
    double total = 0.0;
    for (double w : weights)
        total += w;
    const uint64_t bits = Utils::random_engine(Utils::RandomEngineKind::ErrorCircuit)();
    // The 64-bit output is scaled by 2^-64 into a value from 0 up to 1.
    const double u = static_cast<double>(bits) * 0x1.0p-64;
    size_t index = 0;
    double partial = 0.0;
    for (size_t i = 0; i + 1 < weights.size(); ++i) {
        partial += weights[i] / total;
        if (partial <= u)
            ++index;
    }
    return index;
}

} // namespace

QuantumError::QuantumError(const KarusMatrices& matrices)
    : m_error_type(KARUS_MATRICES), m_karus_matrices(matrices)
{
    // Throws on an empty list, on matrices of mixed size, or on any size other than 4 or 16. The
    // Pauli map stays empty.
    m_qubit_num = NoiseUtils::get_karus_error_qubit_num(m_karus_matrices);
}

QuantumError::QuantumError(const PauliProbabilities& ops)
{
    if (ops.empty())
        throw std::runtime_error("quantum error ops is empty.");
    // The qubit count comes from the smallest key in map order, and the loop below refuses any key
    // of another length.
    m_qubit_num = ops.begin()->first.size();
    for (const auto& [key, probability] : ops)
        for (char c : key)
            if (!is_pauli_letter(c))
                report_failure(FailurePlaces::kQuantumErrorOps, "quantum error ops in [X, Y, Z, I]");
    // A key of another length than the others could never fit the gate the
    // error is drawn for; weights must form a distribution once normalised.
    double total = 0.0;
    for (const auto& [key, probability] : ops) {
        if (key.size() != m_qubit_num || (m_qubit_num != 1 && m_qubit_num != 2))
            TAVRIN_FAIL("QuantumError",
                           "quantum error ops keys must all be 1 or all be 2 letters long.");
        if (!std::isfinite(probability) || probability < 0.0)
            TAVRIN_FAIL("QuantumError",
                           "quantum error ops probabilities must be finite and non-negative.");
        total += probability;
    }
    if (!(total > 0.0) || !std::isfinite(total))
        TAVRIN_FAIL("QuantumError",
                       "quantum error ops probabilities must have a positive finite sum.");
    // The ops are stored as given, not normalised, since draw_index divides by the total. The
    // Kraus list stays empty.
    m_error_ops = ops;
    m_error_type = PAULI_OPS;
}

// Lets a factory attach a Kraus form to a Pauli error. The list must describe as many qubits as
// the error already has.
void QuantumError::set_karus_matrices(const KarusMatrices& matrices)
{
    if (NoiseUtils::get_karus_error_qubit_num(matrices) != m_qubit_num)
        throw std::runtime_error("karus matrices size error");
    m_karus_matrices = matrices;
}

// Both sides must be one-qubit errors of the same form. The result has two qubits and only that
// form, built from the Kronecker product or from the concatenated Pauli keys.
QuantumError QuantumError::tensor(const QuantumError& other) const
{
    if (m_qubit_num != 1 || other.m_qubit_num != 1)
        throw std::runtime_error("tensor qubit num error");
    if (m_error_type != other.m_error_type)
        throw std::runtime_error("tensor error_type error");
    switch (m_error_type) {
    case KARUS_MATRICES:
        return QuantumError(NoiseUtils::get_tensor_matrices(m_karus_matrices, other.m_karus_matrices));
    case PAULI_OPS:
        return QuantumError(NoiseUtils::tensor_map(m_error_ops, other.m_error_ops));
    default:
        report_failure(FailurePlaces::kQuantumErrorTensor, "NoiseOpType error.");
    }
}

void QuantumError::tensor_inplace()
{
    // Tensors the error with itself: a one-qubit error becomes its two-qubit version. A two-qubit
    // Kraus error throws in get_tensor_matrices, and a two-qubit Pauli error fails the
    // constructor's key-length check.
    switch (m_error_type) {
    case KARUS_MATRICES:
        *this = QuantumError(NoiseUtils::get_tensor_matrices(m_karus_matrices, m_karus_matrices));
        return;
    case PAULI_OPS:
        *this = QuantumError(NoiseUtils::tensor_map(m_error_ops, m_error_ops));
        return;
    default:
        report_failure(FailurePlaces::kQuantumErrorTensorInPlace, "NoiseOpType error.");
    }
}

// Needs the Kraus form on both sides and puts this error's matrix on the left of each product. The
// result has no Pauli ops even if both inputs had them.
QuantumError QuantumError::compose(const QuantumError& other) const
{
    if (m_qubit_num != other.m_qubit_num)
        throw std::runtime_error("compose qubit num error");
    // An empty side would silently drop that error's channel from the result.
    if (m_karus_matrices.empty() || other.m_karus_matrices.empty())
        throw std::runtime_error(kKarusEmpty);
    return QuantumError(
        NoiseUtils::get_compose_karus_matrices(m_karus_matrices, other.m_karus_matrices));
}

// Works like compose with the operands swapped, so other's matrix is on the left of each product.
QuantumError QuantumError::expand(const QuantumError& other) const
{
    if (m_qubit_num != 1 || other.m_qubit_num != 1)
        throw std::runtime_error("expand qubit num error");
    if (m_karus_matrices.empty() || other.m_karus_matrices.empty())
        throw std::runtime_error(kKarusEmpty);
    return QuantumError(
        NoiseUtils::get_compose_karus_matrices(other.m_karus_matrices, m_karus_matrices));
}

// An empty Kraus list composes to an empty list, which the constructor refuses with a throw.
void QuantumError::compose_inplace()
{
    *this = QuantumError(NoiseUtils::get_compose_karus_matrices(m_karus_matrices, m_karus_matrices));
}

// Composing an error with itself gives the same result in either order, so this reuses
// compose_inplace.
void QuantumError::expand_inplace()
{
    compose_inplace();
}

std::string QuantumError::sample_error_ops(size_t qubit_count) const
{
    PauliProbabilities working;
    // A one-qubit error on a two-qubit gate is tensored with itself, so each qubit's letter is
    // drawn independently with the same probabilities. For example, {X: 0.1, I: 0.9} becomes XX
    // 0.01, XI 0.09, IX 0.09 and II 0.81.
    if (qubit_count == 2) {
        if (m_qubit_num == 2)
            working = m_error_ops;
        else if (m_qubit_num == 1)
            working = NoiseUtils::tensor_map(m_error_ops, m_error_ops);
        else
            report_failure(FailurePlaces::kErrorCircuitTwoQubits, kOneQubitOnly);
    } else if (qubit_count == 1) {
        if (m_qubit_num != 1)
            report_failure(FailurePlaces::kErrorCircuitKarus, kOneQubitOnly);
        working = m_error_ops;
    } else {
        TAVRIN_FAIL("error_circuit",
                       "quantum error ops apply to gates on 1 or 2 qubits only.");
    }
    if (working.empty())
        TAVRIN_FAIL("error_circuit",
                       "quantum error has no Pauli ops to draw from.");

    // Keys are kept by pointer into working, which outlives the draw, and the weights follow the
    // map's key order.
    std::vector<double> weights;
    std::vector<const std::string*> keys;
    weights.reserve(working.size());
    keys.reserve(working.size());
    for (const auto& [key, probability] : working) {
        keys.push_back(&key);
        weights.push_back(probability);
    }
    const std::string& chosen = *keys[draw_index(weights)];
    if (chosen.size() != qubit_count)
        report_failure(FailurePlaces::kErrorCircuitQubits, "error_ops and qubits error.");
    return chosen;
}

QCircuit QuantumError::error_circuit(const Qubits& qubits) const
{
    const std::string ops = sample_error_ops(qubits.size());
    QCircuit circuit;
    const auto& factory = QGateImplementation::getInstance();
    for (size_t k = 0; k < ops.size(); ++k) {
        GateType type;
        switch (ops[k]) {
        case 'X': type = X_GATE; break;
        case 'Y': type = Y_GATE; break;
        case 'Z': type = Z_GATE; break;
        default: continue;
        }
        circuit << factory.implement(type, {qubits[k]}, {}, {});
    }
    return circuit;
}

Karus QuantumError::error_karus(const Qubits& qubits) const
{
    if (m_karus_matrices.empty())
        TAVRIN_FAIL("error_karus", kKarusEmpty);
    // The simulator applies the matrices to exactly these qubits.
    if (qubits.size() != m_qubit_num)
        TAVRIN_FAIL("error_karus",
                       failure_message("karus matrices on ", m_qubit_num, " qubit(s) do not fit ",
                                       qubits.size(), " qubit(s)."));
    // An error's matrix has the gate's first qubit on its most significant
    // bit, as tensor() and the Pauli strings have it; a Kraus operation lists
    // its qubits from the matrix's bit 0 up.
    return Karus(Qubits(qubits.rbegin(), qubits.rend()), m_karus_matrices);
}

// Tensors the one-qubit Kraus list with itself, giving the same Kraus error on both qubits of a
// gate. A two-qubit list throws.
KarusMatrices QuantumError::two_qubit_karus_matrices() const
{
    return NoiseUtils::get_tensor_matrices(m_karus_matrices, m_karus_matrices);
}

} // namespace Tavrin3
