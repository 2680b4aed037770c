#include "Transpiler/InitPass.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <utility>

#include <Eigen/Core>

#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumCircuit/QuantumGate/RepeatedQubit.h"
#include "QuantumInformation/TwoQubitBasisDecomposer.h"
#include "QuantumInformation/Unitary.h"
#include "Transpiler/DAGQCircuit.h"
#include "Transpiler/Decomposition.h"
#include "Transpiler/GateListUnitary.h"
#include "Transpiler/LinearDepthDecomposition.h"
#include "Transpiler/MultiControlled.h"
#include "Utils/Failure.h"
#include "Utils/MathConstants.h"

namespace Tavrin3 {

namespace {

using Gates = std::vector<QGate>;

/// Below this a folded global phase is left out.
constexpr double kPhaseTol = 1e-12;

void append(Gates& out, const Gates& in) { out.insert(out.end(), in.begin(), in.end()); }

Qubits with(Qubits list, uint64_t q)
{
    list.push_back(q);
    return list;
}

Gates su2(const QGate& g, const Qubits& controls, uint64_t t)
{
    return decompose_multi_controlled_su2(g, int32_t(controls.size()), controls, t);
}

/// CNOT from a to b under `controls`.
Gates controlled_cnot(const Qubits& controls, uint64_t a, uint64_t b)
{
    const Qubits c = with(controls, a);
    return decompose_multi_controlled_x(X(b).control(c), c, b);
}

/// The factor e^{i phi} applied where every control is 1: a phase on the
/// last control under the others. Diagonal on the controls, so it commutes
/// with every gate controlled by all of them.
Gates controlled_global_phase(double phi, const Qubits& controls)
{
    if (controls.empty() || std::abs(phi) < kPhaseTol)
        return {};
    const Qubits rest(controls.begin(), controls.end() - 1);
    return decompose_multi_controlled_phase(P(controls.back(), phi).control(rest), rest, controls.back());
}

/// `s` (a gate of a synthesis over the targets, without controls of its own
/// or with some) put under `controls` as well, unrolled.
Gates under_controls(const QGate& s, const Qubits& controls)
{
    if (s.qubits_num() == 1) {
        const uint64_t q = s.target_qubits()[0];
        if (gate_traits(s.gate_type()).generator != RotationGenerator::None) {
            Gates r = su2(s.control(controls), controls, q);
            apply_dagger_step(s, r);
            return r;
        }
        return decompose_multi_controlled_u2(s.control(controls), controls, q);
    }
    Qubits all = controls;
    const Qubits own = s.control_qubits();
    all.insert(all.end(), own.begin(), own.end());
    const QGate g = s.control(all);
    if (g.qubits_num() < 3)
        return {g};
    return unroll_gate(g);
}

/// p with target = e^{ip} times the product of `synth`, a synthesis of
/// `target` over `sorted_qubits` (bit j of an index is sorted_qubits[j]) that
/// is exact up to a global phase. Past two qubits the synthesis is not
/// multiplied out: it is simulated on the one basis state whose column holds
/// the target's largest entry, and that column is compared with the target's,
/// which costs a state vector instead of a dense matrix per gate.
double synthesis_phase(const Eigen::MatrixXcd& target, const Gates& synth, const Qubits& sorted_qubits)
{
    if (sorted_qubits.size() <= 2)
        return global_phase(target, unitary_on(synth, sorted_qubits));
    Eigen::Index row = 0;
    Eigen::Index column = 0;
    target.cwiseAbs2().maxCoeff(&row, &column);
    // The simulated state spans the synthesis's own qubits, renumbered 0 .. n-1.
    auto local = [&](uint64_t q) {
        return uint64_t(std::lower_bound(sorted_qubits.begin(), sorted_qubits.end(), q) - sorted_qubits.begin());
    };
    QProg renumbered;
    for (QGate g : synth) {
        for (auto& q : g.m_targets)
            q = local(q);
        for (auto& q : g.m_controls)
            q = local(q);
        renumbered << std::move(g);
    }
    std::vector<std::complex<double>> basis(size_t(target.rows()), 0.0);
    basis[size_t(column)] = 1.0;
    std::vector<std::complex<double>> simulated;
    QuantumInformation::Unitary::evolve_cols(renumbered, basis, simulated);
    std::complex<double> overlap = 0.0;
    for (Eigen::Index r = 0; r < target.rows(); ++r)
        overlap += std::conj(simulated[size_t(r)]) * target(r, column);
    return std::arg(overlap);
}

/// A synthesized circuit `synth` of the targets' own unitary `target` put
/// under `controls`; the synthesis's global phase, which under controls
/// would be a relative phase, is put back on the controls.
Gates control_synthesis(const Gates& synth, const Eigen::MatrixXcd& target, const Qubits& sorted_targets,
                        const Qubits& controls)
{
    Gates r;
    for (const auto& s : synth)
        append(r, under_controls(s, controls));
    append(r, controlled_global_phase(synthesis_phase(target, synth, sorted_targets), controls));
    return r;
}

Gates synthesize(const Eigen::MatrixXcd& m, const Qubits& sorted_qubits)
{
    QSDecomposition shannon;
    shannon.mode = DecompositionMode::qsd;
    shannon.keep_order = false;
    shannon.decomposer = &TwoQubitBasisDecomposer::getInstance();
    const std::vector<size_t> q(sorted_qubits.begin(), sorted_qubits.end());
    return shannon.synthesize_qcircuit(m, q, DecompositionMode::qsd, true).gate_operations(false);
}

Qubits sorted(Qubits q)
{
    std::sort(q.begin(), q.end());
    return q;
}

/// `phase` receives the global phase the synthesis dropped.
Gates unroll_oracle(const QGate& g, const Qubits& C, const Qubits& T, double& phase)
{
    if (C.empty()) {
        const Qubits st = sorted(g.qubits());
        const Eigen::MatrixXcd target = g.matrix(true);
        Gates r = synthesize(target, st);
        phase = synthesis_phase(target, r, st);
        return r;
    }
    if (T.size() == 1)
        return decompose_multi_controlled_u2(g, C, T[0]);
    const Qubits st = sorted(T);
    const Eigen::MatrixXcd own = g.matrix_expanded();
    Gates r = control_synthesis(synthesize(own, st), own, st, C);
    apply_dagger_step(g, r);
    return r;
}

/// Kinds without a row of their own.
Gates unroll_general(const QGate& g, const Qubits& C, const Qubits& T)
{
    if (T.size() == 1)
        return decompose_multi_controlled_u2(g, C, T[0]);
    const Qubits st = sorted(T);
    const Eigen::MatrixXcd own = g.matrix_expanded();
    const Gates synth = TwoQubitBasisDecomposer::getInstance().decompose(own, st).gate_operations(false);
    Gates r = control_synthesis(synth, own, st, C);
    apply_dagger_step(g, r);
    return r;
}

/// RZZ, RXX, RYY and RZX under controls: a ZZ rotation between CNOTs, in the
/// matching basis.
Gates unroll_two_qubit_rotation(const QGate& g, const Qubits& C, const Qubits& T)
{
    const double theta = g.parameters().at(0);
    const Gates a = controlled_cnot(C, T[0], T[1]);
    const Gates b = su2(RZ(T[1], theta).control(C), C, T[1]);
    auto h = [&](size_t k) { return decompose_multi_controlled_u2(H(T[k]).control(C), C, T[k]); };
    auto rx = [&](size_t k, double angle) { return su2(RX(T[k], angle).control(C), C, T[k]); };
    // Each target whose Pauli factor is X or Y is turned into Z and back.
    auto into_z = [&](Gates& r, bool forward) {
        switch (gate_traits(g.gate_type()).generator) {
        case RotationGenerator::XX:
            append(r, h(0));
            append(r, h(1));
            break;
        case RotationGenerator::YY:
            append(r, rx(0, forward ? MathConstants::kHalfPi : -MathConstants::kHalfPi));
            append(r, rx(1, forward ? MathConstants::kHalfPi : -MathConstants::kHalfPi));
            break;
        case RotationGenerator::ZX:
            append(r, h(1));
            break;
        default:
            break;
        }
    };
    Gates r;
    into_z(r, true);
    append(r, a);
    append(r, b);
    append(r, a);
    into_z(r, false);
    apply_dagger_step(g, r);
    return r;
}

/// Refuses what no decomposition can place: a qubit named twice, or fewer
/// targets than the kind acts on.
void check_qubits(const QGate& g)
{
    if (const auto repeat = repeated_qubit(g))
        TAVRIN_FAIL("unroll_gate", failure_message("gate ", g.name(), " names qubit ", *repeat, " more than once."));
    const GateTraits& traits = gate_traits(g.gate_type());
    const size_t needed = traits.targets == kAnyTargets ? 1 : traits.targets;
    if (g.target_qubits().size() < needed)
        TAVRIN_FAIL("unroll_gate", failure_message("gate ", g.name(), " needs ", needed, " target qubit(s), got ",
                                                   g.target_qubits().size(), "."));
    if (g.parameters().size() < traits.params)
        TAVRIN_FAIL("unroll_gate", failure_message("gate ", g.name(), " needs ", int(traits.params),
                                                   " parameter(s), got ", g.parameters().size(), "."));
}

} // namespace

Gates unroll_gate(const QGate& g)
{
    double unused = 0;
    return unroll_gate(g, unused);
}

Gates unroll_gate(const QGate& g, double& dropped_phase)
{
    dropped_phase = 0;
    check_qubits(g);
    const Qubits C = g.control_qubits();
    const Qubits T = g.target_qubits();
    switch (g.gate_type()) {
    case X_GATE:
        return decompose_multi_controlled_x(g, C, T[0]);
    case Z_GATE:
        return decompose_multi_controlled_phase(P(T[0], MathConstants::kPi), C, T[0]);
    case P_GATE:
        return decompose_multi_controlled_phase(g, C, T[0]);
    case RX_GATE:
    case RY_GATE:
    case RZ_GATE: {
        Gates r = su2(g, C, T[0]);
        apply_dagger_step(g, r);
        return r;
    }
    case CNOT_GATE:
        return controlled_cnot(C, T[0], T[1]);
    case CZ_GATE: {
        const Qubits c = with(C, T[0]);
        return decompose_multi_controlled_phase(P(T[1], MathConstants::kPi).control(c), c, T[1]);
    }
    case CU_GATE: {
        const GateParams p = g.parameters();
        const Qubits c = with(C, T[0]);
        Gates r = decompose_multi_controlled_u2(U4(T[1], p.at(0), p.at(1), p.at(2), p.at(3)).control(c), c, T[1]);
        apply_dagger_step(g, r);
        return r;
    }
    case CP_GATE: {
        const Qubits c = with(C, T[0]);
        Gates r = decompose_multi_controlled_phase(P(T[1], g.parameters().at(0)).control(c), c, T[1]);
        apply_dagger_step(g, r);
        return r;
    }
    case RZZ_GATE:
    case RXX_GATE:
    case RYY_GATE:
    case RZX_GATE:
        return unroll_two_qubit_rotation(g, C, T);
    case SWAP_GATE: {
        const Gates a = controlled_cnot(C, T[0], T[1]);
        Gates r = a;
        append(r, controlled_cnot(C, T[1], T[0]));
        append(r, a);
        apply_dagger_step(g, r);
        return r;
    }
    case ORACLE_GATE:
        return unroll_oracle(g, C, T, dropped_phase);
    case TOFFOLI_GATE:
        if (C.empty())
            return toffoli_network(T[0], T[1], T[2]);
        if (g.qubits_num() <= LinearDepthDecomposition::kMaxQubits)
            return LinearDepthDecomposition().decompose(g);
        // Past the linear-depth cap: X on the last target under every other qubit.
        return decompose_multi_controlled_x(g, with(with(C, T[0]), T[1]), T[2]);
    default:
        return unroll_general(g, C, T);
    }
}

void unroll_quantum_circuit(DAGQCircuit& dag)
{
    std::map<size_t, Gates> replacements;
    std::vector<size_t> removed;
    double dropped = 0;
    for (const auto& node : dag.node_list) {
        const QGate& g = node.gate;
        if (g.qubits_num() < 3 || g.gate_type() == BARRIER_GATE)
            continue;
        double phase = 0;
        replacements[node.index] = unroll_gate(g, phase);
        dropped += phase;
        removed.push_back(node.index);
    }
    // Nodes already numbered 0 .. n-1 in list order only need their edges.
    if (removed.empty() && dag.next_index == dag.node_list.size()) {
        dag.build();
        return;
    }
    // One rebuild for the whole circuit, after every gate has been unrolled.
    dag.batch_insert(std::move(replacements));
    dag.remove_vertexs_need_build(removed);
    dag.reallocate_index();
    dag.build();
    dag.global_phase += dropped;
}

QCircuit unroll_quantum_circuit(const QCircuit& circuit)
{
    QCircuit out = circuit;
    out.clear();
    for (const auto& g : circuit.gate_operations(false)) {
        if (g.qubits_num() < 3 || g.gate_type() == BARRIER_GATE) {
            out << g;
            continue;
        }
        check_qubits(g);
        Gates replacement;
        if (g.gate_type() == TOFFOLI_GATE && g.control_qubits().empty()) {
            const Qubits q = g.qubits();
            replacement = toffoli_network(q[0], q[1], q[2]);
        } else if (g.qubits_num() > LinearDepthDecomposition::kMaxQubits) {
            // Too large for the linear-depth construction (exponential in the
            // qubits) or a synthesis of the full matrix: the DAG form's rules
            // grow polynomially with the controls.
            replacement = unroll_gate(g);
        } else if (g.gate_type() == ORACLE_GATE) {
            replacement = synthesize(g.matrix(true), sorted(g.qubits()));
        } else {
            replacement = LinearDepthDecomposition().decompose(g);
        }
        for (auto& r : replacement)
            out << std::move(r);
    }
    return out;
}

void InitPass::operate(DAGQCircuit& dag, const TranspilationParameter&) const { unroll_quantum_circuit(dag); }

DAGQCircuit InitPass::operate(const QCircuit& circuit, const TranspilationParameter&) const
{
    return DAGQCircuit(unroll_quantum_circuit(circuit));
}

} // namespace Tavrin3
