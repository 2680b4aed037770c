/*
 * Turns a circuit with expression angles into a list of weighted derivative circuits.
 * rotation_rule checks one rotation gate (RX, RY, RZ or their controlled forms) and extracts its
 * axis Pauli, target, controls, dagger flag and angle. gradient_lookup expands that rule into 2^m
 * complex-weighted terms, one for each subset of the m controls. derive_circuit cuts a circuit
 * into runs of angle-free gates and single expression-angled gates, and gives each piece its own
 * list of terms. cartesian_product_terms then multiplies the lists out, so each output term picks
 * one term from every list and multiplies their coefficients.
 */
#include "Variational/GradientRules.h"

#include <stdexcept>
#include <variant>

#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "RotationRule.h"
#include "Variational/VariationalGateMakers.h"

namespace Tavrin3 {

namespace Detail {

namespace {

// Above this many controls the projector's expansion (2^m terms) is refused.
constexpr std::size_t kMaxRuleControls = 16;

// Always throws. Passing an empty detail gives the bare message used for kinds that have no rule.
[[noreturn]] void refuse_kind(GateType kind, const std::string& detail)
{
    throw std::runtime_error("Cannot implement gradient for GateType:" + gate_type_name(kind) + detail);
}

} // namespace

// Maps the recorded kind to the plain rotation and the Pauli it turns about; for example CRY_GATE
// gives RY_GATE, Y_GATE and controlled. It then checks the held gate against that mapping. Only
// the first target and the first angle are taken. A first angle that is not a ParamExpression
// makes std::get throw std::bad_variant_access.
RotationRule rotation_rule(const VariationalQuantumGate& gate)
{
    const GateType kind = gate.gate_type();
    GateType rotation;
    GateType pauli;
    bool controlled = false;
    switch (kind) {
    case RX_GATE: rotation = RX_GATE; pauli = X_GATE; break;
    case RY_GATE: rotation = RY_GATE; pauli = Y_GATE; break;
    case RZ_GATE: rotation = RZ_GATE; pauli = Z_GATE; break;
    case CRX_GATE: rotation = RX_GATE; pauli = X_GATE; controlled = true; break;
    case CRY_GATE: rotation = RY_GATE; pauli = Y_GATE; controlled = true; break;
    case CRZ_GATE: rotation = RZ_GATE; pauli = Z_GATE; controlled = true; break;
    default: refuse_kind(kind, "");
    }
    const QGate& held = gate.gate();
    // A recorded kind that is not the gate actually applied would give the
    // derivative of another circuit.
    if (held.gate_type() != rotation)
        throw std::runtime_error("Cannot implement gradient for GateType:" + gate_type_name(rotation) +
                                 " recorded for a gate of kind " + std::to_string(static_cast<int>(held.gate_type())));
    Qubits targets = held.target_qubits();
    Qubits controls = held.control_qubits();
    // Kinds 48 to 50 have no name of their own: the rotation's is used.
    const std::string rule_name = (controlled ? "controlled " : "") + gate_type_name(rotation);
    if (targets.empty() || (controlled && controls.empty()))
        throw std::out_of_range("vector: gradient rule of " + rule_name + ": the gate has no " +
                                (targets.empty() ? "target" : "control") + " qubit");
    // The cap keeps 1 << m in gradient_lookup well inside 64 bits, so at most 65536 terms are
    // built for one gate.
    if (controls.size() > kMaxRuleControls)
        throw std::runtime_error("Cannot implement gradient for GateType:" + gate_type_name(rotation) + " with " +
                                 std::to_string(controls.size()) + " control qubits");
    const auto& params = gate.params();
    if (params.empty())
        throw std::out_of_range("vector: gradient rule of " + rule_name + ": the gate has no angle");
    RotationRule rule{rotation, pauli, targets[0], std::move(controls), held.is_dagger(),
                      std::get<OTRParamSystem::ParamExpression>(params[0])};
    return rule;
}

} // namespace Detail

namespace {

using cd = std::complex<double>;
using OTRParamSystem::ParamExpression;

VariationalQuantumGate rotation_gate(GateType rotation, uint64_t q, const ParamExpression& angle)
{
    switch (rotation) {
    case RX_GATE: return RX(q, angle);
    case RY_GATE: return RY(q, angle);
    case RZ_GATE: return RZ(q, angle);
    default: throw std::logic_error("rotation_gate: not a rotation");
    }
}

} // namespace

bool has_expression_angle(const VariationalQuantumGate& gate)
{
    for (const auto& angle : gate.params())
        if (std::holds_alternative<ParamExpression>(angle))
            return true;
    return false;
}

void gradient_lookup(VariationalQuantumGate& gate, DerivativeTerms& terms)
{
    if (!has_expression_angle(gate))
        return;
    const Detail::RotationRule rule = Detail::rotation_rule(gate);
    auto& factory = QGateImplementation::getInstance();
    const std::size_t m = rule.controls.size();
    // For an uncontrolled rotation m is 0, which gives a single term.
    const uint64_t subsets = uint64_t{1} << m;
    // dR/dt = -(i/2) P R; its adjoint +(i/2) P R^dagger. The projector onto the
    // controls' |1..1> is the product of (I - Z_c)/2: subset j of the controls
    // carries Z on each of its qubits and the sign (-1)^|j|.
    const double magnitude = 0.5 / static_cast<double>(subsets);
    // Terms are built in a local list and appended only at the end, so a throw while building
    // leaves the caller's terms unchanged.
    DerivativeTerms out;
    out.reserve(subsets);
    for (uint64_t j = 0; j < subsets; ++j) {
        const bool odd = (__builtin_popcountll(j) & 1) != 0;
        // A dagger flips the base sign from -(i/2) to +(i/2), and an odd subset flips it again.
        // For m=1 and no dagger: magnitude is 0.25, j=0 gives -0.25i and j=1 gives +0.25i. For m=0
        // there is one term with -0.5i.
        const double im = (rule.dagger != odd) ? magnitude : -magnitude;
        OstrevanTemplate term;
        for (std::size_t k = 0; k < m; ++k)
            if ((j >> k) & 1)
                term.append(factory.implement(Z_GATE, {rule.controls[k]}, {}, {}));
        // The rotation is rebuilt on the target alone, without controls, because the Z factors and
        // their weights already stand for the projector onto the controls.
        VariationalQuantumGate rotation = rotation_gate(rule.rotation, rule.target, rule.angle);
        if (rule.dagger)
            rotation.dagger_in_place();
        // Appended in application order, rotation before Pauli, so the term's operator is P·R as
        // in the formula above.
        term.append(std::move(rotation));
        term.append(factory.implement(rule.pauli, {rule.target}, {}, {}));
        out.emplace_back(cd(0.0, im), std::move(term));
    }
    for (auto& t : out)
        terms.push_back(std::move(t));
}

// Depth-first walk in which current holds one chosen term from each of lists[0..depth-1], and a
// copy is stored whenever the last list is reached. List sizes 1, 2 and 1 give 2 combinations. An
// empty list anywhere gives none, because its loop never runs.
void expand_term_combinations(const std::vector<DerivativeTerms>& lists, std::size_t depth,
                              std::vector<std::vector<DerivativeTerm>>& combinations,
                              std::vector<DerivativeTerm>& current)
{
    for (const auto& term : lists.at(depth)) {
        current.push_back(term);
        if (depth + 1 == lists.size())
            combinations.push_back(current);
        else
            expand_term_combinations(lists, depth + 1, combinations, current);
        current.pop_back();
    }
}

void cartesian_product_terms(const std::vector<DerivativeTerms>& lists,
                             std::vector<std::vector<DerivativeTerm>>& combinations)
{
    // An empty lists would make lists.at(0) throw, and an empty first list would give no
    // combinations anyway.
    if (lists.empty() || lists.front().empty())
        return;
    std::vector<DerivativeTerm> current;
    expand_term_combinations(lists, 0, combinations, current);
}

// Appends to terms and never clears it. A circuit with no mutable parameter, or whose parametric
// gates all have numeric angles, adds nothing.
void derive_circuit(OstrevanTemplate& circuit, DerivativeTerms& terms)
{
    if (!circuit.has_mutable_param())
        return;
    std::vector<DerivativeTerms> lists;
    OstrevanTemplate fixed_run;
    bool any_parametric = false;
    // Flushes the pending angle-free gates as a list holding the single term (1, run), so
    // consecutive fixed gates stay together in every product. reset() also drops the run's
    // parameter lock before the next run.
    auto close_run = [&] {
        if (fixed_run.size() > 0) {
            DerivativeTerms run;
            run.emplace_back(cd(1.0, 0.0), fixed_run);
            lists.push_back(std::move(run));
            fixed_run.reset();
        }
    };
    // Each expression-angled gate ends the current run and adds its own list, so the lists stay in
    // circuit order. For example, fixed A, RX(t), fixed B gives the lists {A}, {RX terms}, {B}.
    for (auto& gate : circuit.vqgates()) {
        if (has_expression_angle(gate)) {
            close_run();
            DerivativeTerms gate_terms;
            gradient_lookup(gate, gate_terms);
            lists.push_back(std::move(gate_terms));
            any_parametric = true;
        } else if (gate.has_mutable_param()) {
            // Angles that are all numbers: a fixed gate, held without angles
            // so it never ties the run to a Parameter.
            fixed_run.append(gate.to_qgate());
        } else {
            fixed_run.append(gate);
        }
    }
    if (!any_parametric)
        return;
    // The trailing run of fixed gates is flushed only here, after the last gate.
    close_run();
    std::vector<std::vector<DerivativeTerm>> combinations;
    cartesian_product_terms(lists, combinations);
    for (const auto& combination : combinations) {
        cd coefficient(1.0, 0.0);
        OstrevanTemplate product;
        // Coefficients multiply and parts concatenate in list order. For example, two controlled
        // rotations with one control each give 2×2 = 4 products, each with coefficient
        // (±0.25i)(±0.25i) = ±0.0625.
        for (const auto& [c, part] : combination) {
            coefficient *= c;
            product.append(part);
        }
        terms.emplace_back(coefficient, std::move(product));
    }
}

} // namespace Tavrin3
