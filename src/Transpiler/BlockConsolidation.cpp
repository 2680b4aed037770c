// Optimisation pass, level 2: every two-qubit block with two or more
// two-qubit gates becomes its unitary (nothing, U4 gates or one ORACLE gate).

#include <algorithm>
#include <cmath>
#include <complex>
#include <iterator>
#include <map>
#include <utility>
#include <stdexcept>
#include <vector>

#include <Eigen/LU>
#include <Eigen/SVD>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Transpiler/OptimizationPass.h"
#include "Transpiler/SmallGateProduct.h"
#include "Utils/ParallelFor.h"

namespace Tavrin3 {

namespace {

/// Above this many blocks the work is shared by at most kWorkerCount workers.
constexpr size_t kSerialBlockLimit = 999;
constexpr size_t kWorkerCount = 4;
constexpr double kProductSingularValue = 1e-6;
/// A block is replaced by its factors only when their product reproduces it
/// this closely (Frobenius norm); otherwise the block keeps its exact unitary.
constexpr double kProductTolerance = 1e-9;

using Block = Eigen::Matrix2cd;

Block block_of(const Eigen::Matrix4cd& u, int a, int b) { return u.block<2, 2>(2 * a, 2 * b); }

using GateUnitaryMatrixUtils::kron;

/// Whether r's second singular value is certainly above `bound`, read from its
/// 2 x 2 minors without a decomposition: a submatrix's singular values lie
/// below r's, so s2(r) >= |det| / s1 of the submatrix >= |det| / its
/// Frobenius norm. The margin of 2 is far above the decomposition's rounding,
/// so a yes here is a count above one there; a no (NaN included) decides nothing.
bool has_second_singular_value_above(const Eigen::Matrix4cd& r, double bound)
{
    const double margin = 2 * bound;
    for (int r0 = 0; r0 < 4; ++r0)
        for (int r1 = r0 + 1; r1 < 4; ++r1)
            for (int c0 = 0; c0 < 4; ++c0)
                for (int c1 = c0 + 1; c1 < 4; ++c1) {
                    const double det = std::abs(r(r0, c0) * r(r1, c1) - r(r0, c1) * r(r1, c0));
                    const double frobenius = std::sqrt(std::norm(r(r0, c0)) + std::norm(r(r0, c1)) +
                                                       std::norm(r(r1, c0)) + std::norm(r(r1, c1)));
                    if (det > margin * frobenius)
                        return true;
                }
    return false;
}

/// The block's gates in order, read through the DAG's slots without a list of their own.
class BlockGates {
public:
    class iterator {
    public:
        iterator(const DAGQCircuit& dag, const size_t* node) : m_dag(&dag), m_node(node) {}
        const QGate& operator*() const { return m_dag->node_slots[*m_node]->gate; }
        iterator& operator++()
        {
            ++m_node;
            return *this;
        }
        bool operator!=(const iterator& other) const { return m_node != other.m_node; }

    private:
        const DAGQCircuit* m_dag;
        const size_t* m_node;
    };

    BlockGates(const DAGQCircuit& dag, const Block2q& block) : m_dag(dag), m_nodes(block.nodes) {}
    iterator begin() const { return {m_dag, m_nodes.data()}; }
    iterator end() const { return {m_dag, m_nodes.data() + m_nodes.size()}; }

private:
    const DAGQCircuit& m_dag;
    const std::vector<size_t>& m_nodes;
};

/// The unitary of the block's gates over (s[0] low bit, s[1] high bit).
Eigen::Matrix4cd block_unitary(const DAGQCircuit& dag, const Block2q& block, const Qubits& s)
{
    Eigen::Matrix4cd u;
    if (!small_gate_product(BlockGates(dag, block), s, u))
        throw std::runtime_error("unitary_synthesis error");
    return u;
}

/// The whole task of one block; writes only results[i], changed[i] and
/// phases[i] (the phase of the factors left out).
void consolidate(const DAGQCircuit& dag, const Block2q& block, size_t i, std::vector<std::vector<QGate>>& results,
                 std::vector<uint8_t>& changed, std::vector<double>& phases)
{
    size_t two_qubit = 0;
    for (const size_t k : block.nodes) {
        const QGate& g = dag.node_slots[k]->gate;
        // A directive or a projector has no place in a unitary.
        if (gate_traits(g.gate_type()).directive || acts_non_unitarily(g))
            return;
        if (g.qubits_num() == 2)
            ++two_qubit;
    }
    if (two_qubit < 2)
        return;

    Qubits s = block.qubits;
    std::sort(s.begin(), s.end());
    const Eigen::Matrix4cd u = block_unitary(dag, block, s);

    std::vector<QGate>& out = results[i];
    bool factored = false;
    if (is_tensor_product(u)) {
        Eigen::Matrix2cd high, low;
        decomposeTensorProduct(u, high, low);
        // The product test allows blocks that are products only to within
        // its threshold; such a block keeps its exact unitary.
        if ((kron(high, low) - u).norm() <= kProductTolerance) {
            if (is_identity_up_to_phase(high))
                phases[i] += phase_of_identity(high);
            else
                out.push_back(matrix_to_u4(s[1], high));
            if (is_identity_up_to_phase(low))
                phases[i] += phase_of_identity(low);
            else
                out.push_back(matrix_to_u4(s[0], low));
            factored = true;
        }
    }
    if (!factored)
        out.push_back(QOracle(std::move(s), Eigen::MatrixXcd(u)));
    changed[i] = 1;
}

} // namespace

void task(DAGQCircuit& dag, const Block2q& block, int i, std::vector<QCircuit>& results,
          std::vector<uint8_t>& changed)
{
    std::vector<std::vector<QGate>> gates(results.size());
    std::vector<double> phases(results.size(), 0.0);
    consolidate(dag, block, static_cast<size_t>(i), gates, changed, phases);
    QCircuit& out = results[static_cast<size_t>(i)];
    for (QGate& g : gates[static_cast<size_t>(i)])
        out << std::move(g);
}

bool is_tensor_product(const Eigen::Matrix4cd& u)
{
    // Column 2a + b holds block (a, b) row by row; for u = A (x) B this matrix
    // is the outer product of B's entries with A's, of rank one.
    Eigen::Matrix4cd r;
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            const Block blk = block_of(u, a, b);
            r.col(2 * a + b) << blk(0, 0), blk(0, 1), blk(1, 0), blk(1, 1);
        }
    if (has_second_singular_value_above(r, kProductSingularValue))
        return false;
    const Eigen::JacobiSVD<Eigen::Matrix4cd> svd(r);
    const auto& sv = svd.singularValues();
    return (sv.array() > kProductSingularValue).count() == 1;
}

void decomposeTensorProduct(const Eigen::Matrix4cd& u, Eigen::Matrix2cd& a, Eigen::Matrix2cd& b)
{
    int pa = 0, pb = 0;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            a(i, j) = std::sqrt(block_of(u, i, j).determinant());
            if (std::abs(a(i, j)) > std::abs(a(pa, pb))) {
                pa = i;
                pb = j;
            }
        }
    // The largest factor entry divides with the least loss of precision.
    b = block_of(u, pa, pb) / a(pa, pb);
    // Each square root is fixed only up to sign: keep the sign under which the
    // block is reproduced best.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const Block target = block_of(u, i, j);
            if ((-a(i, j) * b - target).squaredNorm() < (a(i, j) * b - target).squaredNorm())
                a(i, j) = -a(i, j);
        }
}

bool OptimizationPass::unitary_synthesis(DAGQCircuit& dag) const
{
    // Only blocks of two or more two-qubit gates are replaced (see consolidate).
    const std::vector<Block2q> blocks = dag.collect_2q_blocks(2);
    const size_t n = blocks.size();
    // Plain gate lists: a circuit per block would name and register each one.
    std::vector<std::vector<QGate>> results(n);
    // One byte per block: the workers never write the same memory location.
    std::vector<uint8_t> changed(n, 0);
    std::vector<double> phases(n, 0.0);

    // Each block writes only its own result, flag and phase.
    parallel_for(n, n > kSerialBlockLimit ? kWorkerCount : 1,
                 [&](size_t i, size_t) { consolidate(dag, blocks[i], i, results, changed, phases); });

    if (std::find(changed.begin(), changed.end(), 1) == changed.end())
        return false;

    std::map<size_t, std::vector<QGate>> insertions;
    std::vector<size_t> removals;
    for (size_t i = 0; i < n; ++i) {
        if (!changed[i])
            continue;
        const Block2q& block = blocks[i];
        size_t anchor = block.nodes.front();
        for (const size_t k : block.nodes)
            if (dag.node_slots[k]->gate.qubits_num() == 2)
                anchor = k;
        std::vector<QGate>& replacement = results[i];
        if (!replacement.empty()) {
            // Blocks share no node, so an anchor is met once: its list is the result itself.
            const auto [at, fresh] = insertions.try_emplace(anchor, std::move(replacement));
            if (!fresh)
                at->second.insert(at->second.end(), std::make_move_iterator(replacement.begin()),
                                  std::make_move_iterator(replacement.end()));
        }
        removals.insert(removals.end(), block.nodes.begin(), block.nodes.end());
    }
    dag.batch_insert(std::move(insertions));
    dag.remove_vertexs_need_build(removals);
    dag.build();
    dag.reallocate_index();
    for (const double p : phases)
        dag.global_phase += p;
    return true;
}

} // namespace Tavrin3
