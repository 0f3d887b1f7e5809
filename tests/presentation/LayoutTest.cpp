// The per-mode layout: every mode's constants and flags, the extra-options panel, tags and currency labels.
#include <gtest/gtest.h>

#include <map>

#include "tests/support/WidgetTestSupport.h"

namespace lq {
namespace {

using test::WidgetTest;

// Drives the widget through its collapsed, expense, income and two transfer layouts and compares
// constraint constants, hidden flags and enabled flags with tables written by hand. The fixture
// supplies the two moves the tests build on: reaching a mode from a freshly started widget, and
// collapsing while comparing a snapshot taken before with the state after. Further tests change
// settings, press buttons and switch transaction types on an open form, to show which layouts read
// the settings again and which leave earlier values alone. Settings are written before the layout
// expected to pick them up, since a form already laid out is not expected to follow them.
class WidgetLayoutTest : public WidgetTest {
 public:
  // Expects a started widget that is still collapsed. Opening gives the expense layout, so expense
  // needs no further step, and the other modes are reached from there by choosing a type and, for
  // transfers, a destination account.
  void reachMode(std::uint64_t mode) {
    if (mode == ViewModeCollapsed) return;
    open();
    if (mode == ViewModeIncome) chooseType(LQTransactionTypeIncome);
    if (mode == ViewModeTransfer || mode == ViewModeTransferWithConversion) {
      // The type comes first because the destination account pop-up is hidden in the expense
      // layout and shown only once a transfer is chosen.
      chooseType(LQTransactionTypeTransfer);
      // Wallet and Checking share one currency record; Savings USD has another.
      choose("toAccountPopUpButton", mode == ViewModeTransfer ? "Checking" : "Savings USD");
    }
    // A failed ASSERT returns from this helper only, not from the test that called it.
    ASSERT_EQ(widget().viewMode(), mode);
  }

  // Cancels, and checks that the collapsed layout left the cells it keeps as the open mode had them.
  void collapseKeepingTheOpenModesCells() {
    // These are constants the collapsed row of modeCases() leaves out, because their value depends
    // on the mode that was open before.
    static const char* const keptConstants[] = {
        "clearedCheckBoxHeightConstraint", "clearedCheckBoxBottomSpaceConstraint", "sourceCurrencyViewWidthConstraint",
        "destinationCurrencyViewWidthConstraint"};
    // The same controls as in the expense row's hidden flags, less mainView and
    // addNewTransactionButton, whose flags do change on collapsing. With mainView hidden, the
    // controls need no flags of their own changed.
    static const char* const keptControls[] = {"categoryComboBox",
                                               "payeeComboBox",
                                               "singleAccountPopUpButton",
                                               "fromAccountLabel",
                                               "fromAccountPopUpButton",
                                               "toAccountLabel",
                                               "toAccountPopUpButton",
                                               "tagComboBox",
                                               "sourceCurrencyLabel",
                                               "destinationCurrencyLabel",
                                               "destinationAmountTextField",
                                               "notesTextField",
                                               "datePicker",
                                               "clearedCheckBoxButton"};
    // A view that is not a Control has no enabled state and counts as enabled both times, so only
    // its hidden flag is really compared.
    auto enabled = [&](const char* name) {
      auto* asControl = dynamic_cast<Control*>(control(name));
      return asControl == nullptr || asControl->isEnabled();
    };
    std::map<std::string, double> constants;
    std::map<std::string, std::pair<bool, bool>> flags;
    // The snapshot has to be complete before cancel(), which runs the collapsed layout. After a
    // conversion, for example, sourceCurrencyViewWidthConstraint is recorded as 50 and must still
    // be 50 when collapsed.
    for (const char* name : keptConstants) constants[name] = constant(name);
    for (const char* name : keptControls) flags[name] = {hidden(name), enabled(name)};
    cancel();
    ASSERT_EQ(widget().viewMode(), ViewModeCollapsed);
    for (const char* name : keptConstants) EXPECT_EQ(constant(name), constants[name]) << name;
    for (const char* name : keptControls) {
      EXPECT_EQ(hidden(name), flags[name].first) << name;
      EXPECT_EQ(enabled(name), flags[name].second) << name;
    }
  }
};

// One row of expectations. The maps are partial: a name left out is not checked for that mode, so
// an omission means no expectation rather than zero or visible.
struct ModeCase {
  std::uint64_t mode;
  std::map<std::string, double> constants;
  std::map<std::string, bool> hiddenFlags;
  // Checked for every row, apart from the hidden flag: in a plain transfer the field is enabled
  // although it is hidden.
  bool destinationAmountEnabled;
};

// The expected tables, written out for the panel-closed, tags-off, current-system case.
// The sizes every open form shares (transfers keep the expense layout's).
std::map<std::string, double> openCommon() {
  return {{"sourceAmountTextFieldHeightConstraint", 28},
          {"descriptionComboBoxHeightConstraint", 20},
          {"doneButtonHeightConstraint", 22},
          {"cancelButtonHeightConstraint", 22},
          {"segmentControllerSourceAccountHeightConstraint", 14},
          {"segmentControllerSourceCurrencyHeightConstraint", 14},
          {"amountsSpaceHeightConstraint", 9},
          {"currenciesSpaceHeightConstraint", 9},
          {"descriptionBoxTopSpaceHeightConstraint", 9},
          {"descriptionBoxBottomSpaceHeightConstraint", 8},
          {"dateNotesButtonTopSpaceHeightConstraint", 11},
          {"cancelButtonTopSpaceHeightConstraint", 14},
          {"cancelButtonBottomSpaceHeightConstraint", 20},
          {"doneButtonBottomSpaceHeightConstraint", 20}};
}

// Derived from openCommon() so both cover the same names: a height added there is expected to be 0
// when collapsed. The source amount field's 28, for instance, becomes 0 here.
std::map<std::string, double> collapsedCommon() {
  auto zeros = openCommon();
  for (auto& entry : zeros) entry.second = 0;
  return zeros;
}

// Takes the first map by value and adds to that copy. insert() skips names already present, so on
// a duplicate the first map wins: a mode's own list cannot override a shared size this way.
std::map<std::string, double> merged(std::map<std::string, double> a, const std::map<std::string, double>& b) {
  a.insert(b.begin(), b.end());
  return a;
}

// Builds the rows anew on each call. Their positions are the test parameters, so a row added or
// removed must be matched by the end of the Range below.
std::vector<ModeCase> modeCases() {
  return {
      {ViewModeCollapsed,
       merged(collapsedCommon(), {{"segmentControlViewHeightConstraint", 0},
                                  {"dateNotesViewHeightConstraint", 0},
                                  {"dateNotesButtonHeightConstraint", 0},
                                  {"destinationAmountViewHeightConstraint", 0},
                                  {"transfersViewHeightConstraint", 0},
                                  {"categoryPayeeViewHeightConstraint", 0},
                                  {"singleAccountViewHeightConstraint", 0},
                                  {"tagViewHeightConstraint", 0},
                                  {"addNewTransactionButtomTopSpaceConstraint", 0},
                                  {"addNewTransactionViewHeightConstraint", 41}}),
       {{"mainView", true}, {"addNewTransactionButton", false}},
       false},
      {ViewModeExpense,
       merged(openCommon(), {{"segmentControlViewHeightConstraint", 43},
                             {"dateNotesViewHeightConstraint", 0},
                             {"dateNotesButtonHeightConstraint", 17},
                             {"destinationAmountViewHeightConstraint", 0},
                             {"sourceCurrencyViewWidthConstraint", 0},
                             {"destinationCurrencyViewWidthConstraint", 0},
                             {"transfersViewHeightConstraint", 0},
                             {"categoryPayeeViewHeightConstraint", 58},
                             {"singleAccountViewHeightConstraint", 43},
                             {"tagViewHeightConstraint", 0},
                             {"addNewTransactionButtomTopSpaceConstraint", 0},
                             {"addNewTransactionViewHeightConstraint", 0}}),
       {{"mainView", false},
        {"addNewTransactionButton", true},
        {"categoryComboBox", false},
        {"payeeComboBox", false},
        {"singleAccountPopUpButton", false},
        {"fromAccountLabel", true},
        {"fromAccountPopUpButton", true},
        {"toAccountLabel", true},
        {"toAccountPopUpButton", true},
        {"tagComboBox", true},
        {"sourceCurrencyLabel", true},
        {"destinationCurrencyLabel", true},
        {"destinationAmountTextField", true},
        {"notesTextField", true},
        {"datePicker", true},
        {"clearedCheckBoxButton", true}},
       false},
      {ViewModeIncome,
       merged(openCommon(), {{"segmentControlViewHeightConstraint", 43},
                             {"categoryPayeeViewHeightConstraint", 58},
                             {"singleAccountViewHeightConstraint", 43},
                             {"transfersViewHeightConstraint", 0}}),
       {{"singleAccountPopUpButton", false}, {"fromAccountPopUpButton", true}, {"categoryComboBox", false}},
       false},
      {ViewModeTransfer,
       merged(openCommon(), {{"segmentControlViewHeightConstraint", 43},
                             {"dateNotesButtonHeightConstraint", 17},
                             {"destinationAmountViewHeightConstraint", 0},
                             {"sourceCurrencyViewWidthConstraint", 0},
                             {"destinationCurrencyViewWidthConstraint", 0},
                             {"transfersViewHeightConstraint", 85},
                             {"categoryPayeeViewHeightConstraint", 0},
                             {"singleAccountViewHeightConstraint", 0},
                             {"tagViewHeightConstraint", 0},
                             {"addNewTransactionViewHeightConstraint", 0}}),
       {{"mainView", false},
        {"addNewTransactionButton", true},
        {"categoryComboBox", true},
        {"payeeComboBox", true},
        {"singleAccountPopUpButton", true},
        {"fromAccountLabel", false},
        {"fromAccountPopUpButton", false},
        {"toAccountLabel", false},
        {"toAccountPopUpButton", false},
        {"tagComboBox", true},
        {"sourceCurrencyLabel", true},
        {"destinationCurrencyLabel", true},
        {"destinationAmountTextField", true}},
       true},
      {ViewModeTransferWithConversion,
       merged(openCommon(), {{"segmentControlViewHeightConstraint", 43},
                             {"destinationAmountViewHeightConstraint", 37},
                             {"sourceCurrencyViewWidthConstraint", 50},
                             {"destinationCurrencyViewWidthConstraint", 50},
                             {"transfersViewHeightConstraint", 85},
                             {"categoryPayeeViewHeightConstraint", 0},
                             {"singleAccountViewHeightConstraint", 0},
                             {"tagViewHeightConstraint", 0}}),
       {{"categoryComboBox", true},
        {"fromAccountPopUpButton", false},
        {"toAccountPopUpButton", false},
        {"sourceCurrencyLabel", false},
        {"destinationCurrencyLabel", false},
        {"destinationAmountTextField", false}},
       true},
  };
}

// The parameter is a row's index in modeCases(), not the row itself.
class WidgetModeTableTest : public WidgetLayoutTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(WidgetModeTableTest, ConstantsAndFlagsFollowTheTables) {
  // Copied because modeCases() returns a temporary vector; a reference to its element would dangle
  // after this statement.
  const ModeCase expected = modeCases()[GetParam()];
  startWidget();
  reachMode(expected.mode);
  // Exact comparison of doubles works here because the expected values are small whole numbers.
  for (const auto& [name, value] : expected.constants) EXPECT_EQ(constant(name), value) << name;
  for (const auto& [name, isHidden] : expected.hiddenFlags) EXPECT_EQ(hidden(name), isHidden) << name;
  EXPECT_EQ(control<Control>("destinationAmountTextField")->isEnabled(), expected.destinationAmountEnabled);
  // The collapsed row is left out because it has no open form to cancel.
  if (expected.mode != ViewModeCollapsed) collapseKeepingTheOpenModesCells();
}

// The end of the Range is exclusive, so the indexes run from 0 to 4 for the five rows. Test names
// come from the mode's value, so two rows for one mode would clash.
INSTANTIATE_TEST_SUITE_P(Modes, WidgetModeTableTest, ::testing::Range<std::size_t>(0, 5),
                         [](const auto& info) { return "mode" + std::to_string(modeCases()[info.param].mode); });

TEST_F(WidgetLayoutTest, SegmentsShareTheControlsWidthOnlyInTheSingleAccountLayout) {
  startWidget();
  auto* segments = api().segmentControl();
  // Spoils one width first, so that the equal widths expected below must come from the layout that
  // open() runs.
  segments->setWidth_forSegment(1, 0);
  open();
  // With the control 248 wide, each segment gets (248 - 8) / 3 = 80.
  const double expected = (segments->frame().size.width - 8) / 3;
  for (std::int64_t i = 0; i < 3; ++i) EXPECT_EQ(segments->widthForSegment(i), expected);
  EXPECT_EQ(segments->frame().size.width, 248);

  // Spoiled again as a probe: if the transfer layout shared out the width, this segment would
  // return to 80 instead of staying at 0.
  segments->setWidth_forSegment(1, 0);
  chooseType(LQTransactionTypeTransfer);
  EXPECT_EQ(segments->widthForSegment(0), 1);  // a transfer layout does not recompute them
}

// ---- The extra-options panel -----------------------------------------------------

struct PanelCase {
  // Written to pendingStatusShouldBeDisplayed before the widget starts; it decides whether the
  // check box is shown.
  bool pending;
  // Heights of the panel and the check box, and the space under the box. The box and its space
  // account for the difference between the two cases: 85 + 14 + 8 = 107.
  double panel, checkBox, below;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PanelCase& c, std::ostream* out) {
  *out << (c.pending ? "with the check box" : "without the check box");
}

class WidgetPanelTest : public WidgetLayoutTest, public ::testing::WithParamInterface<PanelCase> {};

// Follows the panel through opening, a repeated press, changes of type, collapse and reopening.
// The setting stays fixed throughout, so each size must match the same PanelCase.
TEST_P(WidgetPanelTest, OpeningThePanelSizesItByTheSetting) {
  const PanelCase& p = GetParam();
  setDefault(DefaultsKey::pendingStatusShouldBeDisplayed, p.pending);
  startWidget();
  open();
  EXPECT_EQ(constant("dateNotesButtonHeightConstraint"), 17);
  EXPECT_TRUE(hidden("notesTextField"));
  for (int press = 0; press < 2; ++press) {  // a second press changes nothing
    widget().showDateAndNotesView(nullptr);
    EXPECT_EQ(constant("dateNotesViewHeightConstraint"), p.panel);
    EXPECT_EQ(constant("clearedCheckBoxHeightConstraint"), p.checkBox);
    EXPECT_EQ(constant("clearedCheckBoxBottomSpaceConstraint"), p.below);
    // The button gives up its height of 17 once the panel is open, and gets it back only when the
    // form is reopened with the panel closed.
    EXPECT_EQ(constant("dateNotesButtonHeightConstraint"), 0);
    EXPECT_EQ(hidden("clearedCheckBoxButton"), !p.pending);
    EXPECT_FALSE(hidden("notesTextField"));
    EXPECT_FALSE(hidden("datePicker"));
  }
  // Through every mode the panel stays as it is.
  for (std::int64_t type : {1, 2, 0}) {
    chooseType(type);
    EXPECT_EQ(constant("dateNotesViewHeightConstraint"), p.panel) << type;
    EXPECT_FALSE(hidden("notesTextField")) << type;
  }
  // Collapsing closes it, keeping the check box's sizes and flags; reopening starts closed.
  collapseKeepingTheOpenModesCells();
  // Only the panel's own height goes to 0. With the check box shown, its 14 and the 8 below it
  // survive the collapse, as the helper has just checked.
  EXPECT_EQ(constant("dateNotesViewHeightConstraint"), 0);
  open();
  EXPECT_FALSE(widget().extraOptionsPanelIsOpen());
  EXPECT_EQ(constant("dateNotesButtonHeightConstraint"), 17);
}

INSTANTIATE_TEST_SUITE_P(Settings, WidgetPanelTest,
                         ::testing::Values(PanelCase{false, 85, 0, 0}, PanelCase{true, 107, 14, 8}),
                         [](const auto& info) { return info.param.pending ? "withCheckBox" : "withoutCheckBox"; });

// Changes settings under an open form and watches when they take effect, using the panel's height
// as the sign: 85 without the check box, 107 with it.
TEST_F(WidgetLayoutTest, SettingsAreReadAfreshAtEachSingleAccountLayoutButNotByTransfers) {
  startWidget();
  open();
  ASSERT_TRUE(host().click("dateNotesButton").ok());
  ASSERT_EQ(constant("dateNotesViewHeightConstraint"), 85);

  setDefault(DefaultsKey::pendingStatusShouldBeDisplayed, true);
  chooseType(LQTransactionTypeTransfer);
  // The setting is already on, yet the height is still 85 and the box still hidden, because the
  // transfer layout keeps what the last single-account layout set.
  EXPECT_EQ(constant("dateNotesViewHeightConstraint"), 85);
  EXPECT_TRUE(hidden("clearedCheckBoxButton"));
  // Income is a single-account layout, so it picks up the setting changed before the transfer,
  // with no need to close and reopen the form.
  chooseType(LQTransactionTypeIncome);
  EXPECT_EQ(constant("dateNotesViewHeightConstraint"), 107);
  EXPECT_FALSE(hidden("clearedCheckBoxButton"));

  setDefault(DefaultsKey::pendingStatusShouldBeDisplayed, false);
  setDefault(DefaultsKey::tagsEnabledToUse, true);
  // Two settings changed at once are both picked up by one layout: the panel shrinks from 107 to
  // 85 while the tag row grows from 0 to 29.
  chooseType(LQTransactionTypeExpense);
  EXPECT_EQ(constant("dateNotesViewHeightConstraint"), 85);
  EXPECT_TRUE(hidden("clearedCheckBoxButton"));
  EXPECT_EQ(constant("tagViewHeightConstraint"), 29);
  EXPECT_FALSE(hidden("tagComboBox"));
}

TEST_F(WidgetLayoutTest, ClearedBoxAndDatePickerKeepTheirState) {
  setDefault(DefaultsKey::pendingStatusShouldBeDisplayed, true);
  startWidget();
  open();
  // The panel is opened first because it holds both the check box and the date picker, which are
  // hidden while it is closed.
  ASSERT_TRUE(host().click("dateNotesButton").ok());
  ASSERT_TRUE(host().click("clearedCheckBoxButton").ok());
  EXPECT_TRUE(api().pendingTransaction());
  ASSERT_TRUE(host().click("clearedCheckBoxButton").ok());
  EXPECT_FALSE(api().pendingTransaction());

  // The moment has a time of day as well as a date, so the comparison would also catch a picker
  // that dropped the 17:45.
  const Date picked = *dateFromStoreText("2024-05-31T17:45:00Z");
  ASSERT_TRUE(host().pickDate("datePicker", picked).ok());
  EXPECT_EQ(api().transaction_date(), picked);
}

// ---- Tags and currency labels ------------------------------------------------------

TEST_F(WidgetLayoutTest, DefaultTagIsPreselectedAgainAtEachSingleAccountLayout) {
  // Set before the form opens, since the tag row is laid out from this setting at that point.
  setDefault(DefaultsKey::tagsEnabledToUse, true);
  startWidget();
  open();
  auto* tags = control<ComboBox>("tagComboBox");
  EXPECT_EQ(tags->objectValues(), (std::vector<std::string>{"Personal", "Work"}));
  EXPECT_EQ(api().tagValue(), "Work");
  EXPECT_EQ(tags->stringValue(), "Work");

  // tagValue() gives write access to the widget's value, so this stands in for a user's choice
  // without going through the combo box.
  api().tagValue() = "Personal";
  chooseType(LQTransactionTypeTransfer);
  EXPECT_EQ(api().tagValue(), "Personal");  // transfers leave it alone
  chooseType(LQTransactionTypeIncome);
  // The single-account layout puts the default back over "Personal", so a tag chosen earlier does
  // not survive a trip through another type.
  EXPECT_EQ(api().tagValue(), "Work");
}

TEST_F(WidgetLayoutTest, WithoutTagsTheRowIsHiddenAndTheValueKept) {
  startWidget();
  open();
  // A text that is neither of the stored tags. With tags disabled, no layout may replace it with
  // the default, as happens when they are enabled.
  api().tagValue() = "typed";
  for (std::int64_t type : {1, 2, 0}) {
    chooseType(type);
    EXPECT_EQ(constant("tagViewHeightConstraint"), 0);
    EXPECT_TRUE(hidden("tagComboBox"));
  }
  EXPECT_EQ(api().tagValue(), "typed");
}

TEST_F(WidgetLayoutTest, ConversionShowsBothCurrencyCodesAndTransfersReloadOnlyDescriptions) {
  startWidget();
  open();
  auto* categories = control<ComboBox>("categoryComboBox");
  auto* descriptions = control<ComboBox>("descriptionComboBox");
  // Typed before the type changes, to show that reloading the list of suggestions leaves the
  // field's own text alone.
  typeInto("descriptionComboBox", "typed text");
  chooseType(LQTransactionTypeTransfer);
  EXPECT_EQ(descriptions->objectValues(), std::vector<std::string>{});  // no transfer descriptions stored
  EXPECT_EQ(descriptions->stringValue(), "typed text");
  EXPECT_FALSE(categories->objectValues().empty());  // not reloaded for the transfer type

  // Choosing an account in another currency is enough to switch from the plain transfer to the
  // conversion layout; the type is not chosen again.
  choose("toAccountPopUpButton", "Savings USD");
  EXPECT_EQ(widget().viewMode(), ViewModeTransferWithConversion);
  EXPECT_EQ(control<TextField>("sourceCurrencyLabel")->stringValue(), "EUR");
  EXPECT_EQ(control<TextField>("destinationCurrencyLabel")->stringValue(), "USD");
}

}  // namespace
}  // namespace lq
