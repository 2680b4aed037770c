/*
 * Renders a program as a plain-text listing with one row per layer, instead of as drawn wires. The
 * constructors store the program and its options and fetch the layers. init turns the used qubits
 * into sorted, unique "q_N:" labels plus a " c :" label. draw_by_layer rebuilds the rows from
 * those labels and the layers, and present joins the rows and can append them to a file. The text
 * of each operation comes from operation_text, which dispatches on the variant's alternative.
 */
#include "Visualization/DrawPicture.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <type_traits>

#include <fmt/format.h>

#include "Core/QuantumCircuit/TavrinOptions.h"

namespace Tavrin3 {

namespace {

std::string qubit_list(const Qubits& qubits)
{
    // Joined with commas in the given order, so {0, 2} gives "q[0],q[2]" and an empty list gives
    // an empty string.
    std::string out;
    const char* sep = "";
    for (auto q : qubits) {
        out += sep;
        out += "q[" + std::to_string(q) + "]";
        sep = ",";
    }
    return out;
}

std::string gate_text(const QGate& gate, bool param_show)
{
    // Builds "name[.dag][(params)] targets[ ctrl controls]"; RX with dagger, parameter 0.5 at
    // precision 2 and target 1 gives "RX.dag(0.50) q[1]". A negative precision option is clamped
    // to zero.
    std::string out = gate.m_name;
    if (gate.m_dagger)
        out += ".dag";
    if (param_show && !gate.m_parameters.empty()) {
        const int32_t precision = std::max(0, TavrinOptions::cout_options["precision"]);
        out += '(';
        const char* sep = "";
        for (double p : gate.m_parameters) {
            out += sep;
            out += fmt::format("{:.{}f}", p, precision);
            sep = ",";
        }
        out += ')';
    }
    out += ' ' + qubit_list(gate.m_targets);
    if (!gate.m_controls.empty())
        out += " ctrl " + qubit_list(gate.m_controls);
    return out;
}

std::string operation_text(const QProgOperation& op, bool param_show)
{
    // A variant left empty by a throwing assignment has no alternative to visit, so it is reported
    // as an unknown node type instead.
    if (op.valueless_by_exception())
        throw std::invalid_argument("Unknown QProgNodeType");
    return std::visit(
        [param_show](const auto& node) -> std::string {
            using T = std::decay_t<decltype(node)>;
            if constexpr (std::is_same_v<T, QGate>) {
                return gate_text(node, param_show);
            } else if constexpr (std::is_same_v<T, QMeasure>) {
                return "MEASURE q[" + std::to_string(node.m_qubit) + "] -> c[" + std::to_string(node.m_cbit) +
                       "]";
            } else if constexpr (std::is_same_v<T, Karus>) {
                return "KARUS " + qubit_list(node.m_qubits);
            } else {
                // The remaining alternatives are listed by their own name and qubits().
                return node.m_name + ' ' + qubit_list(node.qubits());
            }
        },
        op);
}

// The picture file collects every picture given a path; it is opened on the
// first path and kept for the rest of the process.
void append_to_picture_file(const std::string& path, const std::string& text)
{
    // Only the first path ever opens the file, and later calls with a different path still write
    // to that first file. If opening fails, the error is printed once and every later call writes
    // nothing.
    static std::ofstream file;
    static bool opened = false;
    if (!opened) {
        opened = true;
        file.open(path, std::ios::app);
        if (!file)
            std::cerr << "Failed to open the picture file " << path << "\n";
    }
    if (file)
        file << text << std::flush;
}

} // namespace

AbstractDraw::AbstractDraw(const QProg& prog, std::map<std::string, int32_t> layer_options, uint32_t line_width)
    : prog(prog), layer_options(std::move(layer_options)), line_width(line_width)
{
}

DrawPicture::DrawPicture(const QProg& prog, std::map<std::string, int32_t> layer_options, uint32_t line_width)
    : AbstractDraw(prog, std::move(layer_options), line_width)
{
    // Reads this->layer_options because the parameter has already been moved into the member.
    layers = this->prog.layers_of_operation(this->layer_options);
}

DrawPicture::DrawPicture(const QCircuit& circuit, std::map<std::string, int32_t> layer_options, uint32_t line_width)
    : AbstractDraw(QProg(circuit), std::move(layer_options), line_width)
{
    layers = circuit.layers_of_operation(this->layer_options);
}

void DrawPicture::init(std::vector<size_t>& qubits, std::vector<size_t>& /*cbits*/)
{
    // Works on a copy so the caller's vector keeps its order, and duplicates are dropped so each
    // qubit gets a single label.
    std::vector<size_t> sorted = qubits;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    wire_labels.clear();
    for (auto q : sorted)
        wire_labels.push_back("q_" + std::to_string(q) + ":");
    wire_labels.push_back(" c :");
}

void DrawPicture::draw_by_layer()
{
    std::string header;
    for (const auto& label : wire_labels)
        header += (header.empty() ? "" : " ") + label;
    // Resets rows to just the header, so each call starts over.
    rows.assign(1, header);
    for (size_t i = 0; i < layers.size(); ++i) {
        const std::string prefix = "layer " + std::to_string(i) + ":";
        std::string row = prefix;
        for (const auto& op : layers[i]) {
            const std::string text = operation_text(op, param_show);
            // Wrap between operations once the row would pass the line width.
            if (line_width != 0 && row.size() > prefix.size() && row.size() + 1 + text.size() > line_width) {
                rows.push_back(row);
                // Continuation rows are indented by the prefix width so their operations line up
                // under the first row's.
                row = std::string(prefix.size(), ' ');
            }
            row += ' ' + text;
        }
        rows.push_back(row);
    }
}

std::string DrawPicture::present(const std::string& path)
{
    std::string text = "\n";
    for (const auto& row : rows)
        text += row + "\n";
    // With an empty path the text is only returned.
    if (!path.empty())
        append_to_picture_file(path, text);
    return text;
}

} // namespace Tavrin3
