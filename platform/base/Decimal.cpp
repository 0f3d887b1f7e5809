// Exact decimal values over Intel's decimal128 routines (the variant with values
// by value, the rounding mode as an argument and flags through a pointer).
#include "platform/base/Decimal.h"

#include <bid_conf.h>
#include <bid_functions.h>

#include <cctype>
#include <cstring>

namespace lq {

namespace {

// Keeps each value as two 64-bit words and copies them into the library's 128-bit type for every
// operation, then copies the result back. Text passes a strict grammar check before the library
// parses it. Parsed and arithmetic results go through `finite`, so overflow or division by zero
// comes back as an empty optional instead of an infinity or NaN. Results with more than 34
// significant digits are rounded, ties away from zero.
BID_UINT128 toBid(const std::uint64_t w[2]) {
  BID_UINT128 v;
  std::memcpy(&v, w, sizeof v);
  return v;
}

constexpr _IDEC_round kArithmeticRounding = BID_ROUNDING_TIES_AWAY;

// The library reads many spellings (inf, nan, blanks); amounts accept only C notation.
bool isPlainNumberText(std::string_view text) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  }
  // One digit on either side of the point is enough: "5." and ".5" pass, while "", "-" and "."
  // fail.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t expDigits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++expDigits;
    // An exponent mark needs one to six digits, so "1e" fails. "1e999999" passes here, but
    // overflows in the library and is then refused by `finite`.
    if (expDigits == 0 || expDigits > 6) return false;
  }
  return i == text.size();
}

}  // namespace

Decimal::Decimal() : Decimal(fromInt(0)) {}

Decimal Decimal::fromInt(std::int64_t value) {
  BID_UINT128 v = bid128_from_int64(value);
  Bits bits;
  std::memcpy(bits.w, &v, sizeof v);
  return Decimal(bits);
}

std::optional<Decimal> Decimal::finite(Bits bits) {
  if (!bid128_isFinite(toBid(bits.w))) return std::nullopt;
  return Decimal(bits);
}

std::optional<Decimal> Decimal::fromString(std::string_view text) {
  if (text.size() > 4096 || !isPlainNumberText(text)) return std::nullopt;
  // The library reads up to a terminating NUL through a mutable pointer, and a string view
  // promises neither.
  std::string copy(text);
  _IDEC_flags flags = 0;
  BID_UINT128 v = bid128_from_string(copy.data(), kArithmeticRounding, &flags);
  Bits bits;
  std::memcpy(bits.w, &v, sizeof v);
  return finite(bits);
}

std::string Decimal::toString() const {
  char buffer[128] = {};
  _IDEC_flags flags = 0;
  bid128_to_string(buffer, toBid(bits_.w), &flags);
  // The library writes "[+-]<coefficient>E[+-]<exponent>".
  std::string_view raw(buffer);
  bool negative = !raw.empty() && raw[0] == '-';
  if (!raw.empty() && (raw[0] == '-' || raw[0] == '+')) raw.remove_prefix(1);
  std::size_t e = raw.find('E');
  std::string coefficient(raw.substr(0, e));
  int exponent = e == std::string_view::npos ? 0 : std::stoi(std::string(raw.substr(e + 1)));
  std::size_t firstNonZero = coefficient.find_first_not_of('0');
  // A zero of any sign or exponent prints as "0", so "-0.00" loses its sign here.
  if (firstNonZero == std::string::npos) return "0";
  coefficient.erase(0, firstNonZero);

  std::string out;
  // A positive exponent is written out as zeros: 12E+2 becomes "1200".
  if (exponent >= 0) {
    out = coefficient + std::string(static_cast<std::size_t>(exponent), '0');
  } else {
    std::size_t fractionDigits = static_cast<std::size_t>(-exponent);
    // With too few digits to reach the point, zeros fill the gap: 5E-3 has one digit for three
    // places and gives "0.005". Otherwise the digits are split, as 12345E-2 gives "123.45".
    if (coefficient.size() <= fractionDigits) {
      out = "0." + std::string(fractionDigits - coefficient.size(), '0') + coefficient;
    } else {
      out = coefficient.substr(0, coefficient.size() - fractionDigits) + "." +
            coefficient.substr(coefficient.size() - fractionDigits);
    }
    // Trimming stays inside the fraction branch, where a point stops it before the integer digits:
    // "1.500" becomes "1.5", and "20.00" becomes "20." and then "20".
    std::size_t last = out.find_last_not_of('0');
    out.erase(last + 1);
    if (out.back() == '.') out.pop_back();
  }
  return negative ? "-" + out : out;
}

// Each expansion defines one member that rounds to 34 digits and yields nullopt when the result is
// not finite, such as 1/0 or 0/0.
#define LQ_DECIMAL_BINARY(name, fn)                                                        \
  std::optional<Decimal> Decimal::name(const Decimal& other) const {                       \
    _IDEC_flags flags = 0;                                                                 \
    BID_UINT128 r = fn(toBid(bits_.w), toBid(other.bits_.w), kArithmeticRounding, &flags); \
    Bits bits;                                                                             \
    std::memcpy(bits.w, &r, sizeof r);                                                     \
    return finite(bits);                                                                   \
  }

LQ_DECIMAL_BINARY(adding, bid128_add)
LQ_DECIMAL_BINARY(subtracting, bid128_sub)
LQ_DECIMAL_BINARY(multiplyingBy, bid128_mul)
LQ_DECIMAL_BINARY(dividingBy, bid128_div)
#undef LQ_DECIMAL_BINARY

Decimal Decimal::negated() const {
  // Negation only flips the sign, so a finite value stays finite and needs no check.
  BID_UINT128 r = bid128_negate(toBid(bits_.w));
  Bits bits;
  std::memcpy(bits.w, &r, sizeof r);
  return Decimal(bits);
}

// `scale` counts digits after the point, and a negative one rounds to the left of it: 1250 at
// scale -2 goes 12.5, 13, 1300 under Plain. At scale 2, 2.345 becomes 234.5, which Plain takes to
// 2.35 and Bankers to 2.34.
Decimal Decimal::rounded(int scale, RoundingMode mode) const {
  _IDEC_flags flags = 0;
  // Shift the wanted digits in front of the point, round to an integer, shift back.
  BID_UINT128 shifted = bid128_scalbn(toBid(bits_.w), scale, kArithmeticRounding, &flags);
  BID_UINT128 integral;
  switch (mode) {
    case RoundingMode::Plain:
      integral = bid128_round_integral_nearest_away(shifted, &flags);
      break;
    // Down and Up follow the number line, not the magnitude: at scale 2, -2.341 gives -2.35 with
    // Down and -2.34 with Up.
    case RoundingMode::Down:
      integral = bid128_round_integral_negative(shifted, &flags);
      break;
    case RoundingMode::Up:
      integral = bid128_round_integral_positive(shifted, &flags);
      break;
    case RoundingMode::Bankers:
      integral = bid128_round_integral_nearest_even(shifted, &flags);
      break;
  }
  BID_UINT128 back = bid128_scalbn(integral, -scale, kArithmeticRounding, &flags);
  Bits bits;
  std::memcpy(bits.w, &back, sizeof back);
  // If shifting overflows, the value is returned unrounded, so callers always get a finite number.
  return finite(bits).value_or(*this);
}

bool Decimal::isZero() const { return bid128_isZero(toBid(bits_.w)) != 0; }

// Decimal128 has a signed zero, and negating zero produces it, so the sign bit alone is not
// enough.
bool Decimal::isNegative() const { return !isZero() && bid128_isSigned(toBid(bits_.w)) != 0; }

float Decimal::toFloat() const {
  _IDEC_flags flags = 0;
  // Ties go to the even neighbour here, unlike the arithmetic above, and digits beyond a float's
  // precision are lost.
  return bid128_to_binary32(toBid(bits_.w), BID_ROUNDING_TO_NEAREST, &flags);
}

bool operator==(const Decimal& a, const Decimal& b) {
  _IDEC_flags flags = 0;
  // Compares numeric values, not bits: 1.0 and 1.00 are stored differently but are equal.
  return bid128_quiet_equal(toBid(a.bits_.w), toBid(b.bits_.w), &flags) != 0;
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  _IDEC_flags flags = 0;
  if (bid128_quiet_less(toBid(a.bits_.w), toBid(b.bits_.w), &flags)) return std::strong_ordering::less;
  if (bid128_quiet_equal(toBid(a.bits_.w), toBid(b.bits_.w), &flags)) return std::strong_ordering::equal;
  // Greater is what remains after less and equal, which holds only because neither operand is a
  // NaN.
  return std::strong_ordering::greater;
}

}  // namespace lq
