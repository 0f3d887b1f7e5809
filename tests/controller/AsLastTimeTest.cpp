// As last time: the offer made at the commit of a description (or, without
// one, a payee) while no amount is typed, found among the transactions of the
// form's type and owner, and what taking it fills, on the seeded store with
// a few more transactions of one description and a few transfers.
#include <functional>
#include <string>
#include <vector>

#include "tests/support/WidgetTestSupport.h"

namespace lq::test {
namespace {

namespace A = LQAttribute;
namespace E = LQEntity;

Date day(int n) { return Date{} + std::chrono::days(n); }

class AsLastTimeTest : public WidgetTest {
 protected:
  // Ann's expense "Groceries" three times, inserted out of date order, the
  // newest on Checking; the same name newer still as Ann's income and as
  // Bob's expense; and an expense with a payee and no description.
  void seed(SeededStore& s) override {
    WidgetTest::seed(s);
    auto& w = writer();
    auto description = [&](const char* owner, std::int64_t type) {
      return w
          .insert(E::Description,
                  {{A::name, std::string("Groceries")}, {A::type, type}, {A::ownerName, std::string(owner)}})
          ->objectID();
    };
    const ObjectID annExpense = description("Ann", LQTransactionTypeExpense);
    const ObjectID annIncome = description("Ann", LQTransactionTypeIncome);
    const ObjectID bobExpense = description("Bob", LQTransactionTypeExpense);
    auto transaction = [&](ValueDictionary values, const char* amount, int onDay) {
      values[A::amount] = *Decimal::fromString(amount);
      values[A::date] = day(onDay);
      if (!values.contains(A::type)) values[A::type] = LQTransactionTypeExpense;
      w.insert(E::Transaction, values);
    };
    transaction({{A::account, s.wallet}, {A::description, annExpense}, {A::category, s.food}, {A::payee, s.bakery}},
                "10", 100);
    transaction({{A::account, s.checking},
                 {A::description, annExpense},
                 {A::category, s.groceries},
                 {A::payee, s.cornerShop},
                 {A::tag, s.personalTag}},
                "42.1", 300);
    transaction({{A::account, s.wallet}, {A::description, annExpense}, {A::payee, s.bakery}}, "20", 200);
    transaction({{A::account, s.checking}, {A::description, annIncome}, {A::type, LQTransactionTypeIncome}}, "999",
                400);
    transaction({{A::account, s.bobsCard}, {A::description, bobExpense}}, "77", 500);
    transaction({{A::account, s.checking}, {A::payee, s.bakery}, {A::category, s.transport}}, "5.55", 250);
    // Newer still, records that mix what the look-up keeps apart, as another
    // program may write them: each is found only when one condition is lost.
    transaction({{A::account, s.bobsCard}, {A::description, annExpense}}, "601", 601);  // Ann's name, Bob's account
    transaction({{A::account, s.checking}, {A::description, bobExpense}}, "602", 602);  // Bob's name, Ann's account
    transaction({{A::account, s.checking}, {A::description, annIncome}}, "603", 603);  // an expense of an income's name
    transaction({{A::account, s.checking}, {A::payee, s.bakery}, {A::type, LQTransactionTypeIncome}}, "604", 604);
    // Ann's transfers "Savings plan", the newest between two currencies, and
    // "Top-up" within one; newer rows that a lost condition would find.
    const ObjectID plan = w.insert(E::Description, {{A::name, std::string("Savings plan")},
                                                    {A::type, LQTransactionTypeTransfer},
                                                    {A::ownerName, std::string("Ann")}})
                              ->objectID();
    const ObjectID topUp = w.insert(E::Description, {{A::name, std::string("Top-up")},
                                                     {A::type, LQTransactionTypeTransfer},
                                                     {A::ownerName, std::string("Ann")}})
                               ->objectID();
    auto transfer = [&](const ObjectID& description, const ObjectID& from, const ObjectID& to, const char* received,
                        const char* amount, int onDay) {
      transaction({{A::type, LQTransactionTypeTransfer},
                   {A::description, description},
                   {A::account, from},
                   {A::destination_account, to},
                   {A::destination_amount, *Decimal::fromString(received)}},
                  amount, onDay);
    };
    transfer(plan, s.checking, s.savings, "90", "100", 300);
    transfer(plan, s.wallet, s.checking, "50", "50", 200);
    transfer(topUp, s.checking, s.wallet, "25", "25", 100);
    transfer(plan, s.bobsCard, s.checking, "605", "605", 605);                    // Ann's name, Bob's account
    transaction({{A::account, s.checking}, {A::description, plan}}, "606", 606);  // an expense of a transfer's name
    // The payee's default category differs from the offer's.
    ASSERT_TRUE(w.context()->existingObjectWithID(s.bakery)->setValue_forKey(s.transport, A::last_used_category));
    w.save();
  }

  // Commits a name the way a person does: typed into its box, then Tab.
  void commit(std::string_view box, std::string_view name) {
    typeInto(box, name);
    ASSERT_TRUE(host().press(Key::Tab).ok());
  }
  std::string offered() {
    StatusModel::Line line = host().status().line();
    return line.lastTime ? line.text : std::string();
  }
};

// What the person does before the offer, what the status line then offers,
// and what taking it (Ctrl-L) leaves in the form.
struct OfferCase {
  const char* name;
  std::function<void()> before;
  std::string offer;  // "" when nothing is offered
  std::string amount, account, category, payee, tag;
};

TEST_F(AsLastTimeTest, TheOfferComesFromTheNewestTransactionOfTheNameTypeAndOwnerAndFillsOnlyEmptyFields) {
  const std::vector<OfferCase> cases = {
      {"the newest of the owner's expenses of that description, not the last inserted",
       [this] { commit("descriptionComboBox", "Groceries"); },
       "As last time: 42.10 EUR \u00b7 Checking \u00b7 Groceries - Food \u00b7 Corner Shop \u00b7 Personal", "42.1",
       "Checking", "Groceries - Food", "Corner Shop", ""},
      {"an income finds the income",
       [this] {
         chooseType(LQTransactionTypeIncome);
         commit("descriptionComboBox", "Groceries");
       },
       "As last time: 999.00 EUR \u00b7 Checking", "999", "Checking", "", "", ""},
      {"another owner's account finds that owner's",
       [this] {
         choose("singleAccountPopUpButton", "Bob's Card");
         commit("descriptionComboBox", "Groceries");
       },
       "As last time: 77.00 EUR \u00b7 Bob's Card", "77", "Bob's Card", "", "", ""},
      {"no description: the payee's newest", [this] { commit("payeeComboBox", "Bakery"); },
       "As last time: 5.55 EUR \u00b7 Checking \u00b7 Transport \u00b7 Bakery", "5.55", "Checking", "Transport",
       "Bakery", ""},
      {"an amount typed first: nothing offered for a name chosen from the list",
       [this] {
         typeInto("sourceAmountTextField", "3");
         ASSERT_TRUE(host().chooseListEntry("descriptionComboBox", "Groceries").ok());
       },
       "", "3", "Wallet", "", "", ""},
      {"an amount typed after the offer withdraws it",
       [this] {
         commit("descriptionComboBox", "Groceries");
         typeInto("sourceAmountTextField", "3");
       },
       "", "3", "Wallet", "", "", ""},
      {"a name nobody used: nothing offered", [this] { commit("descriptionComboBox", "Groceries 2"); }, "", "",
       "Wallet", "", "", ""},
      {"a chosen account, a typed category and the payee's default stay",
       [this] {
         choose("singleAccountPopUpButton", "Wallet");
         commit("payeeComboBox", "Bakery");
         commit("categoryComboBox", "rent");
         commit("descriptionComboBox", "Groceries");
       },
       "As last time: 42.10 EUR \u00b7 Checking \u00b7 Groceries - Food \u00b7 Corner Shop \u00b7 Personal", "42.1",
       "Wallet", "rent", "Bakery", ""},
      {"the payee's default category is not the offer's to replace",
       [this] {
         commit("payeeComboBox", "Bakery");
         commit("descriptionComboBox", "Groceries");
       },
       "As last time: 42.10 EUR \u00b7 Checking \u00b7 Groceries - Food \u00b7 Corner Shop \u00b7 Personal", "42.1",
       "Checking", "Transport", "Bakery", ""},
      {"with tags in use an emptied tag box takes the tag",
       [this] {
         setDefault(DefaultsKey::tagsEnabledToUse, true);
         chooseType(LQTransactionTypeExpense);  // laid out again: the tag box with the owner's default
         ASSERT_EQ(api().tagValue(), "Work");
         commit("descriptionComboBox", "Groceries");
         typeInto("tagComboBox", "x");
         ASSERT_TRUE(host().press(Key::Backspace).ok());
       },
       "As last time: 42.10 EUR \u00b7 Checking \u00b7 Groceries - Food \u00b7 Corner Shop \u00b7 Personal", "42.1",
       "Checking", "Groceries - Food", "Corner Shop", "Personal"},
  };
  startWidget();
  for (const OfferCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new form on Wallet, which the person did not choose in it (the
    // form keeps the accounts of the form before).
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (widget().viewMode() != ViewModeCollapsed) cancel();
      open();
      if (api().singleAccountPopUpButton()->titleOfSelectedItem() == "Wallet") break;
      choose("singleAccountPopUpButton", "Wallet");
    }
    c.before();
    EXPECT_EQ(offered(), c.offer);
    ASSERT_TRUE(host().press(Key::AsLastTime).ok());
    EXPECT_EQ(offered(), "");
    EXPECT_EQ(api().sourceAmountValue(), c.amount);
    EXPECT_EQ(api().singleAccountPopUpButton()->titleOfSelectedItem(), c.account);
    EXPECT_EQ(api().categoryValue(), c.category);
    EXPECT_EQ(api().payeeValue(), c.payee);
    EXPECT_EQ(api().tagValue(), c.tag);
    // Never the date, the notes or the cleared state; and the boxes show what the form holds.
    EXPECT_EQ(api().transaction_notes().value_or(""), "");
    EXPECT_EQ(control<TextField>("sourceAmountTextField")->stringValue(), c.amount);
    EXPECT_EQ(control<TextField>("categoryComboBox")->stringValue(), c.category);
  }
}

// A transfer form, from Wallet to House (same currency) unless the case
// chooses: what is offered, and what taking it leaves in the form.
struct TransferCase {
  const char* name;
  std::function<void()> before;
  std::string offer;  // "" when nothing is offered
  std::string amount, received, from, to;
  bool converting, done;
};

TEST_F(AsLastTimeTest, ATransferFillsItsAccountsAndAmountsUnlessThePersonChoseOrTypedThem) {
  const std::string plan = "As last time: 100.00 EUR \u00b7 Checking \u2192 90.00 USD Savings USD";
  const std::vector<TransferCase> cases = {
      {"the newest transfer of the description: both accounts, both amounts as stored",
       [this] { commit("descriptionComboBox", "Savings plan"); }, plan, "100", "90", "Checking", "Savings USD", true,
       true},
      {"within one currency no amount received is named", [this] { commit("descriptionComboBox", "Top-up"); },
       "As last time: 25.00 EUR \u00b7 Checking \u2192 Wallet", "25", "", "Checking", "Wallet", false, true},
      {"a chosen to-account stays, and the form does not convert",
       [this] {
         choose("toAccountPopUpButton", "House");
         commit("descriptionComboBox", "Savings plan");
       },
       plan, "100", "", "Checking", "House", false, true},
      {"a chosen from-account stays",
       [this] {
         choose("fromAccountPopUpButton", "Wallet");
         commit("descriptionComboBox", "Savings plan");
       },
       plan, "100", "90", "Wallet", "Savings USD", true, true},
      {"the offer's from-account chosen as the to-account: the from-account stays",
       [this] {
         choose("toAccountPopUpButton", "Checking");
         commit("descriptionComboBox", "Savings plan");
       },
       plan, "100", "", "Wallet", "Checking", false, true},
      {"an amount received the conversion wrote follows the amount taken",
       [this] {
         choose("toAccountPopUpButton", "Savings USD");
         typeInto("sourceAmountTextField", "9");
         ASSERT_TRUE(host().press(Key::Tab).ok());
         ASSERT_EQ(api().destinationAmountValue(), "10");
         typeInto("sourceAmountTextField", "");
         ASSERT_TRUE(host().press(Key::Backspace).ok());
         ASSERT_EQ(api().sourceAmountValue(), "");
         commit("descriptionComboBox", "Savings plan");
       },
       plan, "100", "111.11", "Checking", "Savings USD", true, true},
      {"an amount received typed ends the offer",
       [this, &plan] {
         choose("toAccountPopUpButton", "Savings USD");
         commit("descriptionComboBox", "Savings plan");
         ASSERT_EQ(offered(), plan);
         typeInto("destinationAmountTextField", "80");
       },
       "", "", "80", "Wallet", "Savings USD", true, false},
      {"an amount typed first: nothing offered",
       [this] {
         typeInto("sourceAmountTextField", "3");
         commit("descriptionComboBox", "Savings plan");
       },
       "", "3", "", "Wallet", "House", false, true},
      {"another owner's from-account (another currency record) ends the offer",
       [this] {
         commit("descriptionComboBox", "Savings plan");
         choose("fromAccountPopUpButton", "Bob's Card");
       },
       "", "", "", "Bob's Card", "House", true, false},
      {"an expense of the same description: nothing offered",
       [this] {
         chooseType(LQTransactionTypeExpense);
         commit("descriptionComboBox", "Savings plan");
       },
       "", "", "", "Wallet", "House", false, false},
  };
  startWidget();
  for (const TransferCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new transfer form on Wallet and House, which the person did not
    // choose in it (the form keeps the accounts of the form before).
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (widget().viewMode() != ViewModeCollapsed) cancel();
      open();
      chooseType(LQTransactionTypeTransfer);
      if (api().fromAccountPopUpButton()->titleOfSelectedItem() == "Wallet" &&
          api().toAccountPopUpButton()->titleOfSelectedItem() == "House")
        break;
      choose("fromAccountPopUpButton", "Wallet");
      choose("toAccountPopUpButton", "House");
    }
    c.before();
    EXPECT_EQ(offered(), c.offer);
    ASSERT_TRUE(host().press(Key::AsLastTime).ok());
    EXPECT_EQ(offered(), "");
    EXPECT_EQ(api().sourceAmountValue(), c.amount);
    EXPECT_EQ(control<TextField>("sourceAmountTextField")->stringValue(), c.amount);
    if (c.converting) {
      EXPECT_EQ(api().destinationAmountValue(), c.received);
      EXPECT_EQ(control<TextField>("destinationAmountTextField")->stringValue(), c.received);
    }
    EXPECT_EQ(api().fromAccountPopUpButton()->titleOfSelectedItem(), c.from);
    EXPECT_EQ(api().toAccountPopUpButton()->titleOfSelectedItem(), c.to);
    EXPECT_EQ(widget().viewMode() == ViewModeTransferWithConversion, c.converting);
    EXPECT_EQ(api().doneButton()->isEnabled(), c.done);
    EXPECT_EQ(api().transaction_notes().value_or(""), "");
  }
}

TEST_F(AsLastTimeTest, ADescriptionAnotherProgramSavedAMomentAgoIsFoundAndTakingItEnablesDone) {
  startWidget();
  open();
  ASSERT_FALSE(api().doneButton()->isEnabled());
  // Written by the sqlite3 program while the form is open: a description
  // the form's list has never held, and its one transaction.
  const std::string wallet = seeded().wallet.key();
  sql("INSERT INTO Transaction_description (uuid, name, type, ownerName) VALUES ('fresh', 'Window cleaner', 0, "
      "'Ann');"
      "INSERT INTO Transaction_record (uuid, amount, date, type, account, description) VALUES ('t-fresh', '18', "
      "'2030-01-01T00:00:00.000000Z', 0, '" +
      wallet + "', 'fresh');");
  commit("descriptionComboBox", "Window cleaner");
  EXPECT_EQ(offered(), "As last time: 18.00 EUR \u00b7 Wallet");
  ASSERT_TRUE(host().takeLastTimeOffer().ok());
  EXPECT_EQ(api().sourceAmountValue(), "18");
  EXPECT_TRUE(api().doneButton()->isEnabled());
  // Taken once: the line offers nothing more, and the verb says so.
  EXPECT_FALSE(host().takeLastTimeOffer().ok());
}

}  // namespace
}  // namespace lq::test
