// Exact decimal values: reading, plain writing, arithmetic and rounding.
#include "platform/base/Decimal.h"

#include <gtest/gtest.h>

#include <string>

namespace lq {
namespace {

// Checks Decimal through its text form: strings are parsed, an operation runs, and the result is
// mostly compared as plain text, so a lost digit or stray trailing zero shows. The helper unwraps
// the parse unchecked, so it suits only literals known to be valid; text that may be refused goes
// to fromString directly.
Decimal d(const char* text) { return Decimal::fromString(text).value(); }

TEST(Decimal, ReadsAndWritesPlainText) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"0", "0"},
      {"-0", "0"},
      {"1.50", "1.5"},
      {"100", "100"},
      {"1e3", "1000"},
      {"1.5E-3", "0.0015"},
      {".5", "0.5"},
      {"-12.340", "-12.34"},
      {"+7", "7"},
      {"0.000", "0"},
      {"123456789012345678901234567890.1234", "123456789012345678901234567890.1234"},
  };
  for (const auto& c : cases) {
    auto value = Decimal::fromString(c.in);
    // Must be an ASSERT, since the next line dereferences the value.
    ASSERT_TRUE(value) << c.in;
    EXPECT_EQ(value->toString(), c.out) << c.in;
    // Reading the written text back must give an equal value, so normalising loses nothing.
    EXPECT_EQ(Decimal::fromString(value->toString()), value) << c.in;
  }
}

TEST(Decimal, RejectsTextThatIsNoNumber) {
  for (const char* text : {"", " 1", "1 ", "nan", "NaN", "inf", "-inf", "1,5", "1.2.3", "e5", "1e", "+", "-", ".",
                           "12abc", "1e9999999", "0x10"}) {
    EXPECT_FALSE(Decimal::fromString(text)) << text;
  }
}

TEST(Decimal, ArithmeticIsExact) {
  // Binary doubles would give 0.30000000000000004 here.
  EXPECT_EQ(d("0.1").adding(d("0.2"))->toString(), "0.3");
  EXPECT_EQ(d("10").subtracting(d("0.01"))->toString(), "9.99");
  EXPECT_EQ(d("1.1").multiplyingBy(d("1.1"))->toString(), "1.21");
  EXPECT_EQ(d("1").dividingBy(d("4"))->toString(), "0.25");
  EXPECT_EQ(d("3").negated().toString(), "-3");
}

TEST(Decimal, OverflowAndDivisionByZeroGiveNoNumber) {
  EXPECT_FALSE(d("1").dividingBy(d("0")));
  EXPECT_FALSE(d("0").dividingBy(d("0")));
  // Both operands parse; only their product, 8.1e12001, is out of range.
  EXPECT_FALSE(d("9e6000").multiplyingBy(d("9e6000")));
}

TEST(Decimal, RoundsHalfAwayFromZeroToAScale) {
  struct Case {
    const char* in;
    int scale;
    const char* out;
  } cases[] = {
      {"2.345", 2, "2.35"}, {"-2.345", 2, "-2.35"}, {"122.2222", 2, "122.22"}, {"81.8181", 2, "81.82"},
      {"0.5", 0, "1"},      {"-0.5", 0, "-1"},      {"1250", -2, "1300"},      {"7", 2, "7"},
  };
  // A negative scale rounds left of the point: 1250 at -2 is 12.5 hundreds, a tie that goes to 13,
  // hence 1300.
  for (const auto& c : cases) EXPECT_EQ(d(c.in).rounded(c.scale).toString(), c.out) << c.in;
  // The same tie gives 2.35 by default; Bankers picks the even digit 4.
  EXPECT_EQ(d("2.345").rounded(2, RoundingMode::Bankers).toString(), "2.34");
  EXPECT_EQ(d("2.341").rounded(2, RoundingMode::Up).toString(), "2.35");
  // Down means towards negative infinity; cutting digits off would give -2.34.
  EXPECT_EQ(d("-2.341").rounded(2, RoundingMode::Down).toString(), "-2.35");
}

TEST(Decimal, ComparesAndTestsZero) {
  EXPECT_TRUE(d("0.00").isZero());
  EXPECT_TRUE(d("-0").isZero());
  // Zero carries no sign, even when written with one.
  EXPECT_FALSE(d("-0").isNegative());
  EXPECT_TRUE(d("-0.01").isNegative());
  EXPECT_EQ(d("1.50"), d("1.5"));
  EXPECT_LT(d("-1"), d("0.5"));
  EXPECT_GT(d("10"), d("9.999"));
  EXPECT_FLOAT_EQ(d("1.1").toFloat(), 1.1f);
  EXPECT_EQ(Decimal().toString(), "0");
  EXPECT_EQ(Decimal::fromInt(-42).toString(), "-42");
}

}  // namespace
}  // namespace lq
