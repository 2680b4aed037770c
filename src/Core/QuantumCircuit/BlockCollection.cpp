// Block collection: the grouping of gates into blocks of a few qubits, and
// the small dense simulator that turns a block into its gate. They share one
// file because the simulator's gate preparation and local qubit positions
// serve both the block gates and each gate's local matrix (gate_local_matrix).

#include "Core/QuantumCircuit/BlockCollection.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>
#include <stdexcept>

#include <Eigen/Core>

#include "Core/QuantumCircuit/GateUnitaryMatrix/GateUnitaryMatrixUtils.h"
#include "Core/QuantumCircuit/QuantumGate/QGateFactory.h"
#include "Utils/Failure.h"
#include "Utils/Tolerances.h"

namespace Tavrin3 {

namespace {

using Amplitudes = std::vector<std::complex<double>>;

constexpr const char* kTooWide = "QProg::collect_nq_blocks not support circuits with more than two qubits";
constexpr const char* kLocalTooWide = "get_circuit_state not support circuits with more than two qubits";
constexpr const char* kRepeated = "Repeated qubit positions found.";
constexpr std::complex<double> kZero{0.0, 0.0};

// One gate ready for the local simulator: its kind of update, its local bit
// positions and its matrix in library order, row by row.
struct LocalGate {
    enum class Kind { Cnot, Two, One } kind;
    int lo = 0;   // CNOT: control position; otherwise the lower position
    int hi = 0;   // CNOT: target position; otherwise the higher position
    std::array<std::complex<double>, 16> entries{}; // 2 x 2 (One) or 4 x 4 (Two), row-major
};

int local_position(LocalPositions& positions, uint64_t qubit, int qubit_count)
{
    const int position = positions[static_cast<int32_t>(qubit)];
    // A position outside the vector would index past its end.
    if (position < 0 || position >= qubit_count)
        throw std::runtime_error(failure_message("get_circuit_state: local position ", position,
                                                 " of qubit ", qubit, " lies outside ", qubit_count,
                                                 " qubits."));
    return position;
}

void store_entries(LocalGate& local, const Eigen::MatrixXcd& m, int size)
{
    for (int r = 0; r < size; ++r)
        for (int c = 0; c < size; ++c)
            local.entries[static_cast<std::size_t>(r * size + c)] = m(r, c);
}

LocalGate prepare(const QGate& gate, LocalPositions& positions, int qubit_count)
{
    const Qubits q = gate.qubits();
    if (q.empty() || q.size() > 2)
        throw std::runtime_error(kLocalTooWide);
    LocalGate local;
    if (q.size() == 1) {
        local.kind = LocalGate::Kind::One;
        local.lo = local_position(positions, q[0], qubit_count);
        // A one-qubit gate has no controls: its own matrix, made adjoint when marked.
        Eigen::MatrixXcd m = gate.matrix(false);
        if (gate.is_dagger())
            m.adjointInPlace();
        if (m.rows() != 2 || m.cols() != 2)
            m = gate.matrix(true);
        store_entries(local, m, 2);
        return local;
    }
    const int a = local_position(positions, q[0], qubit_count);
    const int b = local_position(positions, q[1], qubit_count);
    if (q[0] == q[1] || a == b)
        throw std::runtime_error(kRepeated);
    if (gate.gate_type() == CNOT_GATE) {
        local.kind = LocalGate::Kind::Cnot;
        local.lo = a;
        local.hi = b;
        return local;
    }
    local.kind = LocalGate::Kind::Two;
    local.lo = std::min(a, b);
    local.hi = std::max(a, b);
    store_entries(local, gate.matrix(true), 4);
    return local;
}

// Applies one prepared gate in place: each group of amplitudes the gate mixes
// is read once and written once (the same sums, in the same order, as a pass
// over a copy of the vector). A group of zeros stays zero and is skipped: the
// columns of a block start as unit vectors and fill only gate by gate. (A
// non-finite entry still reaches the result through the groups that are not
// zero, where a block's unitarity check refuses it.)
void apply_local(const LocalGate& gate, Amplitudes& amps)
{
    const std::size_t size = amps.size();
    const auto& m = gate.entries;
    switch (gate.kind) {
    case LocalGate::Kind::Cnot: {
        const std::size_t control = std::size_t{1} << gate.lo;
        const std::size_t target = std::size_t{1} << gate.hi;
        for (std::size_t i = 0; i < size; ++i)
            if ((i & control) && !(i & target))
                std::swap(amps[i], amps[i | target]);
        return;
    }
    case LocalGate::Kind::One: {
        const std::size_t bit = std::size_t{1} << gate.lo;
        for (std::size_t i = 0; i < size; ++i) {
            if (i & bit)
                continue;
            const std::complex<double> a0 = amps[i], a1 = amps[i | bit];
            if (a0 == kZero && a1 == kZero)
                continue;
            amps[i] = m[0] * a0 + m[1] * a1;
            amps[i | bit] = m[2] * a0 + m[3] * a1;
        }
        return;
    }
    case LocalGate::Kind::Two: {
        const std::size_t lo = std::size_t{1} << gate.lo;
        const std::size_t hi = std::size_t{1} << gate.hi;
        for (std::size_t base = 0; base < size; ++base) {
            if (base & (lo | hi))
                continue;
            const std::array<std::size_t, 4> at = {base, base | lo, base | hi, base | lo | hi};
            const std::array<std::complex<double>, 4> in = {amps[at[0]], amps[at[1]], amps[at[2]], amps[at[3]]};
            if (in[0] == kZero && in[1] == kZero && in[2] == kZero && in[3] == kZero)
                continue;
            for (std::size_t r = 0; r < 4; ++r) {
                std::complex<double> sum = 0;
                for (std::size_t c = 0; c < 4; ++c)
                    sum += m[r * 4 + c] * in[c];
                amps[at[r]] = sum;
            }
        }
        return;
    }
    }
}

void check_amplitude_count(const Amplitudes& amplitudes, const Qubits& qubits)
{
    if (std::pow(2.0, static_cast<double>(qubits.size())) != static_cast<double>(amplitudes.size()))
        throw std::runtime_error("init_state.size() != std::pow(2, qubits.size())");
}

// ---- grouping -------------------------------------------------------------

struct Block {
    std::vector<int> gates;   // in the order they joined
    Qubits qubits;            // ascending
};

// Below this qubit number the grouping finds a qubit's wire in a table.
constexpr uint64_t kWireTableQubits = 4096;

// Room for a block's gates at its start: blocks of four qubits hold about
// five gates on the machine's circuits.
constexpr std::size_t kBlockGatesReserve = 8;

// A gate's one or two qubits (controls, then targets) held in place, as the
// grouping reads them; a list of these takes no allocation per gate.
struct GateQubits {
    uint64_t q[2] = {0, 0};
    std::size_t n = 0;
    std::size_t size() const { return n; }
    uint64_t operator[](std::size_t k) const { return q[k]; }
    const uint64_t* begin() const { return q; }
    const uint64_t* end() const { return q + n; }
};

bool holds(const Qubits& set, uint64_t q) { return std::binary_search(set.begin(), set.end(), q); }

template <class QubitList>
std::size_t union_size(const Qubits& set, const QubitList& more)
{
    std::size_t size = set.size();
    for (std::size_t k = 0; k < more.size(); ++k)
        if (!holds(set, more[k]))
            ++size;
    return size;
}

// The grouping of gates given by their qubit lists (`GateList` a vector of
// Qubits or of GateQubits, one or two distinct qubits each).
template <class GateList>
class Grouping {
public:
    Grouping(const GateList& gate_qubits, int32_t max_qubits)
        : m_qubits(gate_qubits), m_max(max_qubits), m_block_of(gate_qubits.size(), -1),
          m_layer_of(gate_qubits.size(), 0), m_position(gate_qubits.size(), {0, 0}),
          m_wire(gate_qubits.size(), {0, 0})
    {
    }

    /// The blocks, as indices into blocks(), in an order in which they can run.
    std::vector<int> run()
    {
        // Every qubit's gates in order, on wires numbered by the qubits' order.
        Qubits ids;
        ids.reserve(2 * m_qubits.size());
        for (const auto& q : m_qubits)
            ids.insert(ids.end(), q.begin(), q.end());
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        // Small qubit numbers find their wire in a table, large ones by search.
        std::vector<std::size_t> table;
        if (!ids.empty() && ids.back() < kWireTableQubits) {
            table.resize(ids.back() + 1);
            for (std::size_t w = 0; w < ids.size(); ++w)
                table[ids[w]] = w;
        }
        std::vector<std::size_t> counts(ids.size(), 0);
        for (std::size_t g = 0; g < m_qubits.size(); ++g)
            for (std::size_t k = 0; k < m_qubits[g].size(); ++k) {
                const uint64_t q = m_qubits[g][k];
                m_wire[g][k] = !table.empty() ? table[q]
                                              : static_cast<std::size_t>(
                                                    std::lower_bound(ids.begin(), ids.end(), q) - ids.begin());
                ++counts[m_wire[g][k]];
            }
        // The wires' sequences one after another: wire w's from m_wire_begin[w].
        m_wire_begin.assign(ids.size() + 1, 0);
        for (std::size_t w = 0; w < ids.size(); ++w)
            m_wire_begin[w + 1] = m_wire_begin[w] + counts[w];
        m_sequence.resize(m_wire_begin.back());
        std::vector<std::size_t> filled(ids.size(), 0);
        // Layers: a gate lies one layer after the latest gate before it on
        // any of its qubits (layer_operations' rule).
        std::vector<int64_t> wire_layer(ids.size(), -1);
        std::vector<std::size_t> layer_size;
        for (std::size_t g = 0; g < m_qubits.size(); ++g) {
            int64_t layer = -1;
            for (std::size_t k = 0; k < m_qubits[g].size(); ++k) {
                const std::size_t w = m_wire[g][k];
                m_position[g][k] = filled[w];
                m_sequence[m_wire_begin[w] + filled[w]++] = static_cast<int>(g);
                layer = std::max(layer, wire_layer[w]);
            }
            ++layer;
            for (std::size_t k = 0; k < m_qubits[g].size(); ++k)
                wire_layer[m_wire[g][k]] = layer;
            m_layer_of[g] = layer;
            if (layer_size.size() <= static_cast<std::size_t>(layer))
                layer_size.resize(static_cast<std::size_t>(layer) + 1, 0);
            ++layer_size[static_cast<std::size_t>(layer)];
        }
        // The gates layer by layer, each layer's in the given order.
        std::vector<std::size_t> layer_begin(layer_size.size() + 1, 0);
        for (std::size_t l = 0; l < layer_size.size(); ++l)
            layer_begin[l + 1] = layer_begin[l] + layer_size[l];
        std::vector<int> by_layer(m_qubits.size());
        std::vector<std::size_t> at(layer_begin.begin(), layer_begin.end() - 1);
        for (std::size_t g = 0; g < m_qubits.size(); ++g)
            by_layer[at[static_cast<std::size_t>(m_layer_of[g])]++] = static_cast<int>(g);
        m_blocks.reserve(m_qubits.size());
        for (std::size_t l = 0; l < layer_size.size(); ++l)
            for (std::size_t i = layer_begin[l]; i < layer_begin[l + 1]; ++i)
                place(by_layer[i], i == layer_begin[l] ? -1 : by_layer[i - 1]);
        return ordered_blocks();
    }

    std::vector<Block>& blocks() { return m_blocks; }

private:
    int before_on(int g, std::size_t k) const
    {
        return m_sequence[m_wire_begin[m_wire[g][k]] + m_position[g][k] - 1];
    }

    void place(int g, int previous_in_layer)
    {
        const auto& q = m_qubits[g];
        const std::size_t p0 = m_position[g][0];
        const std::size_t p1 = q.size() > 1 ? m_position[g][1] : 0;
        if (p0 == 0 && p1 == 0)
            return fallback(g, previous_in_layer, 0);
        if (p0 == 0 || p1 == 0) {
            const int b = m_block_of[before_on(g, p0 != 0 ? 0 : 1)];
            if (union_size(m_blocks[b].qubits, q) <= static_cast<std::size_t>(std::max(m_max, 0)))
                return join(g, b);
            return fallback(g, previous_in_layer, 0);
        }
        const int b0 = m_block_of[before_on(g, 0)];
        const int b1 = m_block_of[before_on(g, 1)];
        if (b0 == b1)
            return join(g, b0);
        const int f0 = m_blocks[b0].gates.front();
        const int f1 = m_blocks[b1].gates.front();
        const int64_t bound = std::max(f0, f1);
        if (m_layer_of[f0] == m_layer_of[f1])
            return fallback(g, previous_in_layer, bound);
        const int c = m_layer_of[f0] > m_layer_of[f1] ? b0 : b1;
        const Qubits& set = m_blocks[c].qubits;
        if (static_cast<int64_t>(set.size()) < m_max && !(holds(set, q[0]) && holds(set, q[1])))
            return join(g, c);
        fallback(g, previous_in_layer, bound);
    }

    // The bound is a gate number in the two-block case and is compared with a
    // layer number as it stands: it only makes joining rarer.
    void fallback(int g, int previous_in_layer, int64_t bound)
    {
        if (previous_in_layer < 0)
            return start(g);
        const int k = m_block_of[previous_in_layer];
        const Block& block = m_blocks[k];
        const auto& q = m_qubits[g];
        const bool disjoint = std::none_of(q.begin(), q.end(), [&](uint64_t x) { return holds(block.qubits, x); });
        if (m_layer_of[block.gates.front()] >= bound && disjoint &&
            static_cast<int64_t>(block.qubits.size()) <= m_max - static_cast<int64_t>(q.size()))
            return join(g, k);
        start(g);
    }

    void join(int g, int b)
    {
        m_block_of[g] = b;
        Block& block = m_blocks[b];
        block.gates.push_back(g);
        for (auto q : m_qubits[g])
            if (!holds(block.qubits, q))
                block.qubits.insert(std::upper_bound(block.qubits.begin(), block.qubits.end(), q), q);
    }

    void start(int g)
    {
        m_blocks.push_back(Block{});
        m_blocks.back().gates.reserve(kBlockGatesReserve);
        m_blocks.back().qubits.reserve(static_cast<std::size_t>(std::max(m_max, 1)));
        join(g, static_cast<int>(m_blocks.size()) - 1);
    }

    // Each block's successors, ascending and without repeats: the blocks of
    // the next gate on a qubit that lies in another block. Block b's list is
    // to[begin[b]] .. to[begin[b + 1]].
    struct Successors {
        std::vector<std::size_t> begin;
        std::vector<int> to;
    };

    Successors successors() const
    {
        std::vector<std::pair<int, int>> edges;
        edges.reserve(m_qubits.size() * 2);
        for (std::size_t w = 0; w + 1 < m_wire_begin.size(); ++w)
            for (std::size_t i = m_wire_begin[w] + 1; i < m_wire_begin[w + 1]; ++i) {
                const int from = m_block_of[m_sequence[i - 1]];
                const int to = m_block_of[m_sequence[i]];
                if (from != to)
                    edges.emplace_back(from, to);
            }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        Successors result;
        result.begin.assign(m_blocks.size() + 1, 0);
        result.to.reserve(edges.size());
        for (const auto& [from, to] : edges) {
            ++result.begin[static_cast<std::size_t>(from) + 1];
            result.to.push_back(to);
        }
        for (std::size_t b = 0; b < m_blocks.size(); ++b)
            result.begin[b + 1] += result.begin[b];
        return result;
    }

    // Blocks in waves of in-degree 0. The grouping can make two blocks wait
    // for each other; such a cycle is broken by splitting its blocks, and the
    // order is formed again, until every block is placed.
    std::vector<int> ordered_blocks()
    {
        for (;;) {
            const Successors next = successors();
            std::vector<int> in_degree(m_blocks.size(), 0);
            for (int s : next.to)
                ++in_degree[s];
            // First in, first out: the waves one after another.
            std::vector<int> order;
            order.reserve(m_blocks.size());
            for (std::size_t b = 0; b < m_blocks.size(); ++b)
                if (in_degree[b] == 0)
                    order.push_back(static_cast<int>(b));
            for (std::size_t head = 0; head < order.size(); ++head) {
                const auto b = static_cast<std::size_t>(order[head]);
                for (std::size_t e = next.begin[b]; e < next.begin[b + 1]; ++e)
                    if (--in_degree[next.to[e]] == 0)
                        order.push_back(next.to[e]);
            }
            if (order.size() == m_blocks.size())
                return order;
            break_cycle(next, in_degree);
        }
    }

    void break_cycle(const Successors& next, const std::vector<int>& in_degree)
    {
        // Every block left with in-degree above 0 has a waiting predecessor;
        // walking back along waiting predecessors must meet a block twice.
        std::vector<std::vector<int>> waiting_before(m_blocks.size());
        for (std::size_t b = 0; b < m_blocks.size(); ++b)
            if (in_degree[b] > 0)
                for (std::size_t e = next.begin[b]; e < next.begin[b + 1]; ++e)
                    waiting_before[next.to[e]].push_back(static_cast<int>(b));
        int current = -1;
        for (std::size_t b = 0; b < in_degree.size() && current < 0; ++b)
            if (in_degree[b] > 0)
                current = static_cast<int>(b);
        std::vector<int> seen_at(m_blocks.size(), -1);
        std::vector<int> path;
        while (seen_at[current] < 0) {
            seen_at[current] = static_cast<int>(path.size());
            path.push_back(current);
            const auto& before = waiting_before[current];
            current = *std::find_if(before.begin(), before.end(), [&](int b) { return in_degree[b] > 0; });
        }
        for (std::size_t i = static_cast<std::size_t>(seen_at[current]); i < path.size(); ++i)
            split(path[i]);
    }

    // Moves the later half of a block's gates into a new block.
    void split(int b)
    {
        if (m_blocks[b].gates.size() < 2)
            return;
        const std::size_t keep = (m_blocks[b].gates.size() + 1) / 2;
        std::vector<int> moved(m_blocks[b].gates.begin() + static_cast<std::ptrdiff_t>(keep),
                               m_blocks[b].gates.end());
        m_blocks[b].gates.resize(keep);
        m_blocks[b].qubits.clear();
        const std::vector<int> kept = m_blocks[b].gates;
        m_blocks[b].gates.clear();
        for (int g : kept)
            join(g, b);
        m_blocks.push_back(Block{});
        const int fresh = static_cast<int>(m_blocks.size()) - 1;
        for (int g : moved)
            join(g, fresh);
    }

    const GateList& m_qubits;
    int32_t m_max;
    std::vector<int> m_block_of;
    std::vector<int64_t> m_layer_of;
    std::vector<std::array<std::size_t, 2>> m_position; // each qubit's place in its wire's sequence
    std::vector<std::array<std::size_t, 2>> m_wire;     // each qubit's wire
    std::vector<int> m_sequence;                        // per wire, its gates in order
    std::vector<std::size_t> m_wire_begin;              // where each wire's gates start in m_sequence
    std::vector<Block> m_blocks;
};

// The checks group_gate_blocks makes of every gate's qubits.
template <class QubitList>
void check_gate_qubits(const QubitList& q)
{
    if (q.size() == 0 || q.size() > 2)
        throw std::runtime_error(kTooWide);
    if (q.size() == 2 && q[0] == q[1])
        TAVRIN_FAIL("collect_nq_blocks", kRepeated);
}

} // namespace

void apply_gates_locally(Amplitudes& amplitudes, const std::vector<QGate>& gates, const Qubits& qubits,
                         LocalPositions& positions)
{
    check_amplitude_count(amplitudes, qubits);
    const int qubit_count = static_cast<int>(qubits.size());
    for (const auto& gate : gates)
        apply_local(prepare(gate, positions, qubit_count), amplitudes);
}

QGate block_gate(const std::vector<QGate>& gates, Qubits& qubits)
{
    std::sort(qubits.begin(), qubits.end());
    const std::size_t k = qubits.size();
    if (k == 0 || k > 30)
        throw std::runtime_error(failure_message("a block gate needs 1 to 30 qubits, not ", k, "."));
    const std::size_t dim = std::size_t{1} << k;
    LocalPositions positions;
    for (std::size_t j = 0; j < k; ++j)
        positions[static_cast<int32_t>(qubits[j])] = static_cast<int32_t>(j);

    // Column by column, not small_gate_product: skipped zero groups sign zeros otherwise, and U4 angles read signs.
    // Every gate is prepared once and then applied to each basis column.
    std::vector<LocalGate> prepared;
    prepared.reserve(gates.size());
    for (const auto& gate : gates)
        prepared.push_back(prepare(gate, positions, static_cast<int>(k)));
    Eigen::MatrixXcd m(dim, dim);
    Amplitudes column(dim);
    for (std::size_t j = 0; j < dim; ++j) {
        std::fill(column.begin(), column.end(), std::complex<double>{});
        column[j] = 1;
        for (const auto& gate : prepared)
            apply_local(gate, column);
        for (std::size_t i = 0; i < dim; ++i)
            m(i, j) = column[i];
    }

    if (k == 1)
        return QGateImplementation::getInstance().implement(
            U4_GATE, {qubits[0]}, {}, GateUnitaryMatrixUtils::u4_parameters(Eigen::Matrix2cd(m)));
    if (m.rows() != m.cols() || !m.isUnitary(Tolerances::kUnitarity))
        throw std::invalid_argument("Non-unitary matrix for QOracle-gate.");
    if (std::adjacent_find(qubits.begin(), qubits.end()) != qubits.end()) {
        const std::string message = "the QOracle qubit_vector has duplicate members";
        write_failure_line(FailurePlaces::kOracleMatrix, message);
        throw std::invalid_argument(message);
    }
    return QGate(m, qubits);
}

std::vector<std::vector<std::size_t>> group_gate_blocks(const std::vector<Qubits>& gate_qubits,
                                                        int32_t max_qubits)
{
    for (const auto& q : gate_qubits)
        check_gate_qubits(q);
    Grouping<std::vector<Qubits>> grouping(gate_qubits, max_qubits);
    const std::vector<int> order = grouping.run();
    std::vector<std::vector<std::size_t>> result;
    result.reserve(order.size());
    for (int b : order) {
        const Block& block = grouping.blocks()[static_cast<std::size_t>(b)];
        result.emplace_back(block.gates.begin(), block.gates.end());
    }
    return result;
}

std::vector<GateBlock> collect_gate_blocks(const std::vector<QGate>& gates, int32_t max_qubits)
{
    return collect_gate_blocks(std::vector<QGate>(gates), max_qubits);
}

std::vector<GateBlock> collect_gate_blocks(std::vector<QGate>&& gates, int32_t max_qubits,
                                           std::vector<std::size_t>* positions)
{
    const auto dropped = [](const QGate& gate) {
        const int kind = static_cast<int>(gate.gate_type());
        return kind >= static_cast<int>(BARRIER_GATE) && kind != static_cast<int>(MEASURE_GATE);
    };
    // The list itself is kept when nothing is dropped from it.
    std::vector<QGate> kept;
    if (std::any_of(gates.begin(), gates.end(), dropped)) {
        kept.reserve(gates.size());
        for (auto& gate : gates)
            if (!dropped(gate))
                kept.push_back(std::move(gate));
    } else {
        kept = std::move(gates);
    }
    // Every gate's width is checked before any gate's qubits repeat.
    std::vector<GateQubits> kept_qubits(kept.size());
    for (std::size_t g = 0; g < kept.size(); ++g) {
        const QGate& gate = kept[g];
        if (gate.qubits_num() == 0 || gate.qubits_num() > 2)
            throw std::runtime_error(kTooWide);
        GateQubits& q = kept_qubits[g];
        for (const Qubits* list : {&gate.m_controls, &gate.m_targets})
            for (auto qubit : *list)
                q.q[q.n++] = qubit;
    }
    for (const GateQubits& q : kept_qubits)
        check_gate_qubits(q);
    Grouping<std::vector<GateQubits>> grouping(kept_qubits, max_qubits);
    const std::vector<int> order = grouping.run();
    if (positions) {
        positions->clear();
        positions->reserve(kept.size());
        for (int b : order)
            for (int g : grouping.blocks()[static_cast<std::size_t>(b)].gates)
                positions->push_back(static_cast<std::size_t>(g));
    }
    // A block's qubits are the union of its gates' qubits, ascending, as the
    // grouping keeps them.
    std::vector<GateBlock> blocks(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        Block& grouped = grouping.blocks()[static_cast<std::size_t>(order[i])];
        GateBlock& block = blocks[i];
        block.gates.reserve(grouped.gates.size());
        for (int g : grouped.gates)
            block.gates.push_back(std::move(kept[static_cast<std::size_t>(g)]));
        block.qubits = std::move(grouped.qubits);
    }
    return blocks;
}

std::vector<std::complex<double>> gate_local_matrix(const QGate& gate, Qubits& ascending)
{
    ascending = gate.qubits();
    std::sort(ascending.begin(), ascending.end());
    if (ascending.size() == 1) {
        // The entries prepare() stores, which the unit columns read back as they are.
        Eigen::MatrixXcd m = gate.matrix(false);
        if (gate.is_dagger())
            m.adjointInPlace();
        if (m.rows() != 2 || m.cols() != 2)
            m = gate.matrix(true);
        if (m.rows() == 2 && m.cols() == 2)
            return {m(0, 0), m(0, 1), m(1, 0), m(1, 1)};
    } else if (ascending.size() == 2 && ascending[0] != ascending[1] && gate.control_qubits().empty()) {
        // Library order puts the larger target on the high bit: the local
        // order. Without controls the whole unitary is the kind's expanded
        // matrix, made adjoint when marked.
        Eigen::MatrixXcd m = gate.matrix_expanded();
        if (gate.is_dagger())
            m.adjointInPlace();
        if (m.rows() == 4 && m.cols() == 4) {
            std::vector<std::complex<double>> matrix(16);
            for (Eigen::Index r = 0; r < 4; ++r)
                for (Eigen::Index c = 0; c < 4; ++c)
                    matrix[static_cast<std::size_t>(r * 4 + c)] = m(r, c);
            return matrix;
        }
    }
    LocalPositions positions;
    for (std::size_t j = 0; j < ascending.size(); ++j)
        positions[static_cast<int32_t>(ascending[j])] = static_cast<int32_t>(j);
    const int k = static_cast<int>(ascending.size());
    const LocalGate local = prepare(gate, positions, k);
    const std::size_t dim = std::size_t{1} << k;
    std::vector<std::complex<double>> matrix(dim * dim);
    Amplitudes column(dim);
    for (std::size_t j = 0; j < dim; ++j) {
        std::fill(column.begin(), column.end(), std::complex<double>{});
        column[j] = 1;
        apply_local(local, column);
        for (std::size_t i = 0; i < dim; ++i)
            matrix[i * dim + j] = column[i];
    }
    return matrix;
}

std::vector<QGate> collect_block_gates(const std::vector<QGate>& gates, int32_t max_qubits)
{
    std::vector<QGate> result;
    for (auto& block : collect_gate_blocks(gates, max_qubits))
        result.push_back(block_gate(block.gates, block.qubits));
    return result;
}

} // namespace Tavrin3
