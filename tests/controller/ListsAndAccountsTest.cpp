// Name lists from the store, the account pop-ups, account and type choice, and the Done rule.
//
// [SECTION] Name lists
// [SECTION] Account and type choice
// [SECTION] Accounts deleted by another process
// [SECTION] Account look-ups
#include <gtest/gtest.h>

#include "tests/support/WidgetTestSupport.h"

namespace lq {
namespace {

using test::WidgetTest;
using Names = std::vector<std::string>;
namespace A = LQAttribute;
namespace E = LQEntity;

// [SECTION] Name lists

struct ListCase {
  const char* entity;
  std::int64_t type;
  std::optional<std::string> owner;
  Names expected;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const ListCase& c, std::ostream* out) {
  *out << c.entity << " of type " << c.type << " for " << c.owner.value_or("every owner");
}

class WidgetListTest : public WidgetTest, public ::testing::WithParamInterface<ListCase> {};

TEST_P(WidgetListTest, ListsFilterByOwnerAndTypeAndSort) {
  const ListCase& c = GetParam();
  startWidget();
  open();
  chooseType(c.type);
  EXPECT_EQ(widget().listOfNamesForEntity_withOwnerName(c.entity, c.owner), c.expected);
}

const std::optional<std::string> ann = "Ann", bob = "Bob", all = "ALL", none;

INSTANTIATE_TEST_SUITE_P(
    Entities, WidgetListTest,
    ::testing::Values(
        // Sub-categories composed and sorted by the composed text; the balancing category never listed.
        ListCase{E::Category, 0, ann, {"Food", "Groceries - Food", "rent", "Transport"}},
        ListCase{E::Category, 1, ann, {"Salary"}}, ListCase{E::Category, 0, bob, {"Hobbies"}},
        ListCase{E::Category, 0, all, {"Food", "Groceries - Food", "Hobbies", "rent", "Transport"}},
        ListCase{E::Category, 0, std::string("Nobody"), {}},
        // A description is listed for an owner only when a transaction uses it.
        ListCase{E::Description, 0, ann, {"Lunch"}},
        ListCase{E::Description, 0, all, {"Dinner", "Lunch", "Unused Idea"}},
        ListCase{E::Description, 1, ann, {"Paycheck"}},
        // Payees and tags whatever the type, case-insensitively sorted.
        ListCase{E::Payee, 1, ann, {"apple store", "Bakery", "Corner Shop"}},
        ListCase{E::Payee, 0, bob, {"Bob's Shop"}}, ListCase{E::Tag, 2, ann, {"Personal", "Work"}},
        ListCase{E::Tag, 0, none, {}},
        // Accounts in sort_id order, never alphabetical.
        ListCase{E::Account, 0, all, {"Wallet", "Checking", "Savings USD", "Bob's Card", "House"}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(WidgetTest, ListEdgeCasesOfTheStoredNames) {
  auto& w = writer();
  using S = std::string;
  // No owner is an owner of its own; an unused description is listed for it.
  w.insert(E::Description, {{A::name, S("Ownerless idea")}, {A::type, std::int64_t{0}}});
  // A parent with an empty name lists the child alone; nameless records are left out.
  auto blank = w.insert(E::Category, {{A::name, S("")}, {A::type, std::int64_t{0}}, {A::ownerName, S("Ann")}});
  w.insert(
      E::Category,
      {{A::name, S("Orphan")}, {A::type, std::int64_t{0}}, {A::ownerName, S("Ann")}, {A::parent, blank->objectID()}});
  w.insert(E::Category, {{A::type, std::int64_t{0}}, {A::ownerName, S("Ann")}, {A::parent, seeded().food}});
  // One child name under two parents, stored against the order of their composed entries: only the
  // whole entry, parent included, orders them.
  for (const ObjectID& parent : {seeded().transport, seeded().food}) {
    w.insert(E::Category,
             {{A::name, S("Fees")}, {A::type, std::int64_t{0}}, {A::ownerName, S("Ann")}, {A::parent, parent}});
  }
  w.insert(E::Account, {{A::sort_id, std::int64_t{0}}});
  // Equal names stay separate entries.
  w.insert(E::Payee, {{A::name, S("Bakery")}, {A::ownerName, S("Ann")}});
  w.save();
  startWidget();
  open();

  EXPECT_EQ(widget().listOfNamesForEntity_withOwnerName(E::Description, none), Names{"Ownerless idea"});
  EXPECT_EQ(widget().listOfNamesForEntity_withOwnerName(E::Category, ann),
            (Names{"Fees - Food", "Fees - Transport", "Food", "Groceries - Food", "Orphan", "rent", "Transport"}));
  EXPECT_EQ(widget().listOfNamesForEntity_withOwnerName(E::Payee, ann),
            (Names{"apple store", "Bakery", "Bakery", "Corner Shop"}));
  EXPECT_EQ(api().fromAccountPopUpButton()->itemTitles(),
            (Names{"Wallet", "Checking", "Savings USD", "Bob's Card", "House"}));
}

TEST_F(WidgetTest, PopUpsListEveryAccountWithPlainTitlesAndTheFormTheOwnersLists) {
  startWidget();
  open();
  auto t = api();
  for (PopUpButton* popUp : {t.singleAccountPopUpButton(), t.fromAccountPopUpButton(), t.toAccountPopUpButton()}) {
    EXPECT_EQ(popUp->itemTitles(), (Names{"Wallet", "Checking", "Savings USD", "Bob's Card", "House"}));
    const auto& title = popUp->itemAtIndex(3)->attributedTitle;
    ASSERT_TRUE(title.has_value());
    EXPECT_EQ(title->string, "Bob's Card");
    EXPECT_EQ(title->foregroundColor, Color::blackColor());
    EXPECT_EQ(title->font, Font::systemFontOfSize(Font::systemFontSize()));
  }
  EXPECT_EQ(control<ComboBox>("descriptionComboBox")->objectValues(), Names{"Lunch"});
  EXPECT_EQ(control<ComboBox>("payeeComboBox")->objectValues(), (Names{"apple store", "Bakery", "Corner Shop"}));

  // Another owner's account brings that owner's lists; the same owner's does not reload.
  choose("singleAccountPopUpButton", "Bob's Card");
  EXPECT_EQ(control<ComboBox>("payeeComboBox")->objectValues(), Names{"Bob's Shop"});
  choose("singleAccountPopUpButton", "House");  // no owner: the ownerless records
  EXPECT_EQ(control<ComboBox>("payeeComboBox")->objectValues(), Names{});
  EXPECT_EQ(control<ComboBox>("descriptionComboBox")->objectValues(), Names{});
}

TEST_F(WidgetTest, ChoosingAnAccountOfTheSameOwnerKeepsTheLists) {
  startWidget();
  open();
  control<ComboBox>("payeeComboBox")->removeAllItems();
  choose("singleAccountPopUpButton", "Checking");
  EXPECT_EQ(control<ComboBox>("payeeComboBox")->objectValues(), Names{});  // not reloaded
  EXPECT_EQ(widget().sourceAccount(), seeded().checking);
  EXPECT_EQ(api().fromAccountPopUpButton()->titleOfSelectedItem(), "Checking");
}

// Restoring the source account lays out the open form, which has no other layout on these two roads.
TEST_F(WidgetTest, ARestoredSourceAccountBringsItsOwnersLists) {
  startWidget();
  open();
  auto* payees = control<ComboBox>("payeeComboBox");

  // A stored source not loaded yet is restored on appearance, with its owner's lists.
  payees->removeAllItems();
  widget().setSourceAccount(seeded().bobsCard);
  api().sourceAccountCache().reset();
  host().show();
  EXPECT_EQ(api().singleAccountPopUpButton()->titleOfSelectedItem(), "Bob's Card");
  EXPECT_EQ(payees->objectValues(), Names{"Bob's Shop"});

  // The main application hands the account to Ann; refreshing the open form reloads it.
  payees->removeAllItems();
  sql("UPDATE Account SET ownerName = 'Ann' WHERE uuid = '" + seeded().bobsCard.key() + "';");
  widget().showNewTransactionForm(nullptr);
  EXPECT_EQ(payees->objectValues(), (Names{"apple store", "Bakery", "Corner Shop"}));
  EXPECT_EQ(control<ComboBox>("descriptionComboBox")->objectValues(), Names{"Lunch"});
}

// [SECTION] Account and type choice

TEST_F(WidgetTest, TransferModeFollowsTheCurrencyRecordsNotTheCodes) {
  startWidget();
  open();
  choose("singleAccountPopUpButton", "Checking");
  chooseType(LQTransactionTypeTransfer);
  EXPECT_EQ(api().fromAccountPopUpButton()->titleOfSelectedItem(), "Checking");

  struct Step {
    const char* popUp;
    const char* title;
    std::uint64_t mode;
  };
  for (const Step& step : {Step{"toAccountPopUpButton", "Wallet", ViewModeTransfer},                    // one record
                           Step{"toAccountPopUpButton", "Bob's Card", ViewModeTransferWithConversion},  // same code
                           Step{"toAccountPopUpButton", "House", ViewModeTransfer},
                           Step{"fromAccountPopUpButton", "Savings USD", ViewModeTransferWithConversion},
                           Step{"fromAccountPopUpButton", "Wallet", ViewModeTransfer}}) {
    choose(step.popUp, step.title);
    EXPECT_EQ(widget().viewMode(), step.mode) << step.title;
    EXPECT_FALSE(hidden("toAccountPopUpButton"));
  }
  EXPECT_EQ(api().singleAccountPopUpButton()->titleOfSelectedItem(), "Wallet");
  chooseType(LQTransactionTypeExpense);
  EXPECT_EQ(widget().viewMode(), ViewModeExpense);
  chooseType(LQTransactionTypeTransfer);
  EXPECT_EQ(widget().viewMode(), ViewModeTransfer);
}

TEST_F(WidgetTest, DoneFollowsTheExactAmountRulePerMode) {
  startWidget();
  open();
  auto t = api();
  auto doneFor = [&](const std::string& amount, const std::string& destinationAmount = "") {
    t.sourceAmountValue() = amount;
    t.destinationAmountValue() = destinationAmount;
    widget().checkDoneButtonAvailability();
    return t.doneButton()->isEnabled();
  };
  // Exact string tests: only "0" and "" count as no amount.
  for (const char* amount : {"0.00", "00", "1+1", "-0", " "}) EXPECT_TRUE(doneFor(amount)) << amount;
  for (const char* amount : {"0", ""}) EXPECT_FALSE(doneFor(amount)) << amount;

  chooseType(LQTransactionTypeTransfer);  // Wallet -> Checking
  EXPECT_TRUE(doneFor("5"));
  EXPECT_TRUE(doneFor("5", ""));  // the destination amount matters only with conversion
  choose("toAccountPopUpButton", "Wallet");
  EXPECT_FALSE(doneFor("5"));  // the same account on both sides

  choose("toAccountPopUpButton", "Savings USD");
  ASSERT_EQ(widget().viewMode(), ViewModeTransferWithConversion);
  EXPECT_FALSE(doneFor("5", ""));
  EXPECT_FALSE(doneFor("5", "0"));
  EXPECT_TRUE(doneFor("5", "0.0"));

  // A type change alone does not re-evaluate Done.
  doneFor("");
  chooseType(LQTransactionTypeExpense);
  t.sourceAmountValue() = "5";
  EXPECT_FALSE(t.doneButton()->isEnabled());
}

TEST_F(WidgetTest, AccountsSurviveCancelReopenAndReloads) {
  startWidget();
  open();
  chooseType(LQTransactionTypeTransfer);
  choose("fromAccountPopUpButton", "Savings USD");
  choose("toAccountPopUpButton", "Bob's Card");
  cancel();
  // The main application renames and reorders meanwhile: identity, not names, is kept.
  sql("UPDATE Account SET name = 'Dollars', sort_id = 9 WHERE uuid = '" + seeded().savings.key() + "';");
  host().show();
  open();
  auto t = api();
  EXPECT_EQ(widget().sourceAccount(), seeded().savings);
  EXPECT_EQ(widget().destinationAccount(), seeded().bobsCard);
  EXPECT_EQ(t.fromAccountPopUpButton()->titleOfSelectedItem(), "Dollars");
  EXPECT_EQ(t.singleAccountPopUpButton()->titleOfSelectedItem(), "Dollars");
  EXPECT_EQ(t.toAccountPopUpButton()->titleOfSelectedItem(), "Bob's Card");
  EXPECT_EQ(t.fromAccountPopUpButton()->itemTitles().back(), "Dollars");
}

// [SECTION] Accounts deleted by another process

TEST_F(WidgetTest, ASourceDeletedWhileCollapsedFallsBackToTheRefreshedFirstItem) {
  startWidget();
  open();
  choose("singleAccountPopUpButton", "Checking");
  cancel();
  deleteAccountElsewhere(seeded().checking);
  deleteAccountElsewhere(seeded().wallet);  // the first item too: the stale list's first title is gone
  open();
  auto t = api();
  EXPECT_EQ(t.fromAccountPopUpButton()->itemTitles(), (Names{"Savings USD", "Bob's Card", "House"}));
  EXPECT_EQ(widget().sourceAccount(), seeded().savings);
  EXPECT_EQ(t.fromAccountPopUpButton()->titleOfSelectedItem(), "Savings USD");
  EXPECT_EQ(t.singleAccountPopUpButton()->titleOfSelectedItem(), "Savings USD");
  ASSERT_TRUE(widget().sourceAccountObject());
  // The destination (Checking) is gone too: the second item, since the source is the first.
  EXPECT_EQ(widget().destinationAccount(), seeded().bobsCard);
  EXPECT_EQ(t.toAccountPopUpButton()->titleOfSelectedItem(), "Bob's Card");
  // The form works on the fallback: the owner's lists and a complete form.
  typeInto("sourceAmountTextField", "3");
  EXPECT_TRUE(t.doneButton()->isEnabled());
}

TEST_F(WidgetTest, AccountsDeletedWhileOpenAreReplacedWhenTheFormIsRefreshed) {
  startWidget();
  open();
  chooseType(LQTransactionTypeTransfer);
  choose("fromAccountPopUpButton", "Savings USD");
  choose("toAccountPopUpButton", "House");
  typeInto("sourceAmountTextField", "4");
  deleteAccountElsewhere(seeded().house);

  // Opening an open form reloads and re-selects without resetting it.
  widget().showNewTransactionForm(nullptr);
  auto t = api();
  EXPECT_EQ(widget().viewMode(), ViewModeTransferWithConversion);  // USD to EUR, as before
  EXPECT_EQ(t.sourceAmountValue(), "4");
  EXPECT_EQ(t.toAccountPopUpButton()->indexOfItemWithTitle("House"), -1);
  EXPECT_EQ(widget().sourceAccount(), seeded().savings);
  // The source is the third item, so the destination default is the second.
  EXPECT_EQ(widget().destinationAccount(), seeded().checking);
  EXPECT_EQ(t.toAccountPopUpButton()->titleOfSelectedItem(), "Checking");

  // And when it is collapsed and opened again.
  deleteAccountElsewhere(seeded().savings);
  cancel();
  open();
  EXPECT_EQ(widget().sourceAccount(), seeded().wallet);
  EXPECT_EQ(widget().destinationAccount(), seeded().checking);
}

TEST_F(WidgetTest, ATitleThatNoLongerNamesAnAccountChoosesNoAccount) {
  startWidget();
  open();
  auto t = api();
  // The main application deletes the account while the form is open; the pop-up still lists it.
  deleteAccountElsewhere(seeded().savings);
  choose("singleAccountPopUpButton", "Savings USD");
  EXPECT_FALSE(widget().sourceAccount().has_value());
  EXPECT_EQ(t.singleAccountPopUpButton()->titleOfSelectedItem(), "");
  EXPECT_EQ(t.fromAccountPopUpButton()->titleOfSelectedItem(), "");
  EXPECT_EQ(t.singleAccountPopUpButton()->indexOfItemWithTitle("Savings USD"), -1);
  typeInto("sourceAmountTextField", "33");
  EXPECT_FALSE(t.doneButton()->isEnabled());
  ASSERT_TRUE(host().press(Key::Return).ok());
  ASSERT_TRUE(host().waitUntilIdle());
  EXPECT_EQ(sql("SELECT count(*) FROM Transaction_record;"), "3");
  choose("singleAccountPopUpButton", "House");
  EXPECT_EQ(widget().sourceAccount(), seeded().house);
  EXPECT_TRUE(t.doneButton()->isEnabled());

  // The destination side, renamed this time: the other side keeps its choice.
  chooseType(LQTransactionTypeTransfer);
  sql("UPDATE Account SET name = 'Bob''s Old Card' WHERE uuid = '" + seeded().bobsCard.key() + "';");
  choose("toAccountPopUpButton", "Bob's Card");
  EXPECT_FALSE(widget().destinationAccount().has_value());
  EXPECT_EQ(t.toAccountPopUpButton()->titleOfSelectedItem(), "");
  EXPECT_EQ(widget().sourceAccount(), seeded().house);
  EXPECT_EQ(t.fromAccountPopUpButton()->titleOfSelectedItem(), "House");
  EXPECT_EQ(widget().viewMode(), ViewModeTransfer);
  EXPECT_FALSE(t.doneButton()->isEnabled());
}

class WidgetOneAccountTest : public WidgetTest {
 protected:
  void seed(test::SeededStore& s) override {
    auto& w = writer();
    s.eur = w.insert(E::Currency, {{A::code, std::string("EUR")}})->objectID();
    s.wallet = w.insert(E::Account, {{A::name, std::string("Only")}, {A::currency, s.eur}})->objectID();
    w.save();
  }
};

TEST_F(WidgetOneAccountTest, ToShowsTheOnlyAccountButNoDestinationIsStored) {
  startWidget();
  EXPECT_EQ(widget().sourceAccount(), seeded().wallet);
  EXPECT_FALSE(widget().destinationAccount().has_value());
  open();
  chooseType(LQTransactionTypeTransfer);
  EXPECT_EQ(api().toAccountPopUpButton()->titleOfSelectedItem(), "Only");
  typeInto("sourceAmountTextField", "5");
  EXPECT_FALSE(api().doneButton()->isEnabled());
  choose("toAccountPopUpButton", "Only");  // chosen by hand: the same account on both sides
  EXPECT_EQ(widget().destinationAccount(), seeded().wallet);
  EXPECT_FALSE(api().doneButton()->isEnabled());

  chooseType(LQTransactionTypeExpense);
  typeInto("sourceAmountTextField", "6");
  EXPECT_TRUE(api().doneButton()->isEnabled());
}

TEST_F(WidgetOneAccountTest, DefaultsAreTakenFromThePopUpsAsTheStoreIsAtOpening) {
  struct Case {
    const char* added;
    std::int64_t sortId;
    std::int64_t fromIndex;  // where "Only" stands once the account is added
  };
  // The destination default is the second item, or the first when the source is the second.
  for (const Case& c : {Case{"Zed", 9, 0}, Case{"Aardvark", 1, 1}}) {
    SCOPED_TRACE(c.added);
    sql("DELETE FROM Account WHERE name != 'Only'; UPDATE Account SET sort_id = 5;");
    startWidget();
    ASSERT_FALSE(widget().destinationAccount().has_value());
    auto added = writer().insert(
        E::Account, {{A::name, std::string(c.added)}, {A::sort_id, c.sortId}, {A::currency, seeded().eur}});
    writer().save();
    open();
    chooseType(LQTransactionTypeTransfer);
    auto t = api();
    EXPECT_EQ(t.fromAccountPopUpButton()->indexOfSelectedItem(), c.fromIndex);
    EXPECT_EQ(t.toAccountPopUpButton()->titleOfSelectedItem(), c.added);
    EXPECT_EQ(widget().destinationAccount(), added->objectID());
    typeInto("sourceAmountTextField", "5");
    EXPECT_TRUE(t.doneButton()->isEnabled());
  }
}

class WidgetEmptyStoreTest : public WidgetTest {
 protected:
  void seed(test::SeededStore&) override { writer(); }
};

TEST_F(WidgetEmptyStoreTest, AnEmptyStoreGivesEmptyPopUpsAndNoAccounts) {
  startWidget();
  open();
  EXPECT_EQ(api().fromAccountPopUpButton()->numberOfItems(), 0);
  EXPECT_FALSE(widget().sourceAccount().has_value());
  // The first thing said is how to get accounts, before any amount, and it stays said.
  const std::string noAccounts =
      "No accounts yet: add them in the main application, or run lq-store demo to try the widget";
  EXPECT_EQ(host().status().line().text, noAccounts);
  typeInto("sourceAmountTextField", "5");
  EXPECT_FALSE(api().doneButton()->isEnabled());
  EXPECT_EQ(host().status().line().text, noAccounts);

  // Accounts arrive after start: the next opening chooses them as any opening does.
  cancel();
  auto first = writer().insert(E::Account, {{A::name, std::string("First")}, {A::sort_id, std::int64_t{1}}});
  auto second = writer().insert(E::Account, {{A::name, std::string("Second")}, {A::sort_id, std::int64_t{2}}});
  writer().save();
  open();
  EXPECT_EQ(widget().sourceAccount(), first->objectID());
  EXPECT_EQ(widget().destinationAccount(), second->objectID());
  EXPECT_EQ(api().singleAccountPopUpButton()->titleOfSelectedItem(), "First");
  EXPECT_EQ(host().status().line().text, "Enter an amount");
  typeInto("sourceAmountTextField", "5");
  EXPECT_TRUE(api().doneButton()->isEnabled());
}

// [SECTION] Account look-ups

TEST_F(WidgetTest, AccountLookUpsByNameAndIdentifier) {
  writer().insert(E::Account, {{A::name, std::string("Wallet")}, {A::sort_id, std::int64_t{7}}});
  writer().save();
  startWidget();
  EXPECT_EQ(widget().findAccountByName("wallet"), nullptr);  // case counts
  auto found = widget().findAccountByName("Wallet");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->objectID(), seeded().wallet);  // the first the store lists

  widget().setSourceAccount(std::nullopt);
  api().sourceAccountCache().reset();
  EXPECT_EQ(widget().sourceAccountObject(), nullptr);
  widget().setSourceAccount(seeded().house);
  deleteAccountElsewhere(seeded().house);
  LQDataCloudController::sharedManager().recreateContextAndStore(true);
  EXPECT_EQ(widget().sourceAccountObject(), nullptr);
  EXPECT_EQ(widget().sourceAccount(), seeded().house);  // the accessor never changes the identifier
}

}  // namespace
}  // namespace lq
