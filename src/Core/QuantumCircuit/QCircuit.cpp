/*
 * Holds an ordered list of operations, each a gate or a nested circuit, plus two lazy modifiers:
 * dagger runs, which mark leading stretches of the list as adjoint, and control segments, which
 * add control qubits to leading stretches. Each append marks the register's qubit cache stale, and
 * update_qubits_cache refills it on the next qubit query. dagger_in_place first pushes partially
 * covering control segments into the operations they cover, then reverses the list and the runs.
 * Gate-level queries such as depth, counts and layers all go through
 * OperationHandler::flatten_circuit. The remap overloads check their input before
 * OperationHandler::remap_circuit rewrites every qubit.
 */
#include "Core/QuantumCircuit/QCircuit.h"

#include <algorithm>
#include <stdexcept>

#include <fmt/format.h>

#include "Core/QuantumCircuit/Layering.h"
#include "Core/QuantumCircuit/Nesting.h"
#include "Core/QuantumCircuit/OperationHandler.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QubitLimit.h"
#include "Utils/CheckedLookup.h"
#include "Utils/Failure.h"

namespace Tavrin3 {

namespace {

// Linear search, used on short qubit lists where first-seen order must be kept.
bool contains(const Qubits& list, uint64_t qubit)
{
    return std::find(list.begin(), list.end(), qubit) != list.end();
}

} // namespace

QCircuit::QCircuit() : m_name(NameGenerator::generate_name("QCircuit")) {}

// Delegates so the generated name is set; the count is narrowed to int32_t for the register.
QCircuit::QCircuit(uint64_t qubit_count) : QCircuit()
{
    m_register = QuantumRegister(static_cast<int32_t>(qubit_count));
}

QCircuit& QCircuit::operator<<(const QGate& gate)
{
    m_operations.emplace_back(std::in_place_type<QGate>, gate);
    // Stale cache: the next qubits() or target_qubits() call rescans every operation.
    m_register.m_cache_valid = false;
    return *this;
}

QCircuit& QCircuit::operator<<(QGate&& gate)
{
    m_operations.emplace_back(std::in_place_type<QGate>, std::move(gate));
    m_register.m_cache_valid = false;
    return *this;
}

QCircuit& QCircuit::operator<<(const QCircuit& circuit)
{
    // Appending a circuit to itself must copy it before the list grows.
    QCircuit copy(circuit);
    return *this << std::move(copy);
}

QCircuit& QCircuit::operator<<(QCircuit&& circuit)
{
    // The depth check runs before the move, so a refused circuit is never appended.
    refuse_deep_nesting(nesting_depth(circuit), "QCircuit::operator<<");
    m_operations.emplace_back(std::in_place_type<QCircuit>, std::move(circuit));
    m_register.m_cache_valid = false;
    return *this;
}

// Expands the run-length dagger runs into one flag per operation, consuming runs from position 0
// and clipping a run that reaches past the end. Positions past all runs stay false. Example: runs
// {2,true},{3,false} over 4 operations give T,T,F,F.
std::vector<bool> QCircuit::dagger_marks() const
{
    std::vector<bool> marks(m_operations.size(), false);
    uint64_t start = 0;
    for (const auto& run : m_dagger_runs) {
        // Runs already cover every operation, so the remaining runs have nothing to mark.
        if (start >= marks.size())
            break;
        const uint64_t end = std::min<uint64_t>(marks.size(), start + run.m_count);
        if (run.m_dagger)
            std::fill(marks.begin() + static_cast<std::ptrdiff_t>(start),
                      marks.begin() + static_cast<std::ptrdiff_t>(end), true);
        start = end;
    }
    return marks;
}

// Walks the runs as dagger_marks does, but for one position. Example: runs {2,false},{1,true}:
// position 2 fails the first run (2 < 2), then 2 < 3 returns true. A position past all runs
// returns false.
bool QCircuit::is_dagger(const uint64_t& position) const
{
    uint64_t start = 0;
    for (const auto& run : m_dagger_runs) {
        if (position < start + run.m_count)
            return run.m_dagger;
        start += run.m_count;
    }
    return false;
}

// A segment covers positions [0, m_count). Its qubits are added only if they are not already among
// the entries this call appended. Entries already in out before the call are not searched.
void QCircuit::append_controls_at(uint64_t position, Qubits& out) const
{
    const size_t first = out.size();
    for (const auto& segment : m_control_segments) {
        if (position >= segment.m_count)
            continue;
        for (auto q : segment.m_qubits)
            if (std::find(out.begin() + static_cast<std::ptrdiff_t>(first), out.end(), q) == out.end())
                out.push_back(q);
    }
}

void QCircuit::push_partial_segments_into_operations()
{
    // Segments always cover a leading stretch of the list. One that covers
    // only part of it would cover other operations once the list is reversed,
    // so its controls move into the operations it covers first.
    const uint64_t n = m_operations.size();
    // A count of 0 covers nothing. A count of n still covers the whole list after reversal, so
    // only 0 < count < n needs pushing down. Example: n = 5 with segment {3,{7}} gives control 7
    // to operations 0 to 2, then the segment's count drops to 0.
    const bool any_partial =
        std::any_of(m_control_segments.begin(), m_control_segments.end(),
                    [n](const ControlSegment& s) { return s.m_count > 0 && s.m_count < n; });
    if (!any_partial)
        return;
    auto operations = m_operations; // a refused control leaves the circuit unchanged
    for (uint64_t i = 0; i < n; ++i) {
        Qubits controls;
        // Union of the partial segments' qubits that cover position i, in segment order.
        for (const auto& segment : m_control_segments)
            if (segment.m_count < n && i < segment.m_count)
                for (auto q : segment.m_qubits)
                    if (!contains(controls, q))
                        controls.push_back(q);
        if (controls.empty())
            continue;
        std::visit([&controls](auto& op) { op.add_control_in_place(controls); }, operations[i]);
    }
    m_operations = std::move(operations);
    // A zero count makes the segment cover nothing while its qubits stay in control_qubits();
    // full-length segments keep their count.
    for (auto& segment : m_control_segments)
        if (segment.m_count < n)
            segment.m_count = 0;
}

// The order matters. Partial segments are resolved while positions are still unreversed. Old runs
// are flipped. Operations appended since the last call get a new run marked true, and the run list
// is reversed to match the reversed operations. Example: after one dagger over a,b,c the list is
// c,b,a with run {3,true}. Append d,e, then dagger again: the list becomes e,d,a,b,c and the runs
// become {2,true},{3,false}.
QCircuit& QCircuit::dagger_in_place()
{
    push_partial_segments_into_operations();
    const uint64_t n = m_operations.size();
    for (auto& run : m_dagger_runs)
        run.m_dagger = !run.m_dagger;
    std::reverse(m_operations.begin(), m_operations.end());
    // Operations appended since the previous dagger are the ones no run covers yet.
    const uint64_t appended = n - m_last_dagger_count;
    if (appended != 0)
        m_dagger_runs.push_back({appended, true});
    std::reverse(m_dagger_runs.begin(), m_dagger_runs.end());
    m_last_dagger_count = n;
    return *this;
}

// Each call toggles the adjoint through dagger_in_place whatever the argument, so two calls
// reverse the list twice.
void QCircuit::set_dagger(bool /*dagger*/)
{
    dagger_in_place();
}

QCircuit QCircuit::dagger() const
{
    QCircuit copy(*this);
    copy.dagger_in_place();
    return copy;
}

// Rejects a control that the circuit already uses, including existing controls; repeats inside the
// argument are dropped. Every segment receives the new controls, so the front segment holds all
// controls added since the last clear. Example: 4 operations, control({5}) gives {4,{5}}. After
// one more append, control({6}) gives {4,{5,6}},{5,{6}}.
void QCircuit::control_in_place(const Qubits& controls)
{
    check_qubit_indices(controls, "QCircuit::control");
    const Qubits used = qubits();
    Qubits added;
    for (auto c : controls) {
        if (contains(added, c))
            continue;
        if (contains(used, c))
            throw std::runtime_error(fmt::format("You have set an illegal control qubit {}.", c));
        added.push_back(c);
    }
    if (added.empty())
        return;
    const uint64_t n = m_operations.size();
    // Reuses the last segment when no operation has been appended since it was made.
    if (m_control_segments.empty() || m_control_segments.back().m_count != n)
        m_control_segments.push_back({n, {}});
    for (auto& segment : m_control_segments)
        segment.m_qubits.insert(segment.m_qubits.end(), added.begin(), added.end());
}

QCircuit& QCircuit::add_control_in_place(const Qubits& controls)
{
    control_in_place(controls);
    return *this;
}

QCircuit QCircuit::control(const Qubits& controls) const
{
    QCircuit copy(*this);
    copy.control_in_place(controls);
    return copy;
}

Qubits QCircuit::control_qubits() const
{
    if (m_control_segments.empty())
        return {};
    return m_control_segments.front().m_qubits;
}

// Adds into the register without clearing it first. A nested circuit contributes its own qubits()
// and control_qubits(), so its controls count as used here.
void QCircuit::update_qubits_cache() const
{
    if (m_register.m_cache_valid)
        return;
    for (const auto& op : m_operations) {
        if (const auto* gate = std::get_if<QGate>(&op)) {
            m_register.add_qubits(gate->qubits());
            m_register.add_qubits(gate->control_qubits());
        } else {
            const auto& circuit = std::get<QCircuit>(op);
            m_register.add_qubits(circuit.qubits());
            m_register.add_qubits(circuit.control_qubits());
        }
    }
    m_register.m_cache_valid = true;
}

// Circuit-level controls come first, then register qubits. Example: controls {5} and register
// {0,1} give 5,0,1.
Qubits QCircuit::qubits() const
{
    update_qubits_cache();
    // The register's qubits are distinct, so only the controls need a search.
    const Qubits controls = control_qubits();
    Qubits all = controls;
    all.reserve(controls.size() + m_register.m_qubits.size());
    for (auto q : m_register.m_qubits)
        if (!contains(controls, q))
            all.push_back(q);
    return all;
}

// Register qubits only, without the circuit-level controls that qubits() adds.
Qubits QCircuit::target_qubits() const
{
    update_qubits_cache();
    return m_register.m_qubits;
}

// Runs and segments index positions in the list, so they are reset together with it.
void QCircuit::clear()
{
    m_operations.clear();
    m_dagger_runs.clear();
    m_last_dagger_count = 0;
    m_control_segments.clear();
}

std::vector<QGate> QCircuit::gate_operations(bool two_qubit_only) const
{
    std::vector<QGate> gates;
    OperationHandler::flatten_circuit(*this, two_qubit_only, gates);
    return gates;
}

// Counts over the stored operations, recursing into nested circuits, without going through
// gate_operations.
int32_t QCircuit::num_2q_gate() const
{
    int32_t count = 0;
    for (const auto& op : m_operations) {
        if (const auto* gate = std::get_if<QGate>(&op))
            count += gate->qubits_num() == 2 ? 1 : 0;
        else
            count += std::get<QCircuit>(op).num_2q_gate();
    }
    return count;
}

// One qubit list per flattened gate, used as layering input. A gate with more than two qubits
// throws.
std::vector<Qubits> QCircuit::get_qubits_of_gates() const
{
    std::vector<Qubits> result;
    for (const auto& gate : gate_operations(false)) {
        switch (gate.qubits_num()) {
        case 0:
            result.emplace_back();
            break;
        case 1:
            result.push_back(gate.qubits());
            break;
        case 2:
            // A controlled two-qubit gate lists its first target, then its first control.
            if (!gate.m_controls.empty())
                result.push_back({gate.m_targets.front(), gate.m_controls.front()});
            else
                result.push_back({gate.m_targets[0], gate.m_targets[1]});
            break;
        default:
            throw std::runtime_error(
                "QCircuit::get_qubits_of_gates not support circuits with more than two qubits");
        }
    }
    return result;
}

std::vector<std::vector<size_t>> QCircuit::layers_of_gate() const
{
    return layer_operations(get_qubits_of_gates());
}

std::vector<std::pair<std::vector<size_t>, std::vector<size_t>>>
QCircuit::layer_of_gate_with_single_double_gates_seperated() const
{
    // Splits each layer into one-qubit positions (first) and all others (second). Zero-qubit gates
    // land in second because their size is not 1.
    const auto item_qubits = get_qubits_of_gates();
    std::vector<std::pair<std::vector<size_t>, std::vector<size_t>>> result;
    for (const auto& layer : layer_operations(item_qubits)) {
        auto& split = result.emplace_back();
        for (auto pos : layer)
            (item_qubits[pos].size() == 1 ? split.first : split.second).push_back(pos);
    }
    return result;
}

std::vector<std::vector<QProgOperation>> QCircuit::layers_of_operation(std::map<std::string, int32_t> options) const
{
    auto all = options.find("all");
    // Expansion of everything is on only when "all" is present and nonzero.
    const bool expand_all = all != options.end() && all->second != 0;
    std::vector<QProgOperation> items;
    OperationHandler::expand_circuit(OperationHandler::applied_operations(*this), options, expand_all, items);
    return layer_program_operations(items);
}

uint64_t QCircuit::depth(bool two_qubit_only) const
{
    return gate_depth(gate_operations(two_qubit_only));
}

std::unordered_map<std::string, int32_t> QCircuit::count_ops(bool two_qubit_only) const
{
    std::unordered_map<std::string, int32_t> counts;
    counts.max_load_factor(1.0f);
    for (const auto& gate : gate_operations(two_qubit_only))
        ++counts[std::string(gate.m_controls.size(), 'C') + gate.m_name];
    return counts;
}

// new_qubits[i] is the new index of the i-th smallest used qubit. Example: used {0,2,5} with
// {3,4,1} maps 0 to 3, 2 to 4 and 5 to 1. Entries past the used count are not read, and negative
// or duplicate values throw.
QCircuit& QCircuit::remap(const std::vector<int32_t>& new_qubits)
{
    Qubits old = qubits();
    std::sort(old.begin(), old.end());
    if (new_qubits.size() < old.size())
        report_failure(FailurePlaces::kCircuitRemapQubits, "remap qubits size error.");
    if (std::any_of(new_qubits.begin(), new_qubits.end(), [](int32_t q) { return q < 0; }))
        throw std::invalid_argument(std::string("remap_qubits") + " contains negative values.");
    std::vector<int32_t> sorted_new = new_qubits;
    std::sort(sorted_new.begin(), sorted_new.end());
    if (std::adjacent_find(sorted_new.begin(), sorted_new.end()) != sorted_new.end())
        throw std::invalid_argument(std::string("remap_qubits") + " contains duplicate values.");

    // Qubits between the used ones map to themselves; a qubit beyond the
    // largest used one means the caches miss a qubit and is refused up front.
    const uint64_t limit = old.empty() ? 0 : old.back();
    // Any qubit reached above the largest used one throws before any qubit is rewritten.
    OperationHandler::for_each_qubit(*this, [limit](uint64_t q) {
        if (q > limit)
            throw std::out_of_range(Utils::kVectorOutOfRange);
    });
    // The binary search needs old sorted; a qubit not in it keeps its index.
    auto map_qubit = [&old, &new_qubits](uint64_t q) -> uint64_t {
        auto it = std::lower_bound(old.begin(), old.end(), q);
        if (it == old.end() || *it != q)
            return q;
        return static_cast<uint64_t>(new_qubits[static_cast<size_t>(it - old.begin())]);
    };
    OperationHandler::remap_circuit(*this, map_qubit);
    return *this;
}

QCircuit& QCircuit::remap(std::initializer_list<int32_t> new_qubits)
{
    return remap(std::vector<int32_t>(new_qubits));
}

QCircuit& QCircuit::remap(const std::map<uint64_t, uint64_t>& qubit_map)
{
    // Only the target indices are checked; keys absent from the map leave those qubits unchanged.
    for (const auto& entry : qubit_map)
        check_qubit_index(entry.second, "QCircuit::remap");
    auto map_qubit = [&qubit_map](uint64_t q) -> uint64_t {
        auto it = qubit_map.find(q);
        return it == qubit_map.end() ? q : it->second;
    };
    OperationHandler::remap_circuit(*this, map_qubit);
    return *this;
}

} // namespace Tavrin3
