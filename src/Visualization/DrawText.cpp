// Picture construction, layering, wrapping, joining and output.

#include <algorithm>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <utility>

#include "Utils/CheckedLookup.h"
#include "Utils/Failure.h"
#include "Visualization/DrawPicture.h"
#include "Visualization/DrawTextBoxes.h"

namespace Tavrin3 {

namespace {

// Width of a continuation line's label: "q_0:  |0>" is 9 columns; a label
// that is longer by itself is kept whole.
size_t continuation_label_width(const std::string& first_mid_row)
{
    // In "q_0:  |0>" the "|0>" starts at index 6, below 9, so the width is 9 and the continuation
    // label is that whole text; a classical wire's " c :   / ═" has no "|0>" and gets its first 9
    // bytes, " c :   / ".
    const size_t label_end = first_mid_row.find("|0>");
    if (label_end == std::string::npos || label_end < 9)
        return 9;
    return label_end;
}

// Whether the bytes at `pos` encode a character from U+2500 to U+25C6 (the
// box-drawing and block glyphs).
bool is_box_glyph(const std::string& row, size_t pos)
{
    // Needs three bytes from pos. A three-byte UTF-8 sequence is recognized by its lead and
    // continuation bits and then decoded to a code point; ASCII bytes such as ' ' or '!' fail the
    // lead-byte test.
    if (pos + 2 >= row.size())
        return false;
    const auto b0 = static_cast<unsigned char>(row[pos]);
    const auto b1 = static_cast<unsigned char>(row[pos + 1]);
    const auto b2 = static_cast<unsigned char>(row[pos + 2]);
    if ((b0 & 0xF0) != 0xE0 || (b1 & 0xC0) != 0x80 || (b2 & 0xC0) != 0x80)
        return false;
    const unsigned code = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
    return code >= 0x2500 && code <= 0x25C6;
}

// The join of two box glyphs that differ; empty when there is none.
std::string joined_glyph(const std::string& up, const std::string& low)
{
    struct Join {
        const char* up;
        const char* low;
        const char* result;
    };
    // Pairs are the upper wire's bottom glyph and the lower wire's top glyph, matched in order;
    // for instance "└" over "┌" joins to "├".
    static const Join kJoins[] = {
        {"─", "┐", "┬"}, {"─", "┌", "┬"}, {"┬", "│", "┬"}, {"└", "┐", "┼"}, {"└", "┌", "├"},
        {"└", "─", "┴"}, {"│", "┴", "┴"}, {"┘", "┌", "┼"}, {"┘", "┐", "┤"}, {"┘", "─", "┴"},
        {"╥", "║", "╥"},
    };
    for (const auto& join : kJoins)
        if (up == join.up && low == join.low)
            return join.result;
    return {};
}

} // namespace

AbstractDraw::AbstractDraw(const QProg& prog, std::map<std::string, int32_t> layer_options, uint32_t line_width)
    : prog(prog), layer_options(std::move(layer_options)), line_width(line_width)
{
}

DrawPicture::DrawPicture(const QProg& prog, std::map<std::string, int32_t> layer_options, uint32_t line_width)
    : AbstractDraw(prog, std::move(layer_options), line_width)
{
    layers = prog.layers_of_operation(this->layer_options);
}

DrawPicture::DrawPicture(const QCircuit& circuit, std::map<std::string, int32_t> layer_options, uint32_t line_width)
    : AbstractDraw(QProg(), std::move(layer_options), line_width)
{
    // The program is built empty and the circuit is streamed into it, while the layers are taken
    // from the circuit directly and then split by again_layer.
    prog << circuit;
    layers = circuit.layers_of_operation(this->layer_options);
    again_layer();
}

bool DrawPicture::has_overlap(std::vector<size_t>& qubits, std::vector<std::vector<size_t>>& spans)
{
    // A qubit clashes with a span when it lies in the closed range [low, high]; spans with fewer
    // than two entries are ignored.
    for (auto q : qubits)
        for (const auto& span : spans)
            if (span.size() >= 2 && span[0] <= q && q <= span[1])
                return true;
    return false;
}

void DrawPicture::again_layer()
{
    // Splits each layer into sub-layers by greedy passes. Each pass takes, in order, every
    // operation whose qubits fall outside the ranges of the operations already taken in that pass;
    // taken ones are cleared, and the passes repeat until one takes nothing. With CNOT on 0 and 2,
    // H on 1 and X on 3, the first sub-layer is CNOT and X and the second is H.
    auto old_layers = std::move(layers);
    layers.clear();
    for (auto& layer : old_layers) {
        std::vector<std::vector<size_t>> qubit_sets(layer.size());
        for (size_t k = 0; k < layer.size(); ++k) {
            // Only gates and circuits get qubit sets here; other alternatives keep an empty set,
            // which the pass below skips.
            if (const auto* gate = std::get_if<QGate>(&layer[k])) {
                qubit_sets[k] = gate->qubits();
                const Qubits controls = gate->control_qubits();
                qubit_sets[k].insert(qubit_sets[k].end(), controls.begin(), controls.end());
            } else if (const auto* circuit = std::get_if<QCircuit>(&layer[k])) {
                qubit_sets[k] = circuit->qubits();
                const Qubits controls = circuit->control_qubits();
                qubit_sets[k].insert(qubit_sets[k].end(), controls.begin(), controls.end());
            }
        }
        while (true) {
            std::vector<std::vector<size_t>> spans;
            std::vector<size_t> taken;
            for (size_t k = 0; k < layer.size(); ++k) {
                auto& set = qubit_sets[k];
                if (set.empty() || has_overlap(set, spans))
                    continue;
                const auto [low, high] = std::minmax_element(set.begin(), set.end());
                spans.push_back({*low, *high});
                taken.push_back(k);
            }
            if (taken.empty())
                break;
            std::vector<QProgOperation> sub_layer;
            sub_layer.reserve(taken.size());
            for (auto k : taken) {
                qubit_sets[k].clear();
                sub_layer.push_back(layer[k]);
            }
            layers.push_back(std::move(sub_layer));
        }
    }
}

void DrawPicture::init(std::vector<size_t>& qubits, std::vector<size_t>& /*cbits*/)
{
    // Labels shorter than 6 bytes are padded to 6 so the "|0>" marks line up across wires.
    auto pad = [](std::string label) {
        if (label.size() < 6)
            label.append(6 - label.size(), ' ');
        return label;
    };
    auto add_qubit_wire = [&](size_t q) {
        const std::string name = pad("q_" + std::to_string(q) + ":") + "|0>" + "─";
        auto wire = std::make_shared<QuantumWire>();
        // The last glyph is three bytes but one column, so the width is size - 2: "q_0:  |0>─" is
        // 12 bytes and 10 columns.
        wire->set_name(name, name.size() - 2);
        // emplace keeps the first wire when a qubit repeats.
        quantum_wires.emplace(static_cast<int>(q), std::vector<std::shared_ptr<Wire>>{wire});
    };
    for (auto q : qubits)
        add_qubit_wire(q);
    // A picture always has at least one quantum wire.
    if (quantum_wires.empty())
        add_qubit_wire(0);

    const std::string class_name = pad(" c :") + " / " + "═";
    auto class_wire = std::make_shared<ClassWire>();
    class_wire->set_name(class_name, class_name.size() - 2);
    // The single classical wire is keyed 0, the key class_wire() looks up.
    class_wires.emplace(0, std::vector<std::shared_ptr<Wire>>{class_wire});

    max_wire_length = quantum_wires.begin()->second.front()->get_len();
}

void DrawPicture::draw_by_layer()
{
    DrawByLayer handler(this);
    size_t remaining = layers.size();
    for (auto& layer : layers) {
        for (auto& op : layer) {
            // The indices follow the alternative order of QProgOperation; alternative 2 draws
            // nothing.
            switch (op.index()) {
            case 0:
                handler.handle_gate_node(op);
                break;
            case 1:
                handler.handle_circuit_node(op);
                break;
            case 2:
                break;
            case 3:
                handler.handle_measure_node(op);
                break;
            case 4:
                handler.handle_prog_node(op);
                break;
            default:
                throw std::invalid_argument("Unknown QProgNodeType");
            }
        }
        // Padding every wire to the longest before the separator keeps all wires the same length,
        // which auto_wrap relies on when it checks only the first wire.
        updateTextPicLen();
        append_layer_line();
        // The last three layers always stay on the current line.
        if (remaining >= 4)
            auto_wrap();
        // remaining counts this layer and those after it, so with five layers auto_wrap runs only
        // after the first two.
        --remaining;
    }
    // Merging runs once, after every wire has all its pieces.
    mergeLine();
}

Wire& DrawPicture::quantum_wire(int qubit)
{
    // back() is the current line piece, the one that receives new boxes after any wraps.
    return *Utils::map_at(quantum_wires, qubit).back();
}

Wire& DrawPicture::class_wire()
{
    return *Utils::map_at(class_wires, 0).back();
}

int DrawPicture::getMaxQuWireLength(WireMap::iterator first, WireMap::iterator last)
{
    // An empty range returns -1, which Wire::append treats as no padding.
    int longest = -1;
    for (auto it = first; it != last; ++it)
        longest = std::max(longest, it->second.back()->get_len());
    return longest;
}

int DrawPicture::span_column(int low, int high)
{
    if (low > high)
        std::swap(low, high);
    return getMaxQuWireLength(quantum_wires.lower_bound(low), quantum_wires.upper_bound(high));
}

void DrawPicture::updateTextPicLen()
{
    const int longest = getMaxQuWireLength(quantum_wires.begin(), quantum_wires.end());
    for (auto& entry : quantum_wires)
        entry.second.back()->update_wire_len(longest);
    max_wire_length = longest;
}

void DrawPicture::append_separator(const DrawBox& box)
{
    // Every wire gets the box at the same column, the longest current length.
    const int longest = getMaxQuWireLength(quantum_wires.begin(), quantum_wires.end());
    for (auto& entry : quantum_wires)
        entry.second.back()->append(box, longest);
}

void DrawPicture::append_layer_line()
{
    append_separator(LayerLine());
}

void DrawPicture::append_wrap_line()
{
    append_separator(WrapLine());
}

void DrawPicture::append_time_sequence_line()
{
    if (quantum_wires.empty())
        return;
    const int longest = getMaxQuWireLength(quantum_wires.begin(), quantum_wires.end());
    TimeSequenceLine box;
    // The first wire shows the time number and every other wire gets a one-column ":"; the box is
    // reused by resetting its fields.
    box.set_time(time_sequence);
    auto it = quantum_wires.begin();
    it->second.back()->append(box, longest);
    box.top_str = ":";
    box.mid_str = ":";
    box.bot_str = ":";
    box.len = 1;
    for (++it; it != quantum_wires.end(); ++it)
        it->second.back()->append(box, longest);
}

void DrawPicture::auto_wrap()
{
    if (line_width == 0 || quantum_wires.empty())
        return;
    const int first_length = quantum_wires.begin()->second.back()->get_len();
    // Only the first wire's length is checked, because after updateTextPicLen and the layer line
    // all wires have the same length.
    if (first_length <= 0 || static_cast<uint32_t>(first_length) <= line_width)
        return;
    // Ends the current line with ">" marks, then starts a new piece on every quantum and classical
    // wire, labelled from that wire's first piece through continuation_label_width.
    append_wrap_line();
    auto add_piece = [](std::vector<std::shared_ptr<Wire>>& pieces, std::shared_ptr<Wire> piece) {
        const std::string& first_mid = pieces.front()->get_mid_str();
        const std::string name = first_mid.substr(0, continuation_label_width(first_mid));
        piece->set_name(name, name.size());
        pieces.push_back(std::move(piece));
    };
    for (auto& entry : quantum_wires)
        add_piece(entry.second, std::make_shared<QuantumWire>());
    for (auto& entry : class_wires)
        add_piece(entry.second, std::make_shared<ClassWire>());
}

void DrawPicture::mergeLine()
{
    if (quantum_wires.empty())
        return;
    // Every wire must have the same number of pieces, which auto_wrap ensures by adding to all of
    // them; at() throws otherwise.
    const size_t lines = quantum_wires.begin()->second.size();
    for (size_t i = 0; i < lines; ++i) {
        Wire* current = quantum_wires.begin()->second.at(i).get();
        // Chains the wires top to bottom within line i: each wire's bottom row is folded into the
        // next wire's top row, and the upper wire then draws without its bottom. The classical
        // wire comes last and keeps its bottom row.
        auto join = [&](Wire& next) {
            merge(current->get_bot_str(), next.get_top_str());
            current->set_merged(true);
            current = &next;
        };
        for (auto it = std::next(quantum_wires.begin()); it != quantum_wires.end(); ++it)
            join(*it->second.at(i));
        for (auto& entry : class_wires)
            join(*entry.second.at(i));
    }
}

// Walks both rows together with byte indices i and j, stepping 1 for ASCII and 3 for box glyphs,
// and builds one combined row that replaces lower. Blanks give way to the other row's glyph, equal
// glyphs are kept, '!', ':' and '>' marks have their own rules, and a differing pair is joined
// through joined_glyph or drawn as "@" when no join exists.
void DrawPicture::merge(const std::string& upper, std::string& lower)
{
    std::string out;
    size_t i = 0;
    size_t j = 0;
    auto emit = [&out](const std::string& text, size_t& i_ref, size_t di, size_t& j_ref, size_t dj) {
        out += text;
        i_ref += di;
        j_ref += dj;
    };
    while (i < upper.size()) {
        // When lower runs out, the rest of upper is copied; any remaining lower bytes are appended
        // after the loop.
        if (j >= lower.size()) {
            out.append(upper, i, std::string::npos);
            i = upper.size();
            break;
        }
        const char u = upper[i];
        const char l = lower[j];
        const std::string up3 = upper.substr(i, 3);
        const std::string low3 = lower.substr(j, 3);
        if (u == ' ') {
            if (l == ' ' || l == '!')
                emit(" ", i, 1, j, 1);
            else if (is_box_glyph(lower, j))
                emit(low3, i, 1, j, 3);
            else
                emit(low3, i, 3, j, 3);
        } else if (u == '!' && l == ' ') {
            emit(" ", i, 1, j, 1);
        } else if (u == '!' && l == '!') {
            emit("!", i, 1, j, 1);
        } else if (u == '!' && low3 == "─") {
            emit("─", i, 1, j, 3);
        } else if (u == ':' && (l == ' ' || l == ':')) {
            emit(":", i, 1, j, 1);
        } else if (u == '>' && l == '>') {
            emit(">", i, 1, j, 1);
        } else if (u != '!' && u != ':' && l == ' ') {
            emit(up3, i, 3, j, is_box_glyph(upper, i) ? 1 : 3);
        } else if (u != '!' && u != ':' && u != '>' && up3 == low3) {
            emit(up3, i, 3, j, 3);
        } else if (up3 == "─" && low3 == "!") {
            emit("─", i, 3, j, 1);
        } else {
            const std::string glyph = (u == '!' || u == ':' || u == '>') ? std::string() : joined_glyph(up3, low3);
            emit(glyph.empty() ? "@" : glyph, i, 3, j, 3);
        }
    }
    if (j < lower.size())
        out.append(lower, j, std::string::npos);
    lower = std::move(out);
}

std::string DrawPicture::present(const std::string& path)
{
    std::string text = "\n";
    if (!quantum_wires.empty()) {
        const size_t lines = quantum_wires.begin()->second.size();
        // Each wrapped line prints its quantum wires top to bottom, then the classical wire, then
        // a blank line.
        for (size_t i = 0; i < lines; ++i) {
            for (auto& entry : quantum_wires)
                text += entry.second.at(i)->draw();
            for (auto& entry : class_wires)
                text += entry.second.at(i)->draw();
            text += "\n";
        }
    }
    if (!path.empty())
        WriteQCircuitTextFile::get_instance(path).write(text);
    return text;
}

// The file is truncated when the writer is built.
WriteQCircuitTextFile::WriteQCircuitTextFile(const std::string& path)
    : out(path, std::ios::out | std::ios::binary | std::ios::trunc), path(path)
{
}

WriteQCircuitTextFile& WriteQCircuitTextFile::get_instance(const std::string& path)
{
    // The instance is built on the first call, so only the first path is ever opened and later
    // paths are ignored.
    static WriteQCircuitTextFile instance(path);
    return instance;
}

void WriteQCircuitTextFile::write(const std::string& text)
{
    if (!out.is_open()) {
        // When the file is not open, each write reports the failure and drops the text.
        write_failure_line(FailurePlaces::kPictureFileWrite, "Can NOT open the output file: " + path);
        return;
    }
    // Every picture after the first is preceded by an end marker for the previous one, numbered
    // from 0.
    if (picture_count != 0)
        out << "\n\n\n"
            << "//-----------------------  QCircuit_" << (picture_count - 1) << " END -----------------------"
            << "\n\n\n";
    out << text << "\n" << std::flush;
    ++picture_count;
}

} // namespace Tavrin3
