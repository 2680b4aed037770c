// Placement of gates, measurements and nested circuits on the picture's wires.

#include <algorithm>
#include <iostream>
#include <variant>

#include <fmt/format.h>

#include "Core/QuantumCircuit/TavrinOptions.h"
#include "Visualization/DrawPicture.h"
#include "Visualization/DrawTextBoxes.h"

namespace Tavrin3 {

namespace {

// Gates with this name are drawn as barrier marks instead of boxes.
const std::string kBarrier = "BARRIER";

std::vector<int> sorted_ints(const std::vector<size_t>& qubits)
{
    // Converts to int so the values compare with the wire keys; duplicates stay.
    std::vector<int> out(qubits.begin(), qubits.end());
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<size_t> sorted_copy(std::vector<size_t> qubits)
{
    // Takes its argument by value, so the caller's vector is untouched.
    std::sort(qubits.begin(), qubits.end());
    return qubits;
}

} // namespace

void DrawPicture::set_connect_direction(const int& qubit, const std::vector<int>& sorted_qubits, DrawBox& box)
{
    // For a multi-qubit operation the topmost qubit connects down, the bottommost up and every
    // qubit between them both ways, so the vertical line runs through the whole span; a single
    // qubit gets no connector. sorted_qubits must be ascending for front and back to be the ends.
    if (sorted_qubits.size() <= 1)
        return;
    if (qubit == sorted_qubits.front()) {
        box.set_bot_connected();
    } else if (qubit == sorted_qubits.back()) {
        box.set_top_connected();
    } else {
        box.set_bot_connected();
        box.set_top_connected();
    }
}

std::vector<size_t> DrawPicture::get_qvec_difference(std::vector<size_t>& a, std::vector<size_t>& b)
{
    // Sorts both arguments in place, so callers see them reordered; the result is the sorted
    // elements of a that are not in b, keeping multiplicity.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<size_t> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

bool DrawPicture::is_qubit_in_vec(int qubit, const std::vector<size_t>& qubits)
{
    // A negative qubit never matches.
    return std::any_of(qubits.begin(), qubits.end(),
                       [qubit](size_t q) { return qubit >= 0 && q == static_cast<size_t>(qubit); });
}

void DrawPicture::append_ctrl_line(int first, int last, int column)
{
    // Draws the crossing glyph on each existing wire whose key is in [first, last). Callers pass
    // the previous qubit + 1 and the current qubit, so only wires strictly between two qubits of
    // the gate are crossed, and adjacent qubits draw nothing.
    if (first >= last)
        return;
    ControlLine line;
    for (auto it = quantum_wires.lower_bound(first); it != quantum_wires.lower_bound(last); ++it)
        it->second.back()->append(line, column);
}

void DrawPicture::append_barrier_line(int first, int last, int column)
{
    // Uses the same range rule as append_ctrl_line but with a blank piece, so barrier marks are
    // not joined across the wires in between.
    if (first >= last)
        return;
    BarrierBridgeLine line;
    for (auto it = quantum_wires.lower_bound(first); it != quantum_wires.lower_bound(last); ++it)
        it->second.back()->append(line, column);
}

void DrawPicture::append_single_gate(std::string name, std::vector<size_t>& targets, std::vector<size_t>& controls)
{
    if (targets.empty())
        return;
    // Only the first target is used; controls become dots.
    const int target = static_cast<int>(targets.front());
    std::vector<size_t> all{targets.front()};
    all.insert(all.end(), controls.begin(), controls.end());
    const std::vector<int> qubits = sorted_ints(all);
    const bool barrier = name == kBarrier;

    // Starting at the longest wire in the span keeps the box clear of anything already drawn on
    // any wire it crosses.
    const int column = span_column(qubits.front(), qubits.back());
    BoxOnQuWire gate_box(name);
    // Dots and lines go under the box centre: a box of len 3 at column 10 gives 11.
    const int mid_column = column + gate_box.get_len() / 2;
    for (size_t k = 0; k < qubits.size(); ++k) {
        const int u = qubits[k];
        // A gate named as a barrier puts a mark on its target too, so no box is drawn for it.
        if (u == target && !barrier) {
            set_connect_direction(u, qubits, gate_box);
            quantum_wire(u).append(gate_box, column);
        } else if (!barrier) {
            ControlQuBit dot;
            set_connect_direction(u, qubits, dot);
            quantum_wire(u).append(dot, mid_column);
        } else {
            BarrierLine mark;
            set_connect_direction(u, qubits, mark);
            quantum_wire(u).append(mark, mid_column);
        }
        if (k > 0) {
            if (barrier)
                append_barrier_line(qubits[k - 1] + 1, u, mid_column);
            else
                append_ctrl_line(qubits[k - 1] + 1, u, mid_column);
        }
    }
}

void DrawPicture::append_ctrl_gate(std::string name, int target, std::vector<size_t>& other_qubits,
                                   std::vector<size_t>& controls)
{
    // other_qubits are drawn as dots just like the controls; only target gets the box.
    std::vector<int> qubits{target};
    qubits.insert(qubits.end(), other_qubits.begin(), other_qubits.end());
    qubits.insert(qubits.end(), controls.begin(), controls.end());
    std::sort(qubits.begin(), qubits.end());

    const int column = span_column(qubits.front(), qubits.back());
    BoxOnQuWire gate_box(name);
    const int mid_column = column + gate_box.get_len() / 2;
    for (size_t k = 0; k < qubits.size(); ++k) {
        const int u = qubits[k];
        if (u == target) {
            set_connect_direction(u, qubits, gate_box);
            quantum_wire(u).append(gate_box, column);
        } else {
            ControlQuBit dot;
            set_connect_direction(u, qubits, dot);
            quantum_wire(u).append(dot, mid_column);
        }
        if (k > 0)
            append_ctrl_line(qubits[k - 1] + 1, u, mid_column);
    }
}

void DrawPicture::append_swap_gate(std::string /*name*/, std::vector<size_t>& targets, std::vector<size_t>& controls)
{
    // The name is not drawn. In ascending order, the first of the two swap qubits gets SwapFrom
    // and the other SwapTo, and controls get dots, all at column itself rather than at a box
    // centre.
    if (targets.empty())
        return;
    const int first = static_cast<int>(targets.front());
    const int second = static_cast<int>(targets.back());
    std::vector<int> qubits{first, second};
    qubits.insert(qubits.end(), controls.begin(), controls.end());
    std::sort(qubits.begin(), qubits.end());

    const int column = span_column(qubits.front(), qubits.back());
    bool from_placed = false;
    for (size_t k = 0; k < qubits.size(); ++k) {
        const int u = qubits[k];
        if (u == first || u == second) {
            if (!from_placed) {
                SwapFrom end;
                set_connect_direction(u, qubits, end);
                quantum_wire(u).append(end, column);
                from_placed = true;
            } else {
                SwapTo end;
                set_connect_direction(u, qubits, end);
                quantum_wire(u).append(end, column);
            }
        } else {
            ControlQuBit dot;
            set_connect_direction(u, qubits, dot);
            quantum_wire(u).append(dot, column);
        }
        if (k > 0)
            append_ctrl_line(qubits[k - 1] + 1, u, column);
    }
}

void DrawPicture::append_frame(const std::string& name, std::vector<size_t>& qubits, bool oracle)
{
    // A frame needs at least one wire: an operation without qubits draws nothing.
    if (qubits.empty())
        return;
    const auto [low_it, high_it] = std::minmax_element(qubits.begin(), qubits.end());
    const int low = static_cast<int>(*low_it);
    const int high = static_cast<int>(*high_it);
    // span covers every existing wire between the lowest and the highest qubit, including wires
    // the operation does not use; those wires get the blank label.
    std::vector<int> span;
    for (auto it = quantum_wires.lower_bound(low); it != quantum_wires.upper_bound(high); ++it)
        span.push_back(it->first);
    if (span.empty())
        return;
    const int column = span_column(low, high);
    // For span {0,1,2} the centre is 1 and odd is true, so wire 1 gets the name in its middle row;
    // for {0,1,2,3} the centre is 2 and the name goes in its top row, between wires 1 and 2.
    const int centre = span[span.size() / 2];
    const bool odd = span.size() % 2 == 1;

    // The label is the wire's position in qubits as given, not in sorted order; qubits {3,1} label
    // wire 3 "0" and wire 1 "1".
    auto label_of = [&qubits](int wire) -> std::string {
        for (size_t k = 0; k < qubits.size(); ++k)
            if (static_cast<int>(qubits[k]) == wire)
                return std::to_string(k);
        return " ";
    };
    for (const int wire : span) {
        const std::string label = label_of(wire);
        Wire& target = quantum_wire(wire);
        // The top and bottom pieces take priority, so a one- or two-wire span never reaches the
        // centre case.
        if (wire == span.front()) {
            target.append(BoxMoreTopWire(name, label.c_str()), column);
        } else if (wire == span.back()) {
            // Only a plain two-wire frame puts the name on its bottom piece; oracles and wider
            // frames use the bottom piece with a blank top row.
            if (!oracle && span.size() == 2)
                target.append(BoxMoreBotWire(name, label.c_str()), column);
            else
                target.append(BoxMoreOraBotWire(name, label.c_str()), column);
        } else if (wire == centre) {
            // A non-oracle frame shows a blank label on its centre wire.
            const char* centre_label = oracle ? label.c_str() : " ";
            if (odd)
                target.append(BoxMoreMidWire(name, centre_label), column);
            else
                target.append(BoxMoreMidTWire(name, centre_label), column);
        } else {
            target.append(BoxMoreMidBWire(name, label.c_str()), column);
        }
    }
}

void DrawPicture::append_double_gate(std::string name, std::vector<size_t>& qubits)
{
    append_frame(name, qubits, false);
}

void DrawPicture::append_oracle_gate(std::string name, std::vector<size_t>& qubits)
{
    append_frame(name, qubits, true);
}

void DrawPicture::append_barrier_gate(std::string name, std::vector<size_t>& qubits, std::vector<size_t>& /*unused*/)
{
    if (qubits.empty())
        return;
    const std::vector<int> sorted = sorted_ints(qubits);
    const int column = span_column(sorted.front(), sorted.back());
    // The marks sit where the centre of a box with this name would be; the second vector is
    // ignored.
    const int mid_column = column + BoxOnQuWire(name).get_len() / 2;
    for (size_t k = 0; k < sorted.size(); ++k) {
        const int u = sorted[k];
        BarrierLine mark;
        set_connect_direction(u, sorted, mark);
        quantum_wire(u).append(mark, mid_column);
        if (k > 0)
            append_barrier_line(sorted[k - 1] + 1, u, mid_column);
    }
}

void DrawPicture::appendMeasure(QMeasure& measure)
{
    const int qubit = static_cast<int>(measure.get_qubit());
    const int cbit = static_cast<int>(measure.get_cbit());
    Wire& measured = quantum_wire(qubit);
    // The column starts at the longest wire from the measured qubit downward, because the
    // measurement line crosses every wire below it on its way to the classical wire.
    const int column = getMaxQuWireLength(quantum_wires.lower_bound(qubit), quantum_wires.end());
    measured.append(MeasureFrom(), column);
    // column + 2 is where the "╥" of the measure box sits, so the classical end and each "╫"
    // crossing line up under it.
    class_wire().append(MeasureTo(cbit), column + 2);
    const MeasureLine crossing("╫");
    for (auto it = quantum_wires.upper_bound(qubit); it != quantum_wires.end(); ++it)
        it->second.back()->append(crossing, column + 2);
}

void DrawPicture::append_gate_param(std::string& name, QProgOperation& op)
{
    // Renames CPHASE to CR and OracularGate to Unitary, then appends the parameters as "(a, b)"
    // followed by ".dag"; RX with 1.5708 at precision 3 becomes "RX(1.571)".
    const QGate& gate = std::get<QGate>(op);
    if (name == "CPHASE")
        name = "CR";
    else if (name == "OracularGate")
        name = "Unitary";
    const GateParams params = gate.parameters();
    if (!params.empty()) {
        // A negative precision prints whole numbers.
        const int precision = std::max(0, TavrinOptions::option("precision"));
        name += "(";
        for (size_t k = 0; k < params.size(); ++k) {
            if (k > 0)
                name += ", ";
            name += fmt::format("{:.{}f}", params[k], precision);
        }
        name += ")";
    }
    if (gate.is_dagger())
        name += ".dag";
}

void DrawByLayer::handle_gate_node(QProgOperation& op)
{
    const QGate& gate = std::get<QGate>(op);
    std::string name = gate.name();
    std::vector<size_t> targets(gate.m_targets.begin(), gate.m_targets.end());
    std::vector<size_t> controls(gate.m_controls.begin(), gate.m_controls.end());
    const GateType type = gate.gate_type();
    // Parameters are added before routing, so the barrier test and the box width both see the full
    // name.
    if (picture->param_show)
        picture->append_gate_param(name, op);

    if (name == kBarrier) {
        picture->append_barrier_gate(name, targets, controls);
        return;
    }
    if (targets.size() == 1) {
        picture->append_single_gate(name, targets, controls);
        return;
    }
    // Two-target gates are routed by type; two-target types not listed here draw nothing.
    if (targets.size() == 2) {
        switch (type) {
        case MS_GATE:
        case RYY_GATE:
        case RXX_GATE:
        case RZZ_GATE:
        case RZX_GATE:
        case ORACLE_GATE:
            picture->append_double_gate(name, targets);
            break;
        case CNOT_GATE:
        case CZ_GATE:
        case CU_GATE:
        case CP_GATE: {
            // The last target gets the box, and the first target is drawn as a control dot along
            // with the controls.
            const int target = static_cast<int>(targets.back());
            targets.pop_back();
            picture->append_ctrl_gate(name, target, targets, controls);
            break;
        }
        case ISWAP_GATE:
        case SQISWAP_GATE:
        case SWAP_GATE:
            picture->append_swap_gate(name, targets, controls);
            break;
        default:
            break;
        }
        return;
    }
    // Gates with three or more targets are drawn only when they are oracle gates.
    if (type == ORACLE_GATE)
        picture->append_oracle_gate(name, targets);
}

void DrawByLayer::handle_circuit_node(QProgOperation& op)
{
    const QCircuit& circuit = std::get<QCircuit>(op);
    // Routed by qubit count: two qubits give a framed box, one gives a single box with its
    // controls as dots, and any other count gives an oracle frame; with no qubits nothing is
    // drawn, because append_frame returns at once.
    std::vector<size_t> qubits = sorted_copy(circuit.qubits());
    if (qubits.size() == 2) {
        picture->append_double_gate(circuit.m_name, qubits);
    } else if (qubits.size() == 1) {
        std::vector<size_t> controls = sorted_copy(circuit.control_qubits());
        picture->append_single_gate(circuit.m_name, qubits, controls);
    } else {
        picture->append_oracle_gate(circuit.m_name, qubits);
    }
}

void DrawByLayer::handle_prog_node(QProgOperation& op)
{
    const QProg& prog = std::get<QProg>(op);
    std::vector<size_t> qubits = sorted_copy(prog.qubits());
    if (qubits.size() == 2) {
        picture->append_double_gate(prog.m_name, qubits);
    } else if (qubits.size() == 1) {
        // Program nodes carry no control dots.
        std::vector<size_t> controls;
        picture->append_single_gate(prog.m_name, qubits, controls);
    } else {
        picture->append_oracle_gate(prog.m_name, qubits);
    }
}

void DrawByLayer::handle_measure_node(QProgOperation& op)
{
    picture->appendMeasure(std::get<QMeasure>(op));
}

void GetUsedQubits::handle_gate_node(QProgOperation& op)
{
    const QGate& gate = std::get<QGate>(op);
    const Qubits qubits = gate.qubits();
    const Qubits controls = gate.control_qubits();
    // Duplicates are kept here.
    used_qubits.insert(used_qubits.end(), qubits.begin(), qubits.end());
    used_qubits.insert(used_qubits.end(), controls.begin(), controls.end());
}

void GetUsedQubits::handle_measure_node(QProgOperation& op)
{
    used_qubits.push_back(std::get<QMeasure>(op).get_qubit());
}

void GetUsedQubits::handle_circuit_node(QProgOperation& op)
{
    const QCircuit& circuit = std::get<QCircuit>(op);
    const Qubits qubits = circuit.qubits();
    const Qubits controls = circuit.control_qubits();
    used_qubits.insert(used_qubits.end(), qubits.begin(), qubits.end());
    used_qubits.insert(used_qubits.end(), controls.begin(), controls.end());
}

void GetUsedQubits::handle_prog_node(QProgOperation& op)
{
    std::cout << "handle_prog_node" << std::endl;
    const Qubits qubits = std::get<QProg>(op).qubits();
    // Only the program's qubits are added, not its controls.
    used_qubits.insert(used_qubits.end(), qubits.begin(), qubits.end());
}

} // namespace Tavrin3
