#include "Core/QuantumCircuit/QCircuitFusion.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <utility>
#include <variant>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumMachine/CPUQVM/QStateCPU.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

// A one-qubit product further than this from unitary is kept as a matrix:
// a U4 gate can only express a unitary.
constexpr double kUnitaryTolerance = 1e-9;

using GateUnitaryMatrixUtils::row_major;

bool is_unitary(const Eigen::MatrixXcd& m)
{
    const Eigen::MatrixXcd d = m.adjoint() * m - Eigen::MatrixXcd::Identity(m.rows(), m.cols());
    return d.cwiseAbs().maxCoeff() <= kUnitaryTolerance;
}

// Position of a qubit in an ascending list that holds it.
uint64_t local_index(const Qubits& sorted, uint64_t qubit)
{
    return static_cast<uint64_t>(std::lower_bound(sorted.begin(), sorted.end(), qubit) - sorted.begin());
}

bool is_matrix_gate(const QGate& gate)
{
    return has_gate_matrix(gate.gate_type());
}

} // namespace

Eigen::MatrixXcd fused_matrix(const std::vector<QGate>& local_gates, std::size_t k)
{
    if (k == 0 || k > OCircuitFusion::kMaxWindowQubits)
        TAVRIN_FAIL("fused_matrix",
                       failure_message("fused block of ", k, " qubits; 1 to ",
                                       OCircuitFusion::kMaxWindowQubits, " allowed."));

    // The state holds the k-qubit identity, row r in the amplitudes
    // r * 2^k + c. A kernel on the low k qubits transforms each row as one
    // vector, so the amplitudes accumulate the transpose of the operator
    // applied; the gates therefore go in last-first as transposes, which
    // leaves F = M_m ... M_1 readable row by row.
    QStateCPU<double> state;
    state.init_matrix_state(2 * k, {});
    for (auto it = local_gates.rbegin(); it != local_gates.rend(); ++it) {
        const QGate& gate = *it;
        const Eigen::MatrixXcd own = gate.matrix(false);
        Qubits local = gate.qubits();
        std::sort(local.begin(), local.end());
        if (gate.gate_type() == CNOT_GATE && gate.m_controls.empty() && local.size() == 2) {
            // A permutation equal to its transpose.
            std::vector<std::complex<double>> flat = row_major(own);
            state.apply_double_gate(gate.m_targets[0], gate.m_targets[1], flat, false, CNOT_GATE);
            continue;
        }
        const Eigen::MatrixXcd complete = gate.matrix(true);
        if (local.size() == 1) {
            std::vector<std::complex<double>> flat = row_major(complete);
            state.single_qubit_gate_fusion(local[0], flat);
        } else if (local.size() == 2) {
            std::vector<std::complex<double>> flat = row_major(complete);
            state.triple_qubit_gate_fusion(local[0], local[1], flat);
        } else {
            std::vector<std::complex<double>> flat = row_major(complete.transpose());
            state.apply_gate(local, flat, false);
        }
    }

    const std::vector<std::complex<double>> v = state.get_state_vector();
    const Eigen::Index dim = Eigen::Index(1) << k;
    Eigen::MatrixXcd f(dim, dim);
    for (Eigen::Index r = 0; r < dim; ++r)
        for (Eigen::Index c = 0; c < dim; ++c)
            f(r, c) = v[static_cast<std::size_t>(r * dim + c)];
    return f;
}

OCircuitFusion::OCircuitFusion()
{
    costs.fill(-1.0);
}

double OCircuitFusion::window_cost(std::size_t m) const
{
    if (m >= 1 && m <= kCostSlots && costs[m - 1] > 0)
        return costs[m - 1];
    switch (m) {
    case 0:
    case 1:
    case 2:
        return 1.0;
    case 3:
        return 1.1;
    case 4:
        return 3.0;
    default:
        return std::pow(cost_factor, static_cast<double>(m) - 2.0);
    }
}

void OCircuitFusion::set_cost(std::size_t m, double cost)
{
    if (m < 1 || m > kCostSlots)
        TAVRIN_FAIL("set_cost",
                       failure_message("window cost for ", m, " qubits; 1 to ", kCostSlots, " allowed."));
    costs[m - 1] = cost;
}

void OCircuitFusion::add_optimize_qubits(Qubits& set, const QGate& gate)
{
    auto add = [&set](uint64_t q) {
        if (std::find(set.begin(), set.end(), q) == set.end())
            set.push_back(q);
    };
    for (auto q : gate.m_controls)
        add(q);
    for (auto q : gate.m_targets)
        add(q);
}

bool OCircuitFusion::exclude_escaped_qubits(Qubits& set, const QGate& gate)
{
    if (!gate.m_controls.empty())
        return true;
    auto inside = [&set](uint64_t q) { return std::find(set.begin(), set.end(), q) != set.end(); };
    if (!set.empty() && std::all_of(gate.m_targets.begin(), gate.m_targets.end(), inside))
        return false;
    for (auto q : gate.m_targets)
        set.erase(std::remove(set.begin(), set.end(), q), set.end());
    return true;
}

QGate OCircuitFusion::generate_operation1(const std::vector<QGate>& block) const
{
    Qubits used;
    for (const auto& gate : block)
        add_optimize_qubits(used, gate);
    std::sort(used.begin(), used.end());

    std::vector<QGate> local;
    local.reserve(block.size());
    for (const auto& gate : block) {
        QGate moved(gate);
        for (auto& q : moved.m_controls)
            q = local_index(used, q);
        for (auto& q : moved.m_targets)
            q = local_index(used, q);
        local.push_back(std::move(moved));
    }

    const Eigen::MatrixXcd f = fused_matrix(local, used.size());
    if (used.size() == 1 && is_unitary(f))
        return QGateImplementation::getInstance().implement(
            U4_GATE, used, Qubits{}, GateUnitaryMatrixUtils::u4_parameters(Eigen::Matrix2cd(f)));
    // Built directly rather than through QOracle: the product of projector
    // kinds (P0, P1, ...) is not unitary and is kept exactly as it is.
    return QGate(f, used);
}

double OCircuitFusion::distance_cost(const std::vector<QGate>& gates, std::size_t first,
                                     std::size_t last) const
{
    Qubits set;
    for (std::size_t i = first; i <= last && i < gates.size(); ++i)
        add_optimize_qubits(set, gates[i]);
    return window_cost(set.size());
}

void OCircuitFusion::append_fusion_gate(std::vector<QGate>& gates, std::size_t first,
                                        std::size_t last) const
{
    const std::vector<QGate> block(gates.begin() + static_cast<std::ptrdiff_t>(first),
                                   gates.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    gates[last] = generate_operation1(block);
    for (std::size_t p = first; p < last; ++p)
        gates[p].m_gate_type = GATE_NOP;
}

bool OCircuitFusion::aggreate(std::vector<QGate>& gates) const
{
    const std::size_t n = gates.size();
    if (n < 2)
        return false;

    // cost[i]: cheapest execution of gates 0..i; from[i]: first gate of the
    // window that ends at i in it (i itself when gate i runs alone).
    std::vector<double> cost(n);
    std::vector<std::size_t> from(n);
    cost[0] = cost_factor;
    from[0] = 0;
    bool improved = false;
    Qubits set;
    for (std::size_t i = 1; i < n; ++i) {
        from[i] = i;
        cost[i] = cost[i - 1] + cost_factor;
        // Windows reaching back from i while they touch at most
        // kMaxWindowQubits qubits. Ties go to the window reaching furthest
        // back, and a window wins over the gate alone at equal cost.
        set.clear();
        add_optimize_qubits(set, gates[i]);
        for (std::size_t j = i; j-- > 0;) {
            add_optimize_qubits(set, gates[j]);
            if (set.size() > kMaxWindowQubits)
                break;
            const double c = window_cost(set.size()) + (j > 0 ? cost[j - 1] : 0.0);
            if (c <= cost[i]) {
                cost[i] = c;
                from[i] = j;
                improved = true;
            }
        }
    }
    if (!improved)
        return false;

    for (std::size_t p = n - 1;;) {
        const std::size_t f = from[p];
        if (f != p)
            append_fusion_gate(gates, f, p);
        if (f == 0)
            break;
        p = f - 1;
    }
    return true;
}

void OCircuitFusion::merge_gate_block(std::vector<QGate>& gates, std::size_t& anchor,
                                      std::vector<std::size_t>& block) const
{
    std::sort(block.begin(), block.end());
    std::vector<QGate> members;
    members.reserve(block.size());
    for (auto p : block)
        members.push_back(gates[p]);
    QGate fused = generate_operation1(members);

    // The fused gate takes the anchor's place among the gates that remain.
    gates.insert(gates.begin() + static_cast<std::ptrdiff_t>(anchor) + 1, std::move(fused));
    std::size_t at = anchor + 1;
    for (auto it = block.rbegin(); it != block.rend(); ++it) {
        const std::size_t p = *it > anchor ? *it + 1 : *it;
        gates.erase(gates.begin() + static_cast<std::ptrdiff_t>(p));
        if (at >= p)
            --at;
    }
    anchor = at;
}

void OCircuitFusion::merge_gate_runs(std::vector<QGate>& gates, std::size_t nq) const
{
    // Scan rule shared by both directions: a controlled gate ends the scan, a
    // gate inside the run joins it, any other gate is passed over unless it
    // leaves the run no qubit to grow on.
    auto scan = [&](Qubits& set, std::size_t p, std::vector<std::size_t>& block) {
        const QGate& gate = gates[p];
        if (!gate.m_controls.empty())
            return false;
        if (exclude_escaped_qubits(set, gate))
            return !set.empty();
        block.push_back(p);
        return true;
    };

    for (std::size_t i = gates.size(); i-- > 0;) {
        const QGate& anchor = gates[i];
        if (!anchor.m_controls.empty() || anchor.qubits_num() != nq)
            continue;
        Qubits anchor_set;
        add_optimize_qubits(anchor_set, anchor);

        std::vector<std::size_t> block;
        Qubits set = anchor_set;
        for (std::size_t p = i + 1; p < gates.size(); ++p)
            if (!scan(set, p, block))
                break;
        block.push_back(i);
        set = anchor_set;
        for (std::size_t p = i; p-- > 0;)
            if (!scan(set, p, block))
                break;

        if (block.size() >= 2)
            merge_gate_block(gates, i, block);
    }
}

void OCircuitFusion::fuse_run(std::vector<QGate>& gates, bool merge_passes) const
{
    if (merge_passes) {
        merge_gate_runs(gates, 1);
        merge_gate_runs(gates, 2);
    }
    if (aggreate(gates))
        gates.erase(std::remove_if(gates.begin(), gates.end(),
                                   [](const QGate& g) { return g.gate_type() == GATE_NOP; }),
                    gates.end());
}

void OCircuitFusion::rewrite(QProg& prog, bool merge_passes) const
{
    if (prog.m_operations.empty())
        return;

    // Everything is built on a flattened copy, which replaces the program
    // only once it is complete.
    QProg result = prog.flatten();
    const bool merge = merge_passes && result.qubits_num() < kMergeQubitLimit;

    std::vector<ProgOperation> ops;
    ops.reserve(result.m_operations.size());
    std::vector<QGate> run;
    auto flush_run = [&]() {
        if (run.empty())
            return;
        fuse_run(run, merge);
        for (auto& gate : run)
            ops.emplace_back(std::move(gate));
        run.clear();
    };
    for (auto& op : result.m_operations) {
        if (auto* gate = std::get_if<QGate>(&op)) {
            if (gate->gate_type() == GATE_NOP)
                continue;
            if (is_matrix_gate(*gate)) {
                run.push_back(std::move(*gate));
                continue;
            }
        }
        flush_run();
        ops.push_back(std::move(op));
    }
    flush_run();

    result.m_operations = std::move(ops);
    result.m_register.reset_cache();
    result.m_cbits_cache_valid = false;
    prog = std::move(result);
}

void OCircuitFusion::fusion(QProg& prog) const
{
    rewrite(prog, true);
}

void OCircuitFusion::multi_bit_gate_fusion(QProg& prog) const
{
    rewrite(prog, false);
}

void OCircuitFusion::fusion(QCircuit& circuit) const
{
    QProg prog(circuit);
    fusion(prog);
    circuit = prog.to_circuit();
}

void QCircuit::fusion()
{
    OCircuitFusion().fusion(*this);
}

void QProg::fusion()
{
    OCircuitFusion().fusion(*this);
}

} // namespace Tavrin3
