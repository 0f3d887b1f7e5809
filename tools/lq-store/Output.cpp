// Implements lq-store's exit reporting, safe terminal text and tables.
#include "tools/lq-store/Output.h"

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace lq::tool {

namespace {

// Length of the valid UTF-8 sequence starting at text[i], or 0 when none does.
std::size_t utf8SequenceLength(std::string_view text, std::size_t i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  std::size_t length;
  char32_t point;
  if (lead < 0x80) return 1;
  // C0 and C1 are left out of the lead bytes because they could begin only overlong forms, and F5
  // upwards would pass U+10FFFF. A continuation byte standing alone, such as 0x80, matches no
  // range and answers 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    point = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    point = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    point = lead & 0x07;
  } else {
    return 0;
  }
  // Tested before the loop reads ahead, so a sequence cut short by the end of the text counts as
  // invalid and is never read past the view.
  if (i + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    point = (point << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and points past U+10FFFF are not UTF-8.
  static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // The table is indexed by length. E0 80 80 gives length 3 and point 0, which is below 0x800, so
  // it is refused as an overlong zero.
  if (point < smallest[length] || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return 0;
  return length;
}

// Four characters and the terminator fill the buffer exactly: byte 0x1B becomes \x1B.
void appendHex(std::string& out, unsigned char byte) {
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  out += text;
}

// Counts the bytes that are not continuation bytes, so C3 A9 counts as one.
std::size_t codePoints(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

int report(const Outcome& outcome) {
  if (outcome.ok()) {
    if (!outcome.message.empty()) std::cout << outcome.message << '\n';
  } else {
    std::cerr << "lq-store: " << outcome.message << '\n';
  }
  // Flushed before the warnings, so that on a shared terminal the answer comes ahead of them.
  std::cout.flush();
  for (const auto& warning : outcome.warnings) std::cerr << "lq-store: " << warning << '\n';
  return outcome.exitCode;
}

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = utf8SequenceLength(text, i);
    if (length == 0) {
      appendHex(out, byte);
      // Skips one byte only, so valid text right after a bad byte is still recognised.
      ++i;
    } else if (byte == '\n') {
      out += "\\n", ++i;
    } else if (byte == '\t') {
      out += "\\t", ++i;
    } else if (byte < 0x20 || byte == 0x7F) {
      appendHex(out, byte), ++i;
    } else if (length == 2 && byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      appendHex(out, byte), appendHex(out, static_cast<unsigned char>(text[i + 1]));  // C1 control
      i += 2;
    } else if (byte == '\\') {
      // Doubled so that a backslash followed by n in a name stays distinct from an escaped line
      // break.
      out += "\\\\", ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

void Table::print(std::ostream& out) const {
  std::vector<std::vector<std::string>> cells;
  cells.reserve(rows.size() + 1);
  // The header is row 0 and takes part in the widths.
  cells.push_back(columns);
  for (const auto& row : rows) {
    std::vector<std::string> safe;
    safe.reserve(row.size());
    for (const auto& cell : row) safe.push_back(printable(cell));
    cells.push_back(std::move(safe));
  }
  std::vector<std::size_t> widths(columns.size(), 0);
  for (const auto& row : cells)
    for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c)
      widths[c] = std::max(widths[c], codePoints(row[c]));
  for (const auto& row : cells) {
    std::string line;
    for (std::size_t c = 0; c < row.size() && c < widths.size(); ++c) {
      line += row[c];
      // The widest cell sets the width, so the subtraction cannot go below zero. A 3-character
      // cell in a column of width 5 gets 4 spaces; a row's last cell gets none.
      if (c + 1 < row.size()) line.append(widths[c] - codePoints(row[c]) + 2, ' ');
    }
    out << line << '\n';
  }
}

}  // namespace lq::tool
