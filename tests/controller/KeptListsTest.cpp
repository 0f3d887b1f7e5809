// The suggestion lists a resident widget keeps between openings: never stale
// after another process's commit, the widget's own save or a file moved over
// the path, and not read again when nothing changed. The other writers are
// the sqlite3 program and a file renamed over the store's path.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/WidgetTestSupport.h"
#include "tests/text/LocaleGuard.h"

namespace lq {
namespace {

using test::WidgetTest;
using Names = std::vector<std::string>;

constexpr const char* Boxes[] = {"descriptionComboBox", "categoryComboBox", "payeeComboBox", "tagComboBox"};

class KeptListsTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    setDefault(DefaultsKey::tagsEnabledToUse, true);
    startWidget();
  }
  const Names& items(const char* box) { return control<ComboBox>(box)->objectValues(); }
  bool lists(const char* box, const std::string& name) {
    const Names& names = items(box);
    return std::find(names.begin(), names.end(), name) != names.end();
  }
  // The list objects the four boxes hold now.
  std::vector<std::shared_ptr<const Names>> listObjects() {
    std::vector<std::shared_ptr<const Names>> objects;
    for (const char* box : Boxes) objects.push_back(control<ComboBox>(box)->comboCell()->sharedObjectValues());
    return objects;
  }
  // An expense description of Ann's in use, written by the sqlite3 program.
  void addUsedDescriptionElsewhere(const std::string& name, const std::string& file) {
    test::sqlite3Run(file, "INSERT INTO Transaction_description (uuid, name, type, ownerName) VALUES ('d-" + name +
                               "', '" + name +
                               "', 0, 'Ann'); INSERT INTO Transaction_record (uuid, amount, date, type, pending, "
                               "account, description) VALUES ('r-" +
                               name + "', '5', '2024-01-01T00:00:00.000000Z', 0, 0, '" + seeded().wallet.key() +
                               "', 'd-" + name + "');");
  }
};

TEST_F(KeptListsTest, AnUnchangedStoreKeepsEveryListAsItWas) {
  open();
  ASSERT_EQ(items("descriptionComboBox"), Names{"Lunch"});
  ASSERT_EQ(items("tagComboBox"), (Names{"Personal", "Work"}));
  ASSERT_TRUE(control<ComboBox>("payeeComboBox")->performChooseItemAtIndex(1));
  cancel();
  const auto before = listObjects();
  const auto read = api().suggestionListsRead();

  open();
  EXPECT_EQ(listObjects(), before) << "a list was given to its box anew";
  EXPECT_EQ(api().suggestionListsRead(), read);
  EXPECT_EQ(items("payeeComboBox"), (Names{"apple store", "Bakery", "Corner Shop"}));
  // The selection goes, as it goes with a refilled box's list.
  EXPECT_EQ(control<ComboBox>("payeeComboBox")->indexOfSelectedItem(), -1);
  // The default tag is chosen again in the kept list.
  EXPECT_EQ(control<ComboBox>("tagComboBox")->indexOfSelectedItem(), 1);

  // A box whose list was changed since is filled afresh, the others kept.
  control<ComboBox>("categoryComboBox")->removeAllItems();
  cancel();
  open();
  EXPECT_EQ(items("categoryComboBox"), (Names{"Food", "Groceries - Food", "rent", "Transport"}));
  EXPECT_EQ(api().suggestionListsRead(), read + 1);
  EXPECT_EQ(listObjects()[0], before[0]);
}

// A kept list is one read for the same type, owner and locale.
TEST_F(KeptListsTest, AnotherTypeOwnerOrLocaleReadsItsOwnLists) {
  sql("INSERT INTO Transaction_payee (uuid, name, ownerName) VALUES ('p-new', '\u00C4pple', 'Ann');");
  open();
  chooseType(LQTransactionTypeIncome);
  EXPECT_EQ(items("descriptionComboBox"), Names{"Paycheck"});
  EXPECT_EQ(items("categoryComboBox"), Names{"Salary"});
  chooseType(LQTransactionTypeExpense);
  EXPECT_EQ(items("descriptionComboBox"), Names{"Lunch"});
  choose("singleAccountPopUpButton", "Bob's Card");
  EXPECT_EQ(items("tagComboBox"), Names{"Bobtag"});
  choose("singleAccountPopUpButton", "Wallet");
  EXPECT_EQ(items("payeeComboBox"), (Names{"\u00C4pple", "apple store", "Bakery", "Corner Shop"}));
  cancel();

  test::LocaleGuard swedish("sv_SE");
  open();
  EXPECT_EQ(items("payeeComboBox"), (Names{"apple store", "Bakery", "Corner Shop", "\u00C4pple"}));
}

TEST_F(KeptListsTest, ANameAnotherProcessAddedShowsAtTheNextOpening) {
  open();
  cancel();
  addUsedDescriptionElsewhere("Brunch", storeFile());
  sql("INSERT INTO Transaction_payee (uuid, name, ownerName) VALUES ('p-new', 'Deli', 'Ann');");
  open();
  EXPECT_EQ(items("descriptionComboBox"), (Names{"Brunch", "Lunch"}));
  EXPECT_EQ(items("payeeComboBox"), (Names{"apple store", "Bakery", "Corner Shop", "Deli"}));

  // And while the form stays open, at the next layout that reads the lists.
  sql("UPDATE Transaction_payee SET name = 'Deli Two' WHERE uuid = 'p-new';");
  chooseType(LQTransactionTypeIncome);
  EXPECT_TRUE(lists("payeeComboBox", "Deli Two"));
  EXPECT_FALSE(lists("payeeComboBox", "Deli"));
}

TEST_F(KeptListsTest, TheWidgetsOwnSaveShowsAtTheNextOpening) {
  open();
  typeInto("sourceAmountTextField", "3");
  typeInto("descriptionComboBox", "Snack");
  typeInto("categoryComboBox", "Treats");
  typeInto("payeeComboBox", "Kiosk");
  typeInto("tagComboBox", "Outing");
  ASSERT_TRUE(host().click("doneButton").ok());
  ASSERT_TRUE(host().waitUntilIdle());
  ASSERT_EQ(sql("SELECT count(*) FROM Transaction_description WHERE name = 'Snack';"), "1");
  open();
  EXPECT_EQ(items("descriptionComboBox"), (Names{"Lunch", "Snack"}));
  EXPECT_TRUE(lists("categoryComboBox", "Treats"));
  EXPECT_EQ(items("payeeComboBox"), (Names{"apple store", "Bakery", "Corner Shop", "Kiosk"}));
  EXPECT_EQ(items("tagComboBox"), (Names{"Outing", "Personal", "Work"}));

  // Undo takes the names away again.
  cancel();
  ASSERT_TRUE(widget().undoLastSave());
  ASSERT_TRUE(host().waitUntilIdle());
  open();
  EXPECT_EQ(items("descriptionComboBox"), Names{"Lunch"});
  EXPECT_EQ(items("payeeComboBox"), (Names{"apple store", "Bakery", "Corner Shop"}));
}

TEST_F(KeptListsTest, AFileMovedOverThePathShowsItsNames) {
  open();
  cancel();
  const std::string moved = storeFile().string() + ".new";
  sql("VACUUM INTO '" + moved + "';");
  addUsedDescriptionElsewhere("From the new file", moved);
  std::filesystem::rename(moved, storeFile());
  open();
  EXPECT_EQ(items("descriptionComboBox"), (Names{"From the new file", "Lunch"}));
}

// The owner's default tag is kept the same way: looked up again only after a change, and for each owner.
TEST_F(KeptListsTest, TheDefaultTagIsLookedUpAgainOnlyAfterAChange) {
  open();
  EXPECT_EQ(api().tagValue(), "Work");
  cancel();
  const auto lookUps = api().metadataController()->defaultTagLookUps();
  open();
  EXPECT_EQ(api().tagValue(), "Work");
  EXPECT_EQ(api().metadataController()->defaultTagLookUps(), lookUps);
  cancel();

  sql("UPDATE Transaction_tag SET is_default = (name IN ('Personal', 'Bobtag'));");
  open();
  EXPECT_EQ(api().tagValue(), "Personal");
  EXPECT_EQ(control<ComboBox>("tagComboBox")->indexOfSelectedItem(), 0);
  choose("singleAccountPopUpButton", "Bob's Card");
  EXPECT_EQ(api().tagValue(), "Bobtag");
  choose("singleAccountPopUpButton", "Wallet");
  EXPECT_EQ(api().tagValue(), "Personal");
}

// The account pop-ups are kept the same way: filled again only after a change.
TEST_F(KeptListsTest, TheAccountPopUpsAreFilledAgainOnlyAfterAChange) {
  open();
  choose("singleAccountPopUpButton", "Checking");
  cancel();
  const auto filled = api().accountPopUpsFilled();
  const auto titles = api().toAccountPopUpButton()->items();

  // Unchanged: kept, and selected as a fill selects (the first item, for a form without a source).
  widget().setSourceAccount(std::nullopt);
  open();
  EXPECT_EQ(api().accountPopUpsFilled(), filled);
  EXPECT_EQ(api().toAccountPopUpButton()->items(), titles);
  EXPECT_EQ(widget().sourceAccount(), seeded().wallet);
  EXPECT_EQ(api().singleAccountPopUpButton()->titleOfSelectedItem(), "Wallet");

  // A pop-up changed since is filled again.
  api().toAccountPopUpButton()->removeAllItems();
  cancel();
  open();
  EXPECT_EQ(api().toAccountPopUpButton()->items(), titles);
  EXPECT_EQ(api().accountPopUpsFilled(), filled + 1);

  // Another process adds an account and renames one.
  cancel();
  sql("INSERT INTO Account (uuid, name, ownerName, sort_id, currency) VALUES ('a-new', 'Travel', 'Ann', 6, '" +
      seeded().eur.key() + "'); UPDATE Account SET name = 'Piggy Bank' WHERE uuid = '" + seeded().savings.key() + "';");
  open();
  EXPECT_EQ(api().fromAccountPopUpButton()->itemTitles(),
            (Names{"Wallet", "Checking", "Piggy Bank", "Bob's Card", "House", "Travel"}));
  EXPECT_EQ(api().toAccountPopUpButton()->items().back().detail, "EUR \u00b7 Ann");
}

}  // namespace
}  // namespace lq
