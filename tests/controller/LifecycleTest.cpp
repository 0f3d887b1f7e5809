// The widget's loading, appearing, opening and collapsing, through the headless host.
#include <gtest/gtest.h>

#include "tests/support/WidgetTestSupport.h"

namespace lq {
namespace {

using test::WidgetTest;

// Checks the state that start and first appearance leave, before any opening: the form is hidden,
// the add button shows and both accounts are already set. The later tests build on this state.
TEST_F(WidgetTest, LoadedWidgetIsCollapsedWithEmptyValuesAndTheFirstAccountsChosen) {
  startWidget();
  auto t = api();
  EXPECT_EQ(widget().viewMode(), ViewModeCollapsed);
  // The api accessors return references into the widget, so their addresses can be gathered and
  // the six values checked in one loop.
  for (std::string* value : {&t.sourceAmountValue(), &t.destinationAmountValue(), &t.descriptionValue(),
                             &t.categoryValue(), &t.payeeValue(), &t.tagValue()}) {
    EXPECT_EQ(*value, "");
  }
  // No value here, as opposed to an empty string: opening the form is what turns the notes into
  // "", which the next test checks.
  EXPECT_FALSE(t.transaction_notes().has_value());
  EXPECT_FALSE(t.pendingTransaction());
  EXPECT_TRUE(hidden("mainView"));
  EXPECT_FALSE(hidden("addNewTransactionButton"));
  EXPECT_FALSE(t.doneButton()->isEnabled());
  // The first appearance chose "From"'s first item and the second as destination.
  EXPECT_EQ(widget().sourceAccount(), seeded().wallet);
  // Wallet and Checking are the first two items of the seeded account order, so the default
  // destination differs from the source.
  EXPECT_EQ(widget().destinationAccount(), seeded().checking);
  EXPECT_EQ(host().lastUpdateResult(), WidgetUpdateResult::NoData);
}

TEST_F(WidgetTest, OpeningWithoutDefaultsGivesAFreshExpenseForm) {
  startWidget();
  // Taken before opening, as a lower bound for the form's date. The comparison below allows
  // equality because both readings may fall on the same instant.
  const Date loaded = api().transaction_date();
  open();
  auto t = api();
  EXPECT_EQ(widget().viewMode(), ViewModeExpense);
  EXPECT_EQ(t.segmentControl()->selectedSegment(), 0);
  // The check box shows the opposite of pendingTransaction: state 1 goes with false, state 0 with
  // true.
  EXPECT_EQ(control<Button>("clearedCheckBoxButton")->state(), 1);
  EXPECT_FALSE(t.pendingTransaction());
  EXPECT_EQ(t.transaction_notes(), std::optional<std::string>(""));
  EXPECT_GE(t.transaction_date(), loaded);
  EXPECT_EQ(control<DatePicker>("datePicker")->dateValue(), t.transaction_date());
  // Differs from the 0xE0 expected in the next test by the bits 0x0C, which the
  // DatePickerShouldNotHaveTime default removes.
  EXPECT_EQ(control<DatePicker>("datePicker")->datePickerElements(), 0xECu);
  EXPECT_FALSE(widget().extraOptionsPanelIsOpen());
  EXPECT_EQ(host().window().firstResponder() != nullptr, true);
  // A non-null first responder does not tell which field has the focus, so the field being edited
  // is checked as well.
  EXPECT_EQ(host().window().editedControl(), control<TextField>("sourceAmountTextField"));
}

// Runs two openings of one widget with different defaults. The second set is written after the
// start, so values read once at loading would fail the second half.
TEST_F(WidgetTest, OpeningAppliesTheDefaultsOfTheMoment) {
  setDefault(DefaultsKey::CreateUnclearedTransactionsByDefault, true);
  setDefault(DefaultsKey::DatePickerShouldNotHaveTime, true);
  setDefault(DefaultsKey::extraOptionsExpandedByDefault, true);
  startWidget();
  open();
  EXPECT_TRUE(api().pendingTransaction());
  EXPECT_EQ(control<Button>("clearedCheckBoxButton")->state(), 0);
  EXPECT_EQ(control<DatePicker>("datePicker")->datePickerElements(), 0xE0u);
  // Opened before the first layout, which keeps it open.
  EXPECT_TRUE(widget().extraOptionsPanelIsOpen());
  EXPECT_EQ(constant("dateNotesViewHeightConstraint"), 85);
  EXPECT_FALSE(hidden("notesTextField"));

  // Changed in the shared defaults meanwhile: the next opening follows.
  setDefault(DefaultsKey::CreateUnclearedTransactionsByDefault, false);
  setDefault(DefaultsKey::extraOptionsExpandedByDefault, false);
  // The form has to be collapsed first: opening one that is already open refreshes it without
  // resetting the entry, and the new defaults would not show.
  cancel();
  open();
  EXPECT_FALSE(api().pendingTransaction());
  EXPECT_EQ(control<Button>("clearedCheckBoxButton")->state(), 1);
  EXPECT_FALSE(widget().extraOptionsPanelIsOpen());
}

// Separates what cancelling does from what reopening does: the entry outlives the collapse and is
// emptied by the next opening, while the chosen account outlives both.
TEST_F(WidgetTest, CancelAndReopenEmptiesTheFormButKeepsTheAccounts) {
  startWidget();
  open();
  choose("singleAccountPopUpButton", "Savings USD");
  typeInto("sourceAmountTextField", "12");
  // Opens the extra options panel, which is closed by default, so finding it closed after
  // reopening proves a reset.
  ASSERT_TRUE(host().click("dateNotesButton").ok());
  typeInto("notesTextField", "a note");
  typeInto("descriptionComboBox", "Lunch");
  EXPECT_EQ(api().transaction_notes(), std::optional<std::string>("a note"));
  cancel();

  // Collapsing changes only the mode.
  EXPECT_EQ(widget().viewMode(), ViewModeCollapsed);
  EXPECT_EQ(api().sourceAmountValue(), "12");
  EXPECT_TRUE(hidden("mainView"));

  open();
  auto t = api();
  EXPECT_EQ(t.sourceAmountValue(), "");
  EXPECT_EQ(t.descriptionValue(), "");
  EXPECT_EQ(t.transaction_notes(), std::optional<std::string>(""));
  // The stored values were checked above. The controls hold their own text, which could stay
  // behind even when the values are emptied.
  for (const char* field : {"sourceAmountTextField", "descriptionComboBox", "notesTextField"}) {
    EXPECT_EQ(control<TextField>(field)->stringValue(), "") << field;
  }
  EXPECT_FALSE(widget().extraOptionsPanelIsOpen());
  // Savings USD is not the first item, so this cannot pass by falling back to the default source.
  EXPECT_EQ(widget().sourceAccount(), seeded().savings);
  EXPECT_EQ(t.singleAccountPopUpButton()->titleOfSelectedItem(), "Savings USD");
  EXPECT_EQ(t.fromAccountPopUpButton()->titleOfSelectedItem(), "Savings USD");

  // Opening judges Done for the new, empty form, not as the amount 12 left it; so does the next edit.
  EXPECT_FALSE(t.doneButton()->isEnabled());
  EXPECT_EQ(host().status().line().text, "Enter an amount");
  typeInto("sourceAmountTextField", "3");
  EXPECT_TRUE(t.doneButton()->isEnabled());
}

TEST_F(WidgetTest, OpeningAnOpenFormRefreshesAccountsButKeepsTheEntry) {
  startWidget();
  open();
  // Income rather than the Expense a fresh opening gives, so a reset would show in the view mode.
  chooseType(LQTransactionTypeIncome);
  typeInto("sourceAmountTextField", "7");
  const Date opened = api().transaction_date();
  const auto loadedContext = api().categoryController()->context();

  // Called while the form is open, with no cancel before it, which is what selects refreshing over
  // resetting.
  widget().showNewTransactionForm(nullptr);
  EXPECT_EQ(widget().viewMode(), ViewModeIncome);
  EXPECT_EQ(api().sourceAmountValue(), "7");
  EXPECT_EQ(api().transaction_date(), opened);
  // Replaced on the reloaded store's context.
  EXPECT_NE(api().categoryController()->context(), loadedContext);
  EXPECT_EQ(api().categoryController()->context(), LQDataCloudController::sharedManager().managedObjectContext());
  EXPECT_EQ(widget().sourceAccount(), seeded().wallet);
  EXPECT_EQ(api().fromAccountPopUpButton()->titleOfSelectedItem(), "Wallet");
}

// Compares context identity to detect a reload: showing the widget keeps the same context, opening
// replaces it.
TEST_F(WidgetTest, OpeningReloadsTheStoreAndNothingElseDoes) {
  startWidget();
  const auto loadedContext = LQDataCloudController::sharedManager().managedObjectContext();
  host().show();
  EXPECT_EQ(LQDataCloudController::sharedManager().managedObjectContext(), loadedContext);

  // An account the main application added shows only after opening.
  sql("INSERT INTO Account (uuid, name, sort_id) VALUES ('added-elsewhere', 'New Bank', 0);");
  host().show();
  EXPECT_EQ(api().fromAccountPopUpButton()->indexOfItemWithTitle("New Bank"), -1);
  open();
  EXPECT_NE(LQDataCloudController::sharedManager().managedObjectContext(), loadedContext);
  // Its sort_id of 0 places the added account ahead of the seeded ones, moving Wallet off the
  // first place.
  EXPECT_EQ(api().fromAccountPopUpButton()->itemTitles().front(), "New Bank");
  // The chosen source stays chosen although it is no longer the first item.
  EXPECT_EQ(api().fromAccountPopUpButton()->titleOfSelectedItem(), "Wallet");
}

// ---- System generations ----------------------------------------------------------

struct Generation {
  const char* version;
  // A rightMargin of 32 also marks the row as an old system in the test below. lineInset is
  // expected of the left and right constraints of all three lines.
  double rightMargin, lineInset, collapsedHeight;
  EdgeInsets margins;
  // Expected of the main view alone; the controls listed in the test are Aqua in every row.
  const char* appearance;
  bool paintsBackground;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Generation& c, std::ostream* out) { *out << c.version; }

class WidgetGenerationTest : public WidgetTest, public ::testing::WithParamInterface<Generation> {};

TEST_P(WidgetGenerationTest, MarginsAppearanceCollapsedHeightAndBackground) {
  const Generation& g = GetParam();
  // Has to come before the start, because the margins and appearance are checked on the loaded
  // widget before it is opened.
  setSystemVersion(g.version);
  startWidget();
  EXPECT_EQ(api().runningOldVersion(), g.rightMargin == 32);
  for (const char* c : {"mainViewRightSpaceConstraint", "mainButtonViewRightSpaceConstraint"}) {
    EXPECT_EQ(constant(c), g.rightMargin) << c;
  }
  for (const char* c :
       {"firstLineLeftSpaceConstraint", "firstLineRightSpaceConstraint", "secondLineLeftSpaceConstraint",
        "secondLineRightSpaceConstraint", "thirdLineLeftSpaceConstraint", "thirdLineRightSpaceConstraint"}) {
    EXPECT_EQ(constant(c), g.lineInset) << c;
  }
  EXPECT_EQ(constant("addNewTransactionViewHeightConstraint"), g.collapsedHeight);
  EXPECT_EQ(host().marginInsets(), g.margins);
  EXPECT_EQ(control("mainView")->appearance(), g.appearance);
  for (const char* c :
       {"descriptionComboBox", "categoryComboBox", "payeeComboBox", "tagComboBox", "sourceAmountTextField",
        "destinationAmountTextField", "notesTextField", "clearedCheckBoxButton"}) {
    EXPECT_EQ(control(c)->appearance(), AppearanceNameAqua) << c;
  }

  // The background: exactly the dirty rectangle, in grey 242/255, on old systems only.
  open();
  View* form = control("mainView");
  // A fresh context, so that the rectangles counted below come from this one drawRect call.
  GraphicsContext context;
  const Rect dirty{{3, 4}, {20, 10}};
  form->drawRect(dirty, context);
  if (g.paintsBackground) {
    // An assertion rather than an expectation, since the lines below index the first rectangle and
    // must not run on an empty list.
    ASSERT_EQ(context.paintedRects().size(), 1u);
    EXPECT_EQ(context.paintedRects()[0].color, Color::colorWithCalibratedRed_green_blue_alpha(
                                                   0.9490196078431372, 0.9490196078431372, 0.9490196078431372, 1.0));
    // Away from the origin, so that filling anywhere but the dirty rectangle shows.
    EXPECT_EQ(context.paintedRects()[0].rect, dirty);
  } else {
    EXPECT_TRUE(context.paintedRects().empty());
  }
}

// The rows cover both sides of the change between 10.11.6 and 10.12. "11.0" catches a comparison
// of the second number alone, where 0 < 12 would make it old, and text that is no version gets the
// newer layout. Cases are named by index, case0 to case3, because test names may not contain the
// dots and spaces of the version strings.
INSTANTIATE_TEST_SUITE_P(
    Versions, WidgetGenerationTest,
    ::testing::Values(Generation{"10.11.6", 32, 0, 21, {0, 16, 0, 16}, AppearanceNameAqua, true},
                      Generation{"10.12", 0, 18, 41, {0, 10, 0, 10}, AppearanceNameVibrantLight, false},
                      Generation{"11.0", 0, 18, 41, {0, 10, 0, 10}, AppearanceNameVibrantLight, false},
                      Generation{"not a version", 0, 18, 41, {0, 10, 0, 10}, AppearanceNameVibrantLight, false}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace lq
