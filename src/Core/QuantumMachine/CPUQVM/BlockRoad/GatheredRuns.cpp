// Planning of gathered runs: runs of calls that go over buffers holding the
// state's low qubits and a few chosen higher ones (the executor copies them
// in and out), so that calls on those higher qubits go in a
// core's cache too.

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "ChunkCalls.h"
#include "Core/QuantumCircuit/QuantumGate/GateTraits.h"
#include "RoadPlanner.h"

namespace Tavrin3 {

namespace {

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

// Runs of whole-state calls (after the reordering) go over gathered buffers
// where that saves more passes than the buffers cost: a call's saving is the
// memory traffic its arithmetic does not hide (the fraction of the state it
// touches times 1 - flops / F), so runs of phases, exchanges and single gates
// gather and runs of arithmetic-bound blocks stay whole: sequences and dense
// blocks cost about as much in a core's cache as from memory.
void RoadPlanner::gather_whole_runs(uint64_t gather)
{
    const CostModel& model = m_model;
    const auto gain_of = [&](const Item& item) {
        const BlockStep& step = m_plan.steps[item.step];
        double touched = 1.0, flops = 0.0;
        switch (step.way) {
        case BlockWay::Gates: {
            const KernelCost k = model.gate_kernel_cost(step.gates[item.gate]);
            touched = k.touched;
            flops = k.flops;
            break;
        }
        case BlockWay::Dense:
            flops = 8.0 * std::ldexp(1.0, static_cast<int>(step.qubits.size())) - 2.0;
            break;
        case BlockWay::Sequence:
            flops = step.flops;
            break;
        case BlockWay::Diagonal:
        case BlockWay::Monomial:
            flops = 6.0;
            break;
        }
        return touched * std::max(0.0, 1.0 - flops / model.flops_per_pass);
    };
    std::vector<Item> items = std::move(m_plan.items);
    std::vector<Run> runs = std::move(m_plan.runs);
    m_plan.items.clear();
    m_plan.runs.clear();
    std::vector<Item> part;
    std::vector<uint64_t> masks;
    std::vector<double> gains;
    for (const Run& run : runs) {
        if (run.chunked) {
            m_plan.runs.push_back(run);
            m_plan.runs.back().begin = m_plan.items.size();
            m_plan.items.insert(m_plan.items.end(), items.begin() + static_cast<std::ptrdiff_t>(run.begin),
                           items.begin() + static_cast<std::ptrdiff_t>(run.end));
            m_plan.runs.back().end = m_plan.items.size();
            continue;
        }
        part.assign(items.begin() + static_cast<std::ptrdiff_t>(run.begin),
                    items.begin() + static_cast<std::ptrdiff_t>(run.end));
        masks.clear();
        gains.clear();
        // Sizes given by the caller gather every run.
        const bool weigh = m_request.gather_qubits < 0;
        for (const Item& item : part) {
            masks.push_back(item_mask(item));
            if (weigh)
                gains.push_back(gain_of(item));
        }
        const std::size_t items_before = m_plan.items.size(), runs_before = m_plan.runs.size();
        plan_gathered(part, masks, gains, gather);
        // A run that gathers nothing keeps its order, and so its fusing.
        if (std::none_of(m_plan.runs.begin() + static_cast<std::ptrdiff_t>(runs_before), m_plan.runs.end(),
                         [](const Run& r) { return r.chunked; })) {
            m_plan.items.resize(items_before);
            m_plan.runs.resize(runs_before);
            for (const Item& item : part)
                push_whole(item);
        }
    }
}

// Runs are built greedily in the program's order, items on disjoint qubits
// moving ahead of each other as in the call ordering (CallOrdering.cpp): a
// run takes the first waiting item that fits its buffer as it stands, else
// the one that adds the fewest qubits to it while at most `gather` are added,
// and closes when none within the lookahead fits. Which qubits an item needs inside is judged by
// gate_chunk_call on the gate as the buffer numbers it (a control, the
// control of a CNOT or controlled block, or one qubit of a CZ or controlled
// phase may stay outside); a block step needs all of its qubits. Between
// runs, the items that fit no buffer run whole.
void RoadPlanner::plan_gathered(const std::vector<Item>& items, const std::vector<uint64_t>& masks,
                              const std::vector<double>& gains, uint64_t gather)
{
    const uint64_t low = m_plan.chunk_bits - gather;
    const uint64_t n = m_plan.state_qubits;
    // Per item, the sets of its qubits at or above `low` that work inside a
    // buffer when the rest stay outside (none: it runs whole).
    std::vector<std::size_t> first_option(items.size() + 1, 0);
    std::vector<uint64_t> options;
    std::vector<bool> inner(items.size(), false);
    ChunkCall probe;
    std::vector<std::complex<double>> scratch;
    for (std::size_t i = 0; i < items.size(); ++i) {
        first_option[i] = options.size();
        const BlockStep& step = m_plan.steps[items[i].step];
        const uint64_t mask = masks[i];
        inner[i] = m_plan.inner_bits != 0 && (mask >> m_plan.inner_bits) == 0;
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
        const std::size_t subsets = above.size() <= m_calibration.subset_qubits ? std::size_t{1} << above.size() : 1;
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
            for (std::size_t i = first; i < items.size() && seen < m_calibration.gather_lookahead; ++i) {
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
        for (std::size_t i = first; i < items.size() && seen < m_calibration.gather_lookahead; ++i) {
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

void RoadPlanner::push_whole(Item item)
{
    if (m_plan.runs.empty() || m_plan.runs.back().chunked)
        m_plan.runs.push_back({false, m_plan.items.size(), m_plan.items.size()});
    item.chunked = false;
    item.inner = false;
    m_plan.items.push_back(item);
    ++m_plan.runs.back().end;
}

// Builds the calls of one run as its buffer numbers the qubits. Should a call
// not be one there after all, it runs whole between the run's two halves.
void RoadPlanner::close_gathered(const std::vector<Item>& items, const std::vector<double>& gains,
                               const std::vector<std::size_t>& run, uint64_t low, uint64_t high)
{
    const Gathering at{low, high, m_plan.state_qubits};
    const uint64_t bits = at.bits();
    // The buffers are the state's own chunks when `high` is the qubits right
    // above `low`.
    const bool gathered = high != ((bit(bits) - 1) & ~(bit(low) - 1));
    const bool inner_runs = m_plan.inner_bits != 0 && m_plan.inner_bits < bits;
    // A run that saves less than its buffers cost leaves its calls whole.
    double gain = 0;
    for (std::size_t i : run)
        gain += gains.empty() ? 0.0 : gains[i];
    if (!gains.empty() && gain < (gathered ? m_calibration.gathered_run_passes : m_calibration.chunked_run_passes)) {
        for (std::size_t i : run)
            push_whole(items[i]);
        return;
    }
    m_plan.gather_high |= gathered ? high : 0;
    Run current{true, m_plan.items.size(), m_plan.items.size(), bits, low, high, gathered};
    for (std::size_t i : run) {
        Item item = items[i];
        const BlockStep& step = m_plan.steps[item.step];
        item.chunked = true;
        // (A two-target matrix's entries are added to its step again.)
        item.inner = false;
        item.qubits = RoadPlan::kOwnQubits;
        uint64_t inside = 0; // a block's qubits as the buffer numbers them
        if (step.way == BlockWay::Gates) {
            item.chunked = gate_chunk_call(renumbered(step.gates[item.gate], at), bits, m_plan.state_qubits, item.call,
                                           m_plan.steps[item.step].entries);
            item.call.step = item.step;
        } else {
            Qubits qubits(step.qubits.size());
            std::transform(step.qubits.begin(), step.qubits.end(), qubits.begin(), at);
            for (auto q : qubits)
                inside |= bit(q);
            if (qubits != step.qubits) {
                item.qubits = static_cast<uint32_t>(m_plan.qubit_lists.size());
                m_plan.qubit_lists.push_back(std::move(qubits));
            }
        }
        if (!item.chunked) {
            if (current.end != current.begin)
                m_plan.runs.push_back(current);
            push_whole(items[i]);
            current.begin = current.end = m_plan.items.size();
            continue;
        }
        item.inner = inner_runs && goes_inner(item.call, inside, m_plan.inner_bits);
        m_plan.chunk_needs |= item.call.need;
        m_plan.items.push_back(item);
        ++current.end;
    }
    if (current.end != current.begin)
        m_plan.runs.push_back(current);
}

} // namespace Tavrin3
