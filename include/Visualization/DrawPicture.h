#pragma once
/// Text pictures of circuits and programs: one wire per used qubit and one
/// classical wire, filled layer by layer with gate frames, control dots,
/// connectors and measurement marks, wrapped at a line width.

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Visualization/DrawBox.h"

namespace Tavrin3 {

/// A picture of one program: made, initialised with its wires, drawn once and presented.
class AbstractDraw {
public:
    AbstractDraw(const QProg& prog, std::map<std::string, int32_t> layer_options, uint32_t line_width);
    virtual ~AbstractDraw() = default;

    /// Makes one wire per listed qubit and the classical wire.
    virtual void init(std::vector<size_t>& qubits, std::vector<size_t>& cbits) = 0;
    /// Draws every layer onto the wires.
    virtual void draw_by_layer() = 0;
    /// The picture text, starting with a line end; also written to the
    /// picture file at `path` unless it is empty.
    virtual std::string present(const std::string& path) = 0;

    QProg prog;
    std::map<std::string, int32_t> layer_options;
    uint32_t line_width; ///< 0: never wrap
};

/// Wire pieces keyed by qubit (or 0 for the classical register); a wrapped
/// picture holds one piece per printed line, the last one being drawn into.
using WireMap = std::map<int, std::vector<std::shared_ptr<Wire>>>;

/// Picture of a circuit or program. The stream operators make one, call
/// set_param_show, init, draw_by_layer and present once each, in this order.
class DrawPicture : public AbstractDraw {
public:
    /// Picture of a program, in the layers QProg::layers_of_operation gives.
    DrawPicture(const QProg& prog, std::map<std::string, int32_t> layer_options, uint32_t line_width);
    /// Picture of a circuit; each layer is split further so that operations
    /// sharing a layer never overlap vertically.
    DrawPicture(const QCircuit& circuit, std::map<std::string, int32_t> layer_options, uint32_t line_width);

    /// Whether gate names carry their parameters (with the decimals of the
    /// "precision" print option) and adjoint gates the suffix ".dag".
    void set_param_show(bool show) { param_show = show; }
    /// Stored only; the picture is always UTF-8.
    void set_draw_encoding(std::string encoding) { draw_encoding = std::move(encoding); }

    /// Makes one wire per listed qubit (a repeated qubit keeps its first wire;
    /// an empty list gives the wire of qubit 0) and the classical wire. The
    /// classical-bit list is not read.
    void init(std::vector<size_t>& qubits, std::vector<size_t>& cbits) override;
    /// Draws every layer, closes each with a blank column, wraps where the
    /// line passes the line width (never within the last three layers) and
    /// joins the wires. Throws std::invalid_argument "Unknown QProgNodeType"
    /// for an operation without a value.
    void draw_by_layer() override;
    /// The picture text; with a non-empty path also written to the
    /// process-wide picture file (see WriteQCircuitTextFile).
    std::string present(const std::string& path) override;

    /// Splits every layer into passes whose operations' qubit ranges do not
    /// take in each other's qubits.
    void again_layer();
    /// Whether some qubit lies in some span [span[0], span[1]].
    bool has_overlap(std::vector<size_t>& qubits, std::vector<std::vector<size_t>>& spans);

    // Placement of one operation's boxes on the last pieces of its wires.
    // Every qubit named must have a wire (std::out_of_range otherwise).

    /// One target with any number of controls; "BARRIER" draws barrier marks instead.
    void append_single_gate(std::string name, std::vector<size_t>& targets, std::vector<size_t>& controls);
    /// Frame on `target`, control dots on the other qubits and the controls.
    void append_ctrl_gate(std::string name, int target, std::vector<size_t>& other_qubits,
                          std::vector<size_t>& controls);
    /// Swap ends on the first and last target, control dots on the controls.
    void append_swap_gate(std::string name, std::vector<size_t>& targets, std::vector<size_t>& controls);
    /// One frame over the span of a two-qubit gate, each wire labelled by its position.
    void append_double_gate(std::string name, std::vector<size_t>& qubits);
    /// One frame over the span of an oracle or nested circuit.
    void append_oracle_gate(std::string name, std::vector<size_t>& qubits);
    /// A column of "!" marks on the qubits; the second list is not read.
    void append_barrier_gate(std::string name, std::vector<size_t>& qubits, std::vector<size_t>& unused);
    /// Measurement frame on the qubit, the double line down to the classical wire.
    void appendMeasure(QMeasure& measure);
    /// A vertical connector on the wires of qubits first .. last-1.
    void append_ctrl_line(int first, int last, int column);
    /// A blank column on the wires of qubits first .. last-1.
    void append_barrier_line(int first, int last, int column);
    /// Adds the parameters and ".dag" to a gate's name.
    void append_gate_param(std::string& name, QProgOperation& gate);

    /// Connects a box to the vertical line by its qubit's place in the sorted list.
    void set_connect_direction(const int& qubit, const std::vector<int>& sorted_qubits, DrawBox& box);
    /// Largest length among the last pieces in [first, last); -1 for an empty range.
    int getMaxQuWireLength(WireMap::iterator first, WireMap::iterator last);
    /// Sorts both lists, then returns the elements of a not in b (multiset difference).
    std::vector<size_t> get_qvec_difference(std::vector<size_t>& a, std::vector<size_t>& b);
    bool is_qubit_in_vec(int qubit, const std::vector<size_t>& qubits);

    /// Extends every quantum wire's last piece to the longest one.
    void updateTextPicLen();
    /// A blank column after the longest quantum wire, on every quantum wire.
    void append_layer_line();
    /// A column of ">" after the longest quantum wire, on every quantum wire.
    void append_wrap_line();
    /// A column of time marks, `time_sequence` written above the first wire.
    void append_time_sequence_line();
    /// Starts a new line of wire pieces when the current one is wider than the line width.
    void auto_wrap();
    /// Joins each wire's bottom row with the next wire's top row, line by line.
    void mergeLine();
    /// Joins the rows `upper` and `lower` column by column into `lower`; "@"
    /// marks two glyphs that have no join.
    void merge(const std::string& upper, std::string& lower);

    WireMap quantum_wires;
    WireMap class_wires; ///< one entry, key 0
    int32_t max_wire_length = 0;
    int32_t time_sequence = 0;
    std::vector<std::vector<QProgOperation>> layers;
    bool param_show = false;
    std::string draw_encoding = "gbk";

private:
    Wire& quantum_wire(int qubit);
    Wire& class_wire();
    /// Largest length among the wires of qubits low .. high; -1 if none.
    int span_column(int low, int high);
    void append_separator(const DrawBox& box);
    void append_frame(const std::string& name, std::vector<size_t>& qubits, bool oracle);
};

/// Visitor of one operation by its kind; the picture's handlers and the
/// qubit collector derive from it.
template <class Operation>
class AbstractHandleNodes {
public:
    virtual void handle_measure_node(Operation op) = 0;
    virtual void handle_gate_node(Operation op) = 0;
    virtual void handle_circuit_node(Operation op) = 0;
    virtual void handle_prog_node(Operation op) = 0;
    /// Calls the handler of the kind: 0 gate, 1 circuit, 3 measurement,
    /// 4 program; other kinds (2 is a Kraus operation) are ignored.
    virtual void handle_node(int kind, Operation op)
    {
        switch (kind) {
        case 0:
            handle_gate_node(op);
            break;
        case 1:
            handle_circuit_node(op);
            break;
        case 3:
            handle_measure_node(op);
            break;
        case 4:
            handle_prog_node(op);
            break;
        default:
            break;
        }
    }

protected:
    ~AbstractHandleNodes() = default;
};

/// Places each operation it is handed on the picture.
class DrawByLayer : public AbstractHandleNodes<QProgOperation&> {
public:
    explicit DrawByLayer(DrawPicture* picture) : picture(picture) {}
    virtual ~DrawByLayer() = default;

    void handle_measure_node(QProgOperation& op) override;
    void handle_gate_node(QProgOperation& op) override;
    void handle_circuit_node(QProgOperation& op) override;
    void handle_prog_node(QProgOperation& op) override;

    DrawPicture* picture; ///< not owned
};

/// Collects the qubits of the operations it is handed, repeats kept.
class GetUsedQubits : public AbstractHandleNodes<QProgOperation&> {
public:
    explicit GetUsedQubits(std::vector<size_t>& used_qubits) : used_qubits(used_qubits) {}
    virtual ~GetUsedQubits() = default;

    void handle_measure_node(QProgOperation& op) override;
    void handle_gate_node(QProgOperation& op) override;
    void handle_circuit_node(QProgOperation& op) override;
    /// Also writes the line "handle_prog_node" to standard output.
    void handle_prog_node(QProgOperation& op) override;

    std::vector<size_t>& used_qubits;
};

/// The picture file: opened (truncated) on the path of the first picture
/// written with a path, kept for the rest of the process. Pictures after the
/// first are preceded by a banner that closes the one before.
class WriteQCircuitTextFile {
public:
    /// A writer of its own on `path`; pictures go through get_instance.
    explicit WriteQCircuitTextFile(const std::string& path);
    /// The process-wide writer, made on the first call's path; later paths are ignored.
    static WriteQCircuitTextFile& get_instance(const std::string& path);
    /// Appends a picture. A file that could not be opened is reported on
    /// standard error at every call; nothing is thrown.
    /// Not safe to call from two threads at once.
    void write(const std::string& text);

    std::ofstream out;
    int32_t picture_count = 0;
    std::string path;
};

} // namespace Tavrin3
