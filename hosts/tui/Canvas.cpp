// Implements the terminal host's cell grid and the UTF-8 and width helpers it paints with.
#include "hosts/tui/Canvas.h"

#include <algorithm>
#include <cwchar>

namespace lq::tui {

// Text ----------------------------------------------------------------------

int glyphWidth(char32_t glyph) {
  // Control characters and ASCII are settled here without asking wcwidth, whose answer depends on
  // the locale.
  if (glyph < 0x20 || glyph == 0x7F) return 0;
  if (glyph < 0x7F) return 1;
  int width = ::wcwidth(static_cast<wchar_t>(glyph));
  // A locale that cannot tell still gives the glyph one column, so the layout holds.
  return width < 0 ? 1 : width;
}

std::u32string decodeUtf8(std::string_view text) {
  std::u32string out;
  // Each byte yields at most one code point, so the byte count is enough room.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte's high bits tell the length of the sequence: 110 for two bytes, 1110 for
    // three, 11110 for four. Zero marks a byte that cannot start one, such as a stray continuation
    // byte.
    int length = byte < 0x80 ? 1 : (byte >> 5) == 0x6 ? 2 : (byte >> 4) == 0xE ? 3 : (byte >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + static_cast<std::size_t>(length) > text.size()) {
      out.push_back(U'\uFFFD');
      ++i;
      continue;
    }
    // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3
    // and 4. For C3 A9 that is 3, and the loop makes it (3 << 6) | 0x29 = 0xE9, "é".
    char32_t glyph = length == 1 ? byte : byte & (0x7F >> length);
    bool valid = true;
    for (int k = 1; k < length; ++k) {
      auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next >> 6) != 0x2) valid = false;
      glyph = (glyph << 6) | (next & 0x3F);
    }
    out.push_back(valid ? glyph : U'\uFFFD');
    // A broken sequence costs one byte, so a good character right after it is not swallowed: C3 41
    // becomes U+FFFD and "A".
    i += valid ? static_cast<std::size_t>(length) : 1;
  }
  return out;
}

// Splits the code point into groups of six bits from the low end, behind a lead byte that tells
// the length: U+20AC becomes E2 82 AC.
std::string encodeUtf8(char32_t glyph) {
  std::string out;
  if (glyph < 0x80) {
    out.push_back(static_cast<char>(glyph));
  } else if (glyph < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (glyph >> 6)));
    out.push_back(static_cast<char>(0x80 | (glyph & 0x3F)));
  } else if (glyph < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (glyph >> 12)));
    out.push_back(static_cast<char>(0x80 | ((glyph >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (glyph & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (glyph >> 18)));
    out.push_back(static_cast<char>(0x80 | ((glyph >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((glyph >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (glyph & 0x3F)));
  }
  return out;
}

int displayWidth(std::string_view text) {
  int width = 0;
  for (char32_t glyph : decodeUtf8(text)) width += glyphWidth(glyph);
  return width;
}

// Works in columns, not bytes: "Groceries" at width 6 gives "Groce…". At width 1 nothing but the
// ellipsis remains.
std::string truncated(std::string_view text, int width) {
  if (displayWidth(text) <= width) return std::string(text);
  if (width <= 0) return {};
  std::string out;
  int used = 0;
  for (char32_t glyph : decodeUtf8(text)) {
    int glyphColumns = glyphWidth(glyph);
    if (used + glyphColumns > width - 1) break;  // one column for the ellipsis
    out += encodeUtf8(glyph);
    used += glyphColumns;
  }
  // No space before the ellipsis: it shows that the text goes on.
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out + "…";
}

// Fills lines greedily, and runs of spaces count as one break. At width 7, "pay the rent" gives
// "pay the" (3 + 1 + 3 columns) and "rent", since 7 + 1 + 4 is too wide.
std::vector<std::string> wrapped(std::string_view text, int width) {
  std::vector<std::string> lines;
  if (width <= 0) return lines;
  std::string line;
  int lineColumns = 0;
  std::u32string glyphs = decodeUtf8(text);
  for (std::size_t i = 0; i < glyphs.size();) {
    if (glyphs[i] == U' ') {
      ++i;
      continue;
    }
    std::size_t end = glyphs.find(U' ', i);
    if (end == std::u32string::npos) end = glyphs.size();
    std::u32string_view word(glyphs.data() + i, end - i);
    int wordColumns = 0;
    for (char32_t glyph : word) wordColumns += glyphWidth(glyph);
    i = end;
    if (lineColumns > 0 && lineColumns + 1 + wordColumns <= width) {
      line += ' ';
      for (char32_t glyph : word) line += encodeUtf8(glyph);
      lineColumns += 1 + wordColumns;
      continue;
    }
    if (lineColumns > 0) lines.push_back(line);
    line.clear();
    lineColumns = 0;
    // Serves a word that fits a fresh line as well as one that must be broken. At width 3,
    // "abcdefgh" pushes "abc" and "def" and leaves "gh" open, so the next word may still join it.
    for (char32_t glyph : word) {
      int glyphColumns = glyphWidth(glyph);
      if (lineColumns > 0 && lineColumns + glyphColumns > width) {
        lines.push_back(line);
        line.clear();
        lineColumns = 0;
      }
      line += encodeUtf8(glyph);
      lineColumns += glyphColumns;
    }
  }
  if (lineColumns > 0) lines.push_back(line);
  return lines;
}

// Canvas --------------------------------------------------------------------

Canvas::Canvas(int rows, int columns)
    : rows_(std::max(0, rows)), columns_(std::max(0, columns)), cells_(static_cast<std::size_t>(rows_ * columns_)) {}

// Null outside the grid lets the painting methods clip cell by cell; each caller must test the
// pointer.
Cell* Canvas::cell(int row, int column) {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return nullptr;
  return &cells_[index(row, column)];
}

int Canvas::put(int row, int column, std::string_view text, std::uint8_t attributes, int maxWidth) {
  return put(row, column, decodeUtf8(text), attributes, maxWidth);
}

int Canvas::put(int row, int column, std::u32string_view text, std::uint8_t attributes, int maxWidth) {
  // The tighter of the two limits holds: on 80 columns, starting at 70 with a maxWidth of 20
  // leaves 10. A start beyond the right edge leaves nothing, and the answer is 0.
  int limit = maxWidth < 0 ? columns_ - column : std::min(maxWidth, columns_ - column);
  int used = 0;
  for (char32_t glyph : text) {
    int width = glyphWidth(glyph);
    if (width == 0) continue;  // combining marks and controls take no cell of their own
    // Stops rather than skips, so a later narrow glyph cannot slip into the gap. With a limit of
    // 3, the second of two double-width glyphs is dropped and the answer is 2.
    if (used + width > limit) break;
    if (Cell* target = cell(row, column + used)) *target = Cell{glyph, attributes, false};
    if (width == 2) {
      // The right half holds a blank marked as continuation, which textLines leaves out, so the
      // glyph is not followed by a false space.
      if (Cell* right = cell(row, column + used + 1)) *right = Cell{U' ', attributes, true};
    }
    used += width;
  }
  return used;
}

// Each cell gets the glyph whole; its width is not looked up, so it should be one column wide.
void Canvas::fill(int row, int column, int width, char32_t glyph, std::uint8_t attributes) {
  for (int i = 0; i < width; ++i) {
    if (Cell* target = cell(row, column + i)) *target = Cell{glyph, attributes, false};
  }
}

void Canvas::addAttributes(int row, int column, int width, std::uint8_t attributes) {
  for (int i = 0; i < width; ++i) {
    // Or-ed in, so attributes already on the cell stay.
    if (Cell* target = cell(row, column + i)) target->attributes |= attributes;
  }
}

std::vector<std::string> Canvas::textLines() const {
  std::vector<std::string> lines;
  for (int row = 0; row < rows_; ++row) {
    std::string line;
    for (int column = 0; column < columns_; ++column) {
      const Cell& c = at(row, column);
      if (!c.continuation) line += encodeUtf8(c.glyph);
    }
    // On a blank row the search answers npos, and npos + 1 wraps to 0, so the whole line is
    // erased.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace lq::tui
