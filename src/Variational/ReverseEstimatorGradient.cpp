#include "Variational/ReverseEstimatorGradient.h"

#include <iostream>
#include <stdexcept>
#include <variant>

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/QuantumMachine/CPUQVM/OverlapKernels.h"
#include "Operators/PauliEvolve.h"
#include "RotationRule.h"
#include "Utils/Tolerances.h"
#include "Variational/GradientRules.h"

namespace Tavrin3 {

namespace {

using cd = std::complex<double>;
using OTRParamSystem::ParamExpression;

constexpr const char* kEngine = "ReverseEstimatorGradient";

// The adjoint walk inverts gates by their conjugate transpose, which undoes
// only unitary gates.
bool invertible(const QGate& gate)
{
    switch (gate_traits(gate.gate_type()).inversion) {
    case Inversion::Never:
        return false;
    case Inversion::IfUnitary:
        return gate.oracle_matrix().isUnitary(Tolerances::kUnitarity);
    case Inversion::Adjoint:
        return true;
    }
    return true;
}

// O restricted to its Hermitian part: every coefficient replaced by its real
// part, the part that the exact expectation value reads.
void apply_hermitian_part(const PauliOperator& observable, const std::vector<cd>& in, std::vector<cd>& out)
{
    out.assign(in.size(), cd(0.0, 0.0));
    for (const auto& entry : observable.term_map()) {
        HamiltonianPauli::PauliTerm term = entry.second;
        term.set_coef(cd(term.coef().real(), 0.0));
        evolve_state_by_pauli_term(in, term, out, 1, cd(1.0, 0.0));
    }
}

// Moves both states back across a gate: its inverse, applied in place.
void apply_inverse(CPUQVM<double>& forward, CPUQVM<double>& adjoint, const QGate& gate)
{
    const QGate inverse = gate.dagger();
    forward.process_gate(inverse);
    adjoint.process_gate(inverse);
}

Kernels::Pauli kernel_pauli(GateType pauli)
{
    switch (pauli) {
    case X_GATE: return Kernels::Pauli::X;
    case Y_GATE: return Kernels::Pauli::Y;
    case Z_GATE: return Kernels::Pauli::Z;
    default: throw std::logic_error("kernel_pauli: not a Pauli generator");
    }
}

// One differentiable gate of the walk: its place in the concrete gate list
// and what its derivative needs.
struct DifferentiableGate {
    std::size_t position;
    Detail::RotationRule rule;
    ParamExpression expression;
};

} // namespace

ReverseEstimatorGradient::ReverseEstimatorGradient(std::shared_ptr<OstrevanTemplate> circuit,
                                                   std::shared_ptr<Parameter> parameter)
    : m_template(std::move(circuit)), m_parameter(std::move(parameter))
{
}

void ReverseEstimatorGradient::split()
{
    m_segments.clear();
    if (!m_template)
        return;
    OstrevanTemplate run;
    for (auto& gate : m_template->vqgates()) {
        if (has_expression_angle(gate)) {
            run.append(gate);
            ParamExpression expression;
            if (const auto* first = std::get_if<ParamExpression>(&gate.params().front()))
                expression = *first;
            m_segments.emplace_back(expression, std::move(run));
            run = OstrevanTemplate();
        } else if (gate.has_mutable_param()) {
            // Angles that are all numbers: a fixed gate.
            run.append(gate.to_qgate());
        } else {
            run.append(gate);
        }
    }
    if (!m_segments.empty() && run.size() > 0)
        m_segments.back().second.append(run);
}

void ReverseEstimatorGradient::run_unique(const PauliOperator& observable, bool with_expectation)
{
    if (!m_template || !m_parameter)
        throw std::runtime_error(std::string(kEngine) + " : no circuit template or parameter");

    // The segments must still describe the template.
    uint64_t segment_gates = 0;
    for (const auto& segment : m_segments)
        segment_gates += segment.second.size();
    bool current = m_segments.empty() ? true : segment_gates == m_template->size();
    if (m_segments.empty())
        for (const auto& gate : m_template->vqgates())
            current = current && !has_expression_angle(gate);
    if (!current)
        throw std::runtime_error(std::string(kEngine) +
                                 "::run_unique : the template changed after split(); split again first");

    // Concrete gates at the bound values, and every check before any state is touched.
    std::vector<QGate> gates;
    gates.reserve(m_template->size());
    std::vector<DifferentiableGate> differentiable;
    if (m_segments.empty()) {
        for (auto& gate : m_template->vqgates())
            gates.push_back(gate.to_qgate());
    } else {
        for (auto& segment : m_segments) {
            for (auto& gate : segment.second.vqgates()) {
                // One differentiable gate per segment: the trailing run of the
                // last segment holds fixed gates only.
                if (has_expression_angle(gate))
                    differentiable.push_back({gates.size(), Detail::rotation_rule(gate), segment.first});
                gates.push_back(gate.to_qgate());
            }
        }
        for (std::size_t i = differentiable.front().position; i < gates.size(); ++i)
            if (!invertible(gates[i]))
                throw std::runtime_error(std::string(kEngine) + "::run_unique : gate " + gates[i].name() +
                                         " is not unitary, so the adjoint method cannot run back through it");
    }

    QCircuit circuit;
    for (const auto& gate : gates)
        circuit << gate;
    CPUQVM<double> forward;
    forward.set_block_prepass(false);
    forward.run(QProg(circuit), 1, NoiseModel());
    std::vector<cd>& psi = forward.current_state();
    const uint64_t n = forward.state().qubits_num();

    std::vector<cd> phi;
    apply_hermitian_part(observable, psi, phi);
    if (with_expectation)
        m_parameter->collect_expectation_val(Kernels::inner_product<double>(psi.data(), phi.data(), n).real());
    if (differentiable.empty())
        return;

    // lambda: O psi moved back with psi; it lives in its own machine.
    CPUQVM<double> adjoint;
    adjoint.state().set_qubits_num(n);
    adjoint.state().current_state().swap(phi);
    std::vector<cd>& lambda = adjoint.current_state();

    std::size_t next = gates.size(); // psi and lambda stand before gates[next]
    for (std::size_t k = differentiable.size(); k-- > 0;) {
        const DifferentiableGate& d = differentiable[k];
        for (; next > d.position + 1; --next)
            apply_inverse(forward, adjoint, gates[next - 1]);
        // Both states stand right after the gate G. On the controls' |1..1>
        // subspace dG/dt = c P G with c = -i/2 (+i/2 for a daggered rotation),
        // so <lambda| dG |psi before G> = c <lambda| P |psi after G>, and the
        // derivative 2 Re(c w) of E is Im(w) (-Im(w) daggered).
        uint64_t control_mask = 0;
        for (uint64_t c : d.rule.controls)
            control_mask |= uint64_t{1} << c;
        const cd w = Kernels::pauli_matrix_element<double>(lambda.data(), psi.data(), n, d.rule.target,
                                                           kernel_pauli(d.rule.pauli), control_mask);
        ParamExpression expression = d.expression;
        expression.calculate_gradient_val(d.rule.dagger ? -w.imag() : w.imag());
        if (k == 0)
            break;
        apply_inverse(forward, adjoint, gates[d.position]);
        next = d.position;
    }
}

void ReverseEstimatorGradient::run_unique_V2(const PauliOperator&) {}

void ReverseEstimatorGradient::evolve_by_operator(const PauliOperator& observable, const std::vector<cd>& in,
                                                  std::vector<cd>& out)
{
    evolve_state_by_pauli_operator(in, observable, out);
}

std::vector<std::vector<double>> EstimatorGradientResult::real_gradients() const
{
    std::vector<std::vector<double>> out;
    for (const auto& row : m_gradients) {
        out.emplace_back();
        for (const auto& g : row)
            out.back().push_back(g.real());
    }
    return out;
}

std::vector<std::vector<double>> EstimatorGradientResult::imag_gradients() const
{
    std::vector<std::vector<double>> out;
    for (const auto& row : m_gradients) {
        out.emplace_back();
        for (const auto& g : row)
            out.back().push_back(g.imag());
    }
    return out;
}

void EstimatorGradientResult::show_data(const std::string& mode) const
{
    std::cout << "Showing gradients in EstimatorGradientResult\n";
    std::cout << "m_gradients.size():" << m_gradients.size() << "\n";
    std::cout << "[\n";
    for (const auto& row : m_gradients) {
        std::cout << "[";
        for (const auto& g : row) {
            if (mode == "REAL")
                std::cout << g.real();
            else if (mode == "IMAG")
                std::cout << g.imag();
            else
                std::cout << "(" << g.real() << "," << g.imag() << ")";
            std::cout << ",";
        }
        std::cout << "]\n";
    }
    std::cout << "]\n";
}

} // namespace Tavrin3
