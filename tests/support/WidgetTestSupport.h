// The widget fixture: temporary XDG directories, a store file seeded through a
// second connection (as the main application would write it), the real
// controller started in the headless host, and helpers to reach its controls,
// write shared defaults and change the store behind the widget's back.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unicode/locid.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "corekit/LQCloudKitController.h"
#include "corekit/LQCoreKit.h"
#include "corekit/LQDataCloudController.h"
#include "corekit/LQStoreSchema.h"
#include "hosts/common/ExtensionHost.h"
#include "lq/Identifiers.h"
#include "platform/base/Dispatch.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectContext.h"
#include "platform/objectstore/PersistentStore.h"
#include "platform/system/ProcessInfo.h"
#include "platform/system/UserDefaultsWriter.h"
#include "platform/ui/ClassRegistry.h"
#include "tests/objectstore/StoreTestSupport.h"
#include "tests/support/TodayViewControllerTestApi.h"
#include "widget/controller/TodayViewController.h"
#include "widget/controller/WidgetClasses.h"

namespace lq::test {

// What the seed wrote, by role, so tests can name records without looking them up.
//
// Accounts, in sort_id order (the pop-ups' order), with insertion order differing:
//   Wallet        Ann   EUR (record eur)
//   Checking      Ann   EUR (record eur)      same currency record as Wallet
//   Savings USD   Ann   USD
//   Bob's Card    Bob   EUR (record eurBob)   same code as eur, another record
//   House         none  EUR (record eur)
// Categories: Ann expense Food, Groceries (parent Food), rent, Transport,
//   "Balancing transaction"; Ann income Salary, "Balancing transaction";
//   Bob expense Hobbies.
// Descriptions: Ann expense Lunch (used), Unused Idea (unused); Ann income
//   Paycheck (used); Bob expense Dinner (used).
// Payees: Ann Bakery, Corner Shop (last used category Groceries), apple store;
//   Bob Bob's Shop. Tags: Ann Personal, Work (default); Bob Bobtag.
struct SeededStore {
  ObjectID eur, usd, eurBob;
  ObjectID wallet, checking, savings, bobsCard, house;
  ObjectID food, groceries, rent, transport, salary;
  ObjectID bakery, cornerShop;
  ObjectID personalTag, workTag;
};

// A second connection to the store file: what the main application (another
// process) writes. Its saves go straight to the file.
class StoreWriter {
 public:
  explicit StoreWriter(const std::filesystem::path& file)
      : store_(PersistentStore::open(file, LQStoreSchema())), context_(ObjectContext::makeMainQueueContext(store_)) {}

  std::shared_ptr<ManagedObject> insert(const char* entity, const ValueDictionary& values) {
    auto object = context_->insertNewObjectForEntityForName(entity);
    EXPECT_TRUE(object) << entity;
    if (!object) return object;
    for (const auto& [key, value] : values) EXPECT_TRUE(object->setValue_forKey(value, key)) << entity << "." << key;
    return object;
  }
  bool remove(const ObjectID& id) {
    auto object = context_->existingObjectWithID(id);
    return object && context_->deleteObject(*object);
  }
  void save() {
    auto result = context_->save();
    EXPECT_TRUE(result.succeeded) << result.problem;
  }
  const std::shared_ptr<ObjectContext>& context() const { return context_; }

 private:
  std::shared_ptr<PersistentStore> store_;
  std::shared_ptr<ObjectContext> context_;
};

class WidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainQueue::shared().adoptCurrentThread();
    home_.emplace("lq-widget");
    dir_ = home_->root();
    ::setenv("LQ_RESOURCE_DIR", LQ_BINARY_DIR "/share/lqtoday", 1);
    UErrorCode status = U_ZERO_ERROR;
    previousLocale_ = icu::Locale::getDefault();
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    ProcessInfo::processInfo().setOperatingSystemVersionOverride("14.5");
    LQCloudKitController::sharedManager().setUpdatesDisabled(false);
    LQDataCloudController::sharedManager().setStorePath(*LQDataCloudController::defaultStorePath());
    seed(seeded_);
  }

  void TearDown() override {
    host_.reset();
    MainQueue::shared().runUntilIdle(std::chrono::seconds(10));
    writer_.reset();
    // Drop the widget's context so the next test opens its own file.
    LQDataCloudController::sharedManager().setStorePath(dir_ / "gone.sqlite");
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(previousLocale_, status);
    home_.reset();
  }

  // The seed described at SeededStore. A fixture may override it (an empty
  // store, one account) and still use writer() to build its own.
  virtual void seed(SeededStore& s) {
    namespace A = LQAttribute;
    namespace E = LQEntity;
    using I = std::int64_t;
    using S = std::string;
    auto& w = writer();
    auto currency = [&](const char* code, const char* rate) {
      return w.insert(E::Currency, {{A::code, S(code)}, {A::rate, *Decimal::fromString(rate)}})->objectID();
    };
    s.eur = currency("EUR", "1");
    s.usd = currency("USD", "0.9");
    s.eurBob = currency("EUR", "1");
    auto account = [&](const char* name, std::optional<S> owner, I sortId, const ObjectID& cur) {
      ValueDictionary values{{A::name, S(name)}, {A::sort_id, sortId}, {A::currency, cur}};
      if (owner) values[A::ownerName] = *owner;
      return w.insert(E::Account, values)->objectID();
    };
    // Inserted out of sort_id order, so store order and list order differ.
    s.checking = account("Checking", "Ann", 2, s.eur);
    s.wallet = account("Wallet", "Ann", 1, s.eur);
    s.house = account("House", std::nullopt, 5, s.eur);
    s.savings = account("Savings USD", "Ann", 3, s.usd);
    s.bobsCard = account("Bob's Card", "Bob", 4, s.eurBob);

    auto category = [&](const char* name, I type, const char* owner, std::optional<ObjectID> parent = {}) {
      ValueDictionary values{{A::name, S(name)}, {A::type, type}, {A::ownerName, S(owner)}};
      if (parent) values[A::parent] = *parent;
      return w.insert(E::Category, values)->objectID();
    };
    s.food = category("Food", LQTransactionTypeExpense, "Ann");
    s.transport = category("Transport", LQTransactionTypeExpense, "Ann");
    s.groceries = category("Groceries", LQTransactionTypeExpense, "Ann", s.food);
    s.rent = category("rent", LQTransactionTypeExpense, "Ann");
    category(LQBalancingCategoryName, LQTransactionTypeExpense, "Ann");
    s.salary = category("Salary", LQTransactionTypeIncome, "Ann");
    category(LQBalancingCategoryName, LQTransactionTypeIncome, "Ann");
    category("Hobbies", LQTransactionTypeExpense, "Bob");

    auto description = [&](const char* name, I type, const char* owner) {
      return w.insert(E::Description, {{A::name, S(name)}, {A::type, type}, {A::ownerName, S(owner)}})->objectID();
    };
    auto lunch = description("Lunch", LQTransactionTypeExpense, "Ann");
    description("Unused Idea", LQTransactionTypeExpense, "Ann");
    auto paycheck = description("Paycheck", LQTransactionTypeIncome, "Ann");
    auto dinner = description("Dinner", LQTransactionTypeExpense, "Bob");

    auto payee = [&](const char* name, const char* owner, std::optional<ObjectID> lastCategory = {}) {
      ValueDictionary values{{A::name, S(name)}, {A::ownerName, S(owner)}};
      if (lastCategory) values[A::last_used_category] = *lastCategory;
      return w.insert(E::Payee, values)->objectID();
    };
    s.bakery = payee("Bakery", "Ann");
    s.cornerShop = payee("Corner Shop", "Ann", s.groceries);
    payee("apple store", "Ann");
    payee("Bob's Shop", "Bob");

    auto tag = [&](const char* name, const char* owner, bool isDefault) {
      return w.insert(E::Tag, {{A::name, S(name)}, {A::ownerName, S(owner)}, {A::is_default, isDefault}})->objectID();
    };
    s.personalTag = tag("Personal", "Ann", false);
    s.workTag = tag("Work", "Ann", true);
    tag("Bobtag", "Bob", false);

    auto transaction = [&](const ObjectID& account, const ObjectID& desc, I type, const char* amount) {
      w.insert(E::Transaction, {{A::account, account},
                                {A::description, desc},
                                {A::type, type},
                                {A::amount, *Decimal::fromString(amount)},
                                {A::date, Date{}}});
    };
    transaction(s.wallet, lunch, LQTransactionTypeExpense, "12.5");
    transaction(s.checking, paycheck, LQTransactionTypeIncome, "1000");
    transaction(s.bobsCard, dinner, LQTransactionTypeExpense, "30");
    w.save();
  }

  // -- The store ---------------------------------------------------------------

  std::filesystem::path storeFile() const { return LQDataCloudController::sharedManager().storePath(); }
  // The second connection (made on first use; the seed creates the file through it).
  StoreWriter& writer() {
    if (!writer_) writer_ = std::make_unique<StoreWriter>(storeFile());
    return *writer_;
  }
  // SQL run by the sqlite3 program: another process changing the store.
  std::string sql(const std::string& statements) const { return sqlite3Run(storeFile(), statements); }
  // Deletes an account as the main application would (its transactions go with it).
  void deleteAccountElsewhere(const ObjectID& account) {
    sql("DELETE FROM Account WHERE uuid = '" + account.key() + "';");
    ASSERT_EQ(sql("SELECT count(*) FROM Account WHERE uuid = '" + account.key() + "';"), "0");
  }

  // -- Shared defaults and the system -----------------------------------------

  static void setDefault(std::string_view key, bool value) {
    auto result = writeDefaultsBool(AppGroupSuiteName, key, value);
    ASSERT_TRUE(result.ok) << result.message;
  }
  // "10.11.6" to run as on an old system; the fixture starts as "14.5".
  static void setSystemVersion(const std::string& version) {
    ProcessInfo::processInfo().setOperatingSystemVersionOverride(version);
  }

  // -- The widget --------------------------------------------------------------

  // Starts the host with the real controller: load, margins, update, first appearance.
  void startWidget() {
    static const bool registered = [] {
      registerWidgetClasses(ClassRegistry::shared());
      return true;
    }();
    (void)registered;
    std::string error;
    host_ = ExtensionHost::start(HostOptions{}, ClassRegistry::shared(), error);
    ASSERT_TRUE(host_) << error;
    ASSERT_NE(dynamic_cast<TodayViewController*>(&host_->controller()), nullptr);
  }
  ExtensionHost& host() { return *host_; }
  TodayViewController& widget() { return dynamic_cast<TodayViewController&>(host_->controller()); }
  TodayViewControllerTestApi api() { return TodayViewControllerTestApi(widget()); }

  // A named control of the layout, or null (and a failure) when there is none of that class.
  template <class T = View>
  T* control(std::string_view name) {
    for (View* view : host_->layout().namedViews()) {
      if (view->identifier() == name) {
        auto* typed = dynamic_cast<T*>(view);
        EXPECT_NE(typed, nullptr) << name << " is a " << view->className();
        return typed;
      }
    }
    ADD_FAILURE() << "no control named " << name;
    return nullptr;
  }
  double constant(std::string_view name) const {
    auto* c = host_->layout().constraintNamed(name);
    EXPECT_NE(c, nullptr) << name;
    return c ? c->constant() : -1;
  }
  bool hidden(std::string_view name) { return control(name)->isHidden(); }

  // Gestures that must succeed.
  void open() { ASSERT_TRUE(host_->click("addNewTransactionButton").ok()); }
  void cancel() { ASSERT_TRUE(host_->click("cancelButton").ok()); }
  void chooseType(std::int64_t segment) { ASSERT_TRUE(host_->chooseSegment("segmentControl", segment).ok()); }
  void choose(std::string_view popUp, std::string_view title) {
    auto outcome = host_->choosePopUpItem(popUp, title);
    ASSERT_TRUE(outcome.ok()) << outcome.error;
  }
  void typeInto(std::string_view field, std::string_view text) {
    auto outcome = host_->focus(field);
    ASSERT_TRUE(outcome.ok()) << outcome.error;
    outcome = host_->type(text);
    ASSERT_TRUE(outcome.ok()) << outcome.error;
  }

  const SeededStore& seeded() const { return seeded_; }
  const std::filesystem::path& directory() const { return dir_; }

 private:
  std::optional<TemporaryHome> home_;
  std::filesystem::path dir_;
  icu::Locale previousLocale_;
  SeededStore seeded_;
  std::unique_ptr<StoreWriter> writer_;
  std::unique_ptr<ExtensionHost> host_;
};

}  // namespace lq::test
