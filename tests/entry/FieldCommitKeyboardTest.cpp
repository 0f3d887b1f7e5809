// Committing the suggestion boxes' texts, the payee's default category, and the keyboard: arrows, Return and Tab.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/WidgetTestSupport.h"
#include "widget/entry/LQMacAddComboBox.h"
#include "widget/entry/LQMacComboBoxCell.h"

namespace lq {
namespace {

using test::WidgetTest;

// Drives the open entry form through the host as a user would, by typing, choosing list entries
// and pressing keys, then checks the form's values, its mode, the focus and the stored records.
// Every test starts with the form open; those that change stored rows or a default call cancel()
// and open() so that the form starts anew. Keys go to whichever field is being edited, so a test
// types into a field or focuses it before pressing one. A box's shown text and the value read
// through api() are checked separately because they may differ.
class EntryFormTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    startWidget();
    open();
  }
  std::string editedName() {
    TextField* edited = host().window().editedControl();
    return edited ? edited->identifier() : "<none>";
  }
  // A failed assertion here returns from this helper only; the calling test goes on with its next
  // line.
  void press(Key key) { ASSERT_TRUE(host().press(key).ok()); }
};

// ---- Payee default -------------------------------------------------------------------

TEST_F(EntryFormTest, ChoosingAKnownPayeeFillsTheEmptyCategoryWithItsLastCategory) {
  ASSERT_TRUE(host().chooseListEntry("payeeComboBox", "Corner Shop").ok());
  EXPECT_EQ(api().categoryValue(), "Groceries - Food");
  auto* category = control<ComboBox>("categoryComboBox");
  EXPECT_EQ(category->stringValue(), "Groceries - Food");
  // The filled category must also be selected in the list; matching text alone would not show
  // that.
  EXPECT_GE(category->indexOfSelectedItem(), 0);
  EXPECT_EQ(api().payeeValue(), "Corner Shop");  // by the box's action
}

TEST_F(EntryFormTest, LeavingATypedPayeeFillsTheCategoryAsChoosingDoes) {
  // Typed in lower case on purpose: the payee stored as "Corner Shop" has to be found regardless
  // of case.
  typeInto("payeeComboBox", "corner shop");
  press(Key::Tab);
  EXPECT_EQ(api().categoryValue(), "Groceries - Food");
}

TEST_F(EntryFormTest, ThePayeeDefaultWritesTheCategoryAsTheListShowsIt) {
  struct Case {
    const char* category;       // the payee's last category
    const char* parent;         // its parent's name; null for a top-level category
    const char* expectedValue;  // what the category box gets
  };
  const Case cases[] = {
      {"Groceries", "Food", "Groceries - Food"},
      {"rent", nullptr, "rent"},
      {"Kid", "", "Kid"},  // a parent without a name adds nothing, as in the list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.category);
    // Reuses the two seeded rows, Groceries as the category and Food as its parent. For "Kid" the
    // parent is an empty string, not null, so the link to the Food row stays and that row's name
    // becomes ''. For "rent" the parent is null, so the link becomes NULL and the Food row is
    // named "Food" again.
    std::string sqlText = "UPDATE Transaction_category SET name = '" + std::string(c.category) +
                          "', parent = " + (c.parent ? "'" + seeded().food.key() + "'" : std::string("NULL")) +
                          " WHERE uuid = '" + seeded().groceries.key() + "';" +
                          "UPDATE Transaction_category SET name = '" + (c.parent ? c.parent : "Food") +
                          "' WHERE uuid = '" + seeded().food.key() + "';";
    sql(sqlText);
    // Reopening drops the category filled by the previous case; the default fills only an empty
    // one.
    cancel();
    open();
    typeInto("payeeComboBox", "Corner Shop");
    press(Key::Tab);
    EXPECT_EQ(api().categoryValue(), c.expectedValue);
    // The filled text must equal a name in the owner's category list, otherwise the box would hold
    // a value that its own list does not offer.
    auto names = widget().listOfNamesForEntity_withOwnerName(LQEntity::Category, std::string("Ann"));
    EXPECT_NE(std::find(names.begin(), names.end(), c.expectedValue), names.end());
  }
}

TEST_F(EntryFormTest, PayeeDefaultOnlyFillsAnEmptyCategoryOfTheSameType) {
  // A category already typed is kept.
  typeInto("categoryComboBox", "rent");
  typeInto("payeeComboBox", "Corner Shop");
  press(Key::Tab);
  EXPECT_EQ(api().categoryValue(), "rent");
  // Choosing from the list is a second way to commit a payee, and it too must leave the typed
  // category alone.
  ASSERT_TRUE(host().chooseListEntry("payeeComboBox", "Corner Shop").ok());
  EXPECT_EQ(api().categoryValue(), "rent");

  // An expense category never goes into an income.
  cancel();
  open();
  chooseType(1);
  ASSERT_TRUE(host().chooseListEntry("payeeComboBox", "Corner Shop").ok());
  EXPECT_EQ(api().categoryValue(), "");
  typeInto("payeeComboBox", "Corner Shop");
  press(Key::Tab);
  EXPECT_EQ(api().categoryValue(), "");

  // Unknown payees, payees without a last category and empty payees do nothing.
  chooseType(0);
  for (const char* payee : {"Nobody", "Bakery", ""}) {
    typeInto("payeeComboBox", payee);
    // An empty string types no character, so Backspace supplies the keystroke that edits the box.
    if (*payee == '\0') press(Key::Backspace);
    press(Key::Tab);
    EXPECT_EQ(api().categoryValue(), "") << payee;
  }
}

// ---- Completion commit and list tracking ---------------------------------------------------

TEST_F(EntryFormTest, LeavingABoxLendsItTheEntrysCaseOrSetsTheFlagButKeepsTheValue) {
  auto* category = control<LQMacAddComboBox>("categoryComboBox");
  // With completion off, "food" and "Tra" stay as typed until Tab, so what changes afterwards
  // comes from leaving the box.
  category->setCompletes(false);
  typeInto("categoryComboBox", "food");
  press(Key::Tab);
  EXPECT_EQ(category->stringValue(), "Food");
  // Only the shown text takes the entry's case; the value keeps what was typed.
  EXPECT_EQ(api().categoryValue(), "food");

  typeInto("categoryComboBox", "Tra");
  press(Key::Tab);
  EXPECT_EQ(category->stringValue(), "Tra");
  EXPECT_TRUE(dynamic_cast<LQMacComboBoxCell*>(category->comboCell())->autoCompletionAppliedLastChange());
}

TEST_F(EntryFormTest, ReturnWhileAListIsOpenNeitherSavesNorMoves) {
  // The amount and description make the entry one that Return can save, as the end of the test
  // shows; without them, a Return that saves nothing would prove little.
  typeInto("sourceAmountTextField", "5");
  typeInto("descriptionComboBox", "Lunch");
  // The open list belongs to the category box while the description is still being edited, so
  // Return must heed an open list in any box, not just the edited one.
  ASSERT_TRUE(host().openList("categoryComboBox").ok());
  EXPECT_TRUE(api().oneOfPopUpsExpanded());
  // Consumed: neither the save nor the field editor's own Return, which would
  // end the editing and edit the box anew with all of its text selected.
  const TextRange caret = host().window().fieldEditor().selectedRange();
  press(Key::Return);
  EXPECT_EQ(widget().viewMode(), ViewModeExpense);
  EXPECT_EQ(editedName(), "descriptionComboBox");
  EXPECT_EQ(host().window().fieldEditor().selectedRange(), caret);

  // Leaving a box and typing with completion in the box whose list is open
  // leave the list open, and Return still saves nothing.
  press(Key::Tab);
  ASSERT_EQ(editedName(), "categoryComboBox");
  ASSERT_TRUE(host().type("Fo").ok());
  EXPECT_EQ(host().window().fieldEditor().string(), "Food") << "completed while the list is open";
  EXPECT_TRUE(api().oneOfPopUpsExpanded());
  press(Key::Return);
  EXPECT_EQ(widget().viewMode(), ViewModeExpense);
  EXPECT_EQ(editedName(), "categoryComboBox");

  // A click elsewhere closes the list, as closing it does; then Return saves.
  ASSERT_TRUE(host().click("dateNotesButton").ok());
  EXPECT_FALSE(control<ComboBox>("categoryComboBox")->isListOpen());
  EXPECT_FALSE(api().oneOfPopUpsExpanded());
  press(Key::Return);
  EXPECT_EQ(widget().viewMode(), ViewModeCollapsed);
  ASSERT_TRUE(host().waitUntilIdle());
}

TEST_F(EntryFormTest, TheCollapsedWidgetTakesNoKeysAfterDoneOrCancel) {
  struct Case {
    const char* name;
    bool done;  // Return saves, else Cancel collapses
  };
  for (const Case& c : {Case{"after Done", true}, Case{"after Cancel", false}}) {
    SCOPED_TRACE(c.name);
    // Both cases share one store, so the count is taken anew for each and only the difference is
    // checked.
    const std::string before = sql("SELECT count(*) FROM Transaction_record;");
    // The first case finds the form open from SetUp; the second finds it collapsed by the first.
    if (widget().viewMode() == ViewModeCollapsed) open();
    typeInto("sourceAmountTextField", "5");
    typeInto("descriptionComboBox", "Coffee");
    if (c.done) {
      press(Key::Return);
    } else {
      cancel();
    }
    ASSERT_EQ(widget().viewMode(), ViewModeCollapsed);
    // Hiding the form took the focus: nothing is edited, so nothing can save again.
    EXPECT_EQ(editedName(), "<none>");
    EXPECT_EQ(host().window().firstResponder(), nullptr);
    // Return could save again, Right could switch the type and Tab could bring back an edited
    // field; the final Return would then act on whatever the earlier keys had revived.
    for (Key key : {Key::Return, Key::Right, Key::Tab, Key::Return}) press(key);
    EXPECT_FALSE(host().type("7").ok());
    EXPECT_EQ(widget().viewMode(), ViewModeCollapsed);
    EXPECT_TRUE(hidden("mainView"));
    EXPECT_EQ(api().segmentControl()->selectedSegment(), 0) << "Right did not switch the hidden form to income";
    // A save may still be under way after the form collapses, so the records are counted only once
    // the work has finished.
    ASSERT_TRUE(host().waitUntilIdle());
    EXPECT_EQ(std::stoi(sql("SELECT count(*) FROM Transaction_record;")) - std::stoi(before), c.done ? 1 : 0);
  }
}

// ---- Arrows ------------------------------------------------------------------------------

TEST_F(EntryFormTest, ArrowsInTheAmountFieldSwitchTheTypeAndStopAtTheEnds) {
  typeInto("sourceAmountTextField", "12");
  press(Key::Left);  // expense is the first segment: nothing, not even the caret
  EXPECT_EQ(api().segmentControl()->selectedSegment(), 0);
  // Position 2, length 0: the caret still stands after "12" with nothing selected.
  EXPECT_EQ(host().window().fieldEditor().selectedRange(), (TextRange{2, 0}));
  press(Key::Right);
  EXPECT_EQ(api().segmentControl()->selectedSegment(), 1);
  EXPECT_EQ(widget().viewMode(), ViewModeIncome);
  press(Key::Right);
  EXPECT_EQ(widget().viewMode(), ViewModeTransfer);
  // Transfer is the last segment, so this Right neither wraps round to expense nor moves the
  // caret.
  press(Key::Right);
  EXPECT_EQ(api().segmentControl()->selectedSegment(), 2);
  EXPECT_EQ(host().window().fieldEditor().selectedRange(), (TextRange{2, 0}));
  press(Key::Left);
  EXPECT_EQ(widget().viewMode(), ViewModeIncome);

  // Elsewhere the arrows move the caret.
  typeInto("descriptionComboBox", "ab");
  press(Key::Left);
  EXPECT_EQ(host().window().fieldEditor().selectedRange(), (TextRange{1, 0}));
  EXPECT_EQ(api().segmentControl()->selectedSegment(), 1);
}

TEST_F(EntryFormTest, RightArrowIntoTransferWithDifferentCurrenciesConverts) {
  chooseType(2);
  choose("toAccountPopUpButton", "Savings USD");
  // The destination account is picked while transfer is shown, and the choice must outlast the
  // switch back to expense. Two Rights then go from segment 0 through 1 to 2, where the differing
  // currencies call for the conversion mode.
  chooseType(0);
  typeInto("sourceAmountTextField", "1");
  press(Key::Right);
  press(Key::Right);
  EXPECT_EQ(widget().viewMode(), ViewModeTransferWithConversion);
}

// ---- Tab ---------------------------------------------------------------------------------

TEST_F(EntryFormTest, TabFollowsTheCycleOfEachMode) {
  struct Cycle {
    const char* name;
    std::int64_t segment;
    const char* to;
    bool tags;
    // Starts with the focused field and ends with the same one, so the last Tab proves that the
    // cycle closes.
    std::vector<std::string> order;
  };
  const Cycle cycles[] = {
      {"expense",
       0,
       nullptr,
       false,
       {"sourceAmountTextField", "descriptionComboBox", "categoryComboBox", "payeeComboBox", "sourceAmountTextField"}},
      {"income with tags",
       1,
       nullptr,
       true,
       {"sourceAmountTextField", "descriptionComboBox", "categoryComboBox", "payeeComboBox", "tagComboBox",
        "sourceAmountTextField"}},
      {"transfer", 2, "Checking", false, {"sourceAmountTextField", "descriptionComboBox", "sourceAmountTextField"}},
      {"transfer with conversion",
       2,
       "Savings USD",
       false,
       {"sourceAmountTextField", "destinationAmountTextField", "descriptionComboBox", "sourceAmountTextField"}},
  };
  for (const Cycle& cycle : cycles) {
    SCOPED_TRACE(cycle.name);
    // Set before the form is reopened, so that the form opens with the tag setting of this case.
    setDefault(DefaultsKey::tagsEnabledToUse, cycle.tags);
    cancel();
    open();
    chooseType(cycle.segment);
    // Comes after the type is chosen, as the destination account matters to transfers only; null
    // leaves it untouched.
    if (cycle.to) choose("toAccountPopUpButton", cycle.to);
    ASSERT_TRUE(host().focus(cycle.order.front()).ok());
    // Starts at 1 because the first name already has the focus: the five names of the expense
    // cycle take four Tabs.
    for (std::size_t i = 1; i < cycle.order.size(); ++i) {
      press(Key::Tab);
      EXPECT_EQ(editedName(), cycle.order[i]) << "step " << i;
    }
  }
}

TEST_F(EntryFormTest, TabInTheNotesFieldStaysAndShiftTabGoesBackInWindowOrder) {
  // The notes field is reached by way of this button, so it is clicked before the field is
  // focused.
  ASSERT_TRUE(host().click("dateNotesButton").ok());
  ASSERT_TRUE(host().focus("notesTextField").ok());
  press(Key::Tab);
  EXPECT_EQ(editedName(), "notesTextField");

  ASSERT_TRUE(host().focus("categoryComboBox").ok());
  press(Key::ShiftTab);
  EXPECT_EQ(editedName(), "descriptionComboBox");
}

}  // namespace
}  // namespace lq
