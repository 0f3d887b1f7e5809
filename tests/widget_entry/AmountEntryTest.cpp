// Amount typing, arithmetic on "=" and on leaving, and the conversion between the amounts of a transfer.
#include <gtest/gtest.h>

#include "tests/widget_support/WidgetTestSupport.h"

namespace lq {
namespace {

using test::WidgetTest;

// ---- The filter on its own ----------------------------------------------------------

TEST(AmountFilterTest, KeepsValidTextDropsOnlyALastBadCharacterAndEmptiesOtherwise) {
  // The two filter methods work on a bare controller, with no widget started.
  TodayViewController controller;
  struct Case {
    const char* text;
    bool valid;
    const char* kept;
  };
  // Valid text comes back unchanged. Otherwise the last character is dropped, and what remains is
  // kept if it is valid: "12a" gives "12". For "1a25" dropping the 5 leaves "1a2", which is still
  // bad, so the result is empty; "1 234" and "1'000" end the same way.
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
  for (const Case& c : cases) {
    EXPECT_EQ(controller.stringIsValidAmount(c.text), c.valid) << c.text;
    EXPECT_EQ(controller.processEnteredAmount(c.text), c.kept) << c.text;
  }
}

// ---- Typing and leaving ----------------------------------------------------------------

class AmountEntryTest : public WidgetTest {
 protected:
  void SetUp() override {
    // The base fixture has to be set up before the widget is started, and the form must be open
    // before a test can type.
    WidgetTest::SetUp();
    startWidget();
    open();
  }
  // Reads what the field shows, as opposed to the value the controller holds; the tests compare
  // both, since a filtered value must also be written back to the field.
  std::string text(std::string_view field) { return control<TextField>(field)->stringValue(); }
};

TEST_F(AmountEntryTest, TypingFiltersEveryChangeAndTheFieldShowsTheValue) {
  typeInto("sourceAmountTextField", "12a");
  EXPECT_EQ(api().sourceAmountValue(), "12");
  EXPECT_EQ(text("sourceAmountTextField"), "12");
  ASSERT_TRUE(host().type("5").ok());
  // Home and Right put the caret after the 1 of "125", so the x makes "1x25". Without its last
  // character that is "1x2", still invalid, and the field empties.
  ASSERT_TRUE(host().press(Key::Home).ok());
  ASSERT_TRUE(host().press(Key::Right).ok());
  ASSERT_TRUE(host().type("x").ok());  // not at the end: the field empties
  EXPECT_EQ(api().sourceAmountValue(), "");
  EXPECT_EQ(text("sourceAmountTextField"), "");
  // Pasted text passes through the same filter as typing, here with an empty result because of the
  // space in the middle.
  ASSERT_TRUE(host().paste("1 234").ok());
  EXPECT_EQ(api().sourceAmountValue(), "");
  ASSERT_TRUE(host().type("\u0661\u0662").ok());
  EXPECT_EQ(api().sourceAmountValue(), "\u0661\u0662");
  // An amount written in Arabic-Indic digits is enough to enable the button.
  EXPECT_TRUE(api().doneButton()->isEnabled());
}

TEST_F(AmountEntryTest, EqualsAtTheEndEvaluatesAtOnceAndLeavingEvaluatesTheRest) {
  typeInto("sourceAmountTextField", "10+5=");
  EXPECT_EQ(api().sourceAmountValue(), "15");
  EXPECT_EQ(text("sourceAmountTextField"), "15");

  typeInto("sourceAmountTextField", "10+5");
  // Without a closing "=" the expression stays as typed until Tab leaves the field.
  EXPECT_EQ(api().sourceAmountValue(), "10+5");
  ASSERT_TRUE(host().press(Key::Tab).ok());
  EXPECT_EQ(api().sourceAmountValue(), "15");
  EXPECT_EQ(text("sourceAmountTextField"), "15");

  // An expression without value leaves the calculator's empty answer.
  typeInto("sourceAmountTextField", "5+=");
  EXPECT_EQ(api().sourceAmountValue(), "");
}

// ---- Conversion ----------------------------------------------------------------------

struct ConversionCase {
  const char* name;
  const char* sourceRate;       // Wallet's currency (EUR)
  const char* destinationRate;  // Savings USD's currency
  bool leaveSource;             // else the destination field is left
  // Typed into the field that is then left.
  const char* typed;
  const char* otherValue;  // the other amount afterwards ("" when nothing was converted)
  const char* leftValue;   // the left amount afterwards
};

class ConversionTest : public WidgetTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(ConversionTest, LeavingAnAmountFillsTheEmptyOtherOne) {
  const ConversionCase& c = GetParam();
  // The rates are written before startWidget, so the widget starts with them already in the store.
  sql(std::string("UPDATE Currency SET rate = '") + c.sourceRate + "' WHERE uuid = '" + seeded().eur.key() + "';" +
      "UPDATE Currency SET rate = '" + c.destinationRate + "' WHERE uuid = '" + seeded().usd.key() + "';");
  startWidget();
  open();
  // Segment 2 is a transfer. With these two accounts it has to reach the conversion mode, which
  // the assertion checks first, as the amounts below would mean nothing in another mode.
  chooseType(2);
  choose("fromAccountPopUpButton", "Wallet");
  choose("toAccountPopUpButton", "Savings USD");
  ASSERT_EQ(widget().viewMode(), ViewModeTransferWithConversion);

  const char* left = c.leaveSource ? "sourceAmountTextField" : "destinationAmountTextField";
  const char* other = c.leaveSource ? "destinationAmountTextField" : "sourceAmountTextField";
  typeInto(left, c.typed);
  // Goes straight to the description, so the typed amount is left without the other amount gaining
  // the focus on the way.
  ASSERT_TRUE(host().focus("descriptionComboBox").ok());
  auto t = api();
  EXPECT_EQ(c.leaveSource ? t.destinationAmountValue() : t.sourceAmountValue(), c.otherValue);
  // The converted amount must reach the field as well as the controller's value.
  EXPECT_EQ(control<TextField>(other)->stringValue(), c.otherValue);
  EXPECT_EQ(c.leaveSource ? t.sourceAmountValue() : t.destinationAmountValue(), c.leftValue);
}

// The amount is multiplied by its own currency's rate and divided by the other's, then rounded to
// two places: 100 * 1.1 / 0.9 gives 122.22, and the other way 100 * 0.9 / 1.1 gives 81.82.
// ConvertsBeforeEvaluating takes the leading 10 of "10+5", so 10 * 1 / 2 gives 5, where the
// evaluated 15 would have given 7.5. The rate 1e-50 is too small for a float and becomes 0, which
// converts nothing, just like the plain zero rates.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConversionTest,
    ::testing::Values(ConversionCase{"SourceToDestination", "1.1", "0.9", true, "100", "122.22", "100"},
                      ConversionCase{"DestinationToSource", "1.1", "0.9", false, "100", "81.82", "100"},
                      ConversionCase{"HalfAwayFromZero", "1", "1", true, "2.345", "2.35", "2.345"},
                      ConversionCase{"NegativeHalfAwayFromZero", "1", "1", true, "-2.345", "-2.35", "-2.345"},
                      // The unevaluated text converts by its leading number; the field then shows the result.
                      ConversionCase{"ConvertsBeforeEvaluating", "1", "2", true, "10+5", "5", "15"},
                      ConversionCase{"ZeroSourceRate", "0", "1", true, "100", "", "100"},
                      ConversionCase{"ZeroDestinationRate", "1", "0", true, "100", "", "100"},
                      ConversionCase{"RateZeroInSinglePrecision", "1e-50", "1", true, "100", "", "100"},
                      ConversionCase{"ZeroAmount", "1", "1", true, "0", "", "0"},
                      ConversionCase{"NoNumber", "1", "1", true, "-", "", "-"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AmountEntryTest, ConversionNeverOverwritesAnEnteredAmount) {
  chooseType(2);
  choose("fromAccountPopUpButton", "Wallet");
  choose("toAccountPopUpButton", "Savings USD");
  ASSERT_EQ(widget().viewMode(), ViewModeTransferWithConversion);
  // The destination is filled first, so leaving the source finds an amount there and must keep the
  // 50.
  typeInto("destinationAmountTextField", "50");
  typeInto("sourceAmountTextField", "100");
  ASSERT_TRUE(host().press(Key::Tab).ok());
  EXPECT_EQ(api().destinationAmountValue(), "50");
  // A conversion's own result counts as entered too.
  typeInto("destinationAmountTextField", "");
  ASSERT_TRUE(host().press(Key::Backspace).ok());
  // Conversion happens on leaving, so the source, which still holds 100, has to gain the focus and
  // lose it again.
  ASSERT_TRUE(host().focus("sourceAmountTextField").ok());
  ASSERT_TRUE(host().focus("descriptionComboBox").ok());
  EXPECT_EQ(api().destinationAmountValue(), "111.11");
  // Twice the amount would convert to 222.22; the 111.11 staying in place shows that the earlier
  // result is not recalculated.
  typeInto("sourceAmountTextField", "200");
  ASSERT_TRUE(host().focus("descriptionComboBox").ok());
  EXPECT_EQ(api().destinationAmountValue(), "111.11");
}

TEST_F(AmountEntryTest, NothingConvertsOutsideTheConversionMode) {
  struct Form {
    std::int64_t segment;
    const char* to;
  };
  for (Form form : {Form{2, "Checking"}, Form{0, nullptr}, Form{1, nullptr}}) {
    // SetUp has already opened the form and earlier rounds leave an amount in it, so every round
    // closes it and opens it again.
    cancel();
    open();
    chooseType(form.segment);
    if (form.to) choose("toAccountPopUpButton", form.to);
    // Makes sure the round tests what it claims: in the conversion mode an empty destination would
    // be filled.
    ASSERT_NE(widget().viewMode(), ViewModeTransferWithConversion);
    typeInto("sourceAmountTextField", "100");
    ASSERT_TRUE(host().focus("descriptionComboBox").ok());
    EXPECT_EQ(api().destinationAmountValue(), "") << form.segment;
  }
}

}  // namespace
}  // namespace lq
