#pragma once
/// Text pictures of circuits and programs, drawn layer by layer.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"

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
    /// The picture text, starting with a line end; also appended to the file
    /// at `path` unless it is empty.
    virtual std::string present(const std::string& path) = 0;

protected:
    QProg prog;
    std::map<std::string, int32_t> layer_options;
    uint32_t line_width; ///< 0: never wrap
};

/// Picture with one row per layer of operations, operations side by side.
class DrawPicture : public AbstractDraw {
public:
    /// Picture of a program, layered by QProg::layers_of_operation under the options.
    DrawPicture(const QProg& prog, std::map<std::string, int32_t> layer_options, uint32_t line_width);
    /// Picture of a circuit, layered by QCircuit::layers_of_operation under the options.
    DrawPicture(const QCircuit& circuit, std::map<std::string, int32_t> layer_options, uint32_t line_width);

    /// Whether gate parameters follow gate names, with the decimals of the
    /// "precision" print option.
    void set_param_show(bool show) { param_show = show; }

    void init(std::vector<size_t>& qubits, std::vector<size_t>& cbits) override;
    void draw_by_layer() override;
    std::string present(const std::string& path) override;

private:
    std::vector<std::vector<QProgOperation>> layers;
    std::vector<std::string> wire_labels;
    std::vector<std::string> rows;
    bool param_show = false;
};

} // namespace Tavrin3
