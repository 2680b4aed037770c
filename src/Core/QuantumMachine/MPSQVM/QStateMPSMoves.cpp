// QStateMPS: moves of qubits along the chain.

#include "Core/QuantumMachine/MPSQVM/QStateMPS.h"

#include <algorithm>
#include <utility>

#include "MPSQubitLists.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

using MPSQubitLists::consecutive_ascending;

void QStateMPS::swap_qubits_location(uint64_t p, uint64_t q)
{
    check_positions({p, q}, "swap_qubits_location");
    const uint64_t lo = std::min(p, q);
    const uint64_t hi = std::max(p, q);
    // Neighbours are exchanged inside two_site_update; qubit_order follows the content and
    // qubit_location is rebuilt from it.
    if (hi == lo + 1) {
        two_site_update(lo, nullptr, false, true);
        std::swap(qubit_order[lo], qubit_order[hi]);
        for (uint64_t m = 0; m < qubits_num; ++m)
            qubit_location[qubit_order[m]] = m;
        return;
    }
    // Further apart, lo's content is carried right to hi, then hi's old content, now on hi - 1,
    // back to lo. For lo = 1, hi = 3 the swaps (1,2), (2,3), (2,1) exchange sites 1 and 3 and
    // leave site 2 as it was.
    for (uint64_t j = lo; j < hi; ++j)
        swap_qubits_location(j, j + 1);
    for (uint64_t i = hi - 1; i-- > lo;)
        swap_qubits_location(i + 1, i);
}

void QStateMPS::change_qubits_location(uint64_t from, uint64_t to)
{
    if (from == to)
        return;
    // The qubit on from travels by adjacent swaps; every qubit in between shifts one site toward
    // from.
    if (from < to)
        for (uint64_t j = from; j < to; ++j)
            swap_qubits_location(j, j + 1);
    else
        for (uint64_t j = from; j > to; --j)
            swap_qubits_location(j, j - 1);
}

void QStateMPS::move_qubits_to_right_end(const qubits_t& positions, qubits_t& targets, qubits_t& order)
{
    if (positions.empty())
        return;
    const uint64_t top = *std::max_element(positions.begin(), positions.end());
    uint64_t placed = 0;
    // Listed qubits are taken last first, each carried right to top - placed; order tracks which
    // starting site sits on each site. They end on the m sites ending at top, in listed order.
    for (std::size_t i = positions.size(); i-- > 0;) {
        const auto it = std::find(order.begin(), order.end(), positions[i]);
        if (it == order.end())
            continue;
        auto j = static_cast<uint64_t>(it - order.begin());
        while (j < top - placed) {
            swap_qubits_location(j, j + 1);
            std::swap(order[j], order[j + 1]);
            ++j;
        }
        ++placed;
    }
    const uint64_t m = positions.size();
    targets.resize(m);
    for (uint64_t i = 0; i < m; ++i)
        targets[i] = top - m + 1 + i;
}

void QStateMPS::move_all_qubits_to_sorted_ordering()
{
    // For each site j, qubit j is found to its right and brought left by adjacent swaps.
    for (uint64_t j = 0; j + 1 < qubits_num; ++j) {
        uint64_t i = j + 1;
        while (i < qubits_num && qubit_order[i] != j)
            ++i;
        if (i == qubits_num)
            continue;
        for (; i > j; --i)
            swap_qubits_location(i, i - 1);
    }
}

void QStateMPS::centralize_and_sort_qubits(const qubits_t& positions, qubits_t& sorted, qubits_t& centred)
{
    if (positions.empty())
        TAVRIN_FAIL("centralize_and_sort_qubits", "no position to gather");
    sorted = positions;
    if (!consecutive_ascending(sorted))
        std::sort(sorted.begin(), sorted.end());
    const std::size_t count = sorted.size();
    // The window of count sites is centred on the lower median. The median and qubits right of it
    // move first, then those left of it, so no move shifts a qubit already placed. For {1, 4, 9}:
    // window {3, 4, 5}, 9 goes to 5 and 1 to 3.
    const std::size_t m = (count - 1) / 2;
    const uint64_t c = sorted[m];
    centred.resize(count);
    for (std::size_t i = 0; i < count; ++i)
        centred[i] = c - m + i;
    for (std::size_t i = m; i < count; ++i)
        change_qubits_location(sorted[i], centred[i]);
    for (std::size_t i = m; i-- > 0;)
        change_qubits_location(sorted[i], centred[i]);
}

} // namespace Tavrin3
