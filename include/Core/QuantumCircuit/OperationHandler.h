#pragma once
/// The one traversal of circuit and program operation lists, shared by
/// flattening, layering, remapping and the program visitor.
///
/// A circuit is read as its flattening reads it: its stored order (already
/// reversed where an adjoint was taken), each operation adjoint when its run
/// says so, controlled by the segments that cover it; a nested circuit met in
/// an adjoint state is read backwards with every adjoint state inverted.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "Core/QuantumCircuit/QCircuit.h"

namespace Tavrin3::OperationHandler {

/// Refuses a control qubit that a nested circuit already uses, as adding it
/// to the circuit would.
inline void refuse_used_controls(const QCircuit& nested, const Qubits& controls)
{
    if (controls.empty())
        return;
    const Qubits used = nested.qubits();
    for (auto c : controls)
        for (auto u : used)
            if (c == u)
                throw std::runtime_error(fmt::format("You have set an illegal control qubit {}.", c));
}

/// Calls on_gate(const QGate& gate, bool dagger, const Qubits& controls) for
/// every gate of `circuit` in flattened order. `dagger` is the adjoint state
/// the enclosing circuits lay on the gate (to be combined with the gate's own
/// flag by exclusive or); `controls` are the control qubits they lay on it,
/// outermost first (they may repeat the gate's own controls). `controls` is
/// used as a stack during the walk and is back to its entry length afterwards.
template <class OnGate>
void walk_circuit(const QCircuit& circuit, bool dagger, Qubits& controls, OnGate&& on_gate)
{
    const auto& ops = circuit.m_operations;
    const size_t n = ops.size();
    if (n == 0)
        return;
    const bool has_runs = !circuit.m_dagger_runs.empty();
    const std::vector<bool> marks = has_runs ? circuit.dagger_marks() : std::vector<bool>{};
    const bool has_segments = !circuit.m_control_segments.empty();
    for (size_t k = 0; k < n; ++k) {
        const size_t i = dagger ? n - 1 - k : k;
        const bool op_dagger = dagger != (has_runs && marks[i]);
        const size_t depth = controls.size();
        if (has_segments)
            circuit.append_controls_at(i, controls);
        try {
            if (const auto* gate = std::get_if<QGate>(&ops[i])) {
                on_gate(*gate, op_dagger, static_cast<const Qubits&>(controls));
            } else {
                const auto& nested = std::get<QCircuit>(ops[i]);
                refuse_used_controls(nested, controls);
                walk_circuit(nested, op_dagger, controls, on_gate);
            }
        } catch (...) {
            controls.resize(depth);
            throw;
        }
        controls.resize(depth);
    }
}

/// The gate of a walk with its adjoint state and controls applied.
inline QGate applied_gate(const QGate& gate, bool dagger, const Qubits& controls)
{
    QGate copy(gate);
    if (dagger)
        copy.dagger_in_place();
    copy.add_control_in_place(controls);
    return copy;
}

/// Appends the flattening of `circuit` to `out`: with two_qubit_only, only
/// the gates that end up with exactly two qubits (controls plus targets).
inline void flatten_circuit(const QCircuit& circuit, bool two_qubit_only, std::vector<QGate>& out)
{
    Qubits controls;
    walk_circuit(circuit, false, controls, [&](const QGate& gate, bool dagger, const Qubits& ctl) {
        QGate applied = applied_gate(gate, dagger, ctl);
        if (!two_qubit_only || applied.qubits_num() == 2)
            out.push_back(std::move(applied));
    });
}

/// Appends the gates of an operation list to `out`: gates as they are,
/// circuits flattened, nested programs of every kind walked recursively,
/// measurements and Kraus operations dropped.
template <class Operation>
void gate_operations(const std::vector<Operation>& ops, bool two_qubit_only, std::vector<QGate>& out)
{
    for (const auto& op : ops) {
        std::visit(
            [&](const auto& node) {
                using T = std::decay_t<decltype(node)>;
                if constexpr (std::is_same_v<T, QGate>) {
                    if (!two_qubit_only || node.qubits_num() == 2)
                        out.push_back(node);
                } else if constexpr (std::is_same_v<T, QCircuit>) {
                    flatten_circuit(node, two_qubit_only, out);
                } else if constexpr (std::is_same_v<T, QProg>) {
                    gate_operations(node.m_operations, two_qubit_only, out);
                }
            },
            op);
    }
}

/// Operation list with the adjoint runs and control segments of `circuit`
/// applied one level deep (gates flagged and controlled, nested circuits
/// turned adjoint and controlled in place).
inline std::vector<CircuitOperation> applied_operations(const QCircuit& circuit)
{
    std::vector<CircuitOperation> ops = circuit.m_operations;
    if (circuit.m_dagger_runs.empty() && circuit.m_control_segments.empty())
        return ops;
    const std::vector<bool> marks = circuit.dagger_marks();
    Qubits controls;
    for (size_t i = 0; i < ops.size(); ++i) {
        controls.clear();
        circuit.append_controls_at(i, controls);
        std::visit(
            [&](auto& node) {
                if (!controls.empty())
                    node.add_control_in_place(controls);
                if (marks[i])
                    node.dagger_in_place();
            },
            ops[i]);
    }
    return ops;
}

/// Calls on_qubit(uint64_t) for every qubit number held by the circuit's gates
/// and control segments, nested circuits included.
template <class OnQubit>
void for_each_qubit(const QCircuit& circuit, OnQubit&& on_qubit)
{
    for (const auto& segment : circuit.m_control_segments)
        for (auto q : segment.m_qubits)
            on_qubit(q);
    for (const auto& op : circuit.m_operations) {
        if (const auto* gate = std::get_if<QGate>(&op)) {
            for (auto q : gate->m_controls)
                on_qubit(q);
            for (auto q : gate->m_targets)
                on_qubit(q);
        } else {
            for_each_qubit(std::get<QCircuit>(op), on_qubit);
        }
    }
}

/// Replaces every qubit of a gate, controls first, through map_qubit(uint64_t) -> uint64_t.
template <class MapQubit>
void remap_gate(QGate& gate, MapQubit& map_qubit)
{
    for (auto& q : gate.m_controls)
        q = map_qubit(q);
    for (auto& q : gate.m_targets)
        q = map_qubit(q);
}

/// Replaces every qubit of the circuit's gates and control segments through
/// map_qubit, nested circuits included, and marks every qubit cache stale.
/// The caller checks the numbers first: map_qubit should not throw.
template <class MapQubit>
void remap_circuit(QCircuit& circuit, MapQubit& map_qubit)
{
    for (auto& segment : circuit.m_control_segments)
        for (auto& q : segment.m_qubits)
            q = map_qubit(q);
    for (auto& op : circuit.m_operations) {
        if (auto* gate = std::get_if<QGate>(&op))
            remap_gate(*gate, map_qubit);
        else
            remap_circuit(std::get<QCircuit>(op), map_qubit);
    }
    circuit.m_register.reset_cache();
}

/// Appends the expansion of an operation list for layering. Gates and
/// measurements pass as they are; Kraus operations are left out. A circuit
/// or program is replaced by its gates when `all` is set or its name has the
/// value 1 in `options`, by the expansion of its own list for any other
/// non-zero value, and kept whole otherwise.
template <class Operation>
void expand_circuit(const std::vector<Operation>& ops, const std::map<std::string, int32_t>& options,
                    bool all, std::vector<QProgOperation>& out)
{
    auto level = [&options](const std::string& name) {
        auto it = options.find(name);
        return it == options.end() ? 0 : it->second;
    };
    for (const auto& op : ops) {
        std::visit(
            [&](const auto& node) {
                using T = std::decay_t<decltype(node)>;
                if constexpr (std::is_same_v<T, QGate>) {
                    out.emplace_back(std::in_place_index<0>, node);
                } else if constexpr (std::is_same_v<T, QCircuit>) {
                    const int32_t value = level(node.m_name);
                    if (all || value == 1) {
                        for (auto& gate : node.gate_operations(false))
                            out.emplace_back(std::in_place_index<0>, std::move(gate));
                    } else if (value != 0) {
                        expand_circuit(node.m_operations, options, all, out);
                    } else {
                        out.emplace_back(std::in_place_index<1>, node);
                    }
                } else if constexpr (std::is_same_v<T, QMeasure>) {
                    out.emplace_back(std::in_place_index<3>, node);
                } else if constexpr (std::is_same_v<T, QProg>) {
                    const int32_t value = level(node.m_name);
                    if (all || value == 1) {
                        for (auto& gate : node.gate_operations(false))
                            out.emplace_back(std::in_place_index<0>, std::move(gate));
                    } else if (value != 0) {
                        expand_circuit(node.operations(), options, all, out);
                    } else {
                        out.emplace_back(std::in_place_index<4>, node);
                    }
                }
            },
            op);
    }
}

/// Calls on_qubit(uint64_t) and on_cbit(uint64_t) for every qubit and every
/// measured classical bit of an operation list, nested circuits and programs
/// included (branch conditions are not visited).
template <class Operation, class OnQubit, class OnCBit>
void for_each_number(const std::vector<Operation>& ops, OnQubit& on_qubit, OnCBit& on_cbit)
{
    for (const auto& op : ops) {
        std::visit(
            [&](const auto& node) {
                using T = std::decay_t<decltype(node)>;
                if constexpr (std::is_same_v<T, QGate>) {
                    for (auto q : node.m_controls)
                        on_qubit(q);
                    for (auto q : node.m_targets)
                        on_qubit(q);
                } else if constexpr (std::is_same_v<T, QCircuit>) {
                    for_each_qubit(node, on_qubit);
                } else if constexpr (std::is_same_v<T, Karus>) {
                    for (auto q : node.m_qubits)
                        on_qubit(q);
                } else if constexpr (std::is_same_v<T, QMeasure>) {
                    on_qubit(node.m_qubit);
                    on_cbit(node.m_cbit);
                } else if constexpr (std::is_same_v<T, QProg>) {
                    for_each_number(node.m_operations, on_qubit, on_cbit);
                }
            },
            op);
    }
}

/// Replaces every qubit through map_qubit and every measured classical bit
/// through map_cbit, nested circuits and programs included; each nested
/// program is then handed to on_program (for its conditions and caches).
/// The caller checks the numbers first: the maps should not throw.
template <class Operation, class MapQubit, class MapCBit, class OnProgram>
void remap(std::vector<Operation>& ops, MapQubit& map_qubit, MapCBit& map_cbit, OnProgram& on_program)
{
    for (auto& op : ops) {
        std::visit(
            [&](auto& node) {
                using T = std::decay_t<decltype(node)>;
                if constexpr (std::is_same_v<T, QGate>) {
                    remap_gate(node, map_qubit);
                } else if constexpr (std::is_same_v<T, QCircuit>) {
                    remap_circuit(node, map_qubit);
                } else if constexpr (std::is_same_v<T, Karus>) {
                    for (auto& q : node.m_qubits)
                        q = map_qubit(q);
                } else if constexpr (std::is_same_v<T, QMeasure>) {
                    node.m_qubit = map_qubit(node.m_qubit);
                    node.m_cbit = map_cbit(node.m_cbit);
                } else if constexpr (std::is_same_v<T, QProg>) {
                    remap(node.m_operations, map_qubit, map_cbit, on_program);
                    on_program(node);
                }
            },
            op);
    }
}

} // namespace Tavrin3::OperationHandler
