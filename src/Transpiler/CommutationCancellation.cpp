// Optimisation pass: cancelling equal self-inverse gates across gates that
// commute with them.

#include <algorithm>
#include <complex>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Transpiler/OptimizationPass.h"

namespace Tavrin3 {

namespace {

constexpr double kCommutationTolerance = 1e-8;

using GateUnitaryMatrixUtils::kron;

/// A one-qubit matrix g on qubit q placed in the basis of the sorted pair s.
Eigen::MatrixXcd embed_on_pair(const Eigen::MatrixXcd& g, uint64_t q, Qubits s)
{
    std::sort(s.begin(), s.end());
    const Eigen::Matrix2cd one(g), id = Eigen::Matrix2cd::Identity();
    if (q == s[0])
        return kron(id, one);
    if (q == s[1])
        return kron(one, id);
    throw std::runtime_error("unitary_synthesis error");
}

bool same_pair(Qubits a, Qubits b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

} // namespace

std::string block_index_map_key(std::string name, int node, int wire)
{
    return name + std::to_string(node) + "qubit_wire" + std::to_string(wire);
}

std::string cancellation_map_key(QGate& gate, int, int group, int other_group)
{
    std::string key = gate.name();
    for (const uint64_t q : gate.qubits())
        key += "q" + std::to_string(q);
    return key + "," + std::to_string(group) + "," + std::to_string(other_group);
}

bool OptimizationPass::check_commutation(DAGQCircuit& dag, size_t a, size_t b, int) const
{
    const QGate& ga = dag.node_slots[a]->gate;
    const QGate& gb = dag.node_slots[b]->gate;
    const Qubits qa = ga.qubits();
    const Qubits qb = gb.qubits();
    if (qa.empty() || qb.empty())
        return true;
    const bool share = std::any_of(qa.begin(), qa.end(), [&](uint64_t q) {
        return std::find(qb.begin(), qb.end(), q) != qb.end();
    });
    if (!share)
        return true;

    Eigen::MatrixXcd ma, mb;
    if (qa.size() == 1 && qb.size() == 1) {
        ma = ga.matrix(true);
        mb = gb.matrix(true);
    } else if (qa.size() == 1 && qb.size() == 2) {
        ma = embed_on_pair(ga.matrix(true), qa[0], qb);
        mb = gb.matrix(true);
    } else if (qa.size() == 2 && qb.size() == 1) {
        ma = ga.matrix(true);
        mb = embed_on_pair(gb.matrix(true), qb[0], qa);
    } else if (qa.size() == 2 && qb.size() == 2) {
        if (!same_pair(qa, qb))
            return false;
        ma = ga.matrix(true);
        mb = gb.matrix(true);
    } else {
        throw std::runtime_error("OptimizationPass::check_commutation only supports single and double gate");
    }

    const Eigen::MatrixXcd p1 = ma * mb;
    const Eigen::MatrixXcd p2 = mb * ma;
    if (p1.rows() != p2.rows() || p1.cols() != p2.cols())
        throw std::invalid_argument("Matrices A and B must have the same dimensions.");
    // Frobenius inner product: |t| = d exactly when p1 = p2 up to a phase,
    // and t / |t| is that phase. |t| alone is only quadratic in the part
    // that does not commute (a rotation by 1e-4 would pass a 1e-8 bound), so
    // the entries are compared under the phase.
    const std::complex<double> t = (p1.conjugate().array() * p2.array()).sum();
    if (std::abs(1.0 - std::abs(t) / static_cast<double>(p1.rows())) >= kCommutationTolerance)
        return false;
    const std::complex<double> phase = t / std::abs(t);
    return (p2 - phase * p1).cwiseAbs().maxCoeff() < kCommutationTolerance;
}

bool OptimizationPass::commutation_cancel(DAGQCircuit& dag) const
{
    const std::vector<std::list<size_t>> wires = dag.to_qubits_dag();
    std::unordered_map<std::string, int> block_index_map;
    block_index_map.max_load_factor(1.0f);
    std::vector<std::vector<std::vector<int>>> groups(wires.size());

    for (size_t w = 0; w < wires.size(); ++w) {
        std::vector<int> current;
        auto close = [&]() {
            groups[w].push_back(std::move(current));
            current.clear();
        };
        for (const size_t n : wires[w]) {
            const QGate& g = dag.node_slots[n]->gate;
            if (!gate_traits(g.gate_type()).commutation_cancellable) {
                close();
                continue;
            }
            // A gate joins a group only when it commutes with every member:
            // commuting with the previous gate alone is not transitive.
            const bool joins = std::all_of(current.begin(), current.end(), [&](int m) {
                return check_commutation(dag, static_cast<size_t>(m), n, 0);
            });
            if (!joins)
                close();
            current.push_back(static_cast<int>(n));
            block_index_map[block_index_map_key(g.name(), static_cast<int>(n), static_cast<int>(w))] =
                static_cast<int>(groups[w].size());
        }
        if (!current.empty())
            close();
    }

    std::unordered_map<std::string, std::vector<int>> cancellation_map;
    cancellation_map.max_load_factor(1.0f);
    for (size_t w = 0; w < groups.size(); ++w) {
        for (size_t j = 0; j < groups[w].size(); ++j) {
            for (const int n : groups[w][j]) {
                QGate& g = dag.node_slots[static_cast<size_t>(n)]->gate;
                const Qubits q = g.qubits();
                std::string key;
                if (q.size() == 1) {
                    key = cancellation_map_key(g, 0, static_cast<int>(j), -1);
                } else if (q.size() == 2) {
                    // Filed once, from the wire of its first qubit, with its
                    // group on the other wire.
                    if (q[0] != w)
                        continue;
                    const auto other = block_index_map.find(
                        block_index_map_key(g.name(), n, static_cast<int>(q[1])));
                    if (other == block_index_map.end())
                        continue;
                    key = cancellation_map_key(g, 0, static_cast<int>(j), other->second);
                } else {
                    throw std::runtime_error("commutation_cancel: only support 1q_gate and 2q_gate");
                }
                // Only kinds equal to their own inverse are removed in pairs:
                // phase and rotation kinds stay (T T is S, not the identity).
                if (gate_traits(g.gate_type()).self_inverse)
                    cancellation_map[key].push_back(n);
            }
        }
    }

    std::vector<size_t> removals;
    for (const auto& entry : cancellation_map) {
        const std::vector<int>& nodes = entry.second;
        for (size_t k = nodes.size() % 2; k < nodes.size(); ++k)
            removals.push_back(static_cast<size_t>(nodes[k]));
    }
    if (removals.empty())
        return false;
    dag.remove_vertexs_need_build(removals);
    dag.build();
    return true;
}

} // namespace Tavrin3
