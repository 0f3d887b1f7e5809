// Tests of the core kit's store controllers over a real store file: the store
// manager, category and payee/tag look-ups, and the create operations run on a
// private save context as the widget runs them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <mutex>

#include "corekit/LQCategoryController.h"
#include "corekit/LQCoreKit.h"
#include "corekit/LQDataCloudController.h"
#include "corekit/LQMetadataController.h"
#include "corekit/LQTransactionController.h"
#include "lq/Identifiers.h"
#include "tests/objectstore/StoreTestSupport.h"

namespace lq {
namespace {

namespace A = LQAttribute;
namespace E = LQEntity;
namespace K = LQSettingsKey;
using test::sqlite3Run;

// Collects what the controllers report, so a test can check both the return value and the reports.
// The mutex guards the counters whichever thread runs the callback; the tests read them without
// it, after `create` or `takeBack` has returned and no operation is running any more.
class Recorder : public LQOperationDelegate {
 public:
  void operationfinishedSuccessfully(const void*) override {
    std::lock_guard lock(mutex);
    ++successes;
    // The hook runs while the mutex is held, and std::mutex is not recursive, so a hook must not
    // lock it again or start an operation that reports to the same recorder.
    if (onSuccess) onSuccess();
  }
  void operation_finishedWithProblem(const void*, const std::string& problem) override {
    std::lock_guard lock(mutex);
    problems.push_back(problem);
  }
  std::mutex mutex;
  int successes = 0;
  std::vector<std::string> problems;
  std::function<void()> onSuccess;
};

// Gives each test its own temporary directory. The store manager is one shared object for the
// whole process, so SetUp has to point it at a new path; otherwise a test would go on with the
// store of the test before it.
class CoreKitStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainQueue::shared().adoptCurrentThread();
    dir_ = test::makeTemporaryDirectory();
    ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    // XDG_DATA_HOME has to be set before this line, because the default path is worked out from
    // it. Setting the path explicitly also takes the shared manager away from the directory that
    // the previous TearDown removed.
    manager().setStorePath(*LQDataCloudController::defaultStorePath());
  }
  void TearDown() override {
    ::unsetenv("XDG_DATA_HOME");
    std::filesystem::remove_all(dir_);
  }

  static LQDataCloudController& manager() { return LQDataCloudController::sharedManager(); }
  // Asked anew on each call, because recreateContextAndStore and setStorePath can put another
  // context in place. A test that keeps the returned pointer over a reload goes on working with
  // the replaced context.
  static std::shared_ptr<ObjectContext> main() { return manager().managedObjectContext(); }
  std::filesystem::path file() const { return manager().storePath(); }

  // Adds the object to the main context without saving it, so the caller decides when it reaches
  // the file. A value the object refuses fails the test with the key's name, but the remaining
  // values are still set.
  static std::shared_ptr<ManagedObject> insert(const char* entity, const ValueDictionary& values) {
    auto object = main()->insertNewObjectForEntityForName(entity);
    for (const auto& [key, value] : values) EXPECT_TRUE(object->setValue_forKey(value, key)) << key;
    return object;
  }

  // Runs one create operation the way the widget does: on a fresh private
  // child of the main context, then waits for its queue.
  std::optional<ObjectID> create(const ValueDictionary& settings, bool transfer = false) {
    // The child's parent is the main context, so a finished create ends up there as unsaved
    // changes. The file sees nothing of it until the test calls `main()->save()`.
    auto child = ObjectContext::makePrivateQueueContext(main());
    auto controller = std::make_shared<LQTransactionController>(&recorder_, child);
    std::optional<ObjectID> created;
    // The block writes to locals by reference, which is sound because performBlockAndWait does not
    // return before the block has ended.
    child->performBlockAndWait([&] {
      created = transfer ? controller->createTransferWithSettings(settings)
                         : controller->createTransactionWithSettings(settings);
      // Holds for both outcomes: after a success the changes have been pushed to the parent, and
      // after a failure they have been dropped. Either way the child must not be left with half an
      // operation.
      EXPECT_FALSE(child->hasChanges());
    });
    return created;
  }

  // Runs the take-back of `creation` as the widget does: on a fresh private child of the main context.
  bool takeBack(const LQCreatedTransaction& creation) {
    // A result of true means the deletions were accepted and pushed to the main context, not that
    // they are in the file. The following `main()->save()` can still refuse them, as
    // ATakeBackChecksEachConditionAgainInsideItsWrite shows.
    auto child = ObjectContext::makePrivateQueueContext(main());
    auto controller = std::make_shared<LQTransactionController>(&recorder_, child);
    bool deleted = false;
    child->performBlockAndWait([&] {
      deleted = controller->deleteCreatedTransaction(creation);
      EXPECT_FALSE(child->hasChanges());
    });
    return deleted;
  }

  // The create's record of what it made, as `create` runs it.
  std::optional<LQCreatedTransaction> createRecorded(const ValueDictionary& settings, bool transfer = false) {
    auto child = ObjectContext::makePrivateQueueContext(main());
    auto controller = std::make_shared<LQTransactionController>(&recorder_, child);
    std::optional<LQCreatedTransaction> creation;
    child->performBlockAndWait([&] {
      // The record is read from the controller inside the same block, since the controller lives
      // only as long as this call. After a failed create the result stays empty, so callers assert
      // on it before they use it.
      if (transfer ? controller->createTransferWithSettings(settings)
                   : controller->createTransactionWithSettings(settings))
        creation = controller->lastCreation();
    });
    return creation;
  }

  std::filesystem::path dir_;
  Recorder recorder_;
};

// -- The store manager ---------------------------------------------------------

TEST_F(CoreKitStoreTest, StoreLivesUnderXdgDataHomeAndReloadSeesOtherProcessesWithOldIdentifiers) {
  EXPECT_EQ(file(), dir_ / "data" / AppGroupSuiteName / "LQToday.sqlite");
  auto cash = insert(E::Account, {{A::name, std::string("Cash")}});
  ASSERT_TRUE(main()->save());
  ASSERT_TRUE(std::filesystem::exists(file()));
  // Keeps the old context alive over the reload, both to compare it with the new one and to write
  // through it at the end of the test.
  auto before = main();
  // Plays the part of another process: the row is written through a connection of its own, so the
  // open context learns nothing of it by itself.
  sqlite3Run(file(), "INSERT INTO Account (uuid, name, sort_id) VALUES ('main-app-1', 'Bank', 0);");

  manager().recreateContextAndStore(true);
  auto after = main();
  EXPECT_NE(before, after);
  // An ObjectID is an entity name and a key, not a pointer into a context, so one taken before the
  // reload still finds its row afterwards. The next line builds one by hand from the uuid that the
  // SQL insert used.
  EXPECT_TRUE(after->existingObjectWithID(cash->objectID()));
  EXPECT_TRUE(after->existingObjectWithID(ObjectID(E::Account, "main-app-1")));
  // The replaced context still writes to the file.
  auto tag = before->insertNewObjectForEntityForName(E::Tag);
  tag->setValue_forKey(std::string("late"), A::name);
  ASSERT_TRUE(before->save());
  EXPECT_EQ(sqlite3Run(file(), "SELECT name FROM Transaction_tag;"), "late");
}

// A reload keeps the open connection only while it holds the file at the path
// with the expected schema; whatever happened to the file, the new context
// shows the file now at the path, and saves land there. Files are replaced or
// removed only in rollback-journal mode: with a write-ahead log beside it, no
// SQLite file may be swapped while any connection has it open.
TEST_F(CoreKitStoreTest, ReloadShowsTheFileNowAtThePathWhateverHappenedToIt) {
  // One thing that can happen to the file between two reloads. `rollbackJournal` picks the journal
  // mode the store is opened in, and `sameConnection` says whether the reload should keep the
  // PersistentStore object it had.
  struct Case {
    const char* what;
    bool rollbackJournal;
    std::function<void(const std::filesystem::path&)> change;
    bool sameConnection;
    std::string accountAfter;  // the account's name after the reload, "" when gone, "-" when unusable
  };
  // VACUUM INTO copies the rows with their uuids, so the account's old identifier also resolves in
  // the restored copy, and the name alone tells which file was read: "Wallet" from the same file,
  // "Restored" from the copy. The removed file gives no account at all, and the foreign schema
  // version gives a store that is not usable.
  const Case cases[] = {
      {"a peer renames the cached account", false,
       [](const auto& f) { sqlite3Run(f, "UPDATE Account SET name = 'Wallet';"); }, true, "Wallet"},
      {"another database is renamed over the path", true,
       [](const auto& f) {
         auto other = f.parent_path() / "restored.sqlite";
         sqlite3Run(f, "VACUUM INTO '" + other.string() + "';");
         sqlite3Run(other, "UPDATE Account SET name = 'Restored';");
         std::filesystem::rename(other, f);
       },
       false, "Restored"},
      {"the file is removed", true, [](const auto& f) { std::filesystem::remove(f); }, false, ""},
      {"a peer changes the schema version", false, [](const auto& f) { sqlite3Run(f, "PRAGMA user_version = 99;"); },
       false, "-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A directory per case keeps the files of one case, its journal or log included, away from the
    // next. Where no rollback journal is asked for, nothing is created here, and opening the store
    // has to make the directory itself.
    auto path = dir_ / c.what / "LQToday.sqlite";
    if (c.rollbackJournal) {
      // A database with no tables yet: the store adds its schema and keeps the journal mode.
      std::filesystem::create_directories(path.parent_path());
      sqlite3Run(path, "PRAGMA journal_mode = DELETE; CREATE TABLE t (a); DROP TABLE t;");
    }
    manager().setStorePath(path);
    ObjectID cash;
    {
      auto account = insert(E::Account, {{A::name, std::string("Cash")}});
      ASSERT_TRUE(main()->save());
      cash = account->objectID();
      ASSERT_EQ(main()->existingObjectWithID(cash)->valueForKey(A::name),
                RecordValue(std::string("Cash")));  // now a cached row
    }
    // Checks that the case really runs in the journal mode it claims. A write-ahead log lies
    // beside the database while a connection has it open, so its presence tells the two modes
    // apart.
    ASSERT_EQ(std::filesystem::exists(path.string() + "-wal"), !c.rollbackJournal);
    // A weak pointer, so that the test does not itself keep the old store alive. If the reload let
    // go of it, `lock()` gives null, which differs from the new store; if it was kept, both sides
    // are the same pointer.
    std::weak_ptr<PersistentStore> before = main()->persistentStore();

    c.change(file());
    manager().recreateContextAndStore(true);
    EXPECT_EQ(before.lock() == main()->persistentStore(), c.sameConnection);
    // With an unusable store there is nothing to look up or save, so the case ends here.
    if (c.accountAfter == "-") {
      EXPECT_FALSE(main()->persistentStore()->isUsable());
      continue;
    }
    auto account = main()->existingObjectWithID(cash);
    // A missing account turns into the empty string, which is what the case of the removed file
    // expects.
    EXPECT_EQ(account ? std::get<std::string>(account->valueForKey(A::name)) : "", c.accountAfter);
    insert(E::Tag, {{A::name, std::string("after")}});
    ASSERT_TRUE(main()->save());
    // Read through a separate connection opened by path. Had the save gone to the replaced or
    // removed file, which an old connection could still hold open, this query would not find the
    // tag.
    EXPECT_EQ(sqlite3Run(file(), "SELECT name FROM Transaction_tag;"), "after");
  }
}

// -- Look-ups --------------------------------------------------------------------

TEST_F(CoreKitStoreTest, CategoryLookUpsAreScopedToOwnerAndType) {
  using I = std::int64_t;
  // Three categories share the name Food and differ only in type or owner, so a look-up that
  // ignored either one could return the wrong record. Groceries is the one child, and Misc has no
  // owner at all.
  auto food =
      insert(E::Category, {{A::name, std::string("Food")}, {A::type, I{0}}, {A::ownerName, std::string("Ann")}});
  auto groceries = insert(E::Category, {{A::name, std::string("Groceries")},
                                        {A::type, I{0}},
                                        {A::ownerName, std::string("Ann")},
                                        {A::parent, food->objectID()}});
  auto foodIncome =
      insert(E::Category, {{A::name, std::string("Food")}, {A::type, I{1}}, {A::ownerName, std::string("Ann")}});
  auto bobs =
      insert(E::Category, {{A::name, std::string("Food")}, {A::type, I{0}}, {A::ownerName, std::string("Bob")}});
  auto ownerless = insert(E::Category, {{A::name, std::string("Misc")}, {A::type, I{0}}});
  ASSERT_TRUE(main()->save());

  LQCategoryController categories(nullptr, main());
  // An empty `parent` selects the look-up by name alone, any other value the look-up by child and
  // parent name. A null `expected` means that nothing may be found.
  struct Case {
    std::optional<std::string> owner;
    std::string name, parent;
    I type;
    std::shared_ptr<ManagedObject> expected;
  };
  // "food" finds nothing, so category names are compared with case, unlike payee names. Misc is
  // found with no owner set but not for Ann: a missing owner is a scope of its own, not a
  // wildcard. Groceries needs the right parent name as well as the right owner.
  const Case cases[] = {
      {"Ann", "Food", "", 0, food},
      {"Ann", "Food", "", 1, foodIncome},
      {"Bob", "Food", "", 0, bobs},
      {"Ann", "food", "", 0, nullptr},
      {std::nullopt, "Misc", "", 0, ownerless},
      {"Ann", "Misc", "", 0, nullptr},
      {"Ann", "Groceries", "Food", 0, groceries},
      {"Ann", "Groceries", "Fuel", 0, nullptr},
      {"Bob", "Groceries", "Food", 0, nullptr},
  };
  for (const auto& c : cases) {
    categories.setOwnerName(c.owner);
    auto found = c.parent.empty()
                     ? categories.findCategoryWithName_andTransactionType(c.name, c.type)
                     : categories.findCategoryWithChildName_andParentName_andTransactionType(c.name, c.parent, c.type);
    // Null on either side becomes a default ObjectID, so two nulls compare equal, and a mismatch
    // is reported with its inputs instead of crashing on a null pointer.
    EXPECT_EQ(found ? found->objectID() : ObjectID(), c.expected ? c.expected->objectID() : ObjectID())
        << c.owner.value_or("<none>") << " " << c.name << " " << c.parent << " " << c.type;
  }
}

// New categories stay pending in the main context, and the look-ups must see pending records too.
// If they searched the file alone, the second call for "Books" would make a duplicate, because
// nothing is saved during this test.
TEST_F(CoreKitStoreTest, FindOrCreateAndBalancingCreateUnsavedOnceForOwnerAndType) {
  LQCategoryController categories(nullptr, main());
  categories.setOwnerName(std::string("Ann"));
  auto created = categories.findOrCreateCategoryWithName_andTransactionType("Books", 0);
  ASSERT_TRUE(created);
  EXPECT_EQ(created->stringValueForKey(A::ownerName), "Ann");
  EXPECT_EQ(created->integerValueForKey(A::type), 0);
  EXPECT_EQ(categories.findOrCreateCategoryWithName_andTransactionType("Books", 0)->objectID(), created->objectID());
  EXPECT_TRUE(main()->hasChanges());
  // The count comes from the file, which shows that find-or-create leaves saving to its caller.
  EXPECT_EQ(sqlite3Run(file(), "SELECT count(*) FROM Transaction_category;"), "0");

  // The balancing category is made on first request and then reused for the same owner and type.
  // Another type or another owner gets a different one, so identifiers must not be shared between
  // them.
  auto expense = categories.balancingCategoryIDForType(0);
  ASSERT_TRUE(expense);
  EXPECT_EQ(categories.balancingCategoryIDForType(0), expense);
  EXPECT_NE(categories.balancingCategoryIDForType(1), expense);
  categories.setOwnerName(std::string("Bob"));
  EXPECT_NE(categories.balancingCategoryIDForType(0), expense);
  EXPECT_EQ(main()->existingObjectWithID(*expense)->stringValueForKey(A::name), LQBalancingCategoryName);
}

TEST_F(CoreKitStoreTest, PayeesMatchExactlyFirstThenIgnoringCaseAndDefaultTagsPerOwner) {
  auto ann = std::string("Ann");
  // Two payees that differ only in case, to tell the exact match from the match ignoring case.
  // Without the exact pass first, "shell" could come back as Shell.
  auto shell = insert(E::Payee, {{A::name, std::string("Shell")}, {A::ownerName, ann}});
  auto lowerShell = insert(E::Payee, {{A::name, std::string("shell")}, {A::ownerName, ann}});
  auto strasse = insert(E::Payee, {{A::name, std::string("Stra\u00dfe")}, {A::ownerName, ann}});
  insert(E::Payee, {{A::name, std::string("Caf\u00e9")}, {A::ownerName, ann}});
  insert(E::Payee, {{A::name, std::string("Bobs")}, {A::ownerName, std::string("Bob")}});
  insert(E::Tag, {{A::name, std::string("a")}, {A::ownerName, ann}});
  auto annDefault = insert(E::Tag, {{A::name, std::string("b")}, {A::ownerName, ann}, {A::is_default, true}});
  insert(E::Tag, {{A::name, std::string("c")}, {A::ownerName, std::string("Bob")}, {A::is_default, true}});

  LQMetadataController metadata(&recorder_, main());
  metadata.setOwnerName(ann);
  // "SHELL" has no exact match and falls back to the comparison ignoring case, where Shell is
  // expected. "STRASSE" needs full case folding, in which ß becomes ss; lowering letter by letter
  // would miss it. Accents still count, so "Cafe" is not Café. Bob's payee is out of scope for
  // Ann, and the quote in the last name is plain text to compare.
  const std::pair<std::string, std::shared_ptr<ManagedObject>> cases[] = {
      {"shell", lowerShell}, {"Shell", shell},  {"SHELL", shell}, {"STRASSE", strasse},
      {"Cafe", nullptr},     {"Bobs", nullptr}, {"", nullptr},    {"Shell'; --", nullptr},
  };
  for (const auto& [name, expected] : cases) {
    auto found = metadata.findExistingPayee(name);
    EXPECT_EQ(found ? found->objectID() : ObjectID(), expected ? expected->objectID() : ObjectID()) << name;
  }
  // Two tags are marked as default, one for Ann and one for Bob, so the owner decides. With no
  // owner set neither belongs to the scope, and the result is null.
  EXPECT_EQ(metadata.defaultTagForTransactions()->objectID(), annDefault->objectID());
  metadata.setOwnerName(std::nullopt);
  EXPECT_EQ(metadata.defaultTagForTransactions(), nullptr);
  // Finding nothing is an ordinary answer and is not reported to the delegate as a problem.
  EXPECT_TRUE(recorder_.problems.empty());
}

// -- Create operations -------------------------------------------------------------

class CreateTest : public CoreKitStoreTest {
 protected:
  // The base SetUp comes first because it opens the store that the inserts go to. Identifiers are
  // kept instead of objects, so they stay valid in child contexts and after a reload. The save
  // leaves the main context without changes, which later `hasChanges` checks depend on.
  void SetUp() override {
    CoreKitStoreTest::SetUp();
    cash_ = insert(E::Account, {{A::name, std::string("Cash")}, {A::ownerName, std::string("Ann")}})->objectID();
    bank_ = insert(E::Account, {{A::name, std::string("Bank")}, {A::ownerName, std::string("Ann")}})->objectID();
    shell_ = insert(E::Payee, {{A::name, std::string("Shell")}, {A::ownerName, std::string("Ann")}})->objectID();
    ASSERT_TRUE(main()->save());
  }

  // A valid expense with nothing optional in it; tests add or spoil single keys. It names no
  // owner: the tests expect new descriptions, payees and tags to belong to Ann, who owns the
  // account.
  ValueDictionary expense() const {
    return {{K::amount, *Decimal::fromString("15.25")},
            {K::date, Date(std::chrono::seconds(1700000000))},
            {K::account_id, cash_},
            {K::type, std::int64_t{0}},
            {K::pending, true}};
  }
  // The two amounts differ on purpose, so that mixing up source and destination would show. There
  // is no type key either; the stored row is expected to get type 2 from the transfer operation
  // itself.
  ValueDictionary transfer() const {
    return {{K::source_amount, *Decimal::fromString("10")},
            {K::destination_amount, *Decimal::fromString("9.5")},
            {K::date, Date(std::chrono::seconds(1700000000))},
            {K::source_account_id, cash_},
            {K::destination_account_id, bank_},
            {K::pending, false}};
  }

  ObjectID cash_, bank_, shell_;
};

TEST_F(CreateTest, TransactionIsPushedBeforeSuccessIsReportedAndRecordsDescriptionPayeeAndTag) {
  // The form's category was just created in the main context and is not saved.
  LQCategoryController categories(nullptr, main());
  categories.setOwnerName(std::string("Ann"));
  // The identifier of an unsaved category: the create can resolve it only through its parent
  // context, as the file has no such row yet.
  auto fuel = categories.findOrCreateCategoryWithName_andTransactionType("Fuel", 0)->objectID();

  bool pushedBeforeReport = false;
  recorder_.onSuccess = [&] { pushedBeforeReport = main()->hasChanges(); };
  auto settings = expense();
  settings[K::category_id] = fuel;
  settings[K::transaction_description] = std::string("Lunch");
  settings[K::payee] = std::string("shell");  // the existing payee, typed in lower case
  settings[K::tag] = std::string("trip");
  settings[K::notes] = std::string("with \"friends\"");
  auto created = create(settings);
  ASSERT_TRUE(created);
  EXPECT_EQ(recorder_.successes, 1);
  EXPECT_TRUE(recorder_.problems.empty());
  EXPECT_TRUE(pushedBeforeReport);

  // The category, the transaction and its new records were all pending in the main context, and
  // this one save writes them together.
  ASSERT_TRUE(main()->save());
  // The inner joins check the links as well as the values: if one reference were missing or
  // pointed at no row, the query would return nothing. 1700000000 seconds after the epoch is
  // 2023-11-14T22:13:20, and the payee typed as "shell" comes out as the existing Shell.
  EXPECT_EQ(sqlite3Run(file(),
                       "SELECT t.amount, t.type, t.pending, t.notes, t.date, a.name, c.name, d.name, d.type, "
                       "d.ownerName, p.name, g.name, g.ownerName FROM Transaction_record t "
                       "JOIN Account a ON a.uuid = t.account JOIN Transaction_category c ON c.uuid = t.category "
                       "JOIN Transaction_description d ON d.uuid = t.description "
                       "JOIN Transaction_payee p ON p.uuid = t.payee JOIN Transaction_tag g ON g.uuid = t.tag;"),
            "15.25|0|1|with \"friends\"|2023-11-14T22:13:20.000000Z|Cash|Fuel|Lunch|0|Ann|Shell|trip|Ann");
  // One payee means that the lower-case spelling made no second record. The join shows the side
  // effect of the create: the payee remembers the category it was last used with.
  EXPECT_EQ(sqlite3Run(file(),
                       "SELECT count(*) FROM Transaction_payee; SELECT c.name FROM Transaction_payee p JOIN "
                       "Transaction_category c ON c.uuid = p.last_used_category;"),
            "1\nFuel");

  // The description now counts as used for its owner's list.
  auto used = FetchRequest::fetchRequestWithEntityName(E::Description);
  used.predicate = Predicate::equal(A::ownerName, std::string("Ann")) && Predicate::hasAny(A::transactions);
  EXPECT_EQ(main()->executeFetchRequest(used).objects.size(), 1u);

  // A second use finds the same description, payee and tag.
  ASSERT_TRUE(create(settings));
  ASSERT_TRUE(main()->save());
  EXPECT_EQ(sqlite3Run(file(),
                       "SELECT count(*) FROM Transaction_description; SELECT count(*) FROM Transaction_tag; "
                       "SELECT count(*) FROM Transaction_record;"),
            "1\n1\n2");
}

// Nothing but white space is no name, for every caller of the core kit: no
// description, payee, tag or category is made of it; a name with blanks
// around it stays a name.
TEST_F(CreateTest, ANameOfNothingButWhiteSpaceMakesNoRecord) {
  struct Case {
    const char* label;
    std::string text;
    bool isName;
  };
  // Beyond the space and the tab these are Unicode blanks of several bytes in UTF-8, so a
  // byte-wise white space test would take them for a name.
  const Case cases[] = {
      {"space", " ", false},
      {"tab", "\t", false},
      {"no-break space", "\u00a0", false},
      {"ideographic space", "\u3000", false},
      {"a mixture with a line break", " \t\u2007\n\u3000\u00a0", false},
      {"a name with blanks around it", "  Lunch ", true},
  };
  LQCategoryController categories(nullptr, main());
  categories.setOwnerName(std::string("Ann"));
  // Joins four counts into one string, in the order descriptions, payees, tags, categories. It
  // starts as "0100" for the payee Shell. The real name gives "2211": two descriptions, for types
  // 0 and 2, a second payee, one tag and one category.
  const std::string records =
      "SELECT (SELECT count(*) FROM Transaction_description) || (SELECT count(*) FROM Transaction_payee) || "
      "(SELECT count(*) FROM Transaction_tag) || (SELECT count(*) FROM Transaction_category);";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string before = sqlite3Run(file(), records);
    auto category = categories.findOrCreateCategoryWithName_andTransactionType(c.text, 0);
    EXPECT_EQ(category != nullptr, c.isName);
    auto settings = expense();
    // For a blank name there is no category, and the key is left out instead of being set to an
    // empty identifier. The create must succeed without it.
    if (category) settings[K::category_id] = category->objectID();
    for (const char* key : {K::transaction_description, K::payee, K::tag}) settings[key] = c.text;
    // A blank description, payee or tag is treated as not given, not as an error: the transaction
    // is still made and no problem is reported.
    ASSERT_TRUE(create(settings));
    auto moved = transfer();
    moved[K::transaction_description] = c.text;
    ASSERT_TRUE(create(moved, true));
    ASSERT_TRUE(main()->save());
    // Before: the payee Shell only. A name makes a description per type (expense, transfer).
    EXPECT_EQ(sqlite3Run(file(), records), c.isName ? "2211" : before);
    if (c.isName) {
      // The name is stored as typed, blanks included. DISTINCT folds the expense's and the
      // transfer's description into one line.
      EXPECT_EQ(sqlite3Run(file(), "SELECT DISTINCT name FROM Transaction_description;"), c.text);
    }
  }
  EXPECT_TRUE(recorder_.problems.empty());
}

// A transfer that were stored as two rows, one per account, would print two lines here. `account`
// and `amount` hold the source side, and the destination has columns of its own.
TEST_F(CreateTest, TransferIsOneRowWithBothAccountsAndAmounts) {
  auto settings = transfer();
  settings[K::transaction_description] = std::string("Savings");
  ASSERT_TRUE(create(settings, true));
  ASSERT_TRUE(main()->save());
  EXPECT_EQ(sqlite3Run(file(),
                       "SELECT t.type, t.amount, t.destination_amount, s.name, d.name, x.name, x.type "
                       "FROM Transaction_record t JOIN Account s ON s.uuid = t.account "
                       "JOIN Account d ON d.uuid = t.destination_account "
                       "JOIN Transaction_description x ON x.uuid = t.description;"),
            "2|10|9.5|Cash|Bank|Savings|2");
}

TEST_F(CreateTest, BadSettingsAreReportedAndLeaveNothingBehind) {
  // Each case starts from valid settings and makes one change, so the refusal can come from
  // nothing else.
  struct Case {
    const char* label;
    bool transfer;
    std::function<void(ValueDictionary&)> spoil;
  };
  // The dates lie just outside the allowed range, the late one by a single microsecond. Values of
  // the wrong kind are refused and not converted, such as the text "15.25" or the number 1 for a
  // flag. "category as account" pairs the key of a real account with another entity, so the key
  // alone must not be enough.
  const Case cases[] = {
      {"missing amount", false, [](auto& s) { s.erase(K::amount); }},
      {"amount as text", false, [](auto& s) { s[K::amount] = std::string("15.25"); }},
      {"missing date", false, [](auto& s) { s.erase(K::date); }},
      {"date after 9999", false, [](auto& s) { s[K::date] = LatestStorableDate + std::chrono::microseconds(1); }},
      {"date before year 1", true, [](auto& s) { s[K::date] = EarliestStorableDate - std::chrono::days(1); }},
      {"pending as number", false, [](auto& s) { s[K::pending] = std::int64_t{1}; }},
      {"transfer type", false, [](auto& s) { s[K::type] = std::int64_t{2}; }},
      {"unknown account", false, [](auto& s) { s[K::account_id] = ObjectID(E::Account, "no-such-key"); }},
      {"category as account", false, [this](auto& s) { s[K::account_id] = ObjectID(E::Category, cash_.key()); }},
      {"unknown category", false, [](auto& s) { s[K::category_id] = ObjectID(E::Category, "no-such-key"); }},
      {"payee as number", false, [](auto& s) { s[K::payee] = std::int64_t{7}; }},
      {"same account twice", true, [this](auto& s) { s[K::destination_account_id] = cash_; }},
      {"missing destination amount", true, [](auto& s) { s.erase(K::destination_amount); }},
  };
  for (const auto& c : cases) {
    recorder_.problems.clear();
    auto settings = c.transfer ? transfer() : expense();
    // Gives the operation something to create besides the transaction. If a bad setting were
    // noticed only after the description was made and pushed, the `hasChanges` check below would
    // catch the leftover.
    settings[K::transaction_description] = std::string("Half-made?");
    c.spoil(settings);
    EXPECT_FALSE(create(settings, c.transfer)) << c.label;
    // One problem per failed call, even where several records were involved. `successes` is not
    // reset between the cases, because it must stay zero through all of them.
    EXPECT_EQ(recorder_.problems.size(), 1u) << c.label;
    EXPECT_EQ(recorder_.successes, 0) << c.label;
    EXPECT_FALSE(main()->hasChanges()) << c.label;
  }
}

TEST_F(CreateTest, DeleteTakesBackExactlyWhatTheCreateMadeAndKeepsWhatOthersUse) {
  LQCategoryController categories(nullptr, main());
  categories.setOwnerName(std::string("Ann"));
  auto fuel = categories.findOrCreateCategoryWithName_andTransactionType("Fuel", 0)->objectID();
  auto settings = expense();
  settings[K::category_id] = fuel;
  settings[K::transaction_description] = std::string("Lunch");
  settings[K::payee] = std::string("shell");  // exists; learns Fuel
  settings[K::tag] = std::string("trip");
  auto first = createRecorded(settings);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->createdRecords.size(), 2u);  // the description and the tag; the payee existed
  // The create lists only what it made itself, and the category was made in the main context
  // before. Whoever made it has to add it to the record, or the take-back would leave it in the
  // store.
  first->createdRecords.push_back(fuel);        // the form made the category
  ASSERT_TRUE(main()->save());

  // A second entry uses the same description, and nothing else of the first.
  auto second = expense();
  second[K::transaction_description] = std::string("Lunch");
  ASSERT_TRUE(createRecorded(second));
  ASSERT_TRUE(main()->save());

  // Both creates above counted as successes, so the counter is reset to see the take-back's own
  // report.
  recorder_.successes = 0;
  ASSERT_TRUE(takeBack(*first));
  EXPECT_EQ(recorder_.successes, 1);
  ASSERT_TRUE(main()->save());
  // One transaction is left, the second. Lunch stays because that one uses it, while the tag and
  // the category have no user left and go. Shell existed before and stays, but the category it
  // learned from the first entry is cleared, hence the 1 for IS NULL.
  EXPECT_EQ(sqlite3Run(file(),
                       "SELECT count(*) FROM Transaction_record; SELECT name FROM Transaction_description; "
                       "SELECT count(*) FROM Transaction_tag; SELECT count(*) FROM Transaction_category; "
                       "SELECT name, last_used_category IS NULL FROM Transaction_payee;"),
            "1\nLunch\n0\n0\nShell|1");

  // Gone already: refused, and nothing changes.
  recorder_.problems.clear();
  // The record of the creation is still in hand, but its transaction is gone, so the call must
  // fail at that check before it touches the description that the second entry uses.
  EXPECT_FALSE(takeBack(*first));
  ASSERT_EQ(recorder_.problems.size(), 1u);
  EXPECT_EQ(recorder_.problems[0], "the transaction no longer exists");
  EXPECT_FALSE(main()->hasChanges());
}

TEST_F(CreateTest, DeleteRefusesATransactionChangedSinceAndAKeptPayeeCategoryStays) {
  auto settings = transfer();
  settings[K::transaction_description] = std::string("Savings");
  auto made = createRecorded(settings, true);
  ASSERT_TRUE(made);
  ASSERT_TRUE(main()->save());

  // The main application edits the row in between; the widget reloads before it takes anything back.
  sqlite3Run(file(), "UPDATE Transaction_record SET notes = 'checked';");
  // The reload is what brings the edit into view: `takeBack` builds its child on the current main
  // context, so it then compares the edited row with what the create recorded.
  manager().recreateContextAndStore(true);
  recorder_.problems.clear();
  EXPECT_FALSE(takeBack(*made));
  ASSERT_EQ(recorder_.problems.size(), 1u);
  EXPECT_EQ(recorder_.problems[0], "the transaction was changed since");
  // A refusal covers the whole undo, so the new description is kept along with the transaction.
  EXPECT_EQ(
      sqlite3Run(file(), "SELECT count(*) FROM Transaction_record; SELECT count(*) FROM Transaction_description;"),
      "1\n1");

  // A payee whose category someone set anew keeps it when its entry is taken back.
  LQCategoryController categories(nullptr, main());
  categories.setOwnerName(std::string("Ann"));
  auto fuel = categories.findOrCreateCategoryWithName_andTransactionType("Fuel", 0)->objectID();
  auto food = categories.findOrCreateCategoryWithName_andTransactionType("Food", 0)->objectID();
  ASSERT_TRUE(main()->save());
  auto expenseSettings = expense();
  expenseSettings[K::category_id] = fuel;
  expenseSettings[K::payee] = std::string("Shell");
  auto taught = createRecorded(expenseSettings);
  ASSERT_TRUE(taught);
  ASSERT_TRUE(main()->save());
  // The create had set the payee's category to Fuel. Once it is Food it is no longer the value the
  // create wrote, so the take-back leaves it alone, yet still deletes the transaction.
  main()->existingObjectWithID(shell_)->setValue_forKey(food, A::last_used_category);
  ASSERT_TRUE(main()->save());
  ASSERT_TRUE(takeBack(*taught));
  ASSERT_TRUE(main()->save());
  EXPECT_EQ(sqlite3Run(file(),
                       "SELECT c.name FROM Transaction_payee p JOIN Transaction_category c ON "
                       "c.uuid = p.last_used_category;"),
            "Food");
}

// The main application changes, in a transaction still open when the undo's
// save starts, something the undo relied on: the save waits for the lock,
// checks again and takes nothing back. Nothing the other program wrote is
// deleted or emptied.
TEST_F(CreateTest, ATakeBackChecksEachConditionAgainInsideItsWrite) {
  LQCategoryController categories(nullptr, main());
  categories.setOwnerName(std::string("Ann"));
  // Both categories are saved once and outlive the clean-up between the cases, so their
  // identifiers hold for all of them, also after the reloads.
  auto fuel = categories.findOrCreateCategoryWithName_andTransactionType("Fuel", 0)->objectID();
  auto food = categories.findOrCreateCategoryWithName_andTransactionType("Food", 0)->objectID();
  ASSERT_TRUE(main()->save());
  // `otherWrite` is a function because its SQL needs keys that exist only after the create has
  // run.
  struct Case {
    const char* label;
    std::function<std::string(const LQCreatedTransaction&)> otherWrite;
    const char* check;  // SQL over the file after, with ?T for the transaction's key
    const char* expected;
  };
  // Returns the key of the first created record of that entity, or an empty string if the create
  // made none.
  auto made = [](const LQCreatedTransaction& creation, const char* entity) {
    for (const ObjectID& id : creation.createdRecords)
      if (id.entityName() == entity) return id.key();
    return std::string();
  };
  // Each case alters one thing the undo relied on: the transaction's own values, the new
  // description having no other user, the new tag's content, or the payee's remembered category.
  // The checks show that the other program's value is there and that the transaction was kept.
  const Case cases[] = {
      {"the amount edited",
       [](const LQCreatedTransaction& c) {
         return "UPDATE Transaction_record SET amount = '70.00' WHERE uuid = '" + c.transaction.key() + "';";
       },
       "SELECT amount FROM Transaction_record WHERE uuid = '?T';", "70.00"},
      {"the new description used by another transaction",
       [&](const LQCreatedTransaction& c) {
         return "INSERT INTO Transaction_record (uuid, amount, description) VALUES ('other-" + c.transaction.key() +
                "', '3', '" + made(c, E::Description) + "');";
       },
       "SELECT count(*) FROM Transaction_record WHERE uuid IN ('?T', 'other-?T'); SELECT d.name FROM "
       "Transaction_record t JOIN Transaction_description d ON d.uuid = t.description WHERE t.uuid = 'other-?T';",
       "2\nLunch"},
      {"the new tag renamed",
       [&](const LQCreatedTransaction& c) {
         return "UPDATE Transaction_tag SET name = 'holiday' WHERE uuid = '" + made(c, E::Tag) + "';";
       },
       "SELECT count(*) FROM Transaction_record WHERE uuid = '?T'; SELECT name FROM Transaction_tag;", "1\nholiday"},
      {"the payee's category set anew",
       [&](const LQCreatedTransaction&) {
         return "UPDATE Transaction_payee SET last_used_category = '" + food.key() + "';";
       },
       "SELECT count(*) FROM Transaction_record WHERE uuid = '?T'; SELECT c.name FROM Transaction_payee p JOIN "
       "Transaction_category c ON c.uuid = p.last_used_category;",
       "1\nFood"},
  };
  for (const auto& c : cases) {
    // The rows are deleted behind the manager's back, so the reload has to follow; otherwise the
    // context could still offer the description and tag of the previous case, and the create would
    // not count them as new.
    sqlite3Run(file(),
               "DELETE FROM Transaction_record; DELETE FROM Transaction_description; "
               "DELETE FROM Transaction_tag;");
    manager().recreateContextAndStore(true);
    auto settings = expense();
    settings[K::category_id] = fuel;
    settings[K::transaction_description] = std::string("Lunch");
    settings[K::payee] = std::string("Shell");
    settings[K::tag] = std::string("trip");
    auto creation = createRecorded(settings);
    ASSERT_TRUE(creation) << c.label;
    ASSERT_TRUE(main()->save()) << c.label;
    // Decided on what the widget sees, then the other program's open transaction.
    ASSERT_TRUE(takeBack(*creation)) << c.label;
    // The order matters: the other write starts after the take-back was decided and before the
    // save. Any earlier, the take-back itself could see the change; any later, the save would have
    // nothing to wait for. `held()` confirms this before the save is tried.
    test::HeldWrite other(file(), c.otherWrite(*creation), 0.5);
    ASSERT_TRUE(other.held()) << c.label;
    SaveResult saved = main()->save();
    EXPECT_TRUE(other.committed()) << c.label;
    EXPECT_FALSE(saved.succeeded) << c.label;
    // The save must fail for this reason in particular. A time-out while waiting for the lock
    // would also be a failure, but would not show that the conditions were checked again.
    EXPECT_EQ(saved.kind, SaveProblem::Changed) << c.label << ": " << saved.problem;
    // The refused deletions are still pending in the main context, and the rollback drops them so
    // that no later save tries them again.
    main()->rollback();
    std::string check = c.check;
    // Replaces the placeholders one at a time, searching from the start again. This ends because
    // the inserted key does not itself contain "?T".
    for (std::size_t at; (at = check.find("?T")) != std::string::npos;)
      check.replace(at, 2, creation->transaction.key());
    EXPECT_EQ(sqlite3Run(file(), check), c.expected) << c.label;
  }
}

// Another program adds a name the save creates while the save waits for the
// lock (the payee spelled in other case): the save uses that record instead of
// making a second one, says it succeeded, and later saves go on.
TEST_F(CreateTest, ANameAnotherProgramAddedWhileTheSaveWaitedIsUsedAndTheSaveSucceeds) {
  struct Case {
    const char* label;
    const char* otherWrite;
    const char* check;  // SQL over the file after, with ?T for the transaction's key
    const char* expected;
  };
  // The other program's row has the fixed key 'theirs', so the check can tell whose record the
  // transaction points to. The count of one shows that the save did not also write its own copy.
  // The payee is found as FUEL STOP although the form said Fuel Stop, and the other program's
  // spelling stays.
  const Case cases[] = {
      {"a payee in other case",
       "INSERT INTO Transaction_payee (uuid, name, ownerName) VALUES ('theirs', 'FUEL STOP', 'Ann');",
       "SELECT p.uuid, p.name FROM Transaction_record t JOIN Transaction_payee p ON p.uuid = t.payee WHERE t.uuid = "
       "'?T'; SELECT count(*) FROM Transaction_payee WHERE lower(name) = 'fuel stop';",
       "theirs|FUEL STOP\n1"},
      {"the same description",
       "INSERT INTO Transaction_description (uuid, name, type, ownerName) VALUES ('theirs', 'Lunch', 0, 'Ann');",
       "SELECT t.description FROM Transaction_record t WHERE t.uuid = '?T'; SELECT count(*) FROM "
       "Transaction_description WHERE name = 'Lunch';",
       "theirs\n1"},
      {"the same tag", "INSERT INTO Transaction_tag (uuid, name, ownerName) VALUES ('theirs', 'trip', 'Ann');",
       "SELECT t.tag FROM Transaction_record t WHERE t.uuid = '?T'; SELECT count(*) FROM Transaction_tag;",
       "theirs\n1"},
  };
  for (const auto& c : cases) {
    // Also removes the row 'theirs' and the tag "later" that the case before left behind; they
    // would upset the counts or be found by the create straight away.
    sqlite3Run(file(),
               "DELETE FROM Transaction_record; DELETE FROM Transaction_description; DELETE FROM Transaction_tag; "
               "DELETE FROM Transaction_payee WHERE name <> 'Shell';");
    manager().recreateContextAndStore(true);
    auto settings = expense();
    settings[K::transaction_description] = std::string("Lunch");
    settings[K::payee] = std::string("Fuel Stop");
    settings[K::tag] = std::string("trip");
    // Runs before the other program's insert, so this create finds no such names and makes its own
    // records. The clash comes up only when the main context is saved.
    auto created = create(settings);
    ASSERT_TRUE(created) << c.label;
    test::HeldWrite other(file(), c.otherWrite, 0.5);
    ASSERT_TRUE(other.held()) << c.label;
    SaveResult saved = main()->save();
    EXPECT_TRUE(other.committed()) << c.label;
    EXPECT_TRUE(saved.succeeded) << c.label << ": " << saved.problem;
    std::string check = c.check;
    // The same substitution as above, here with the key that `create` returned, since no record of
    // the creation is needed.
    for (std::size_t at; (at = check.find("?T")) != std::string::npos;) check.replace(at, 2, created->key());
    EXPECT_EQ(sqlite3Run(file(), check), c.expected) << c.label;
    // Nothing was taken as damage: the next save is written.
    insert(E::Tag, {{A::name, std::string("later")}, {A::ownerName, std::string("Ann")}});
    EXPECT_TRUE(main()->save().succeeded) << c.label;
  }
}

}  // namespace
}  // namespace lq
