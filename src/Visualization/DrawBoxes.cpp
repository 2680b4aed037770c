/*
 * Builds the glyph pieces of a text circuit picture and the wires that collect them. Each DrawBox
 * holds three rows (top, middle, bottom) and a column count len. len is kept apart from the string
 * sizes because a box-drawing glyph takes several bytes but only one column. A Wire is labelled
 * once with set_name and then grows left to right: append pads it with its own wire glyph up to a
 * requested column and copies in each box's three rows, and update_wire_len pads it to a shared
 * length. draw finally joins the rows, leaving out the bottom row once it has been merged into the
 * wire below.
 */
#include <string>

#include "Visualization/DrawBox.h"
#include "Visualization/DrawTextBoxes.h"

namespace Tavrin3 {

DrawBox::DrawBox(const std::string& top, const std::string& mid, const std::string& bot)
    : top_str(top), mid_str(mid), bot_str(bot)
{
}

Wire::Wire(const std::string& wire_char) : wire_char(wire_char) {}

// Adds one column: blanks above and below and the wire glyph in the middle, so the three rows keep
// the same width.
void Wire::extend_by_one()
{
    top_str += ' ';
    mid_str += wire_char;
    bot_str += ' ';
    ++len;
}

// Top and bottom get width blanks while the middle gets the label, so width must be the label's
// column count, not its byte count; "q_0:  |0>─" is 12 bytes but 10 columns.
void Wire::set_name(const std::string& label, size_t width)
{
    top_str.append(width, ' ');
    mid_str += label;
    bot_str.append(width, ' ');
    len = static_cast<int32_t>(width);
}

// Pads the wire to column, places the box there and returns the column just past it; with len 5,
// column 8 and a box of len 3, three wire glyphs are added, len ends at 11 and 11 is returned. A
// negative len skips the padding, and when len is already past column the box starts at len while
// the return value still counts from column.
int Wire::append(const DrawBox& box, int column)
{
    while (len >= 0 && len < column)
        extend_by_one();
    top_str += box.get_top_str();
    mid_str += box.get_mid_str();
    bot_str += box.get_bot_str();
    len += box.get_len();
    return column + box.get_len();
}

// A merged bottom row is left out because its content was folded into the top row of the wire
// drawn after this one.
std::string Wire::draw()
{
    top_str += '\n';
    mid_str += '\n';
    std::string out = top_str + mid_str;
    if (!bot_merged) {
        bot_str += '\n';
        out += bot_str;
    }
    return out;
}

// Pads up to length with wire glyphs and then sets len to exactly length; a wire that is already
// longer keeps its strings as they are.
void Wire::update_wire_len(int length)
{
    while (len < length)
        extend_by_one();
    len = length;
}

} // namespace Tavrin3

namespace {

std::string repeated(const std::string& glyph, int count)
{
    std::string out;
    for (int k = 0; k < count; ++k)
        out += glyph;
    return out;
}

std::string blanks(int count)
{
    // Negative counts give an empty string.
    return std::string(static_cast<size_t>(count < 0 ? 0 : count), ' ');
}

int name_length(const std::string& name)
{
    // Byte count of the name; the fill widths below are computed from it.
    return static_cast<int>(name.size());
}

// Middle row fill of the multi-wire parts: the label, then n + 3 blanks.
std::string label_fill(const char* label, int n)
{
    // For a one-column label this is n + 4 columns, the interior of the n + 6 wide multi-wire
    // boxes; name "RXX" with label "0" gives "0" followed by six blanks.
    return std::string(label) + blanks(n + 3);
}

} // namespace

MeasureFrom::MeasureFrom() : DrawBox(" ┌─┐", "─┤M├", " └╥┘") {}

// Pads one-digit classical bit numbers to two columns, so cbit 3 gives " 3" and cbit 12 gives
// "12".
MeasureTo::MeasureTo(int cbit) : DrawBox("", "╩═", (cbit < 10 ? " " : "") + std::to_string(cbit)) {}

MeasureLine::MeasureLine(const std::string& mid) : DrawBox("║", mid, "║") {}

ControlQuBit::ControlQuBit() : DrawBox("  ", "*─", "  ") {}

// The connected rows put the vertical bar in the first column, directly over the dot.
void ControlQuBit::set_top_connected()
{
    top_str = "│ ";
}

void ControlQuBit::set_bot_connected()
{
    bot_str = "│ ";
}

BarrierLine::BarrierLine() : DrawBox("!", "!", "!") {}

void BarrierLine::set_top_connected()
{
    top_str = "!";
}

void BarrierLine::set_bot_connected()
{
    bot_str = "!";
}

ControlLine::ControlLine() : DrawBox("│", "┼", "│") {}

BarrierBridgeLine::BarrierBridgeLine() : DrawBox(" ", " ", " ") {}

SwapFrom::SwapFrom() : DrawBox(" ", "X", "│") {}

void SwapFrom::set_top_connected()
{
    top_str = "│";
}

void SwapFrom::set_bot_connected()
{
    bot_str = "│";
}

SwapTo::SwapTo() : DrawBox("│", "X", " ") {}

void SwapTo::set_top_connected()
{
    top_str = "│";
}

void SwapTo::set_bot_connected()
{
    bot_str = "│";
}

LayerLine::LayerLine() : DrawBox(" ", " ", " ") {}

WrapLine::WrapLine() : DrawBox(">", ">", ">") {}

TimeSequenceLine::TimeSequenceLine() : DrawBox(":", ":", ":") {}

// Widens the marker to the digit count of time: time 12 gives top "12", len 2, middle ":─" and
// bottom ": ", with one extra column per digit after the first.
void TimeSequenceLine::set_time(int time)
{
    top_str = std::to_string(time);
    len = static_cast<int32_t>(top_str.size());
    for (int32_t k = 1; k < len; ++k) {
        mid_str += "─";
        bot_str += ' ';
    }
}

BoxOnQuWire::BoxOnQuWire(const std::string& name)
    : BoxOnWire("┌%s┐", "┤%s├", "└%s┘", "─"), gate_name(name)
{
    const int n = name_length(name);
    // The last argument, n + 2, matches the name plus one side glyph on each side of the
    // templates.
    fill_rows(repeated(fill_str, n), name, repeated(fill_str, n), n + 2);
}

void BoxOnQuWire::set_top_connected()
{
    // Places the connector at the box's middle column, len / 2, which is also where the placement
    // code puts dots and control lines.
    set_str_at(top_str, len / 2, up_connector);
}

void BoxOnQuWire::set_bot_connected()
{
    set_str_at(bot_str, len / 2, down_connector);
}

// The multi-wire boxes are all n + 6 columns wide and differ only in which rows carry a frame edge
// or the name; this piece draws the top edge and leaves its bottom row blank.
BoxMoreTopWire::BoxMoreTopWire(const std::string& name, const char* label)
    : BoxTopWire("┌%s┐", "┤%s├", "│%s│", "─"), gate_name(name)
{
    const int n = name_length(name);
    fill_rows(repeated(fill_str, n + 4), label_fill(label, n), blanks(n + 4), n + 6);
}

BoxMoreBotWire::BoxMoreBotWire(const std::string& name, const char* label)
    : BoxBotWire("│%s│", "┤%s├", "└%s┘", "─"), gate_name(name)
{
    const int n = name_length(name);
    // The name goes in the top row, so in a two-wire frame it shows between the two wires.
    fill_rows("  " + name + "  ", label_fill(label, n), repeated(fill_str, n + 4), n + 6);
}

BoxMoreOraBotWire::BoxMoreOraBotWire(const std::string& name, const char* label)
    : BoxBotOraWire("│%s│", "┤%s├", "└%s┘", "─"), gate_name(name)
{
    const int n = name_length(name);
    // The top row is blank because the name is shown on another piece of the frame.
    fill_rows(blanks(n + 4), label_fill(label, n), repeated(fill_str, n + 4), n + 6);
}

BoxMoreMidBWire::BoxMoreMidBWire(const std::string& name, const char* label)
    : BoxMidBotWire("│%s│", "┤%s├", "│%s│", "─"), gate_name(name)
{
    const int n = name_length(name);
    fill_rows(blanks(n + 4), label_fill(label, n), blanks(n + 4), n + 6);
}

BoxMoreMidTWire::BoxMoreMidTWire(const std::string& name, const char* label)
    : BoxMidTopWire("│%s│", "┤%s├", "│%s│", "─"), gate_name(name)
{
    const int n = name_length(name);
    // The name goes in the top row; as the centre of an even-count frame it therefore sits between
    // the two middle wires.
    fill_rows("  " + name + "  ", label_fill(label, n), blanks(n + 4), n + 6);
}

BoxMoreMidWire::BoxMoreMidWire(const std::string& name, const char* label)
    : BoxMidWire("│%s│", "┤%s├", "│%s│", "─"), gate_name(name)
{
    const int n = name_length(name);
    // The name goes in the middle row after the label: label, one blank, name and two blanks make
    // n + 4 columns for a one-column label.
    fill_rows(blanks(n + 4), std::string(label) + " " + name + "  ", blanks(n + 4), n + 6);
}

QuantumWire::QuantumWire() : Wire("─") {}

ClassWire::ClassWire() : Wire("═") {}
