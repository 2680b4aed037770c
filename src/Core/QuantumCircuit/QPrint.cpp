// Stream operators of circuits and programs: the text picture of each.

#include <ostream>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/TavrinOptions.h"
#include "Visualization/DrawPicture.h"

namespace Tavrin3 {

namespace {

// Passed to DrawPicture so every nested operation is expanded in the picture.
const std::map<std::string, int32_t> kExpandAll{{"all", 1}};

// An empty qubit list gets qubit 0 so the picture has at least one line. init must run before
// draw_by_layer, and draw_by_layer before present.
std::string picture(DrawPicture& draw, std::vector<size_t> qubits, std::vector<size_t> cbits)
{
    if (qubits.empty())
        qubits.push_back(0);
    draw.init(qubits, cbits);
    draw.draw_by_layer();
    return draw.present("");
}

} // namespace

std::ostream& operator<<(std::ostream& out, const QCircuit& circuit)
{
    // Both display options are read on each call, so a change takes effect on the next print.
    const bool param_show = TavrinOptions::option("param_show") != 0;
    const auto line_width = static_cast<uint32_t>(TavrinOptions::option("linewidth"));
    // The picture shows the gates with the circuit's adjoint and controls applied.
    QCircuit gates;
    // A flat circuit of the expanded gates is drawn rather than the nested structure.
    for (auto& gate : circuit.gate_operations(false))
        gates << std::move(gate);
    DrawPicture draw(gates, kExpandAll, line_width);
    draw.set_param_show(param_show);
    std::vector<size_t> qubits = circuit.qubits();
    if (!circuit.m_control_segments.empty()) {
        const Qubits controls = circuit.control_qubits();
        qubits.insert(qubits.end(), controls.begin(), controls.end());
    }
    return out << picture(draw, qubits, qubits);
}

std::ostream& operator<<(std::ostream& out, const QProg& prog)
{
    const bool param_show = TavrinOptions::option("param_show") != 0;
    const auto line_width = static_cast<uint32_t>(TavrinOptions::option("linewidth"));
    // The program is drawn from its flattened copy, with its own qubit and classical-bit lists as
    // the lines.
    DrawPicture draw(prog.flatten(), kExpandAll, line_width);
    draw.set_param_show(param_show);
    return out << picture(draw, prog.qubits(), prog.cbits());
}

} // namespace Tavrin3
