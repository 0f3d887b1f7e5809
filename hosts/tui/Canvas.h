// A grid of character cells with attributes: the terminal host paints the
// widget into it, and only the final copy to the screen knows ncurses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lq::tui {

// Cell attributes; a host maps them to its terminal's.
enum Attribute : std::uint8_t {
  AttrNone = 0,
  AttrBold = 1,
  AttrDim = 2,
  AttrReverse = 4,
  AttrUnderline = 8,
};

struct Cell {
  char32_t glyph = U' ';
  std::uint8_t attributes = AttrNone;
  bool continuation = false;  // the right half of a double-width glyph
};

// Display width of one code point in terminal columns (0 for combining marks).
int glyphWidth(char32_t glyph);
// The code points of UTF-8 text; malformed bytes become U+FFFD.
std::u32string decodeUtf8(std::string_view text);
std::string encodeUtf8(char32_t glyph);
// Display width of UTF-8 text.
int displayWidth(std::string_view text);
// `text` cut to `width` columns, ending in "…" when something was left out.
std::string truncated(std::string_view text, int width);
// `text` broken into lines of at most `width` columns at spaces; a word wider
// than a line is broken inside.
std::vector<std::string> wrapped(std::string_view text, int width);

class Canvas {
 public:
  Canvas(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const Cell& at(int row, int column) const { return cells_[index(row, column)]; }

  // Writes `text` from (row, column), clipped to `maxWidth` columns and to the
  // canvas; answers the columns used. A double-width glyph that would straddle
  // the limit is left out.
  int put(int row, int column, std::string_view text, std::uint8_t attributes = AttrNone, int maxWidth = -1);
  int put(int row, int column, std::u32string_view text, std::uint8_t attributes = AttrNone, int maxWidth = -1);
  // Fills `width` columns with `glyph`.
  void fill(int row, int column, int width, char32_t glyph, std::uint8_t attributes = AttrNone);
  // Adds attributes to the cells of a span without changing their glyphs.
  void addAttributes(int row, int column, int width, std::uint8_t attributes);

  // The rows as text, trailing blanks removed (what a screen capture shows).
  std::vector<std::string> textLines() const;

 private:
  Cell* cell(int row, int column);
  int rows_;
  int columns_;
  std::vector<Cell> cells_;
  // Row-major, in size_t so that no product of ints can overflow first; the
  // row and column are inside the canvas.
  std::size_t index(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) + static_cast<std::size_t>(column);
  }
};

}  // namespace lq::tui
