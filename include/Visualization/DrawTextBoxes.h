#pragma once
/// The concrete boxes and wires of the text picture. They live outside the
/// library namespace, as the drawing's own vocabulary; only the drawing and
/// its tests include this header.

#include <cstdint>
#include <string>

#include "Visualization/DrawBox.h"

/// Measured qubit's frame; its double line leaves in column 2.
class MeasureFrom : public Tavrin3::DrawBox {
public:
    MeasureFrom();
    int get_len() const override { return 4; }
};

/// End of a measurement on the classical wire, the bit's number below it.
class MeasureTo : public Tavrin3::DrawBox {
public:
    explicit MeasureTo(int cbit);
    int get_len() const override { return 2; }
};

/// The measurement's double line crossing a wire; `mid` is the crossing glyph.
class MeasureLine : public Tavrin3::DrawBox {
public:
    explicit MeasureLine(const std::string& mid);
    int get_len() const override { return 1; }
};

/// A control dot.
class ControlQuBit : public Tavrin3::DrawBox {
public:
    ControlQuBit();
    int get_len() const override { return 2; }
    void set_top_connected() override;
    void set_bot_connected() override;
};

/// A barrier mark on one wire.
class BarrierLine : public Tavrin3::DrawBox {
public:
    BarrierLine();
    int get_len() const override { return 1; }
    void set_top_connected() override;
    void set_bot_connected() override;
};

/// The vertical connector crossing a wire between a control and its target.
class ControlLine : public Tavrin3::DrawBox {
public:
    ControlLine();
    int get_len() const override { return 1; }
};

/// Blank column on a wire between two parts of a barrier.
class BarrierBridgeLine : public Tavrin3::DrawBox {
public:
    BarrierBridgeLine();
    int get_len() const override { return 1; }
};

/// Lower end of a swap.
class SwapTo : public Tavrin3::DrawBox {
public:
    SwapTo();
    int get_len() const override { return 1; }
    void set_top_connected() override;
    void set_bot_connected() override;
};

/// Upper end of a swap.
class SwapFrom : public Tavrin3::DrawBox {
public:
    SwapFrom();
    int get_len() const override { return 1; }
    void set_top_connected() override;
    void set_bot_connected() override;
};

/// The blank column after each layer.
class LayerLine : public Tavrin3::DrawBox {
public:
    LayerLine();
    int get_len() const override { return 1; }
};

/// The column of ">" where a long picture is wrapped.
class WrapLine : public Tavrin3::DrawBox {
public:
    WrapLine();
    int get_len() const override { return 1; }
};

/// A column of time marks; `set_time` writes a time above it.
class TimeSequenceLine : public Tavrin3::DrawBox {
public:
    TimeSequenceLine();
    int get_len() const override { return len; }
    /// The time becomes the top row; the box widens to its number of digits.
    void set_time(int time);

    int32_t len = 0;
};

/// Frame made from three row templates, each holding one "%s" that the
/// subclass fills from a gate name. `Kind` only tells the frame parts apart.
template <int Kind>
class TemplateBox : public Tavrin3::DrawBox {
public:
    TemplateBox(const std::string& top, const std::string& mid, const std::string& bot, const std::string& fill)
        : DrawBox(top, mid, bot), fill_str(fill)
    {
    }
    int get_len() const override { return len; }
    /// Writes `glyph` over the three-byte character at `column` of `row`;
    /// throws std::out_of_range past the row's end.
    virtual void set_str_at(std::string& row, int column, const std::string& glyph)
    {
        for (size_t k = 0; k < glyph.size(); ++k)
            row.at(3 * static_cast<size_t>(column) + k) = glyph[k];
    }

    std::string fill_str;
    int32_t len = 0;

protected:
    /// Replaces the "%s" of each row by its fill and sets the width.
    void fill_rows(const std::string& top, const std::string& mid, const std::string& bot, int32_t width);
};

template <int Kind>
void TemplateBox<Kind>::fill_rows(const std::string& top, const std::string& mid, const std::string& bot, int32_t width)
{
    auto filled = [](const std::string& row, const std::string& fill) {
        std::string out = row;
        const auto at = out.find("%s");
        if (at != std::string::npos)
            out.replace(at, 2, fill);
        return out;
    };
    top_str = filled(top_str, top);
    mid_str = filled(mid_str, mid);
    bot_str = filled(bot_str, bot);
    len = width;
}

using BoxOnWire = TemplateBox<0>;
using BoxTopWire = TemplateBox<1>;
using BoxBotWire = TemplateBox<2>;
using BoxBotOraWire = TemplateBox<3>;
using BoxMidBotWire = TemplateBox<4>;
using BoxMidTopWire = TemplateBox<5>;
using BoxMidWire = TemplateBox<6>;

/// Whole frame of a one-wire gate: "┌─┐", "┤H├", "└─┘".
class BoxOnQuWire : public BoxOnWire {
public:
    explicit BoxOnQuWire(const std::string& name);
    void set_top_connected() override;
    void set_bot_connected() override;

    std::string up_connector = "┴";
    std::string down_connector = "┬";
    const std::string& gate_name;
};

// Parts of a frame over several wires, all n + 6 columns wide for a name of
// n characters; `label` is the wire's position in the gate's qubit list.

/// Top of the frame.
class BoxMoreTopWire : public BoxTopWire {
public:
    BoxMoreTopWire(const std::string& name, const char* label);
    const std::string& gate_name;
};

/// Bottom of the frame, the name in its top row.
class BoxMoreBotWire : public BoxBotWire {
public:
    BoxMoreBotWire(const std::string& name, const char* label);
    const std::string& gate_name;
};

/// Bottom of the frame, without the name.
class BoxMoreOraBotWire : public BoxBotOraWire {
public:
    BoxMoreOraBotWire(const std::string& name, const char* label);
    const std::string& gate_name;
};

/// Inner part of the frame, without the name.
class BoxMoreMidBWire : public BoxMidBotWire {
public:
    BoxMoreMidBWire(const std::string& name, const char* label);
    const std::string& gate_name;
};

/// Inner part of the frame, the name in its top row.
class BoxMoreMidTWire : public BoxMidTopWire {
public:
    BoxMoreMidTWire(const std::string& name, const char* label);
    const std::string& gate_name;
};

/// Inner part of the frame, the name in its middle row.
class BoxMoreMidWire : public BoxMidWire {
public:
    BoxMoreMidWire(const std::string& name, const char* label);
    const std::string& gate_name;
};

/// A qubit's wire, extended with "─".
class QuantumWire : public Tavrin3::Wire {
public:
    QuantumWire();
};

/// The classical register's wire, extended with "═".
class ClassWire : public Tavrin3::Wire {
public:
    ClassWire();
};
