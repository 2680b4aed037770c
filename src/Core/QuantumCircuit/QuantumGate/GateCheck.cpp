#include "Core/QuantumCircuit/QuantumGate/GateCheck.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/RepeatedQubit.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

// The kind's name, or its number for a kind without one (a gate whose kind
// was overwritten after it was built).
std::string kind_name(GateType type)
{
    for (const GateNameEntry& entry : kGateNameTable)
        if (entry.type == type)
            return entry.name;
    return fmt::format("of kind {}", static_cast<int32_t>(type));
}

// 2^n as text, also where it does not fit a matrix index.
std::string power_of_two(std::size_t n)
{
    return n < 63 ? std::to_string(uint64_t{1} << n) : fmt::format("2^{}", n);
}

} // namespace

std::optional<std::string> oracle_shape_fault(std::size_t targets, const Eigen::MatrixXcd& matrix)
{
    const bool fits = targets < 63 && matrix.rows() == (Eigen::Index{1} << targets) && matrix.cols() == matrix.rows();
    if (fits)
        return std::nullopt;
    const std::string dim = power_of_two(targets);
    return fmt::format("Oracle gate arg error. Gate ORACLE on {} target(s) takes a 2^n x 2^n unitary for n targets: "
                       "expected {} x {}, got {} x {}.",
                       targets, dim, dim, matrix.rows(), matrix.cols());
}

std::optional<std::string> gate_fault(const QGate& gate, GateFit fit)
{
    const GateTraits& traits = gate_traits(gate.m_gate_type);
    const Qubits& targets = gate.m_targets;
    const auto name = [&gate] { return kind_name(gate.m_gate_type); };
    if (traits.targets == 0)
        return fmt::format("Gate {}: no gate acts as this kind.", name());
    if (traits.targets != kAnyTargets && targets.size() != traits.targets)
        return fmt::format("Gate {} needs {} target qubit(s), got {}: targets [{}].", name(), int(traits.targets),
                           targets.size(), fmt::join(targets, ", "));
    const bool exact = fit == GateFit::Exact;
    const std::size_t params = gate.m_parameters.size();
    if (params < traits.gate_params || (exact && params != traits.gate_params))
        return fmt::format("Gate {} on targets [{}] needs {} parameter(s), got {}.", name(), fmt::join(targets, ", "),
                           int(traits.gate_params), params);
    const bool controlled = !gate.m_controls.empty();
    // Held exactly, no directive takes a control; held to what the passes
    // read, one that acts as nothing may carry them, but not a measurement.
    if (traits.directive && controlled && (exact || !traits.no_op))
        return fmt::format("Gate {} not support control.", name());
    // A directive acts on no state: a BARRIER may list a qubit twice, and
    // routing passes over it. A one-target directive that carries controls is
    // routed as a gate on all its qubits, which must then be distinct.
    if (traits.directive && (!controlled || traits.targets == kAnyTargets))
        return std::nullopt;
    if (const auto repeat = repeated_qubit(gate))
        return repeated_qubit_message(name(), gate.m_controls, targets, *repeat);
    if (gate.m_gate_type == ORACLE_GATE)
        return oracle_shape_fault(targets.size(), gate.m_matrix);
    return std::nullopt;
}

void check_gate(const QGate& gate, const char* function)
{
    if (auto fault = gate_fault(gate))
        TAVRIN_FAIL(function, *fault);
}

} // namespace Tavrin3
