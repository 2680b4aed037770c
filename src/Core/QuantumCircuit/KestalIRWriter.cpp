// KestalIR writers of gates, measurements, circuits and programs.

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Core/QuantumCircuit/KestalIRText.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumCircuit/QuantumGate/QubitLimit.h"
#include "Utils/CheckedLookup.h"

namespace Tavrin3 {

namespace KestalIR {

// Writes qubits as q[a],q[b], with no separator after the last one. It raises max_qubit to the
// largest index seen so the caller can size the header afterwards. An empty list writes nothing
// and leaves max_qubit unchanged.
void append_qubit_list(std::string& out, const Qubits& qubits, uint64_t& max_qubit)
{
    const char* sep = "";
    for (auto q : qubits) {
        out += sep;
        out += "q[";
        out += std::to_string(q);
        out += ']';
        max_qubit = std::max(max_qubit, q);
        sep = ",";
    }
}

// The qubit count comes from qubit_count_through applied to the largest index seen. The header can
// therefore only be built after the body has been written.
std::string header(uint64_t max_qubit, uint64_t cbit_count)
{
    return "QINIT " + std::to_string(qubit_count_through(max_qubit, "kestalir")) + "\nCREG " + std::to_string(cbit_count) + "\n";
}

} // namespace KestalIR

namespace {

// CP and RPHI gates are written under IR names that differ from their stored names. Every other
// gate is written with m_name unchanged.
const char* ir_gate_name(const QGate& gate)
{
    switch (gate.m_gate_type) {
    case CP_GATE:
        return "CR";
    case RPHI_GATE:
        return "RPhi";
    default:
        return gate.m_name.c_str();
    }
}

// The controls and adjoint state that a circuit's segments and runs lay on
// one stored operation.
struct OperationState {
    bool dagger = false;
    Qubits controls;

    bool operator==(const OperationState& other) const
    {
        return dagger == other.dagger && controls == other.controls;
    }
};

void write_operations(std::string& out, const QCircuit& circuit, size_t first, size_t last, bool reversed,
                      uint64_t& max_qubit, uint32_t precision)
{
    for (size_t k = first; k < last; ++k) {
        // When reversed, k still runs forward but i runs from last-1 down to first. For example,
        // first 2 and last 5 give 4, 3, 2. A nested circuit writes itself in full, with its own
        // blocks.
        const size_t i = reversed ? first + last - 1 - k : k;
        const auto& op = circuit.m_operations[i];
        if (const auto* gate = std::get_if<QGate>(&op))
            out += gate->ir_str(max_qubit, precision);
        else
            out += std::get<QCircuit>(op).ir_str(max_qubit, precision);
    }
}

// One CONTROL / DAGGER block over the operations first .. last-1. Inside a
// DAGGER block the operations go in the order before the adjoint was taken,
// since reading the block takes the adjoint of what it holds.
void write_block(std::string& out, const QCircuit& circuit, size_t first, size_t last,
                 const OperationState& state, uint64_t& max_qubit, uint32_t precision)
{
    if (!state.controls.empty()) {
        out += "CONTROL ";
        KestalIR::append_qubit_list(out, state.controls, max_qubit);
        out += '\n';
    }
    if (state.dagger)
        out += "DAGGER\n";
    // The dagger flag doubles as the reverse flag.
    write_operations(out, circuit, first, last, state.dagger, max_qubit, precision);
    if (state.dagger)
        out += "ENDDAGGER\n\n";
    if (!state.controls.empty())
        out += "ENDCONTROL\n\n";
}

// An else branch has no condition and yields empty text. Any other condition lists its bits as
// c[a],c[b].
std::string condition_text(const CBitConditionExpression& condition)
{
    std::string out;
    if (condition.m_is_else)
        return out;
    const char* sep = "";
    for (auto bit : condition.m_cbits) {
        out += sep;
        out += "c[" + std::to_string(bit) + "]";
        sep = ",";
    }
    return out;
}

const QProg& body_at(const QProg& prog, size_t position)
{
    // A branch or loop body must be a program. std::get throws std::bad_variant_access when the
    // operation at that position holds another type.
    return std::get<QProg>(Utils::vector_at(prog.m_operations, position));
}

} // namespace

std::string QGate::ir_str(uint64_t& max_qubit, uint32_t precision) const
{
    std::string out;
    if (!m_controls.empty()) {
        out += "CONTROL ";
        KestalIR::append_qubit_list(out, m_controls, max_qubit);
        out += '\n';
    }
    if (m_dagger)
        out += "DAGGER\n";
    out += ir_gate_name(*this);
    out += ' ';
    KestalIR::append_qubit_list(out, m_targets, max_qubit);
    if (!m_parameters.empty()) {
        out += ",(";
        const char* sep = "";
        for (double p : m_parameters) {
            out += sep;
            // Each parameter is written in fixed notation with precision decimals. For example,
            // precision 3 writes 1.5 as 1.500.
            out += fmt::format("{:.{}f}", p, precision);
            sep = ",";
        }
        out += ')';
    }
    out += '\n';
    if (m_dagger)
        out += "ENDDAGGER\n";
    if (!m_controls.empty())
        out += "ENDCONTROL\n";
    return out;
}

std::string QMeasure::ir_str(uint64_t& max_qubit, uint64_t& max_cbit) const
{
    // A measurement raises both counters, since the program header declares qubits and classical
    // bits.
    max_qubit = std::max(max_qubit, m_qubit);
    max_cbit = std::max(max_cbit, m_cbit);
    return "MEASURE q[" + std::to_string(m_qubit) + "],c[" + std::to_string(m_cbit) + "]\n";
}

std::string QCircuit::ir_str(uint64_t& max_qubit, uint32_t precision) const
{
    std::string out;
    const size_t n = m_operations.size();
    if (n == 0) {
        // Nothing to place the blocks around; the circuit's own controls and
        // adjoint state are still declared.
        write_block(out, *this, 0, 0, {is_dagger(0), control_qubits()}, max_qubit, precision);
        return out;
    }
    // Runs and segments normally cover the whole list and give one block; a
    // circuit extended after its adjoint or controls were taken gets one
    // block per stretch of operations that share their state.
    const std::vector<bool> marks = dagger_marks();
    std::vector<OperationState> states(n);
    for (size_t i = 0; i < n; ++i) {
        states[i].dagger = marks[i];
        append_controls_at(i, states[i].controls);
    }
    size_t first = 0;
    // i runs up to n so the last stretch is written. For example, states A A B give blocks [0,2)
    // and [2,3).
    for (size_t i = 1; i <= n; ++i) {
        if (i < n && states[i] == states[first])
            continue;
        write_block(out, *this, first, i, states[first], max_qubit, precision);
        first = i;
    }
    return out;
}

std::string QCircuit::kestalir(uint32_t precision) const
{
    uint64_t max_qubit = 0;
    const std::string body = ir_str(max_qubit, precision);
    // A circuit holds no measurements, yet its header still declares one classical bit.
    return KestalIR::header(max_qubit, 1) + body;
}

std::string QProg::ir_str(uint64_t& max_qubit, uint64_t& max_cbit, uint32_t precision) const
{
    std::string out;
    // A loop's body is operation 0. A loop without a body writes nothing, not even its condition.
    if (m_kind == kQWhileKind) {
        if (m_operations.empty())
            return out;
        out += "QWHILE " + (m_while_condition ? condition_text(*m_while_condition) : std::string()) + "\n";
        out += body_at(*this, 0).ir_str(max_qubit, max_cbit, precision);
        out += "QENDWHILE\n";
        return out;
    }
    if (m_kind == kQIfKind) {
        const auto branches = branch_exps();
        if (branches.empty())
            return out;
        // Branch j's body is operation j. The first branch opens with QIF even if it is marked as
        // an else branch, and later branches use QELSE or QELSEIF.
        for (size_t j = 0; j < branches.size(); ++j) {
            if (j == 0)
                out += "QIF " + condition_text(branches[j]) + "\n";
            else if (branches[j].m_is_else)
                out += "QELSE\n";
            else
                out += "QELSEIF " + condition_text(branches[j]) + "\n";
            out += body_at(*this, j).ir_str(max_qubit, max_cbit, precision);
        }
        out += "QENDIF\n";
        return out;
    }
    // For a plain program, the flattened list is written node by node. A Karus node leaves only a
    // comment line in the output and a warning on standard error.
    for (const auto& op : flatten().operations()) {
        std::visit(
            [&](const auto& node) {
                using T = std::decay_t<decltype(node)>;
                if constexpr (std::is_same_v<T, QGate> || std::is_same_v<T, QCircuit>) {
                    out += node.ir_str(max_qubit, precision);
                } else if constexpr (std::is_same_v<T, Karus>) {
                    out += "// Karus\n";
                    std::cerr << "Warrning: \n\t<Code Pos> QProg\n"
                                 "\t<Note> The QProg Node is Karus, it will not be show\n";
                } else if constexpr (std::is_same_v<T, QMeasure>) {
                    out += node.ir_str(max_qubit, max_cbit);
                } else {
                    // Nested programs take both counters and the precision.
                    out += node.ir_str(max_qubit, max_cbit, precision);
                }
            },
            op);
    }
    return out;
}

std::string QProg::kestalir(uint32_t precision) const
{
    uint64_t max_qubit = 0;
    uint64_t max_cbit = 0;
    const std::string body = ir_str(max_qubit, max_cbit, precision);
    // The classical bit count comes from cbit_count_through applied to the largest classical bit
    // measured, which is 0 when nothing is measured.
    return KestalIR::header(max_qubit, cbit_count_through(max_cbit, "kestalir")) + body;
}

} // namespace Tavrin3
