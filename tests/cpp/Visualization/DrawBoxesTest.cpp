/*
 * Tests the text boxes and wires that circuit pictures are built from, one glyph at a time. Every
 * box has a top, middle and bottom row plus a reported length, and expect_rows checks all four
 * against a Rows literal. Connection setters change which glyphs appear on a box's frame. Wires
 * grow by appending a box at a column and padding the gap with their own glyph. DrawPicture::merge
 * joins the bottom row of one wire with the top row of the next. The literals here are the
 * specification, so any change to a glyph or padding rule must be made in them too.
 */
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QProg.h"
#include "Visualization/DrawPicture.h"
#include "Visualization/DrawTextBoxes.h"

using namespace Tavrin3;

namespace {

// The expected form of one box. The length is checked apart from the rows because it need not
// match their byte size, since box-drawing glyphs take several bytes each. It need not match their
// width either: TimeSequenceLine reports 0 with one-column rows.
struct Rows {
    std::string top;
    std::string mid;
    std::string bot;
    int len;
};

// EXPECT rather than ASSERT, so a box that is wrong in several rows reports every mismatch in one
// run.
void expect_rows(const DrawBox& box, const Rows& rows)
{
    EXPECT_EQ(box.get_top_str(), rows.top);
    EXPECT_EQ(box.get_mid_str(), rows.mid);
    EXPECT_EQ(box.get_bot_str(), rows.bot);
    EXPECT_EQ(box.get_len(), rows.len);
}

} // namespace

TEST(DrawBoxes, FixedBoxes)
{
    expect_rows(MeasureFrom(), {" ┌─┐", "─┤M├", " └╥┘", 4});
    // The bit number goes in the bottom row, but the reported length stays 2 whether it has one,
    // two or three digits.
    expect_rows(MeasureTo(9), {"", "╩═", " 9", 2});
    expect_rows(MeasureTo(10), {"", "╩═", "10", 2});
    expect_rows(MeasureTo(123), {"", "╩═", "123", 2});
    expect_rows(MeasureLine("╫"), {"║", "╫", "║", 1});
    expect_rows(ControlLine(), {"│", "┼", "│", 1});
    expect_rows(BarrierBridgeLine(), {" ", " ", " ", 1});
    expect_rows(LayerLine(), {" ", " ", " ", 1});
    expect_rows(WrapLine(), {">", ">", ">", 1});
    expect_rows(TimeSequenceLine(), {":", ":", ":", 0});

    ControlQuBit dot;
    // Connecting a control dot puts a vertical bar above or below it in the dot's own column, with
    // the trailing space left as it is.
    expect_rows(dot, {"  ", "*─", "  ", 2});
    dot.set_top_connected();
    dot.set_bot_connected();
    expect_rows(dot, {"│ ", "*─", "│ ", 2});

    SwapFrom from;
    // A swap start is always joined downward and a swap end upward; the setters add only the other
    // side.
    expect_rows(from, {" ", "X", "│", 1});
    from.set_top_connected();
    expect_rows(from, {"│", "X", "│", 1});
    SwapTo to;
    expect_rows(to, {"│", "X", " ", 1});
    to.set_bot_connected();
    expect_rows(to, {"│", "X", "│", 1});

    // Boxes without connectors ignore connections.
    MeasureFrom measure;
    measure.set_top_connected();
    measure.set_bot_connected();
    expect_rows(measure, {" ┌─┐", "─┤M├", " └╥┘", 4});
}

TEST(DrawBoxes, TimeMarks)
{
    TimeSequenceLine seven;
    // The time is written in the top row. With more than one digit, the middle row is padded with
    // wire glyphs and the bottom row with spaces, so that 12 gives ":─" and ": " and a length of
    // 2.
    seven.set_time(7);
    expect_rows(seven, {"7", ":", ":", 1});
    TimeSequenceLine twelve;
    twelve.set_time(12);
    expect_rows(twelve, {"12", ":─", ": ", 2});
    TimeSequenceLine long_time;
    long_time.set_time(123);
    expect_rows(long_time, {"123", ":──", ":  ", 3});
}

TEST(DrawBoxes, OneWireFrameGrowsWithTheNameAndConnectsInTheMiddle)
{
    BoxOnQuWire h("H");
    expect_rows(h, {"┌─┐", "┤H├", "└─┘", 3});
    // Setting a connection twice is the same as setting it once.
    h.set_top_connected();
    h.set_bot_connected();
    h.set_top_connected();
    expect_rows(h, {"┌┴┐", "┤H├", "└┬┘", 3});

    BoxOnQuWire rx("RX");
    expect_rows(rx, {"┌──┐", "┤RX├", "└──┘", 4});
    rx.set_top_connected();
    rx.set_bot_connected();
    // The connector sits at inner column width/2, counted from 0: width 1 gives 0, width 2 ("RX")
    // gives 1, and width 7 ("ABCDEFG") gives 3 dashes on each side.
    expect_rows(rx, {"┌─┴┐", "┤RX├", "└─┬┘", 4});

    BoxOnQuWire seven("ABCDEFG");
    seven.set_top_connected();
    EXPECT_EQ(seven.get_top_str(), "┌───┴───┐");
    EXPECT_EQ(seven.get_len(), 9);

    BoxOnQuWire empty("");
    expect_rows(empty, {"┌┐", "┤├", "└┘", 2});
    // With no inner columns the connector takes the place of the closing corner, giving "┌┴".
    empty.set_top_connected();
    EXPECT_EQ(empty.get_top_str(), "┌┴");

    std::string row = "──";
    // The position counts glyphs, not bytes. "──" holds six bytes but only two glyphs, so position
    // 2 is past the end and the call throws.
    EXPECT_THROW(h.set_str_at(row, 2, "┬"), std::out_of_range);
}

TEST(DrawBoxes, MultiWireFramePartsLineUp)
{
    // Every part of a multi-wire frame is 9 columns wide: the 3-letter name plus two spaces on
    // each side plus the borders. This lets the parts stack into one frame, with the label at the
    // left of the middle row.
    const std::string name = "RXX";
    expect_rows(BoxMoreTopWire(name, "0"), {"┌───────┐", "┤0      ├", "│       │", 9});
    expect_rows(BoxMoreBotWire(name, "1"), {"│  RXX  │", "┤1      ├", "└───────┘", 9});
    expect_rows(BoxMoreOraBotWire(name, "2"), {"│       │", "┤2      ├", "└───────┘", 9});
    expect_rows(BoxMoreMidBWire(name, " "), {"│       │", "┤       ├", "│       │", 9});
    expect_rows(BoxMoreMidTWire(name, "3"), {"│  RXX  │", "┤3      ├", "│       │", 9});
    expect_rows(BoxMoreMidWire(name, " "), {"│       │", "┤  RXX  ├", "│       │", 9});
    // A longer label widens the middle row only.
    expect_rows(BoxMoreTopWire(name, "10"), {"┌───────┐", "┤10      ├", "│       │", 9});
}

TEST(DrawWires, AppendExtendsWithTheWireGlyph)
{
    QuantumWire quantum;
    quantum.set_name("ab", 2);
    // The wire "ab" (length 2) is padded with wire glyphs up to column 5, and the 3-wide box then
    // ends at 8. Top and bottom rows are padded with spaces.
    EXPECT_EQ(quantum.append(BoxOnQuWire("H"), 5), 8);
    EXPECT_EQ(quantum.get_len(), 8);
    EXPECT_EQ(quantum.get_top_str(), "     ┌─┐");
    EXPECT_EQ(quantum.get_mid_str(), "ab───┤H├");
    EXPECT_EQ(quantum.get_bot_str(), "     └─┘");

    ClassWire classical;
    classical.set_name("ab", 2);
    classical.append(BoxOnQuWire("H"), 5);
    // A classical wire pads the same gap with ═ instead of ─.
    EXPECT_EQ(classical.get_mid_str(), "ab═══┤H├");

    // A wire already past the column takes the box at its end.
    QuantumWire long_wire;
    long_wire.update_wire_len(8);
    // The return value is column plus box length (3 + 1 = 4), not the wire's new length, which is
    // 8 + 1 = 9.
    EXPECT_EQ(long_wire.append(ControlLine(), 3), 4);
    EXPECT_EQ(long_wire.get_len(), 9);
    EXPECT_EQ(long_wire.get_mid_str(), "────────┼");

    // A target no longer than the wire changes nothing; 11 adds two wire glyphs.
    long_wire.update_wire_len(9);
    EXPECT_EQ(long_wire.get_mid_str(), "────────┼");
    long_wire.update_wire_len(11);
    EXPECT_EQ(long_wire.get_mid_str(), "────────┼──");
    EXPECT_EQ(long_wire.get_len(), 11);
}

TEST(DrawWires, DrawLeavesOutAMergedBottomRow)
{
    QuantumWire plain;
    plain.set_name("q", 1);
    EXPECT_EQ(plain.draw(), " \nq\n \n");
    QuantumWire merged;
    merged.set_name("q", 1);
    merged.set_merged(true);
    // A merged wire leaves out its bottom row, because the next wire's top row carries the joined
    // result.
    EXPECT_EQ(merged.draw(), " \nq\n");
}

TEST(DrawWires, MergeJoinsNeighbouringRows)
{
    // merge writes the join of the two rows into its second argument. Spaces and "!" give way to
    // the other glyph, and corners that meet become tee or cross glyphs. Pairs with no rule, such
    // as "┘" over "└" or "!" over "┼", become "@".
    DrawPicture picture(QProg(), {{"all", 1}}, 0);
    struct Case {
        std::string upper;
        std::string lower;
        std::string joined;
    };
    const std::vector<Case> cases = {
        {"  ", "──", "──"},
        {"└─┘", "┌─┐", "├─┤"},
        {"┘", "└", "@"},
        {" │ ", "┌┴┐", "┌┴┐"},
        {"└┬┘", " │ ", "└┬┘"},
        {"╥", "║", "╥"},
        {"!", "!", "!"},
        {"!", " ", " "},
        {"!", "─", "─"},
        {"─", "!", "─"},
        {"─", "┐", "┬"},
        {"┘", "─", "┴"},
        {"└", "─", "┴"},
        {"┘", "┌", "┼"},
        {"└", "┐", "┼"},
        {">", ">", ">"},
        {":", " ", ":"},
        {"!", "┼", "@"},
        // The longer row's remainder is kept.
        {"  └╥┘", "  ", "  └╥┘"},
        {" ", "  ┌─┐", "  ┌─┐"},
    };
    for (const auto& c : cases) {
        // Copied because merge changes the row it is given.
        std::string lower = c.lower;
        picture.merge(c.upper, lower);
        EXPECT_EQ(lower, c.joined) << "'" << c.upper << "' over '" << c.lower << "'";
    }
}
