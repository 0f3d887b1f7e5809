// Points, sizes, rectangles, insets and text ranges of the control model.
#pragma once

#include <cstdint>
#include <limits>

namespace lq {

struct Point {
  double x = 0;
  double y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
  double width = 0;
  double height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Origin at the top left; y grows downwards, as the rows of a form are read.
struct Rect {
  Point origin;
  Size size;
  double minX() const { return origin.x; }
  double minY() const { return origin.y; }
  double maxX() const { return origin.x + size.width; }
  double maxY() const { return origin.y + size.height; }
  bool isEmpty() const { return size.width <= 0 || size.height <= 0; }
  Rect intersection(const Rect& other) const;
  friend bool operator==(const Rect&, const Rect&) = default;
};

inline Rect makeRect(double x, double y, double width, double height) { return Rect{Point{x, y}, Size{width, height}}; }

inline Rect Rect::intersection(const Rect& other) const {
  double x0 = minX() > other.minX() ? minX() : other.minX();
  double y0 = minY() > other.minY() ? minY() : other.minY();
  double x1 = maxX() < other.maxX() ? maxX() : other.maxX();
  double y1 = maxY() < other.maxY() ? maxY() : other.maxY();
  if (x1 <= x0 || y1 <= y0) return Rect{};
  return makeRect(x0, y0, x1 - x0, y1 - y0);
}

struct EdgeInsets {
  double top = 0;
  double left = 0;
  double bottom = 0;
  double right = 0;
  friend bool operator==(const EdgeInsets&, const EdgeInsets&) = default;
};

// The index that means "no such item": the largest signed integer, as the
// platform's lists and the candidate row report it.
inline constexpr std::int64_t NotFound = std::numeric_limits<std::int64_t>::max();

// A range of UTF-16 code units, the unit in which the field editor counts.
struct TextRange {
  std::int64_t location = 0;
  std::int64_t length = 0;
  std::int64_t end() const { return location + length; }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

}  // namespace lq
