#pragma once
/// The two building blocks of a text picture: a box (three rows of text with a
/// width) and a wire (one three-row band of the picture that grows to the right).
///
/// Rows are UTF-8; every character of a row takes one column. Box-drawing
/// glyphs are three bytes, blanks and marks one byte.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Tavrin3 {

/// A piece of all three rows of a wire: a gate frame, a control dot, a
/// connector, a measurement mark, a separator column.
class DrawBox {
public:
    DrawBox(const std::string& top, const std::string& mid, const std::string& bot);
    virtual ~DrawBox() = default;

    virtual const std::string& get_top_str() const { return top_str; }
    virtual const std::string& get_mid_str() const { return mid_str; }
    virtual const std::string& get_bot_str() const { return bot_str; }
    /// Marks that a vertical line leaves the box through its top row.
    virtual void set_top_connected() {}
    /// Marks that a vertical line leaves the box through its bottom row.
    virtual void set_bot_connected() {}
    /// Width of the box in columns.
    virtual int get_len() const = 0;

    std::string top_str;
    std::string mid_str;
    std::string bot_str;
};

/// One band of the picture, belonging to one qubit or to the classical
/// register. A wrapped picture holds one wire per printed line.
class Wire {
public:
    /// `wire_char` is the glyph that extends the middle row.
    explicit Wire(const std::string& wire_char);
    virtual ~Wire() = default;

    /// Starts the empty wire with its label: `width` blanks above and below,
    /// the label in the middle; `width` is the label's width in columns.
    virtual void set_name(const std::string& label, size_t width);
    /// Extends the wire up to `column` (when shorter), then appends the box's
    /// rows; returns column + the box's width.
    virtual int append(const DrawBox& box, int column);
    virtual int get_len() const { return len; }
    /// The printed wire: top and middle row and, unless merged into the next
    /// wire, the bottom row, each ending in a newline. The newlines stay in
    /// the stored rows, so a wire is drawn once.
    virtual std::string draw();
    /// Extends the wire up to `length` columns.
    virtual void update_wire_len(int length);
    /// Marks whether the bottom row has been folded into the next wire's top row.
    virtual void set_merged(bool merged) { bot_merged = merged; }
    virtual std::string& get_top_str() { return top_str; }
    virtual std::string& get_mid_str() { return mid_str; }
    virtual std::string& get_bot_str() { return bot_str; }

    std::string wire_char;
    std::string top_str;
    std::string mid_str;
    std::string bot_str;
    int32_t len = 0;
    bool bot_merged = false;

private:
    void extend_by_one();
};

} // namespace Tavrin3
