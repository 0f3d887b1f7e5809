// Implements lq-store demo: a deterministic generator of records written
// through prepared statements in one transaction.
//
// [SECTION] Running SQL
// [SECTION] Deterministic choices
// [SECTION] The ordinary demo
// [SECTION] The scaled records
// [SECTION] Entry point
//
// The object store keeps every inserted record in memory until it is saved;
// that is right for the widget's few records at a time, but not for half a
// million. So the demo writes rows through the store's bulk row writer, on a
// connection of its own, in one transaction.
#include "tools/lq-store/Demo.h"

#include <sqlite3.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "corekit/LQCoreKit.h"
#include "corekit/LQStoreSchema.h"
#include "platform/objectstore/BulkRowWriter.h"
#include "platform/objectstore/ManagedObject.h"

namespace lq::tool {

namespace {

namespace A = LQAttribute;
namespace E = LQEntity;

// [SECTION] Running SQL

bool execute(sqlite3* db, const std::string& sql) {
  // Reports success or failure only; the message stays on the connection, where sqlite3_errmsg can
  // fetch it until the next call replaces it.
  return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

// [SECTION] Deterministic choices

// SplitMix64: small, fast, and the same sequence on every platform and
// standard library, which std::mt19937 with a distribution would not promise.
class Choices {
 public:
  // The seed fixes the whole sequence, so adding, removing or reordering a draw changes every
  // value drawn after it.
  explicit Choices(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // Unsigned overflow wraps by definition. As the increment is odd, the state passes through all
    // 2^64 values before it repeats.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    // The shifts and multiplications carry changes in the high bits down to the low ones, on which
    // the remainder in below depends.
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives a value from 0 to bound - 1. A bound of 0 gives 0 without drawing, so the sequence does
  // not advance.
  std::size_t below(std::size_t bound) { return bound == 0 ? 0 : static_cast<std::size_t>(next() % bound); }
  template <typename T>
  const T& pick(const std::vector<T>& from) {
    // The vector must not be empty: below would give 0 and the index would be out of range. The
    // result refers into the vector and lasts only as long as that element.
    return from[below(from.size())];
  }

 private:
  std::uint64_t state_;
};

// Turns whole cents into a decimal by way of text, avoiding binary fractions. Adding 100 and
// dropping the first digit keeps a leading zero: 1205 gives "12" and "105", hence 12.05. The value
// must not be negative; the callers pass 100 or more.
Decimal cents(std::int64_t value) {
  std::string text = std::to_string(value / 100) + "." + std::to_string(100 + value % 100).substr(1);
  return Decimal::fromString(text).value_or(Decimal());
}

// Times are in UTC and default to noon, so day(2024, 3, 1) is 12:00 UTC on 1 March. The parts must
// form a real calendar date, as nothing here checks them.
Date day(int year, unsigned month, unsigned dayOfMonth, int hour = 12) {
  using namespace std::chrono;
  return sys_days{std::chrono::year{year} / std::chrono::month{month} / std::chrono::day{dayOfMonth}} + hours{hour};
}

// What the generator keeps about records it made, to link later ones.
struct Account {
  ObjectID id;
  std::string owner;
  // What one unit of the account's currency is worth in the common base, where EUR is 1 and USD
  // 0.92. Keeping it here spares received a look at the currency record.
  Decimal rate;
};

// Filled by writeOrdinaryDemo, then read and extended by writeScaledRecords. The scaled part picks
// from these lists without checking for emptiness, so the ordinary demo must leave both owners
// with accounts, expense and income categories, payees and tags.
struct Made {
  std::vector<Account> accounts;
  std::vector<std::pair<ObjectID, std::string>> currencies;  // in the order made
  // By owner, then by type.
  std::map<std::string, std::map<std::int64_t, std::vector<ObjectID>>> categories;
  std::map<std::string, std::vector<ObjectID>> payees;
  std::map<std::string, std::vector<ObjectID>> tags;

  // The pointers lead into the accounts vector and dangle once it grows, so call this after the
  // last account has been added.
  std::vector<const Account*> accountsOf(const std::string& owner) const {
    std::vector<const Account*> found;
    for (const auto& account : accounts)
      if (account.owner == owner) found.push_back(&account);
    return found;
  }
};

// The scaled records choose the owner by index modulo 2, so even indexes belong to Alice and odd
// ones to Bob.
const std::array<std::string, 2> Owners = {"Alice", "Bob"};

// A transfer's received amount: converted at the two rates when they differ.
Decimal received(const Decimal& amount, const Account& from, const Account& to) {
  // Equal rates return the amount as it is, without rounding, even between different currency
  // records. Otherwise 100 at rate 0.92 sent to an account at rate 1 becomes 100 * 0.92 / 1 = 92.
  // If the division yields no value, the amount is passed on unconverted.
  if (from.rate == to.rate) return amount;
  auto converted = amount.multiplyingBy(from.rate).value_or(amount).dividingBy(to.rate);
  return converted ? converted->rounded(2) : amount;
}

// [SECTION] The ordinary demo

void writeOrdinaryDemo(BulkRowWriter& rows, Made& made) {
  auto currency = [&](const char* code, const char* rate) {
    // The rate is dereferenced unchecked, so the literals passed in must parse as decimals.
    ObjectID id = rows.add(E::Currency, {{A::code, std::string(code)}, {A::rate, *Decimal::fromString(rate)}});
    // The scaled accounts cycle through this list by position. With two USD records among four
    // entries, half of those accounts are in dollars.
    made.currencies.emplace_back(id, code);
    return id;
  };
  ObjectID euro = currency("EUR", "1");
  ObjectID dollarCard = currency("USD", "0.92");
  ObjectID dollarCash = currency("USD", "0.92");  // same code, a record of its own
  ObjectID pound = currency("GBP", "1.17");
  // Keyed by record and not by code, so the two USD records need an entry each.
  std::map<ObjectID, Decimal> rates = {{euro, Decimal::fromInt(1)},
                                       {dollarCard, *Decimal::fromString("0.92")},
                                       {dollarCash, *Decimal::fromString("0.92")},
                                       {pound, *Decimal::fromString("1.17")}};

  auto account = [&](const char* name, const std::string& owner, std::int64_t sortID, const ObjectID& currencyID) {
    ObjectID id = rows.add(
        E::Account,
        {{A::name, std::string(name)}, {A::ownerName, owner}, {A::sort_id, sortID}, {A::currency, currencyID}});
    // The lookup would quietly insert a default Decimal for a currency missing from the map above,
    // so a new currency has to be entered there too.
    made.accounts.push_back({id, owner, rates[currencyID]});
    return id;
  };
  const std::string& alice = Owners[0];
  const std::string& bob = Owners[1];
  ObjectID checking = account("Checking", alice, 1, euro);
  ObjectID savings = account("Savings", alice, 2, euro);  // shares Checking's currency record
  ObjectID card = account("US Card", alice, 3, dollarCard);
  ObjectID cash = account("Dollar Cash", alice, 4, dollarCash);
  ObjectID household = account("Household", bob, 5, euro);
  ObjectID sterling = account("Sterling", bob, 6, pound);

  // A null parent makes a top-level category. A child needs its parent's id, so the parent has to
  // be written first.
  auto category = [&](const char* name, std::int64_t type, const std::string& owner, const ObjectID& parent = {}) {
    ObjectID id = rows.add(E::Category,
                           {{A::name, std::string(name)}, {A::type, type}, {A::ownerName, owner}, {A::parent, parent}});
    // Parents and children go into the same list, so a scaled payee or transaction may pick
    // either.
    made.categories[owner][type].push_back(id);
    return id;
  };
  const std::int64_t expense = LQTransactionTypeExpense, income = LQTransactionTypeIncome,
                     transfer = LQTransactionTypeTransfer;
  ObjectID food = category("Food", expense, alice);
  ObjectID groceries = category("Groceries", expense, alice, food);
  ObjectID restaurants = category("Restaurants", expense, alice, food);
  ObjectID transport = category("Transport", expense, alice);
  ObjectID fuel = category("Fuel", expense, alice, transport);
  ObjectID publicTransport = category("Public transport", expense, alice, transport);
  ObjectID housing = category("Housing", expense, alice);
  ObjectID rent = category("Rent", expense, alice, housing);
  // No later record of the ordinary demo refers to this one, so its id is not kept; the scaled
  // records can still pick it through made.
  category("Leisure", expense, alice);
  ObjectID salary = category("Salary", income, alice);
  ObjectID interest = category("Interest", income, alice);
  ObjectID gifts = category("Gifts", income, alice);
  category("Birthday", income, alice, gifts);
  // Categories belong to one owner: Bob's Food and Groceries are records apart from Alice's of the
  // same names.
  ObjectID bobFood = category("Food", expense, bob);
  ObjectID bobGroceries = category("Groceries", expense, bob, bobFood);
  ObjectID car = category("Car", expense, bob);
  ObjectID bobFuel = category("Fuel", expense, bob, car);
  ObjectID repairs = category("Repairs", expense, bob, car);
  ObjectID bobSalary = category("Salary", income, bob);

  auto payee = [&](const char* name, const std::string& owner, const ObjectID& last = {}) {
    ObjectID id =
        rows.add(E::Payee, {{A::name, std::string(name)}, {A::ownerName, owner}, {A::last_used_category, last}});
    made.payees[owner].push_back(id);
    return id;
  };
  ObjectID superMart = payee("SuperMart", alice, groceries);
  // EndToEndTest types this payee's name and expects Fuel, with Transport as its parent, on the
  // saved transaction. Changing this link breaks that test.
  ObjectID shell = payee("Shell", alice, fuel);
  ObjectID acme = payee("ACME Corp", alice, salary);
  ObjectID cafe = payee("Café Luna", alice, restaurants);
  // The one payee here without a last used category.
  ObjectID transit = payee("City Transit", alice);
  ObjectID bobMart = payee("SuperMart", bob, bobGroceries);
  ObjectID garage = payee("Garage Weber", bob, repairs);
  ObjectID employer = payee("Employer GmbH", bob, bobSalary);

  // Each owner gets exactly one default tag, Personal for Alice and Home for Bob; the scaled tags
  // are written with false and keep it so.
  auto tag = [&](const char* name, const std::string& owner, bool isDefault) {
    ObjectID id = rows.add(E::Tag, {{A::name, std::string(name)}, {A::ownerName, owner}, {A::is_default, isDefault}});
    made.tags[owner].push_back(id);
    return id;
  };
  ObjectID personal = tag("Personal", alice, true);
  ObjectID business = tag("Business", alice, false);
  ObjectID vacation = tag("Vacation", alice, false);
  ObjectID home = tag("Home", bob, true);
  tag("Car", bob, false);

  // Descriptions are not entered in made. The scaled transactions use only descriptions of their
  // own, so one left unused here stays unused at any scale.
  auto description = [&](const char* name, std::int64_t type, const std::string& owner) {
    return rows.add(E::Description, {{A::name, std::string(name)}, {A::type, type}, {A::ownerName, owner}});
  };
  ObjectID weekly = description("Weekly shopping", expense, alice);
  ObjectID lunch = description("Lunch", expense, alice);
  ObjectID monthlyRent = description("Monthly rent", expense, alice);
  ObjectID ticket = description("Train ticket", expense, alice);
  ObjectID monthlySalary = description("Monthly salary", income, alice);
  ObjectID toSavings = description("Savings transfer", transfer, alice);
  description("Old gym membership", expense, alice);  // never used: the lists leave it out
  ObjectID bobShopping = description("Groceries", expense, bob);
  ObjectID oilChange = description("Oil change", expense, bob);
  ObjectID bobPay = description("Salary", income, bob);

  // Rows of the table below may stop early: pending is then false and notes null. An empty pair of
  // braces in an id's place means no such reference.
  struct Entry {
    Date date;
    std::int64_t type;
    // Kept as text so that an amount such as 84.37 becomes an exact decimal and never passes
    // through a double.
    const char* amount;
    ObjectID account, category, description, payee, tag;
    bool pending = false;
    const char* notes = nullptr;
  };
  // Within a row, account, category, description, payee and tag belong to the same owner, and the
  // category's type matches the row's. Nothing checks this, so new rows must keep to it. The rows
  // are not in date order.
  const Entry entries[] = {
      {day(2024, 3, 1), income, "3200", checking, salary, monthlySalary, acme, {}},
      {day(2024, 3, 1, 9), expense, "950", checking, rent, monthlyRent, {}, personal},
      {day(2024, 3, 2), expense, "84.37", checking, groceries, weekly, superMart, personal},
      {day(2024, 3, 4), expense, "12.5", checking, restaurants, lunch, cafe, business},
      {day(2024, 3, 5), expense, "3.2", checking, publicTransport, ticket, transit, {}},
      {day(2024, 3, 7), expense, "61.08", card, fuel, {}, shell, vacation, true, "Road trip"},
      {day(2024, 3, 9), expense, "91.12", checking, groceries, weekly, superMart, personal},
      {day(2024, 3, 11), expense, "14", cash, restaurants, lunch, cafe, vacation},
      {day(2024, 3, 31), income, "4.12", savings, interest, {}, {}, {}},
      {day(2024, 3, 1), income, "2800", household, bobSalary, bobPay, employer, {}},
      {day(2024, 3, 3), expense, "120.4", household, bobGroceries, bobShopping, bobMart, home},
      {day(2024, 3, 8), expense, "74.9", household, bobFuel, {}, {}, {}},
      {day(2024, 3, 12), expense, "189", sterling, repairs, oilChange, garage, {}, true},
  };
  for (const auto& e : entries) {
    // Missing notes are written as an empty RecordValue, which is distinct from an empty string.
    rows.add(E::Transaction, {{A::date, e.date},
                              {A::type, e.type},
                              {A::amount, *Decimal::fromString(e.amount)},
                              {A::pending, e.pending},
                              {A::notes, e.notes ? RecordValue(std::string(e.notes)) : RecordValue{}},
                              {A::account, e.account},
                              {A::category, e.category},
                              {A::description, e.description},
                              {A::payee, e.payee},
                              {A::tag, e.tag}});
  }
  // Transfers: within one currency record, between two records of one code,
  // and across currencies.
  auto transferRow = [&](Date date, const char* amount, const ObjectID& from, const ObjectID& to, const char* toAmount,
                         const ObjectID& about) {
    // Sets a destination account and amount, and leaves category, payee, tag and pending out of
    // the row.
    rows.add(E::Transaction, {{A::date, date},
                              {A::type, transfer},
                              {A::amount, *Decimal::fromString(amount)},
                              {A::destination_amount, *Decimal::fromString(toAmount)},
                              {A::account, from},
                              {A::destination_account, to},
                              {A::description, about}});
  };
  transferRow(day(2024, 3, 2, 18), "500", checking, savings, "500", toSavings);
  transferRow(day(2024, 3, 6), "200", card, cash, "200", {});
  // The received amount is typed in and not computed: 100 dollars at 0.92 are 92 euros, the same
  // as received would give.
  transferRow(day(2024, 3, 10), "100", card, checking, "92", {});
}

// [SECTION] The scaled records

const std::vector<std::string> AccountWords = {"Checking", "Savings", "Credit Card", "Cash",    "Brokerage",
                                               "Travel",   "Joint",   "Business",    "Pension", "Deposit"};
// This list, like the other word lists, has an even length. As owners alternate by index, a given
// word always falls to the same owner: Food to Alice, Transport to Bob. An odd length would mix
// them.
const std::vector<std::string> CategoryWords = {
    "Food",  "Transport", "Housing", "Leisure", "Health", "Clothing", "Education", "Utilities", "Insurance",
    "Gifts", "Taxes",     "Pets",    "Garden",  "Sports", "Books",    "Music",     "Travel",    "Electronics"};
const std::vector<std::string> PayeeWords = {"Market",   "Bakery",   "Garage",  "Pharmacy", "Bookshop", "Café",
                                             "Hardware", "Cinema",   "Florist", "Butcher",  "Kiosk",    "Tailor",
                                             "Dentist",  "Optician", "Station", "Hotel"};
const std::vector<std::string> TagWords = {"Project", "Trip", "Family", "Office", "Renovation", "Hobby"};
const std::vector<std::string> DescriptionWords = {
    "Shopping", "Dinner", "Ticket",   "Repair",   "Subscription", "Fee",     "Refund", "Bonus",
    "Deposit",  "Rent",   "Supplies", "Transfer", "Present",      "Service", "Lesson", "Fuel"};

// The number keeps names of one kind distinct when the words repeat, and sets them apart from the
// ordinary demo's names, which carry none.
std::string numbered(const std::string& word, std::size_t number) { return word + " " + std::to_string(number); }

// Multiplies before dividing, so small scales do not round to zero. The callers pass multiples of
// 100, which makes the result exact: share(200, 2) is 4 and share(500000, 2) is 10000.
std::size_t share(std::size_t perHundred, int scale) { return perHundred * static_cast<std::size_t>(scale) / 100; }

// Later kinds refer to earlier ones, so the order is accounts, categories, payees, tags,
// descriptions, transactions. The records come on top of those of the ordinary demo.
void writeScaledRecords(BulkRowWriter& rows, Made& made, int scale) {
  // The scale is part of the seed, so a given scale always yields the same choices, but a smaller
  // demo is not the beginning of a larger one.
  Choices choices(0x5EED0000u + static_cast<std::uint64_t>(scale));
  const std::int64_t expense = LQTransactionTypeExpense, income = LQTransactionTypeIncome,
                     transfer = LQTransactionTypeTransfer;

  // Rates of the ordinary demo's currencies, by code.
  const std::map<std::string, Decimal> rateOfCode = {
      {"EUR", Decimal::fromInt(1)}, {"USD", *Decimal::fromString("0.92")}, {"GBP", *Decimal::fromString("1.17")}};

  for (std::size_t i = 0; i < share(200, scale); ++i) {
    const std::string& owner = Owners[i % 2];
    // Four currencies against two owners: Alice's accounts alternate between EUR and the second
    // USD record, Bob's between the first USD record and GBP.
    const auto& [currency, code] = made.currencies[i % made.currencies.size()];
    // Sort ids start at 100, behind the ordinary demo's 1 to 6.
    ObjectID id = rows.add(E::Account, {{A::name, numbered(AccountWords[i % AccountWords.size()], i + 1)},
                                        {A::ownerName, owner},
                                        {A::sort_id, static_cast<std::int64_t>(100 + i)},
                                        {A::currency, currency}});
    // at throws for an unknown code, so a currency added to the ordinary demo needs its rate in
    // rateOfCode as well.
    made.accounts.push_back({id, owner, rateOfCode.at(code)});
  }

  // One top-level category in five; the rest are children of the latest one
  // of the same owner and type.
  std::map<std::string, std::map<std::int64_t, ObjectID>> latestTop;
  for (std::size_t i = 0; i < share(2000, scale); ++i) {
    const std::string& owner = Owners[i % 2];
    // i / 2 counts within one owner, so both owners get the same pattern: positions 4, 9, 14 and
    // so on are income, the rest expense.
    std::int64_t type = (i / 2) % 5 == 4 ? income : expense;
    ObjectID parent;
    // An owner's positions 0 and 1 are top-level, and 2 and 3 become children of 1. Position 4 is
    // the first income category, finds no parent and becomes top-level itself; later income
    // categories go under it. The count test keeps a missing type from being inserted as a null
    // parent.
    if ((i / 2) % 10 >= 2 && latestTop[owner].count(type)) parent = latestTop[owner][type];
    ObjectID id = rows.add(E::Category, {{A::name, numbered(CategoryWords[i % CategoryWords.size()], i + 1)},
                                         {A::type, type},
                                         {A::ownerName, owner},
                                         {A::parent, parent}});
    // Only categories without a parent are remembered here, so the scaled tree is never deeper
    // than two levels.
    if (parent.isNull()) latestTop[owner][type] = id;
    made.categories[owner][type].push_back(id);
  }

  for (std::size_t i = 0; i < share(10000, scale); ++i) {
    const std::string& owner = Owners[i % 2];
    const auto& categories = made.categories[owner][i % 4 == 3 ? income : expense];
    // Every fifth payee has no last used category, and no draw is made for it.
    ObjectID id = rows.add(E::Payee, {{A::name, numbered(PayeeWords[i % PayeeWords.size()], i + 1)},
                                      {A::ownerName, owner},
                                      {A::last_used_category, i % 5 == 4 ? ObjectID() : choices.pick(categories)}});
    made.payees[owner].push_back(id);
  }

  for (std::size_t i = 0; i < share(1000, scale); ++i) {
    const std::string& owner = Owners[i % 2];
    ObjectID id = rows.add(
        E::Tag,
        {{A::name, numbered(TagWords[i % TagWords.size()], i + 1)}, {A::ownerName, owner}, {A::is_default, false}});
    made.tags[owner].push_back(id);
  }

  // Owner and type are kept with the id because the transactions below copy both from their
  // description.
  struct Description {
    ObjectID id;
    std::string owner;
    std::int64_t type;
  };
  std::vector<Description> descriptions;
  for (std::size_t i = 0; i < share(50000, scale); ++i) {
    const std::string& owner = Owners[i % 2];
    std::size_t tenth = (i / 2) % 10;
    // Of an owner's ten consecutive descriptions, seven are expenses, two income and one a
    // transfer. At scale 2 each owner has 500: 350, 100 and 50.
    std::int64_t type = tenth < 7 ? expense : tenth < 9 ? income : transfer;
    ObjectID id = rows.add(E::Description, {{A::name, numbered(DescriptionWords[i % DescriptionWords.size()], i + 1)},
                                            {A::type, type},
                                            {A::ownerName, owner}});
    descriptions.push_back({id, owner, type});
  }
  // The transactions take an index modulo the number of descriptions, which must not be zero.
  if (descriptions.empty()) return;

  // Transaction j uses description j mod D, so every description is in use,
  // and takes its owner and type from it.
  const std::size_t total = share(500000, scale);
  // Counts years of 365 days, 315,360,000 seconds in all, so the leap days are left out and the
  // range ends in the last days of December 2024.
  const std::int64_t span = std::int64_t{10} * 365 * 24 * 3600;  // ten years from 2015
  const Date start = day(2015, 1, 1, 0);
  std::map<std::string, std::vector<const Account*>> accountsOf;
  // Taken after the last account is added, as the pointers would not survive a growing vector. The
  // per-owner lists also spare a search through all accounts for every transaction.
  for (const auto& owner : Owners) accountsOf[owner] = made.accountsOf(owner);
  for (std::size_t j = 0; j < total; ++j) {
    const Description& about = descriptions[j % descriptions.size()];
    const auto& accounts = accountsOf[about.owner];
    const Account& account = *choices.pick(accounts);
    // Spreads the transactions evenly and adds up to an hour. At scale 2 the step is 315,360,000 /
    // 10,000 = 31,536 seconds, so dates rise with j; at larger scales the step drops below an hour
    // and neighbours may swap. The product is formed in 64 bits before the division, since it far
    // exceeds 32.
    auto offset = static_cast<std::int64_t>(j) * span / static_cast<std::int64_t>(total) +
                  static_cast<std::int64_t>(choices.below(3600));
    Date date = start + std::chrono::seconds(offset);
    // One transaction in twenty, on average, is pending.
    bool pending = choices.below(20) == 0;
    // With a single account the search for a different destination would never end.
    if (about.type == transfer && accounts.size() > 1) {
      // Starts at the source account so that the loop draws at least once. Comparing addresses
      // works because both pointers lead into made.accounts.
      const Account* to = &account;
      while (to == &account) to = choices.pick(accounts);
      // From 10.00 to 2009.99.
      Decimal amount = cents(static_cast<std::int64_t>(1000 + choices.below(200000)));
      rows.add(E::Transaction, {{A::date, date},
                                {A::type, transfer},
                                {A::amount, amount},
                                {A::destination_amount, received(amount, account, *to)},
                                {A::pending, pending},
                                {A::account, account.id},
                                {A::destination_account, to->id},
                                {A::description, about.id}});
      continue;
    }
    // A transfer description whose owner has only one account ends up here and is written as an
    // expense.
    std::int64_t type = about.type == income ? income : expense;
    const auto& categories = made.categories[about.owner][type];
    const auto& payees = made.payees[about.owner];
    const auto& tags = made.tags[about.owner];
    // Income lies between 100.00 and 5099.99, an expense between 1.00 and 500.99.
    Decimal amount =
        cents(static_cast<std::int64_t>(type == income ? 10000 + choices.below(500000) : 100 + choices.below(50000)));
    // The draws for category, payee and tag stand in a braced list, which C++ evaluates from left
    // to right. As ordinary function arguments their order would be up to the compiler, and the
    // records could differ between builds. About two transactions in three get a payee and one in
    // three a tag.
    rows.add(E::Transaction, {{A::date, date},
                              {A::type, type},
                              {A::amount, amount},
                              {A::pending, pending},
                              {A::account, account.id},
                              {A::category, choices.pick(categories)},
                              {A::description, about.id},
                              {A::payee, choices.below(3) < 2 ? choices.pick(payees) : ObjectID()},
                              {A::tag, choices.below(3) == 0 ? choices.pick(tags) : ObjectID()}});
  }
}

// [SECTION] Entry point

bool holdsRecords(ObjectContext& context) {
  for (const auto& entity : LQStoreSchema().entities) {
    auto request = FetchRequest::fetchRequestWithEntityName(entity.name);
    // One record is enough to answer, so a large store is not loaded.
    request.fetchLimit = 1;
    if (!context.executeFetchRequest(request).objects.empty()) return true;
  }
  return false;
}

}  // namespace

// The context supplies the path and the check for existing records; the writing goes past it on a
// second connection. Clearing and refilling share one transaction, so a failure before the commit
// leaves the old records in place.
Outcome writeDemo(const std::shared_ptr<ObjectContext>& context, int scale, bool force) {
  if (scale < 1 || scale > MaximumDemoScale)
    return Outcome::badArguments("--scale must be between 1 and " + std::to_string(MaximumDemoScale));
  const auto& path = context->persistentStore()->path();
  bool replacing = holdsRecords(*context);
  if (replacing && !force)
    return Outcome::failure("the store at " + path.string() + " holds records already; --force replaces them");

  sqlite3* db = nullptr;
  // Without the create flag a missing file is an error and not a new, empty database without
  // tables.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, and it has to be closed; closing
    // a null one does nothing.
    sqlite3_close(db);
    return Outcome::failure("cannot open " + path.string());
  }
  // Waits this long for another connection's lock before a statement fails as busy.
  sqlite3_busy_timeout(db, PersistentStore::kBusyTimeoutMilliseconds);
  // SQLite keeps this setting per connection and ignores a change inside a transaction, so it has
  // to come before BEGIN.
  execute(db, "PRAGMA foreign_keys = ON");
  // Keys are random, so index pages are touched all over; a large cache keeps
  // them in memory instead of spilling them to the journal again and again.
  execute(db, "PRAGMA cache_size = -262144");
  auto fail = [&](const std::string& what) {
    // Read before ROLLBACK, which would replace the message with its own result. The handle is
    // closed afterwards, so callers must return at once.
    std::string problem = what + ": " + sqlite3_errmsg(db);
    execute(db, "ROLLBACK");
    sqlite3_close(db);
    return Outcome::failure(problem);
  };
  // IMMEDIATE takes the write lock now, so a competing writer shows up here and not halfway
  // through the rows.
  if (!execute(db, "BEGIN IMMEDIATE")) return fail("cannot start writing");
  // Referring rows first, so no foreign key is left dangling at any point.
  const auto& entities = LQStoreSchema().entities;
  // Relies on the schema listing an entity after those it refers to. Categories refer to their own
  // table, which is fine because SQLite checks such keys at the end of the statement.
  for (auto it = entities.rbegin(); it != entities.rend(); ++it)
    if (!execute(db, "DELETE FROM " + quotedIdentifier(it->name))) return fail("cannot clear the store");

  Made made;
  // Declared outside the block because the writer and its counts are gone by the time the result
  // is reported.
  std::string summary;
  {
    BulkRowWriter rows(db, LQStoreSchema());
    writeOrdinaryDemo(rows, made);
    // Scale 1 is the ordinary demo alone; from 2 on, the shares for the full scale are added to
    // it.
    if (scale > 1) writeScaledRecords(rows, made, scale);
    // Asked once for the whole run, which is why the add calls above go unchecked.
    if (rows.failed()) return fail("cannot write the demo");
    summary = std::to_string(rows.count(E::Account)) + " accounts, " + std::to_string(rows.count(E::Category)) +
              " categories, " + std::to_string(rows.count(E::Payee)) + " payees, " +
              std::to_string(rows.count(E::Tag)) + " tags, " + std::to_string(rows.count(E::Description)) +
              " descriptions, " + std::to_string(rows.count(E::Transaction)) + " transactions";
  }
  if (!execute(db, "COMMIT")) return fail("cannot commit the demo");
  sqlite3_close(db);
  // EndToEndTest looks for the words "wrote the demo store" in the program's output, so the
  // wording matters beyond display.
  return Outcome::success(std::string(replacing ? "replaced the store at " : "wrote the demo store at ") +
                          path.string() + " (scale " + std::to_string(scale) + "): " + summary);
}

}  // namespace lq::tool
