#include "Transpiler/PreHandle.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Transpiler/BasicTranslationPass.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/GateListUnitary.h"
#include "Transpiler/MultiControlled.h"

namespace Tavrin3 {

namespace {

/// Below this the chain's global phase needs no compensation.
constexpr double kPhaseTol = 1e-12;
/// Largest departure of |<translation, gate>| / dim from 1 that still counts
/// as equal up to a global phase; rules snap angles within 1e-6, which moves
/// this overlap by far less.
constexpr double kEqualTol = 1e-6;

} // namespace

std::vector<GateType> pre_handle_basis()
{
    std::vector<GateType> basis;
    for (const GateTraits& t : kGateTraits)
        if (t.pre_handle_basis)
            basis.push_back(t.type);
    return basis;
}

std::vector<QGate> pre_handle_gate(const QGate& gate, const RuleMap& rules, double& dropped_phase)
{
    const auto found = rules.find(gate.gate_type());
    if (found == rules.end() || found->second.empty())
        return {gate};
    // The unnamed controlled kinds carry their own control first in the
    // control list; the rules read it as the first qubit.
    const GateType base = controlled_form_base(gate.gate_type());
    const size_t own = base == GATE_UNDEFINED ? 0 : 1;
    const Qubits& controls = gate.m_controls;
    if (controls.size() <= own)
        return translate_gate(gate, rules, dropped_phase);

    const Qubits extra(controls.begin() + own, controls.end());
    QGate bare = gate;
    bare.set_dagger(false);
    bare.m_controls.assign(controls.begin(), controls.begin() + own);
    std::vector<QGate> out = apply_rule_chain(found->second, {bare});

    QGate reference = bare;
    if (own != 0)
        reference.m_gate_type = base;
    Qubits on = bare.qubits();
    std::sort(on.begin(), on.end());
    const Eigen::MatrixXcd want = unitary_on({reference}, on);
    const Eigen::MatrixXcd got = unitary_on(out, on);
    const std::complex<double> overlap = (got.adjoint() * want).trace() / double(want.rows());
    if (std::abs(std::abs(overlap) - 1.0) > kEqualTol)
        throw std::runtime_error("pre_handle: the translation of controlled gate " + gate.name() +
                                 " does not equal the gate");

    for (QGate& h : out)
        h.m_controls.insert(h.m_controls.end(), extra.begin(), extra.end());
    const double phase = std::arg(overlap);
    if (std::abs(phase) > kPhaseTol)
        out.push_back(P(extra.back(), phase).control(Qubits(extra.begin(), extra.end() - 1)));
    apply_dagger_step(gate, out);
    return out;
}

void pre_handle(DAGQCircuit& dag)
{
    const std::vector<QGate> gates = dag.gate_list();
    const EquivalenceLibrary library = EquivalenceLibrary::get_std_library();
    GateKindSet sources;
    for (const QGate& g : gates)
        sources.insert(g.gate_type());
    const RuleMap rules = library.basic_search(std::move(sources), pre_handle_basis());
    replace_by_translations(dag, gates, rules, &pre_handle_gate);
}

} // namespace Tavrin3
