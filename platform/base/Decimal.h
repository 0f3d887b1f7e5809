// Exact decimal numbers for every amount and rate: 34 significant digits over
// decimal128, never binary floating point.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

// How a value is brought to a scale. Plain is the money rule: half away from zero.
enum class RoundingMode { Plain, Down, Up, Bankers };

class Decimal {
 public:
  Decimal();  // zero
  static Decimal fromInt(std::int64_t value);

  // Reads C notation: optional sign, digits with an optional "." fraction, an
  // optional exponent ("1.5", "-0.25", ".5", "12e3"). Anything else, including
  // blanks, "nan" and "inf", is no number.
  static std::optional<Decimal> fromString(std::string_view text);

  // Plain decimal text with "." as separator: never exponent form, no trailing
  // fraction zeros, and -0 written as "0". fromString(toString()) gives the value back.
  std::string toString() const;

  // Arithmetic answers no number on overflow or division by zero.
  std::optional<Decimal> adding(const Decimal& other) const;
  std::optional<Decimal> subtracting(const Decimal& other) const;
  std::optional<Decimal> multiplyingBy(const Decimal& other) const;
  std::optional<Decimal> dividingBy(const Decimal& other) const;
  Decimal negated() const;

  // Rounds to `scale` digits after the decimal point (a negative scale rounds to tens, hundreds...).
  Decimal rounded(int scale, RoundingMode mode = RoundingMode::Plain) const;

  bool isZero() const;
  bool isNegative() const;  // false for zero and -0
  float toFloat() const;    // nearest single-precision value

  friend bool operator==(const Decimal& a, const Decimal& b);
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

 private:
  struct Bits {
    std::uint64_t w[2];
  };
  explicit Decimal(Bits bits) : bits_(bits) {}
  static std::optional<Decimal> finite(Bits bits);
  Bits bits_;
};

}  // namespace lq
