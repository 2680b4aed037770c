#include "Variational/ReverseEstimatorGradient.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <variant>

#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/BlockCollection.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/AdjointKernels.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/LocalOps.h"
#include "Core/QuantumMachine/CPUQVM/Kernels/OverlapKernels.h"
#include "Operators/HermitianPart.h"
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

// The derivative of E by a rotation's angle from w = <lambda| Pc (x) P |psi>,
// both states standing right after the rotation G. On the controls' |1..1>
// subspace dG/dt = c P G with c = -i/2 (+i/2 for a daggered rotation), so
// <lambda| dG |psi before G> = c w, and the derivative 2 Re(c w) of E is
// Im(w) (-Im(w) daggered).
double rotation_derivative(const Detail::RotationRule& rule, double imag_w)
{
    return rule.dagger ? -imag_w : imag_w;
}

// A gate on at most two distinct qubits, given by its local matrix m (index
// bit k on ascending[k]), or its inverse, as an op on the local bits of
// `block` (ascending) in the cheapest form the tile kernels take.
Kernels::LocalOp local_op(const std::vector<cd>& m, const Qubits& ascending, const Qubits& block, bool inverse)
{
    const std::size_t d = ascending.size() == 1 ? 2 : 4;
    // inv[r][c] = conj(m[c][r]) for the inverse.
    cd inv[16];
    for (std::size_t r = 0; r < d; ++r)
        for (std::size_t c = 0; c < d; ++c)
            inv[r * d + c] = inverse ? std::conj(m[c * d + r]) : m[r * d + c];
    Kernels::LocalOp op = make_local_op(inv, ascending, block);
    // A unitary with one entry per row has one per column as well. Its first
    // row's phase is divided out: both states of the gradient carry the same
    // global phase, which changes neither the expectation value nor any
    // derivative, and the kernels skip rows whose phase is exactly 1 (a
    // rotation about Z keeps one product per pair instead of two).
    if (op.kind == Kernels::LocalOp::Kind::Monomial) {
        const cd first = op.m[0];
        if (std::abs(std::abs(first) - 1.0) <= Tolerances::kUnitarity) {
            for (std::size_t r = 1; r < d; ++r)
                op.m[r] = op.m[r] / first;
            op.m[0] = 1.0;
        }
    }
    return op;
}

// Whether a gate takes a block: one on one or two distinct qubits.
bool fusable(const QGate& gate)
{
    const Qubits q = gate.qubits();
    return (q.size() == 1) || (q.size() == 2 && q[0] != q[1]);
}

// One step of a run of the circuit: a block of gates on at most four qubits
// (`qubits` ascending; `gates` their positions in an order in which they can
// run, with the ops and inverses made for them on the block's local bits),
// or one wider gate (`qubits` empty).
struct Step {
    Qubits qubits;
    std::vector<std::size_t> gates;
    std::vector<Kernels::LocalOp> ops, inverses;
};

// The circuit's gates, directives dropped, as steps in running order: runs
// of gates on one or two qubits grouped into blocks (group_gate_blocks),
// wider gates alone. Ops are made only where needed: forward ops for every
// gate with `forward`, inverses for the gates from position `walked` on.
std::vector<Step> make_steps(const std::vector<QGate>& gates, bool forward, std::size_t walked)
{
    std::vector<Step> steps;
    std::vector<std::size_t> run;
    std::vector<Qubits> run_qubits;
    auto flush = [&]() {
        for (const auto& positions : group_gate_blocks(run_qubits, static_cast<int32_t>(Kernels::kAdjointMaxQubits))) {
            Step step;
            for (auto k : positions)
                for (auto q : run_qubits[k])
                    if (std::find(step.qubits.begin(), step.qubits.end(), q) == step.qubits.end())
                        step.qubits.push_back(q);
            std::sort(step.qubits.begin(), step.qubits.end());
            step.gates.reserve(positions.size());
            step.ops.reserve(forward ? positions.size() : 0);
            step.inverses.reserve(positions.size());
            for (auto k : positions) {
                const std::size_t g = run[k];
                step.gates.push_back(g);
                if (!forward && g < walked)
                    continue;
                Qubits ascending;
                const std::vector<cd> m = gate_local_matrix(gates[g], ascending);
                if (forward)
                    step.ops.push_back(local_op(m, ascending, step.qubits, false));
                if (g >= walked)
                    step.inverses.push_back(local_op(m, ascending, step.qubits, true));
            }
            steps.push_back(std::move(step));
        }
        run.clear();
        run_qubits.clear();
    };
    for (std::size_t i = 0; i < gates.size(); ++i) {
        if (gate_traits(gates[i].gate_type()).directive)
            continue;
        if (fusable(gates[i])) {
            run.push_back(i);
            run_qubits.push_back(gates[i].qubits());
            continue;
        }
        flush();
        Step wide;
        wide.gates.push_back(i);
        steps.push_back(std::move(wide));
    }
    flush();
    return steps;
}

// Runs the steps from |0..0> on `n` qubits, each block in one pass over the
// state (Kernels::gate_sequence), each wider gate through the machine's
// kernels. The steps hold forward ops.
void run_forward(const std::vector<QGate>& gates, const std::vector<Step>& steps, uint64_t n, CPUQVM<double>& machine)
{
    machine.state().set_qubits_num(n);
    machine.state().init_state();
    const Kernels::StateView<double> view{machine.current_state().data(), n};
    for (const auto& step : steps) {
        if (step.qubits.empty())
            machine.process_gate(gates[step.gates.front()]);
        else
            Kernels::gate_sequence<double>(view, step.qubits.data(), step.qubits.size(), step.ops.data(),
                                           step.ops.size(), 0);
    }
}

// Moves psi (in `forward`) and lambda (in `adjoint`) back from after the last
// gate to before the first differentiable one, the steps in reverse and
// each block's gates in reverse, and returns each differentiable gate's
// derivative. A block goes in one pass over both states
// (Kernels::adjoint_sequence), its rotations' derivatives read on the way;
// a wider gate goes through the machines' kernels. Blocks take gates out of
// their order where they act on disjoint qubits, which changes no
// derivative: when a rotation is read, every gate after it on its qubits has
// been undone, and the gates undone besides act on other qubits, so they
// commute with its generator.
std::vector<double> walk_back(const std::vector<QGate>& gates, const std::vector<Step>& steps,
                              const std::vector<DifferentiableGate>& differentiable, CPUQVM<double>& forward,
                              CPUQVM<double>& adjoint)
{
    std::vector<double> derivative(differentiable.size(), 0.0);
    std::vector<std::ptrdiff_t> rotation(gates.size(), -1);
    for (std::size_t k = 0; k < differentiable.size(); ++k)
        rotation[differentiable[k].position] = static_cast<std::ptrdiff_t>(k);
    const std::size_t walked = differentiable.front().position;
    std::vector<cd>& psi = forward.current_state();
    std::vector<cd>& lambda = adjoint.current_state();
    const uint64_t n = forward.state().qubits_num();
    const Kernels::StateView<double> psi_view{psi.data(), n}, lambda_view{lambda.data(), n};

    std::vector<Kernels::LocalOp> ops;
    std::vector<Kernels::AdjointProbe> probes;
    std::vector<std::size_t> probed;
    std::vector<double> imag(Kernels::kAdjointMaxProbes);
    auto flush = [&](const Qubits& block) {
        if (ops.empty())
            return;
        Kernels::adjoint_sequence<double>(psi_view, lambda_view, block.data(), block.size(), ops.data(), ops.size(),
                                          probes.data(), probes.size(), imag.data());
        for (std::size_t j = 0; j < probes.size(); ++j)
            derivative[probed[j]] = rotation_derivative(differentiable[probed[j]].rule, imag[j]);
        ops.clear();
        probes.clear();
        probed.clear();
    };
    auto local = [](const Qubits& block, uint64_t q) {
        return static_cast<uint8_t>(std::lower_bound(block.begin(), block.end(), q) - block.begin());
    };
    for (std::size_t s = steps.size(); s-- > 0;) {
        const Step& step = steps[s];
        if (step.qubits.empty()) {
            const std::size_t g = step.gates.front();
            if (g < walked)
                continue;
            const std::ptrdiff_t k = rotation[g];
            if (k >= 0) {
                const Detail::RotationRule& rule = differentiable[static_cast<std::size_t>(k)].rule;
                uint64_t control_mask = 0;
                for (uint64_t c : rule.controls)
                    control_mask |= uint64_t{1} << c;
                const cd w = Kernels::pauli_matrix_element<double>(lambda.data(), psi.data(), n, rule.target,
                                                                   kernel_pauli(rule.pauli), control_mask);
                derivative[static_cast<std::size_t>(k)] = rotation_derivative(rule, w.imag());
            }
            apply_inverse(forward, adjoint, gates[g]);
            continue;
        }
        // The inverses belong to the block's walked gates, in the block's order.
        std::size_t inverse = step.inverses.size();
        for (std::size_t j = step.gates.size(); j-- > 0;) {
            const std::size_t g = step.gates[j];
            if (g < walked)
                continue;
            if (ops.size() == Kernels::kAdjointMaxOps)
                flush(step.qubits);
            const std::ptrdiff_t k = rotation[g];
            if (k >= 0) {
                const Detail::RotationRule& rule = differentiable[static_cast<std::size_t>(k)].rule;
                Kernels::AdjointProbe probe;
                probe.before = ops.size();
                probe.pauli = kernel_pauli(rule.pauli);
                probe.target = local(step.qubits, rule.target);
                for (uint64_t c : rule.controls)
                    probe.control |= static_cast<uint8_t>(1U << local(step.qubits, c));
                probes.push_back(probe);
                probed.push_back(static_cast<std::size_t>(k));
            }
            ops.push_back(step.inverses[--inverse]);
        }
        flush(step.qubits);
    }
    return derivative;
}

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
    const QProg program(circuit);
    // The steps run forward where every gate is unitary or a directive that
    // changes nothing; otherwise the machine's plain road runs the circuit.
    const bool forward_steps = std::all_of(gates.begin(), gates.end(), [](const QGate& g) {
        const GateTraits& traits = gate_traits(g.gate_type());
        return traits.directive ? traits.no_op : invertible(g);
    });
    const std::size_t walked = differentiable.empty() ? gates.size() : differentiable.front().position;
    const std::vector<Step> steps =
        forward_steps || !differentiable.empty() ? make_steps(gates, forward_steps, walked) : std::vector<Step>();
    CPUQVM<double> forward;
    if (forward_steps) {
        run_forward(gates, steps, program.qubits_num(), forward);
    } else {
        forward.set_block_prepass(false);
        forward.run(program, 1, NoiseModel());
    }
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

    const std::vector<double> derivative = walk_back(gates, steps, differentiable, forward, adjoint);
    for (std::size_t k = differentiable.size(); k-- > 0;) {
        ParamExpression expression = differentiable[k].expression;
        expression.calculate_gradient_val(derivative[k]);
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
