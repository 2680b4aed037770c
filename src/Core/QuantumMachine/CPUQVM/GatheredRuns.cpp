// Planning of gathered runs: runs of calls that go over buffers holding the
// state's low qubits and a few chosen higher ones (BlockRoad::apply_chunked
// copies them in and out), so that calls on those higher qubits go in a
// core's cache too.

#include <algorithm>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "ChunkCalls.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "Core/QuantumMachine/CPUQVM/BlockRoad.h"

namespace Tavrin3 {

namespace {

// How many waiting items a run looks through for one that fits it; an item
// moves ahead only of items on other qubits, which a wider window seldom finds.
constexpr std::size_t kGatherLookahead = 64;
// Gates with more qubits above the low ones than this are only tried with all
// of them inside.
constexpr std::size_t kSubsetQubits = 4;
// What a run costs beyond its calls' arithmetic, in state passes: on the
// state's own chunks one pass; gathered, copying each buffer in (a read from
// memory) and out (the state's lines read again, then written) took about
// three (the random circuit at 24 qubits in float with every call gathered:
// 17 runs, 30 ms of copies each against 10.5 ms a pass). With two, runs of
// five to eight calls of the random and cheap circuits gathered and took no
// less time.
constexpr double kChunkedRunPasses = 1.0;
constexpr double kGatheredRunPasses = 3.0;

uint64_t bit(uint64_t q) { return uint64_t{1} << q; }

int popcount(uint64_t mask) { return __builtin_popcountll(mask); }

// The numbering of a gathered buffer: qubits below `low` keep theirs, those of
// `high` (all at or above `low`) follow in ascending order, every other qubit
// of the state's `n` after them in ascending order. Qubits past the state keep
// theirs (the calls refuse them).
struct Gathering {
    uint64_t low;
    uint64_t high;
    uint64_t n;

    uint64_t operator()(uint64_t q) const
    {
        if (q < low || q >= n)
            return q;
        const auto below = static_cast<uint64_t>(popcount(high & (bit(q) - 1)));
        if (high & bit(q))
            return low + below;
        return low + static_cast<uint64_t>(popcount(high)) + (q - low - below);
    }
    uint64_t bits() const { return low + static_cast<uint64_t>(popcount(high)); }
};

QGate renumbered(const QGate& gate, const Gathering& at)
{
    QGate moved = gate;
    for (auto& q : moved.m_targets)
        q = at(q);
    for (auto& q : moved.m_controls)
        q = at(q);
    return moved;
}

} // namespace

// Runs are built greedily in the program's order, items on disjoint qubits
// moving ahead of each other as plan_chunks does: a run takes the first
// waiting item that fits its buffer as it stands, else the one that adds the
// fewest qubits to it while at most `gather` are added, and closes when none
// within the lookahead fits. Which qubits an item needs inside is judged by
// gate_chunk_call on the gate as the buffer numbers it (a control, the
// control of a CNOT or controlled block, or one qubit of a CZ or controlled
// phase may stay outside); a block step needs all of its qubits. Between
// runs, the items that fit no buffer run whole.
void BlockRoad::plan_gathered(const std::vector<Item>& items, const std::vector<uint64_t>& masks,
                              const std::vector<double>& gains, uint64_t gather)
{
    const uint64_t low = m_chunk_bits - gather;
    const uint64_t n = m_state_qubits;
    // Per item, the sets of its qubits at or above `low` that work inside a
    // buffer when the rest stay outside (none: it runs whole).
    std::vector<std::size_t> first_option(items.size() + 1, 0);
    std::vector<uint64_t> options;
    std::vector<bool> inner(items.size(), false);
    ChunkCall probe;
    std::vector<std::complex<double>> scratch;
    for (std::size_t i = 0; i < items.size(); ++i) {
        first_option[i] = options.size();
        const BlockStep& step = m_steps[items[i].step];
        const uint64_t mask = masks[i];
        inner[i] = m_inner_bits != 0 && (mask >> m_inner_bits) == 0;
        if (step.way != BlockWay::Gates) {
            const bool inside = std::all_of(step.qubits.begin(), step.qubits.end(), [&](uint64_t q) { return q < n; });
            const uint64_t above = mask & ~(bit(low) - 1);
            if (inside && static_cast<uint64_t>(popcount(above)) <= gather)
                options.push_back(above);
            continue;
        }
        const QGate& gate = step.gates[items[i].gate];
        Qubits qubits = gate.m_targets;
        qubits.insert(qubits.end(), gate.m_controls.begin(), gate.m_controls.end());
        if (std::any_of(qubits.begin(), qubits.end(), [&](uint64_t q) { return q >= n; }))
            continue;
        Qubits above;
        for (auto q : qubits)
            if (q >= low && std::find(above.begin(), above.end(), q) == above.end())
                above.push_back(q);
        const std::size_t subsets = above.size() <= kSubsetQubits ? std::size_t{1} << above.size() : 1;
        for (std::size_t s = 0; s < subsets; ++s) {
            uint64_t high = 0;
            for (std::size_t k = 0; k < above.size(); ++k)
                if (subsets == 1 || ((s >> k) & 1U))
                    high |= bit(above[k]);
            if (static_cast<uint64_t>(popcount(high)) > gather)
                continue;
            const Gathering at{low, high, n};
            scratch.clear();
            if (gate_chunk_call(renumbered(gate, at), at.bits(), n, probe, scratch))
                options.push_back(high);
        }
    }
    first_option[items.size()] = options.size();
    // The fewest qubits item i adds to `high`, and the set that does it.
    const auto growth = [&](std::size_t i, uint64_t high, uint64_t& chosen) {
        int least = std::numeric_limits<int>::max();
        for (std::size_t o = first_option[i]; o < first_option[i + 1]; ++o) {
            const int more = popcount(options[o] & ~high);
            if (more < least) {
                least = more;
                chosen = options[o];
            }
        }
        return least;
    };
    const auto fits = [&](std::size_t i) { return first_option[i] != first_option[i + 1]; };

    std::vector<bool> done(items.size(), false);
    std::size_t first = 0, placed = 0;
    std::vector<std::size_t> run;
    while (placed < items.size()) {
        uint64_t high = 0;
        bool last_inner = false;
        run.clear();
        for (;;) {
            while (first < items.size() && done[first])
                ++first;
            std::size_t same = items.size(), fitting = items.size(), best = items.size();
            int best_growth = std::numeric_limits<int>::max();
            uint64_t best_set = 0, waiting = 0;
            std::size_t seen = 0;
            for (std::size_t i = first; i < items.size() && seen < kGatherLookahead; ++i) {
                if (done[i])
                    continue;
                ++seen;
                uint64_t set = 0;
                if (fits(i) && (masks[i] & waiting) == 0) {
                    const int more = growth(i, high, set);
                    if (more == 0 && inner[i] == last_inner) {
                        same = i;
                        break;
                    }
                    if (more == 0 && fitting == items.size())
                        fitting = i;
                    if (more > 0 && more < best_growth && static_cast<uint64_t>(popcount(high) + more) <= gather) {
                        best = i;
                        best_growth = more;
                        best_set = set;
                    }
                }
                waiting |= masks[i];
            }
            const std::size_t next = same != items.size() ? same : fitting != items.size() ? fitting : best;
            if (next == items.size())
                break;
            if (next == best)
                high |= best_set;
            done[next] = true;
            ++placed;
            last_inner = inner[next];
            run.push_back(next);
        }
        if (!run.empty())
            close_gathered(items, gains, run, low, high);
        // The items that fit no buffer and may go now run whole.
        uint64_t waiting = 0;
        std::size_t seen = 0;
        for (std::size_t i = first; i < items.size() && seen < kGatherLookahead; ++i) {
            if (done[i])
                continue;
            ++seen;
            if (!fits(i) && (masks[i] & waiting) == 0) {
                done[i] = true;
                ++placed;
                push_whole(items[i]);
                continue;
            }
            waiting |= masks[i];
        }
    }
}

void BlockRoad::push_whole(Item item)
{
    if (m_runs.empty() || m_runs.back().chunked)
        m_runs.push_back({false, m_items.size(), m_items.size()});
    item.chunked = false;
    item.inner = false;
    m_items.push_back(item);
    ++m_runs.back().end;
}

// Builds the calls of one run as its buffer numbers the qubits. Should a call
// not be one there after all, it runs whole between the run's two halves.
void BlockRoad::close_gathered(const std::vector<Item>& items, const std::vector<double>& gains,
                               const std::vector<std::size_t>& run, uint64_t low, uint64_t high)
{
    const Gathering at{low, high, m_state_qubits};
    const uint64_t bits = at.bits();
    // The buffers are the state's own chunks when `high` is the qubits right
    // above `low`.
    const bool gathered = high != ((bit(bits) - 1) & ~(bit(low) - 1));
    const bool inner_runs = m_inner_bits != 0 && m_inner_bits < bits;
    // A run that saves less than its buffers cost leaves its calls whole.
    double gain = 0;
    for (std::size_t i : run)
        gain += gains.empty() ? 0.0 : gains[i];
    if (!gains.empty() && gain < (gathered ? kGatheredRunPasses : kChunkedRunPasses)) {
        for (std::size_t i : run)
            push_whole(items[i]);
        return;
    }
    m_gather_high |= gathered ? high : 0;
    Run current{true, m_items.size(), m_items.size(), bits, low, high, gathered};
    for (std::size_t i : run) {
        Item item = items[i];
        const BlockStep& step = m_steps[item.step];
        item.chunked = true;
        // (A two-target matrix's entries are added to its step again.)
        item.inner = false;
        item.qubits = kOwnQubits;
        uint64_t inside = 0; // a block's qubits as the buffer numbers them
        if (step.way == BlockWay::Gates) {
            item.chunked = gate_chunk_call(renumbered(step.gates[item.gate], at), bits, m_state_qubits, item.call,
                                           m_steps[item.step].entries);
            item.call.step = item.step;
        } else {
            Qubits qubits(step.qubits.size());
            std::transform(step.qubits.begin(), step.qubits.end(), qubits.begin(), at);
            for (auto q : qubits)
                inside |= bit(q);
            if (qubits != step.qubits) {
                item.qubits = static_cast<uint32_t>(m_qubit_lists.size());
                m_qubit_lists.push_back(std::move(qubits));
            }
        }
        if (!item.chunked) {
            if (current.end != current.begin)
                m_runs.push_back(current);
            push_whole(items[i]);
            current.begin = current.end = m_items.size();
            continue;
        }
        item.inner = inner_runs && goes_inner(item.call, inside, m_inner_bits);
        m_chunk_needs |= item.call.need;
        m_items.push_back(item);
        ++current.end;
    }
    if (current.end != current.begin)
        m_runs.push_back(current);
}

} // namespace Tavrin3
