// Amount typing, arithmetic on "=" and on leaving, and the conversion between the amounts of a transfer.
#include <gtest/gtest.h>

#include "tests/support/WidgetTestSupport.h"
#include "tests/text/LocaleGuard.h"

namespace lq {
namespace {

using test::WidgetTest;

// ---- The filter on its own ----------------------------------------------------------

TEST(AmountFilterTest, KeepsValidTextDropsOnlyALastBadCharacterAndEmptiesOtherwise) {
  // The filter needs no running widget, so a bare controller is enough for these cases.
  TodayViewController controller;
  struct Case {
    const char* text;
    bool valid;
    // What the filter hands back. Valid text returns whole, text whose only bad character is the
    // last loses that character, and anything else becomes empty: "12a" gives "12", but "1a25"
    // gives "" and not "125".
    const char* kept;
  };
  const Case cases[] = {
      {"", true, ""},
      {"-", true, "-"},
      {"=", true, "="},
      {".", true, "."},
      {",", true, ","},
      {"12+3*4/2-1=", true, "12+3*4/2-1="},
      {"\u0661\u0662\u066B", false, "\u0661\u0662"},  // Arabic-Indic digits pass; the Arabic separator does not
      {"\u0967\u0968", true, "\u0967\u0968"},         // Devanagari digits
      {"12a", false, "12"},
      {"12\U0001F600", false, "12"},  // the whole astral character goes
      {"1 234", false, ""},
      {"1a25", false, ""},
      {"12€", false, "12"},
      {"1'000", false, ""},
  };
  // The two methods are checked on the same text because they must agree: the filter may return a
  // text unchanged only when the check calls it valid.
  for (const Case& c : cases) {
    EXPECT_EQ(controller.stringIsValidAmount(c.text), c.valid) << c.text;
    EXPECT_EQ(controller.processEnteredAmount(c.text), c.kept) << c.text;
  }
}

// ---- Typing and leaving ----------------------------------------------------------------

class AmountEntryTest : public WidgetTest {
 protected:
  // The base fixture is set up first, then the form is opened, so each test here begins with an
  // open form. A test that changes the database afterwards closes and reopens it.
  void SetUp() override {
    WidgetTest::SetUp();
    startWidget();
    open();
  }
  // Reads what the control displays. The tests compare it with the value the form holds, since a
  // filtered or evaluated amount has to reach both.
  std::string text(std::string_view field) { return control<TextField>(field)->stringValue(); }
};

TEST_F(AmountEntryTest, TypingFiltersEveryChangeAndTheFieldShowsTheValue) {
  typeInto("sourceAmountTextField", "12a");
  EXPECT_EQ(api().sourceAmountValue(), "12");
  EXPECT_EQ(text("sourceAmountTextField"), "12");
  // The field holds "12", so this makes "125". Home and Right then put the caret after the 1, and
  // the "x" produces "1x25", whose bad character is not the last.
  ASSERT_TRUE(host().type("5").ok());
  ASSERT_TRUE(host().press(Key::Home).ok());
  ASSERT_TRUE(host().press(Key::Right).ok());
  ASSERT_TRUE(host().type("x").ok());  // not at the end: the field empties
  EXPECT_EQ(api().sourceAmountValue(), "");
  EXPECT_EQ(text("sourceAmountTextField"), "");
  ASSERT_TRUE(host().paste("1 234").ok());
  EXPECT_EQ(api().sourceAmountValue(), "");
  // Digits of other scripts are kept as typed, not rewritten as ASCII, and still count as an
  // amount that enables Done.
  ASSERT_TRUE(host().type("\u0661\u0662").ok());
  EXPECT_EQ(api().sourceAmountValue(), "\u0661\u0662");
  EXPECT_TRUE(api().doneButton()->isEnabled());
}

TEST_F(AmountEntryTest, TypingInsideAnAmountKeepsTheCaretWhereThePersonPutIt) {
  typeInto("sourceAmountTextField", "125");
  ASSERT_TRUE(host().press(Key::Home).ok());
  ASSERT_TRUE(host().type("9").ok());
  // The second key is the real check. If writing the value back moved the caret to the end after
  // the 9, this 8 would land last and give "91258".
  ASSERT_TRUE(host().type("8").ok());
  EXPECT_EQ(api().sourceAmountValue(), "98125");
  EXPECT_EQ(text("sourceAmountTextField"), "98125");
}

TEST_F(AmountEntryTest, MoreDigitsThanAnExactDecimalHoldsKeepDoneDisabled) {
  // These are 34 significant digits, the most that still leave Done enabled; the digit typed next
  // is the 35th.
  typeInto("sourceAmountTextField", "1234567890123456789012345678901234");
  EXPECT_TRUE(api().doneButton()->isEnabled());
  ASSERT_TRUE(host().type("5").ok());
  EXPECT_FALSE(api().doneButton()->isEnabled());
  // Zeros that only scale or pad the value are no precision.
  typeInto("sourceAmountTextField", "0.000");
  EXPECT_TRUE(api().doneButton()->isEnabled());
}

TEST_F(AmountEntryTest, EqualsAtTheEndEvaluatesAtOnceAndLeavingEvaluatesTheRest) {
  // The trailing "=" triggers the calculation while the field still has the focus.
  typeInto("sourceAmountTextField", "10+5=");
  EXPECT_EQ(api().sourceAmountValue(), "15");
  EXPECT_EQ(text("sourceAmountTextField"), "15");

  // typeInto replaces the earlier "15" rather than adding to it. Without "=" the expression stays
  // as written until Tab leaves the field.
  typeInto("sourceAmountTextField", "10+5");
  EXPECT_EQ(api().sourceAmountValue(), "10+5");
  ASSERT_TRUE(host().press(Key::Tab).ok());
  EXPECT_EQ(api().sourceAmountValue(), "15");
  EXPECT_EQ(text("sourceAmountTextField"), "15");

  // A text the calculator cannot value stays for the person to mend: "=" drops, leaving keeps it.
  typeInto("sourceAmountTextField", "5+=");
  EXPECT_EQ(api().sourceAmountValue(), "5+");
  EXPECT_EQ(text("sourceAmountTextField"), "5+");
  // One expression is unfinished and the other divides by zero. Neither has a value, so leaving
  // must not clear or alter the text.
  for (const char* mistyped : {"25+", "100/0"}) {
    typeInto("sourceAmountTextField", mistyped);
    ASSERT_TRUE(host().press(Key::Tab).ok());
    EXPECT_EQ(api().sourceAmountValue(), mistyped);
    EXPECT_EQ(text("sourceAmountTextField"), mistyped);
  }
}

// ---- Conversion ----------------------------------------------------------------------

struct ConversionCase {
  // Also becomes the suffix of the generated test name, so it must be unique and hold only
  // letters, digits and underscores.
  const char* name;
  const char* locale;
  // Rates are text because they are pasted into the SQL statement as written, which lets a case
  // use "1e-50".
  const char* sourceRate;       // Wallet's currency (EUR)
  const char* destinationRate;  // Savings USD's currency
  bool leaveSource;             // else the destination field is left
  const char* typed;
  const char* otherValue;  // the other amount afterwards ("" when nothing was converted)
  // Differs from the typed text only where an expression was evaluated: "10+5" becomes "15", while
  // "1,250.5" keeps its comma.
  const char* leftValue;   // the left amount afterwards
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

// Takes the parameter interface alone because WidgetTest is already a test fixture; TestWithParam
// would bring in a second Test base.
class ConversionTest : public WidgetTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ConversionTest, LeavingAnAmountFillsTheEmptyOtherOne) {
  const ConversionCase& c = GetParam();
  // Set before the widget starts and held to the end of the test, so typing, conversion and the
  // checks all run under the case's locale.
  test::LocaleGuard locale(c.locale);
  sql(std::string("UPDATE Currency SET rate = '") + c.sourceRate + "' WHERE uuid = '" + seeded().eur.key() + "';" +
      "UPDATE Currency SET rate = '" + c.destinationRate + "' WHERE uuid = '" + seeded().usd.key() + "';");
  startWidget();
  open();
  chooseType(2);
  choose("fromAccountPopUpButton", "Wallet");
  choose("toAccountPopUpButton", "Savings USD");
  ASSERT_EQ(widget().viewMode(), ViewModeTransferWithConversion);

  const char* left = c.leaveSource ? "sourceAmountTextField" : "destinationAmountTextField";
  const char* other = c.leaveSource ? "destinationAmountTextField" : "sourceAmountTextField";
  typeInto(left, c.typed);
  // Moving the focus away is what triggers the evaluation and then the conversion; typing alone
  // does not fill the other amount.
  ASSERT_TRUE(host().focus("descriptionComboBox").ok());
  auto t = api();
  EXPECT_EQ(c.leaveSource ? t.destinationAmountValue() : t.sourceAmountValue(), c.otherValue);
  EXPECT_EQ(control<TextField>(other)->stringValue(), c.otherValue);
  EXPECT_EQ(c.leaveSource ? t.sourceAmountValue() : t.destinationAmountValue(), c.leftValue);
  // The form is complete once the conversion filled the other amount.
  EXPECT_EQ(t.doneButton()->isEnabled(), !std::string_view(c.otherValue).empty());
}

// The other amount is the left one times its own rate, divided by the other rate, rounded to two
// places: 100 * 1.1 / 0.9 gives 122.22, and from the destination 100 * 0.9 / 1.1 gives 81.82.
// Results carry no grouping or trailing zeros. A zero rate on either side, a zero amount or a text
// without a value leaves the other field empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionTest,
    ::testing::Values(ConversionCase{"SourceToDestination", "en_US", "1.1", "0.9", true, "100", "122.22", "100"},
                      ConversionCase{"DestinationToSource", "en_US", "1.1", "0.9", false, "100", "81.82", "100"},
                      ConversionCase{"HalfAwayFromZero", "en_US", "1", "1", true, "2.345", "2.35", "2.345"},
                      ConversionCase{"NegativeHalfAwayFromZero", "en_US", "1", "1", true, "-2.345", "-2.35", "-2.345"},
                      // An expression is evaluated first and converts by its value, on either side.
                      ConversionCase{"ConvertsTheEvaluatedSource", "en_US", "1.2", "0.9", true, "10+5", "20", "15"},
                      ConversionCase{"ConvertsTheEvaluatedDestination", "en_US", "1", "2", false, "10+5", "30", "15"},
                      // The conversion reads an amount as the save does (comma rule included).
                      ConversionCase{"GroupingComma", "en_US", "1", "1", true, "1,250.5", "1250.5", "1,250.5"},
                      ConversionCase{"DecimalComma", "en_US", "1", "1", true, "4,50", "4.5", "4,50"},
                      ConversionCase{"WrittenInTheLocale", "de_DE", "1.1", "0.9", true, "100", "122,22", "100"},
                      ConversionCase{"ReadInTheLocale", "de_DE", "1", "1", true, "1.250,5", "1250,5", "1.250,5"},
                      ConversionCase{"ZeroSourceRate", "en_US", "0", "1", true, "100", "", "100"},
                      ConversionCase{"ZeroDestinationRate", "en_US", "1", "0", true, "100", "", "100"},
                      ConversionCase{"RateZeroInSinglePrecision", "en_US", "1e-50", "1", true, "100", "", "100"},
                      ConversionCase{"ZeroAmount", "en_US", "1", "1", true, "0", "", "0"},
                      ConversionCase{"NoNumber", "en_US", "1", "1", true, "-", "", "-"},
                      ConversionCase{"NoValue", "en_US", "1", "1", true, "25+", "", "25+"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AmountEntryTest, AConvertedAmountFollowsUntilThePersonTypesIt) {
  sql("UPDATE Currency SET rate = '2' WHERE uuid = '" + seeded().eurBob.key() + "';");
  cancel();
  open();
  chooseType(2);
  choose("fromAccountPopUpButton", "Wallet");
  choose("toAccountPopUpButton", "Savings USD");
  ASSERT_EQ(widget().viewMode(), ViewModeTransferWithConversion);
  // A failed ASSERT in here returns from the lambda only, so the test itself would go on to the
  // next check.
  auto leaveSourceWith = [&](const char* amount) {
    typeInto("sourceAmountTextField", amount);
    ASSERT_TRUE(host().focus("descriptionComboBox").ok());
  };
  leaveSourceWith("100");
  EXPECT_EQ(api().destinationAmountValue(), "111.11");
  // The conversion's own result follows the source...
  leaveSourceWith("120");
  EXPECT_EQ(api().destinationAmountValue(), "133.33");
  EXPECT_EQ(text("destinationAmountTextField"), "133.33");
  // ...and the accounts' rates.
  choose("toAccountPopUpButton", "Bob's Card");
  // Choosing the account is enough to convert again, without leaving the amount field: 120 at a
  // rate of 1 against the 2 set above gives 60.
  EXPECT_EQ(api().destinationAmountValue(), "60");
  choose("toAccountPopUpButton", "Savings USD");
  EXPECT_EQ(api().destinationAmountValue(), "133.33");

  // An amount the person typed is never overwritten, however the source changes.
  typeInto("destinationAmountTextField", "50");
  leaveSourceWith("200");
  // A conversion would have put 222.22 here.
  EXPECT_EQ(api().destinationAmountValue(), "50");
  choose("toAccountPopUpButton", "Bob's Card");
  EXPECT_EQ(api().destinationAmountValue(), "50");
}

TEST_F(AmountEntryTest, NothingConvertsOutsideTheConversionMode) {
  struct Form {
    std::int64_t segment;
    // Null leaves the account choice alone, for the types that are not transfers.
    const char* to;
  };
  for (Form form : {Form{2, "Checking"}, Form{0, nullptr}, Form{1, nullptr}}) {
    // A form is already open, from SetUp or from the previous round, so each round starts again
    // with a new one.
    cancel();
    open();
    chooseType(form.segment);
    if (form.to) choose("toAccountPopUpButton", form.to);
    // Checked before typing, because an empty destination says something about the mode only if
    // the form is really outside conversion.
    ASSERT_NE(widget().viewMode(), ViewModeTransferWithConversion);
    typeInto("sourceAmountTextField", "100");
    ASSERT_TRUE(host().focus("descriptionComboBox").ok());
    EXPECT_EQ(api().destinationAmountValue(), "") << form.segment;
  }
}

}  // namespace
}  // namespace lq
