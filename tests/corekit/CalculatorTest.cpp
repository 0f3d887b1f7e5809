// The calculator: its grammar per locale, texts without a value, hostile
// input, and the invariants every answer keeps.
#include "corekit/LQCalculatorController.h"
#include "platform/text/AmountText.h"
#include "platform/text/Utf16.h"
#include "tests/text/LocaleGuard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lq {
namespace {

using test::LocaleGuard;

// The expected result is the exact text in the case's own locale, digits and decimal mark
// included: "13,5" for de_DE, Arabic-Indic digits for ar_EG.
struct Case {
  const char* locale;
  std::string text;
  std::string result;
};

std::string repeat(std::string_view part, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += part;
  return out;
}

// Rounding happens once, at the end, to five decimals. 1/3*3 gives 1, where rounding 1/3 to
// 0.33333 first would give 0.99999. Halves go away from zero, so 0.000005 becomes 0.00001 and
// -0.000005 becomes -0.00001, while -0.000004 loses its sign and gives 0.
const std::vector<Case>& evaluatedCases() {
  static const std::vector<Case> cases = {
      {"en_US", "10+5", "15"},
      {"en_US", "10+5=", "15"},
      {"en_US", "12+3", "15"},
      {"en_US", "2+3*4", "14"},
      {"en_US", "2*3+4*5", "26"},
      {"en_US", "10-2-3", "5"},
      {"en_US", "100/4/5", "5"},
      {"en_US", "1-2*3+8/4", "-3"},
      {"en_US", "100/3", "33.33333"},
      {"en_US", "2/3", "0.66667"},
      {"en_US", "1/3*3", "1"},
      {"en_US", "0.1+0.2", "0.3"},
      {"en_US", "-5", "-5"},
      {"en_US", "--5", "5"},
      {"en_US", "5*-2", "-10"},
      {"en_US", "5--2", "7"},
      {"en_US", "-5+2", "-3"},
      {"en_US", "0.000005", "0.00001"},
      {"en_US", "-0.000005", "-0.00001"},
      {"en_US", "0.000004", "0"},
      {"en_US", "-0.000004", "0"},
      {"en_US", "12", "12"},
      {"en_US", "12.50=", "12.5"},
      {"en_US", "0.00", "0"},
      {"en_US", "1,250.5+1", "1251.5"},
      {"en_US", "12,5", "12.5"},  // a comma that cannot group is the decimal mark
      {"en_US", "1,250+4,50", "1254.5"},
      {"en_US", "5\u22123", "2"},
      {"en_US", "2\u00D73", "6"},
      {"en_US", "8\u00F72", "4"},
      {"en_US", "\u0661\u0660+\u0665", "15"},
      {"en_US", "\u096A\u096B*2=", "90"},
      {"en_US", "9999999999999999999999999999999999+1", "10000000000000000000000000000000000"},
      {"en_US", repeat("1+", 8000) + "1", "8001"},
      {"en_US", repeat("-", 16000) + "5", "5"},
      {"en_US", repeat("-", 15999) + "5", "-5"},
      {"de_DE", "12,5+1", "13,5"},
      {"de_DE", "1.250,5+1", "1251,5"},
      {"de_DE", "2,5*2=", "5"},
      {"de_DE", "10/4", "2,5"},
      {"fr_FR", "12,5+0,25", "12,75"},
      {"fr_FR", "1\u202F000+1", "1001"},
      {"ar_EG", "\u0661\u0662,\u0665+\u0661", "\u0661\u0663,\u0665"},
      {"ar_EG", "12,5+1", "\u0661\u0663,\u0665"},
      {"ar_EG", "\u0661\u0662\u066B\u0665+\u0661", "\u0661\u0663,\u0665"},
      {"ar_EG", "-\u0661\u0662,\u0665=", "-\u0661\u0662,\u0665"},
  };
  return cases;
}

// Some entries mark edges of the grammar. "+5" has no value although "-5" has one, and parentheses
// and spaces are refused. In de_DE the dot of "1.5" can neither group nor be the decimal mark. The
// 201 factors of 34 nines come near 10^6834, beyond decimal128. 8200 repeats of "1+" give nothing
// while 8000 still evaluate, so the size limit has to stay between them.
const std::vector<Case>& valuelessCases() {
  static const std::vector<Case> cases = {
      {"en_US", "", ""},
      {"en_US", "=", ""},
      {"en_US", "==", ""},
      {"en_US", "5==", ""},
      {"en_US", "1=2", ""},
      {"en_US", "+", ""},
      {"en_US", "-", ""},
      {"en_US", "-=", ""},
      {"en_US", "*/", ""},
      {"en_US", "+-*/=", ""},
      {"en_US", "5+", ""},
      {"en_US", "5+=", ""},
      {"en_US", "+5", ""},
      {"en_US", "5**2", ""},
      {"en_US", "5/0", ""},
      {"en_US", "5/0=", ""},
      {"en_US", "0/0", ""},
      {"en_US", "1/(1-1)", ""},
      {"en_US", "5/-0", ""},
      {"en_US", "1.2.3+1", ""},
      {"en_US", ".", ""},
      {"en_US", ",", ""},
      {"en_US", "5 + 5", ""},
      {"en_US", "abc", ""},
      {"en_US", "1e5", ""},
      {"en_US", "5+a", ""},
      {"en_US", "\u221E", ""},
      {"en_US", "NaN", ""},
      {"en_US", "5\xFF", ""},
      {"en_US", "'; DROP TABLE Transaction; --", ""},
      {"en_US", "\u202E5+5", ""},
      {"en_US", repeat("9", 34) + repeat("*" + repeat("9", 34), 200), ""},
      {"en_US", "1" + std::string(7000, '0'), ""},
      {"en_US", repeat("1+", 8200) + "1", ""},
      {"en_US", std::string(100000, '9'), ""},
      {"de_DE", "1.5", ""},
      {"de_DE", "1,2,3", ""},
  };
  return cases;
}

TEST(Calculator, EvaluatesInTheCurrentLocale) {
  for (const Case& c : evaluatedCases()) {
    // The calculator is one shared object, so the locale has to be in force around each call. The
    // guard lives for one pass of the loop.
    LocaleGuard locale(c.locale);
    // The failure message cuts the input to 60 characters because some cases are thousands of
    // characters long.
    EXPECT_EQ(LQCalculatorController::sharedManager().stringAfterMathOperations(c.text), c.result)
        << c.locale << " [" << c.text.substr(0, 60) << "]";
  }
}

TEST(Calculator, TextsWithoutValueGiveEmpty) {
  for (const Case& c : valuelessCases()) {
    LocaleGuard locale(c.locale);
    EXPECT_EQ(LQCalculatorController::sharedManager().stringAfterMathOperations(c.text), "")
        << c.locale << " [" << c.text.substr(0, 60) << "]";
  }
}

TEST(Calculator, ResultIsAnAmountThatEvaluatesToItself) {
  std::vector<Case> all = evaluatedCases();
  // The valueless cases join in because their empty result must hold too: it has to count as
  // amount text, contain no operation and evaluate to itself.
  all.insert(all.end(), valuelessCases().begin(), valuelessCases().end());
  LQCalculatorController& calculator = LQCalculatorController::sharedManager();
  for (const Case& c : all) {
    LocaleGuard locale(c.locale);
    std::string result = calculator.stringAfterMathOperations(c.text);
    EXPECT_TRUE(isAmountText(result)) << c.locale << " " << result;
    // Negative results such as "-3" pass because a single leading minus is a sign, not an
    // operation.
    EXPECT_FALSE(LQCalculatorController::stringContainsMathOperations(result)) << c.locale << " " << result;
    EXPECT_EQ(calculator.stringAfterMathOperations(result), result) << c.locale;
    // An empty result is a valid amount text but holds no number to save, so only the others must
    // be readable for saving.
    if (!result.empty()) {
      EXPECT_TRUE(readAmountForSaving(result).has_value()) << c.locale << " " << result;
    }
  }
}

TEST(Calculator, LargestResultEvaluatesAgain) {
  LocaleGuard locale("en_US");
  // Close to decimal128's largest value: 6145 digits written out.
  std::string text = "9" + repeat("*1" + std::string(34, '0'), 180) + "*1" + std::string(24, '0');
  std::string result = LQCalculatorController::sharedManager().stringAfterMathOperations(text);
  // The exponents add up to 34 × 180 + 24 = 6144, so the result is a 9 and 6144 zeros, without
  // grouping marks. Any input length limit must let these 6145 characters back in.
  ASSERT_EQ(result.size(), 6145u);
  EXPECT_EQ(LQCalculatorController::sharedManager().stringAfterMathOperations(result), result);
}

TEST(Calculator, DigitsOfAnyScriptGiveTheSameResult) {
  LocaleGuard locale("en_US");
  LQCalculatorController& calculator = LQCalculatorController::sharedManager();
  for (const Case& c : evaluatedCases()) {
    // Whatever script the input uses, the result is compared with the en_US text, so cases of
    // other locales do not fit here.
    if (std::string_view(c.locale) != "en_US") continue;
    for (char32_t zero : {U'\u0660', U'\u06F0', U'\u0966', U'\uFF10'}) {
      std::u32string mapped;
      std::string text;
      for (char ch : c.text) {
        if (ch >= '0' && ch <= '9') {
          // Each script's ten digits are consecutive code points, so '5' on U+0660 becomes U+0665.
          // All four ranges lie below U+10000 and fit one UTF-16 unit.
          std::u16string digit(1, static_cast<char16_t>(zero + static_cast<char32_t>(ch - '0')));
          text += toUtf8(digit);
        } else {
          // Bytes of multi-byte signs such as × never fall between '0' and '9', so they are copied
          // through whole.
          text += ch;
        }
      }
      EXPECT_EQ(calculator.stringAfterMathOperations(text), c.result) << text.substr(0, 60);
    }
  }
}

TEST(Calculator, ContainsMathOperations) {
  struct Row {
    const char* text;
    bool contains;
  };
  // The test looks for operation signs and does not judge validity: "abc" has none, while "=" and
  // "5-" have one without having a value. The first minus is a sign, so "-5" is false, but the
  // second minus in "--5" counts.
  const Row rows[] = {
      {"", false},     {"5", false},   {"-", false},  {"-5", false},      {"\u22125", false}, {"1,250.5", false},
      {"12.5", false}, {"abc", false}, {"5=", true},  {"=", true},        {"10+5", true},     {"5-", true},
      {"--5", true},   {"2*3", true},  {"6/2", true}, {"5\u00D72", true}, {"+", true},        {"1=2", true},
  };
  for (const Row& row : rows)
    EXPECT_EQ(LQCalculatorController::stringContainsMathOperations(row.text), row.contains) << row.text;
}

TEST(Calculator, OneSharedCalculator) {
  EXPECT_EQ(&LQCalculatorController::sharedManager(), &LQCalculatorController::sharedManager());
}

}  // namespace
}  // namespace lq
