// Done: the settings that reach the store, every refusal, the category
// resolution, the cloud flag, the completion notice, and the road of each
// accepted press through reopening and injected failures.
//
// [SECTION] What reaches the store
// [SECTION] Refusals
// [SECTION] Categories
// [SECTION] Cloud flag
// [SECTION] The notice and the road
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "corekit/LQCloudKitController.h"
#include "platform/system/DistributedNotificationCenter.h"
#include "platform/system/Workspace.h"
#include "tests/support/NoticeCounter.h"
#include "tests/support/WidgetTestSupport.h"
#include "tests/text/LocaleGuard.h"
#include "widget/store/SaveRoad.h"

namespace lq {
namespace {

using namespace std::chrono_literals;
using test::WidgetTest;
namespace A = LQAttribute;
namespace E = LQEntity;

using NoticeCounter = test::OwnNoticeCounter;

class SaveTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    startWidget();
    open();
  }
  void press(Key key) { ASSERT_TRUE(host().press(key).ok()); }
  void done() {
    ASSERT_TRUE(host().click("doneButton").ok());
    ASSERT_TRUE(host().waitUntilIdle());
  }
  // Rows written after the seed, newest first, as "column|column|...".
  std::vector<std::string> newRows(const std::string& columns) {
    std::string out =
        sql("SELECT " + columns +
            " FROM Transaction_record r"
            " LEFT JOIN Account a ON a.uuid = r.account LEFT JOIN Account da ON da.uuid = r.destination_account"
            " LEFT JOIN Transaction_category c ON c.uuid = r.category"
            " LEFT JOIN Transaction_category cp ON cp.uuid = c.parent"
            " LEFT JOIN Transaction_description d ON d.uuid = r.description"
            " LEFT JOIN Transaction_payee p ON p.uuid = r.payee LEFT JOIN Transaction_tag t ON t.uuid = r.tag"
            " WHERE r.id > 3 ORDER BY r.id DESC;");
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < out.size()) {
      std::size_t end = out.find('\n', start);
      if (end == std::string::npos) end = out.size();
      rows.push_back(out.substr(start, end - start));
      start = end + 1;
    }
    return rows;
  }
  std::string lastRow(const std::string& columns) {
    auto rows = newRows(columns);
    return rows.empty() ? "<none>" : rows.front();
  }
  std::shared_ptr<SaveRoad> road() { return SaveRoad::of(widget()); }
};

const std::string AllColumns =
    "r.amount, coalesce(r.destination_amount, '-'), r.type, r.pending, coalesce(r.notes, '-'), a.name, "
    "coalesce(da.name, '-'), coalesce(c.name, '-'), coalesce(d.name, '-'), coalesce(p.name, '-'), coalesce(t.name, "
    "'-')";

// [SECTION] What reaches the store

TEST_F(SaveTest, AnExpenseWithOnlyAnAmountCarriesNoOptionalEntries) {
  typeInto("sourceAmountTextField", "12.5");
  done();
  EXPECT_EQ(lastRow(AllColumns), "12.5|-|0|0|-|Wallet|-|-|-|-|-");
  EXPECT_EQ(widget().viewMode(), ViewModeCollapsed);
}

TEST_F(SaveTest, EveryFieldOfAnIncomeReachesTheStore) {
  setDefault(DefaultsKey::tagsEnabledToUse, true);
  setDefault(DefaultsKey::pendingStatusShouldBeDisplayed, true);
  cancel();
  open();
  chooseType(1);
  choose("singleAccountPopUpButton", "Checking");
  typeInto("sourceAmountTextField", "-7");
  typeInto("descriptionComboBox", "Paycheck");
  typeInto("categoryComboBox", "Salary");
  typeInto("payeeComboBox", "Bakery");
  typeInto("tagComboBox", "Personal");
  ASSERT_TRUE(host().click("dateNotesButton").ok());
  typeInto("notesTextField", "bonus");
  ASSERT_TRUE(host().click("clearedCheckBoxButton").ok());  // uncleared: pending
  ASSERT_TRUE(host().pickDate("datePicker", Date{} + std::chrono::hours(24 * 365 * 50)).ok());
  done();
  EXPECT_EQ(lastRow(AllColumns + ", r.date"),
            "-7|-|1|1|bonus|Checking|-|Salary|Paycheck|Bakery|Personal|2019-12-20T00:00:00.000000Z");
}

TEST_F(SaveTest, TextsTypedButNeverCommittedArePickedUpFromTheBoxes) {
  typeInto("sourceAmountTextField", "3");
  control<ComboBox>("descriptionComboBox")->setStringValue("Lunch");
  control<ComboBox>("payeeComboBox")->setStringValue("Bakery");
  done();
  EXPECT_EQ(lastRow("d.name, p.name"), "Lunch|Bakery");
}

// Nothing but white space in a suggestion box is no name, typed or left
// uncommitted in the box: the entry is saved without it and no record is
// made; a name with blanks around it stays a name.
TEST_F(SaveTest, ANameOfNothingButWhiteSpaceIsSavedAsNoName) {
  struct Case {
    const char* label;
    std::string text;
    const char* saved;  // category, description, payee
  };
  const Case cases[] = {
      {"space", " ", "-|-|-"},
      {"tab", "\t", "-|-|-"},
      {"no-break space", "\u00a0", "-|-|-"},
      {"ideographic space", "\u3000", "-|-|-"},
      {"a name with blanks around it", "  Lunch ", "  Lunch |  Lunch |  Lunch "},
  };
  setDefault(DefaultsKey::tagsEnabledToUse, true);
  cancel();
  const std::string records =
      "SELECT (SELECT count(*) FROM Transaction_description) || ',' || (SELECT count(*) FROM Transaction_payee) || "
      "',' || (SELECT count(*) FROM Transaction_tag) || ',' || (SELECT count(*) FROM Transaction_category);";
  const std::string before = sql(records);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Cancel names the entry it keeps by its first name and its account: a
    // blank name is none, so the owner's default tag names it. (Before the
    // saves, so that no list completes the text yet.)
    open();
    for (const char* box : {"descriptionComboBox", "payeeComboBox"}) typeInto(box, c.text);
    cancel();
    EXPECT_EQ(host().status().line().text,
              "Entry discarded: " + (c.text == "  Lunch " ? c.text : "Work") + " \u00b7 Wallet");
    for (bool typed : {true, false}) {
      SCOPED_TRACE(typed ? "typed" : "left in the box");
      open();
      typeInto("sourceAmountTextField", "2");
      for (const char* box : {"categoryComboBox", "descriptionComboBox", "payeeComboBox"}) {
        if (typed)
          typeInto(box, c.text);
        else
          control<ComboBox>(box)->setStringValue(c.text);
      }
      // The tag box opens with the owner's default tag, which a person replaces by typing.
      if (typed) typeInto("tagComboBox", c.text);
      done();
      const std::string tag = typed ? (c.text == "  Lunch " ? c.text : "-") : "Work";
      EXPECT_EQ(lastRow("coalesce(c.name, '-'), coalesce(d.name, '-'), coalesce(p.name, '-'), coalesce(t.name, '-')"),
                c.saved + ("|" + tag));
      if (std::string(c.saved) == "-|-|-") {
        EXPECT_EQ(sql(records), before);
      }
    }
  }
}

TEST_F(SaveTest, TransfersCarryBothAmountsAndNoCategoryPayeeOrTag) {
  chooseType(2);
  choose("toAccountPopUpButton", "Checking");
  typeInto("sourceAmountTextField", "20");
  typeInto("descriptionComboBox", "Move");
  done();
  EXPECT_EQ(lastRow(AllColumns), "20|20|2|0|-|Wallet|Checking|-|Move|-|-");

  open();
  chooseType(2);
  choose("toAccountPopUpButton", "Savings USD");
  ASSERT_EQ(widget().viewMode(), ViewModeTransferWithConversion);
  typeInto("sourceAmountTextField", "100");
  typeInto("destinationAmountTextField", "1,000.5");  // grouping comma under en_US
  done();
  EXPECT_EQ(lastRow("r.amount, r.destination_amount, da.name"), "100|1000.5|Savings USD");
}

TEST_F(SaveTest, TheCommaIsAGroupingMarkWhereItCanBeOneUnlessTheLocaleWritesDecimalsWithIt) {
  for (const char* typed : {"4,50", "1,250"}) {
    if (widget().viewMode() == ViewModeCollapsed) open();
    typeInto("sourceAmountTextField", typed);
    done();
  }
  EXPECT_EQ(newRows("r.amount"), (std::vector<std::string>{"1250", "4.5"}));
  {
    test::LocaleGuard german("de_DE");
    open();
    typeInto("sourceAmountTextField", "12,5");
    done();
    EXPECT_EQ(lastRow("r.amount"), "12.5");
  }
}

TEST_F(SaveTest, AnExpressionIsEvaluatedByTheFirstPressAndSavedByTheSecond) {
  typeInto("sourceAmountTextField", "12+3");  // a click does not take the focus, so the field is never left
  ASSERT_TRUE(host().click("doneButton").ok());
  ASSERT_TRUE(host().waitUntilIdle());
  EXPECT_EQ(widget().viewMode(), ViewModeExpense);
  EXPECT_EQ(api().sourceAmountValue(), "15");
  EXPECT_EQ(control<TextField>("sourceAmountTextField")->stringValue(), "15");
  EXPECT_EQ(newRows("r.amount").size(), 0u);
  done();
  EXPECT_EQ(lastRow("r.amount"), "15");
}

// [SECTION] Refusals

TEST_F(SaveTest, AnAmountThatWouldBeRoundedIsNeverSaved) {
  const std::string forty = "1234567890123456789012345678901234567890";
  typeInto("sourceAmountTextField", forty);
  EXPECT_FALSE(api().doneButton()->isEnabled());
  press(Key::Return);
  ASSERT_TRUE(host().waitUntilIdle());
  EXPECT_EQ(newRows("r.amount").size(), 0u);
  EXPECT_EQ(api().sourceAmountValue(), forty);  // kept for the person to mend
}

TEST_F(SaveTest, AnIncompleteFormIsRefusedAndStaysOpen) {
  struct Case {
    const char* name;
    std::int64_t segment;
    const char* to;           // destination pop-up choice for transfers
    const char* source;       // source amount value
    const char* destination;  // destination amount value
    bool dropSource;          // no source account
  };
  const Case cases[] = {
      {"zero", 0, nullptr, "0", "", false},
      {"empty", 0, nullptr, "", "", false},
      {"no number", 1, nullptr, "1.2.3", "", false},
      {"only a minus", 0, nullptr, "-", "", false},
      {"an expression the calculator cannot value", 0, nullptr, "12+", "", false},
      {"no source account", 0, nullptr, "5", "", true},
      {"transfer to itself", 2, "Wallet", "5", "", false},
      {"transfer zero", 2, "Checking", "0", "", false},
      {"conversion without destination amount", 2, "Savings USD", "5", "", false},
      {"conversion with zero destination amount", 2, "Savings USD", "5", "0", false},
      {"conversion with a destination amount the calculator cannot value", 2, "Savings USD", "5", "7/0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cancel();
    open();
    chooseType(c.segment);
    if (c.to) choose("toAccountPopUpButton", c.to);
    ASSERT_TRUE(host().focus("sourceAmountTextField").ok());
    auto t = api();
    t.sourceAmountValue() = c.source;
    t.destinationAmountValue() = c.destination;
    if (c.dropSource) widget().setSourceAccount(std::nullopt);
    t.doneButton()->setEnabled(true);  // Return saves whatever the button shows
    widget().done(nullptr);
    ASSERT_TRUE(host().waitUntilIdle());
    EXPECT_FALSE(t.doneButton()->isEnabled());
    EXPECT_NE(widget().viewMode(), ViewModeCollapsed);
    EXPECT_EQ(t.sourceAmountValue(), c.source);
  }
  EXPECT_EQ(newRows("r.amount").size(), 0u);
  EXPECT_EQ(sql("SELECT count(*) FROM Transaction_category;"), "8");  // nothing looked up or created
}

// The one rule behind Done's enabled state and the refusal of a press, with
// the reason it gives, read as typed and as saved.
TEST(FormCompletenessTest, TheFirstReasonAFormCannotBeSavedAsTypedAndForSaving) {
  test::LocaleGuard english("en_US");
  using C = FormCompleteness;
  const ObjectID wallet(E::Account, "1"), savings(E::Account, "2");
  const std::string tooPrecise(35, '7');
  struct Case {
    const char* name;
    std::string source, destination;
    std::optional<ObjectID> from, to;
    bool transfer, converting;
    C asTyped, forSaving;
  };
  const Case cases[] = {
      {"expense", "5", "", wallet, {}, false, false, C::Complete, C::Complete},
      {"empty amount", "", "", wallet, {}, false, false, C::NoAmount, C::NoAmount},
      {"zero amount", "0", "", {}, {}, false, false, C::NoAmount, C::NoAmount},
      {"expression", "12+3", "", wallet, {}, false, false, C::Complete, C::AmountNotANumber},
      {"no number", "1.2.3", "", wallet, {}, false, false, C::Complete, C::AmountNotANumber},
      {"expression without value", "12+", "", wallet, {}, false, false, C::AmountNotANumber, C::AmountNotANumber},
      {"too precise", tooPrecise, "", wallet, {}, false, false, C::AmountNotANumber, C::AmountNotANumber},
      {"no account", "5", "", {}, savings, true, false, C::NoAccount, C::NoAccount},
      {"accounts not asked for", "5", "", wallet, wallet, false, false, C::Complete, C::Complete},
      {"transfer", "5", "", wallet, savings, true, false, C::Complete, C::Complete},
      {"no destination", "5", "", wallet, {}, true, false, C::NoDestinationAccount, C::NoDestinationAccount},
      {"to itself", "5", "", wallet, wallet, true, true, C::SameAccountOnBothSides, C::SameAccountOnBothSides},
      {"destination amount not asked for", "5", "", wallet, savings, true, false, C::Complete, C::Complete},
      {"conversion", "5", "4.5", wallet, savings, true, true, C::Complete, C::Complete},
      {"no destination amount", "5", "0", wallet, savings, true, true, C::NoDestinationAmount, C::NoDestinationAmount},
      {"destination expression", "5", "2*2", wallet, savings, true, true, C::Complete, C::DestinationAmountNotANumber},
      {"destination expression without value", "5", "7/0", wallet, savings, true, true, C::DestinationAmountNotANumber,
       C::DestinationAmountNotANumber},
      {"destination too precise", "5", tooPrecise, wallet, savings, true, true, C::DestinationAmountNotANumber,
       C::DestinationAmountNotANumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormState form;
    form.sourceAmountValue = c.source;
    form.destinationAmountValue = c.destination;
    form.sourceAccount = c.from;
    form.destinationAccount = c.to;
    EXPECT_EQ(form.completeness(c.transfer, c.converting, AmountReading::AsTyped), c.asTyped);
    EXPECT_EQ(form.completeness(c.transfer, c.converting, AmountReading::ForSaving), c.forSaving);
  }
}

// [SECTION] Categories

TEST_F(SaveTest, CategoryTextsResolveToSubCategoriesOrAreFoundOrCreatedWhole) {
  struct Case {
    const char* text;
    const char* stored;  // name - parent name of the transaction's category
  };
  const Case cases[] = {
      {"Groceries - Food", "Groceries - Food"},      // the sub-category
      {"Food", "Food - -"},                          // top level by its name
      {"Food - Groceries", "Food - Groceries - -"},  // no such sub-category: created whole
      {"Food - Groceries", "Food - Groceries - -"},  // and found whole the next time
      {"Hobbies", "Hobbies - -"},                    // Bob's category is not Ann's: created for Ann
      // A parent or a child whose own name holds the separator: every split point is tried.
      {"Tools - Home - Garden", "Tools - Home - Garden"},
      {"Big - Small - Garden", "Big - Small - Garden"},
      {"Home - Garden", "Home - Garden - -"},
  };
  auto homeGarden = writer().insert(
      E::Category,
      {{A::name, std::string("Home - Garden")}, {A::type, std::int64_t{0}}, {A::ownerName, std::string("Ann")}});
  writer().insert(E::Category, {{A::name, std::string("Tools")},
                                {A::type, std::int64_t{0}},
                                {A::ownerName, std::string("Ann")},
                                {A::parent, homeGarden->objectID()}});
  auto garden = writer().insert(
      E::Category, {{A::name, std::string("Garden")}, {A::type, std::int64_t{0}}, {A::ownerName, std::string("Ann")}});
  writer().insert(E::Category, {{A::name, std::string("Big - Small")},
                                {A::type, std::int64_t{0}},
                                {A::ownerName, std::string("Ann")},
                                {A::parent, garden->objectID()}});
  writer().save();
  cancel();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (widget().viewMode() == ViewModeCollapsed) open();
    typeInto("sourceAmountTextField", "1");
    typeInto("categoryComboBox", c.text);
    done();
    EXPECT_EQ(lastRow("c.name || ' - ' || coalesce(cp.name, '-')"), c.stored);
  }
  EXPECT_EQ(sql("SELECT count(*) FROM Transaction_category WHERE name = 'Food - Groceries';"), "1");
  EXPECT_EQ(sql("SELECT count(*) FROM Transaction_category WHERE name LIKE 'Tools%';"), "1");
  EXPECT_EQ(sql("SELECT ownerName FROM Transaction_category WHERE name = 'Hobbies' ORDER BY id;"), "Bob\nAnn");
}

TEST_F(SaveTest, TheLocalizedBalancingTextTakesTheBalancingCategoryOfTheType) {
  const std::string categoriesBefore = sql("SELECT count(*) FROM Transaction_category;");
  for (auto [locale, text] : {std::pair{"en_US", "Balancing transaction"}, std::pair{"de_DE", "Ausgleichsbuchung"}}) {
    SCOPED_TRACE(locale);
    test::LocaleGuard guard(locale);
    if (widget().viewMode() == ViewModeCollapsed) open();
    chooseType(1);
    typeInto("sourceAmountTextField", "1");
    typeInto("categoryComboBox", text);
    done();
    EXPECT_EQ(lastRow("c.name, c.type, c.ownerName"), "Balancing transaction|1|Ann");
  }
  // No category of the localized name is made on the way.
  EXPECT_EQ(sql("SELECT count(*) FROM Transaction_category;"), categoriesBefore);
}

// [SECTION] Cloud flag

TEST_F(SaveTest, CloudUpdatesAreOffWhileTheMainApplicationRuns) {
  // Whether updates come back on without it is tested on a bus of its own
  // (EndToEndTest): here another test may own the name at the same time.
  auto& cloud = LQCloudKitController::sharedManager();
  auto mainApp = BusNameOwner::acquire(MainAppBundleIdentifier);
  if (!mainApp) GTEST_SKIP() << "another test stands in for the main application";
  typeInto("sourceAmountTextField", "1");
  done();
  EXPECT_TRUE(cloud.updatesDisabled());
  // Set afresh on every press, refused ones too.
  cloud.setUpdatesDisabled(false);
  open();
  widget().done(nullptr);
  EXPECT_EQ(widget().viewMode(), ViewModeExpense);
  EXPECT_TRUE(cloud.updatesDisabled());
}

// [SECTION] The notice and the road

TEST_F(SaveTest, EachSaveThatWroteIsAnnouncedOnceAndNothingElseIs) {
  NoticeCounter notices;
  typeInto("sourceAmountTextField", "1");
  done();
  EXPECT_EQ(notices.settle(1), 1);
  // A refused press announces nothing.
  open();
  widget().done(nullptr);
  ASSERT_TRUE(host().waitUntilIdle());
  EXPECT_EQ(notices.settle(1), 1);
}

TEST_F(SaveTest, TwoPressesInQuickSuccessionBothReachTheFile) {
  NoticeCounter notices;
  typeInto("sourceAmountTextField", "1");
  press(Key::Return);
  open();
  typeInto("sourceAmountTextField", "2");
  press(Key::Return);
  ASSERT_TRUE(host().waitUntilIdle());
  // Each press's save runs on a queue of its own, so on a busy machine the
  // second may commit first: both are there once, in either order.
  std::vector<std::string> amounts = newRows("r.amount");
  std::sort(amounts.begin(), amounts.end());
  EXPECT_EQ(amounts, (std::vector<std::string>{"1", "2"}));
  EXPECT_GE(notices.settle(1), 1);
  EXPECT_EQ(road()->entriesUnsettled(), 0u);
}

TEST_F(SaveTest, ReopeningBeforeTheQueuedWorkHasRunLosesNothing) {
  NoticeCounter notices;
  auto held = road();
  {
    // The queued creates wait until the form has been reopened (which replaces the main context).
    std::unique_lock hold(held->pushMutex);
    typeInto("sourceAmountTextField", "7");
    typeInto("categoryComboBox", "Brand New");  // created in the main context of the press
    press(Key::Return);
    open();
    ASSERT_NE(LQDataCloudController::sharedManager().managedObjectContext(), nullptr);
    typeInto("sourceAmountTextField", "8");
    press(Key::Return);
  }
  ASSERT_TRUE(host().waitUntilIdle());
  auto rows = newRows("r.amount || ' ' || coalesce(c.name, '-')");
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"7 Brand New", "8 -"}));
  EXPECT_GE(notices.settle(2), 1);
  EXPECT_EQ(held->entriesUnsettled(), 0u);
  EXPECT_EQ(held->entriesToRestore(), 0u);
}

// Undo takes back the entry the status line named last, once: the earlier
// one stays. The line names an entry by its first name, a tag alone too.
TEST_F(SaveTest, UndoTakesBackTheLastEntrySavedAndOnlyIt) {
  setDefault(DefaultsKey::tagsEnabledToUse, true);
  cancel();
  open();
  typeInto("sourceAmountTextField", "7");
  done();
  open();
  typeInto("sourceAmountTextField", "8");
  typeInto("tagComboBox", "Trip");
  done();
  EXPECT_EQ(host().status().line().text, "Saved: 8.00 EUR \u00b7 Trip \u00b7 Wallet");
  ASSERT_TRUE(widget().undoLastSave());
  ASSERT_TRUE(host().waitUntilIdle());
  EXPECT_EQ(newRows("r.amount"), (std::vector<std::string>{"7"}));
  EXPECT_EQ(host().status().line().text, "Undone: 8.00 EUR \u00b7 Trip \u00b7 Wallet");
  EXPECT_FALSE(widget().undoLastSave());
}

// Two presses whose records reach the main context before its save runs are
// written by one save; Undo takes back the later one, which the status line
// names. (No opening comes between them: each opening makes a new main context.)
TEST_F(SaveTest, UndoTakesBackTheLaterOfTwoEntriesOneSaveWrote) {
  auto main = LQDataCloudController::sharedManager().managedObjectContext();
  auto pushed = [&] {
    return main->executeFetchRequest(FetchRequest::fetchRequestWithEntityName(E::Transaction)).objects.size();
  };
  const std::size_t before = pushed();
  {
    // Both creates wait until both presses are made.
    std::unique_lock hold(road()->pushMutex);
    typeInto("sourceAmountTextField", "7");
    widget().done(nullptr);
    api().sourceAmountValue() = "8";
    widget().done(nullptr);
  }
  for (int i = 0; i < 1000 && pushed() < before + 2; ++i) std::this_thread::sleep_for(10ms);
  ASSERT_EQ(pushed(), before + 2);
  ASSERT_TRUE(host().waitUntilIdle());
  // The creates ran in either order once let go; the presses' order is the one that counts.
  auto rows = newRows("r.amount");
  std::sort(rows.begin(), rows.end());
  EXPECT_EQ(rows, (std::vector<std::string>{"7", "8"}));
  EXPECT_EQ(host().status().line().text, "Saved: 8.00 EUR \u00b7 Wallet");
  ASSERT_TRUE(widget().undoLastSave());
  ASSERT_TRUE(host().waitUntilIdle());
  EXPECT_EQ(newRows("r.amount"), (std::vector<std::string>{"7"}));
  EXPECT_EQ(host().status().line().text, "Undone: 8.00 EUR \u00b7 Wallet");
}

TEST_F(SaveTest, AFailedStoreSaveIsRolledBackUnannouncedAndTheEntryComesBack) {
  NoticeCounter notices;
  sql("CREATE TRIGGER refuse_records BEFORE INSERT ON Transaction_record BEGIN SELECT RAISE(ABORT, 'full'); END;");
  typeInto("sourceAmountTextField", "42");
  typeInto("descriptionComboBox", "Lost?");
  typeInto("categoryComboBox", "Food");
  done();
  EXPECT_EQ(notices.settle(0), 0);
  EXPECT_FALSE(LQDataCloudController::sharedManager().managedObjectContext()->hasChanges());
  EXPECT_EQ(road()->entriesToRestore(), 1u);

  // Opening again shows the entry instead of a fresh form; once the store accepts, it saves.
  sql("DROP TRIGGER refuse_records;");
  open();
  EXPECT_FALSE(widget().extraOptionsPanelIsOpen());  // nothing of the panel's differs from a fresh form
  EXPECT_EQ(api().sourceAmountValue(), "42");
  EXPECT_EQ(control<TextField>("sourceAmountTextField")->stringValue(), "42");
  EXPECT_EQ(api().descriptionValue(), "Lost?");
  EXPECT_EQ(api().categoryValue(), "Food");
  EXPECT_TRUE(api().doneButton()->isEnabled());
  done();
  EXPECT_EQ(lastRow("r.amount, d.name, c.name"), "42|Lost?|Food");
  EXPECT_EQ(notices.settle(1), 1);
  EXPECT_EQ(road()->entriesToRestore(), 0u);
}

TEST_F(SaveTest, AFailedCreateKeepsTheEntryForTheNextOpening) {
  NoticeCounter notices;
  chooseType(2);
  choose("toAccountPopUpButton", "Checking");
  typeInto("sourceAmountTextField", "9");
  deleteAccountElsewhere(seeded().checking);  // the create will not find it
  done();
  EXPECT_EQ(notices.settle(0), 0);
  EXPECT_EQ(road()->entriesToRestore(), 1u);
  open();
  EXPECT_EQ(api().segmentControl()->selectedSegment(), 2);
  EXPECT_EQ(api().sourceAmountValue(), "9");
  // The destination is gone: no account is chosen in its place, so nothing is saved until the person picks one.
  EXPECT_FALSE(widget().destinationAccount().has_value());
  EXPECT_EQ(api().toAccountPopUpButton()->titleOfSelectedItem(), "");
  EXPECT_EQ(widget().sourceAccount(), seeded().wallet);
  EXPECT_FALSE(api().doneButton()->isEnabled());
  choose("toAccountPopUpButton", "House");
  EXPECT_TRUE(api().doneButton()->isEnabled());
  // The next opening is a fresh form again.
  cancel();
  open();
  EXPECT_EQ(api().sourceAmountValue(), "");
}

TEST_F(SaveTest, ARestoredEntryShowsThePanelWhenItCarriesNotesADateOrAClearedState) {
  setDefault(DefaultsKey::pendingStatusShouldBeDisplayed, true);  // the cleared check box is shown
  sql("CREATE TRIGGER refuse_records BEFORE INSERT ON Transaction_record BEGIN SELECT RAISE(ABORT, 'full'); END;");
  enum Panel { Notes, PickedDate, Uncleared };
  for (Panel panel : {Notes, PickedDate, Uncleared}) {
    SCOPED_TRACE(panel);
    if (widget().viewMode() == ViewModeCollapsed) open();
    typeInto("sourceAmountTextField", "3");
    ASSERT_TRUE(host().click("dateNotesButton").ok());
    if (panel == Notes) {
      typeInto("notesTextField", "for the record");
    } else if (panel == PickedDate) {
      ASSERT_TRUE(host().pickDate("datePicker", Date{} + std::chrono::hours(24 * 365 * 50)).ok());
    } else {
      ASSERT_TRUE(host().click("clearedCheckBoxButton").ok());
    }
    done();  // refused by the store; the panel closes with the form
    ASSERT_EQ(road()->entriesToRestore(), 1u);
    ASSERT_FALSE(widget().extraOptionsPanelIsOpen());
    open();
    EXPECT_TRUE(widget().extraOptionsPanelIsOpen());
    cancel();
  }
}

}  // namespace
}  // namespace lq
