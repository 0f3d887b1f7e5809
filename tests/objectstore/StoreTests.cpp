// Tests of the object store over real SQLite files: creation, identifiers,
// pushes and saves, fetches merged over unsaved changes, faults and hostile text.
//
// [SECTION] The file
// [SECTION] Identifiers
// [SECTION] Contexts
// [SECTION] Fetches over saved and unsaved records
// [SECTION] Counts kept by the file
// [SECTION] Hostile text
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <map>
#include <thread>

#include "corekit/LQCoreKit.h"
#include "corekit/LQStoreSchema.h"
#include "platform/objectstore/BulkRowWriter.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectContext.h"
#include "tests/objectstore/StoreTestSupport.h"

namespace lq {
namespace {

namespace A = LQAttribute;
namespace E = LQEntity;
using test::sqlite3Run;

// Exercises the object store from end to end on real SQLite files. The usual path is to open a
// main context, insert records, save, and then look at the file through the sqlite3 program or a
// newly opened context, so that an expectation rests on what reached the file and not on what the
// first context remembers. Free functions further down supply a scripted world of records, a table
// of fetches with their expected names, and the schema without its counts; the tests that use them
// run the same questions against many states of one file. Each test works in a temporary directory
// of its own.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainQueue::shared().adoptCurrentThread();
    dir_ = test::makeTemporaryDirectory();
    // Two directories of this path do not exist yet, so the opening has to create them. A test
    // that puts a file of its own there first must make them itself.
    path_ = dir_ / "missing" / "parent" / "LQToday.sqlite";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Every call opens a store of its own on the same path, so a second call gives another
  // connection that knows nothing of the first context's unsaved changes. Tests rely on this to
  // read back what was really saved.
  std::shared_ptr<ObjectContext> openMain() {
    return ObjectContext::makeMainQueueContext(PersistentStore::open(path_, LQStoreSchema()));
  }

  static std::shared_ptr<ManagedObject> insert(ObjectContext& context, const char* entity,
                                               const ValueDictionary& values) {
    auto object = context.insertNewObjectForEntityForName(entity);
    EXPECT_TRUE(object);
    // A refused value is reported with its key and the rest are still set, so one failure shows
    // all the wrong keys of a record at once. With an empty dictionary the record keeps just what
    // insertion gave it.
    for (const auto& [key, value] : values) EXPECT_TRUE(object->setValue_forKey(value, key)) << key;
    return object;
  }

  // "name" of each row, or "name - parent.name" when the request fetches a non-empty parent name.
  // The rows read one at a time must be the dictionaries' rows, in their order.
  static std::vector<std::string> names(ObjectContext& context, FetchRequest request) {
    request.resultType = FetchResultType::Dictionaries;
    if (request.propertiesToFetch.empty()) request.propertiesToFetch = {A::name};
    auto shown = [](const std::string* name, const std::string* parent) {
      return (name ? *name : "<none>") + (parent && !parent->empty() ? " - " + *parent : "");
    };
    std::vector<std::string> out;
    for (const auto& row : context.executeFetchRequest(request).rows)
      out.push_back(shown(valueOfType<std::string>(row, A::name), valueOfType<std::string>(row, A::parentName)));

    // The same request with the name asked twice: its cell comes once, in its first place.
    request.propertiesToFetch.emplace_back(A::name);
    // The second way of reading is held against the first, so each caller checks both with one
    // request. The cells are taken by position, which works because the requests passed here list
    // the name first and the parent name, if wanted, second.
    std::vector<std::string> visited;
    std::size_t expectedIndex = 0;
    const bool read = context.executeFetchRequest(request, [&](const FetchedRow& row) {
      EXPECT_EQ(row.index, expectedIndex++);
      EXPECT_EQ(row.count, out.size());
      // With name and parent name requested, the list now holds three entries (name, parentName,
      // name) and a row must have 3 - 1 = 2 cells. A repeated cell would shift nothing here but
      // would break this count.
      EXPECT_EQ(row.cells.size(), request.propertiesToFetch.size() - 1);
      const std::string* parent = row.cells.size() > 1 ? std::get_if<std::string>(&row.cells[1]) : nullptr;
      visited.push_back(shown(std::get_if<std::string>(&row.cells[0]), parent));
    });
    EXPECT_TRUE(read);
    EXPECT_EQ(visited, out) << "rows read one at a time";
    return out;
  }

  std::filesystem::path dir_;
  std::filesystem::path path_;
};

// [SECTION] The file

TEST_F(StoreTest, MissingFileIsCreatedPrivateInWalModeWithVersionedSchema) {
  auto main = openMain();
  ASSERT_TRUE(main->persistentStore()->isUsable()) << main->persistentStore()->problem();
  struct stat info {};
  ASSERT_EQ(::stat(path_.c_str(), &info), 0);
  // The mask keeps the permission bits and drops the file type that st_mode also carries. 0600 and
  // 0700 leave the file and its directory to their owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(path_.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(sqlite3Run(path_, "PRAGMA journal_mode;"), "wal");
  EXPECT_EQ(sqlite3Run(path_, "PRAGMA user_version;"), "1");
  EXPECT_EQ(sqlite3Run(path_,
                       "SELECT count(*) FROM sqlite_master WHERE name = "
                       "'Transaction_description_owner_type_used';"),
            "1");
}

TEST_F(StoreTest, ExistingFileKeepsItsJournalMode) {
  // The context is a temporary, so its connection is gone when the statement ends. SQLite leaves
  // WAL mode only when no other connection has the file open, so keeping the context here would
  // make the next line fail.
  openMain();
  ASSERT_EQ(sqlite3Run(path_, "PRAGMA journal_mode=DELETE;"), "delete");
  auto main = openMain();
  insert(*main, E::Currency, {{A::code, std::string("EUR")}});
  ASSERT_TRUE(main->save());
  // The opening and the save in between must not put WAL back: the mode is chosen when a file is
  // created, and afterwards it belongs to whoever changed it.
  EXPECT_EQ(sqlite3Run(path_, "PRAGMA journal_mode;"), "delete");
  EXPECT_EQ(sqlite3Run(path_, "SELECT code FROM Currency;"), "EUR");
}

TEST_F(StoreTest, CorruptFileGivesEmptyFetchesRefusedSavesAndIsNeverWritten) {
  std::filesystem::create_directories(path_.parent_path());
  // The content matters, since SQLite takes an empty file for a new database. The formula gives
  // bytes 7, 138, 18 and so on, which do not begin with the text that starts an SQLite header, so
  // the file is refused as no database.
  std::string garbage(8192, '\0');
  for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 131 + 7) % 251);
  { std::ofstream(path_, std::ios::binary) << garbage; }

  auto main = openMain();
  EXPECT_FALSE(main->persistentStore()->isUsable());
  auto fetched = main->executeFetchRequest(FetchRequest::fetchRequestWithEntityName(E::Account));
  EXPECT_FALSE(fetched.succeeded);
  EXPECT_TRUE(fetched.objects.empty());
  EXPECT_EQ(main->existingObjectWithID(ObjectID(E::Account, "some-key")), nullptr);
  // Inserting still works over an unusable store, because it touches only the context. The failure
  // comes at the save, which must say why and leave the change pending.
  insert(*main, E::Account, {{A::name, std::string("Cash")}});
  auto saved = main->save();
  EXPECT_FALSE(saved.succeeded);
  EXPECT_FALSE(saved.problem.empty());
  EXPECT_TRUE(main->hasChanges());
  // Neither the opening, the fetches nor the refused save may alter a byte, so that whatever can
  // be rescued from the file is still there. The missing log below shows that no write was begun
  // beside it either.
  EXPECT_EQ(test::fileBytes(path_), garbage);
  EXPECT_FALSE(std::filesystem::exists(path_.string() + "-wal"));
}

TEST_F(StoreTest, DatesAndDecimalsAreStoredAsDocumentedText) {
  auto main = openMain();
  // The moment carries six digits below the second, so a store that kept only seconds or
  // milliseconds would fail both the text comparison and the reading back.
  auto moment = Date(std::chrono::seconds(1700000000)) + std::chrono::microseconds(123456);
  auto account = insert(*main, E::Account, {{A::name, std::string("Cash")}});
  insert(*main, E::Transaction,
         {{A::amount, *Decimal::fromString("-12.50")}, {A::date, moment}, {A::account, account->objectID()}});
  ASSERT_TRUE(main->save());
  // The decimal is written in its shortest form, so -12.50 becomes -12.5. `pending` was never set
  // and still comes out as 0 rather than as nothing.
  EXPECT_EQ(sqlite3Run(path_, "SELECT amount, date, pending FROM Transaction_record;"),
            "-12.5|2023-11-14T22:13:20.123456Z|0");
  auto reread = openMain()->executeFetchRequest(FetchRequest::fetchRequestWithEntityName(E::Transaction)).objects;
  ASSERT_EQ(reread.size(), 1u);
  EXPECT_EQ(reread[0]->dateValueForKey(A::date), moment);
  EXPECT_EQ(reread[0]->decimalValueForKey(A::amount), Decimal::fromString("-12.5"));
}

// The bulk writer (lq-store demo's) binds values as the store's own writes do,
// and a null identifier as NULL, not as an empty key.
TEST_F(StoreTest, BulkRowsAreWrittenInTheStoresFormsAndReadBackByContexts) {
  // This opening creates the file and its tables. The plain connection below is opened without
  // SQLITE_OPEN_CREATE and would fail on a missing file.
  ASSERT_TRUE(openMain()->persistentStore()->isUsable());
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  auto moment = Date(std::chrono::seconds(1700000000)) + std::chrono::microseconds(123456);
  ObjectID account;
  {
    // The caller begins and commits the transaction around the writer. The block ends the writer's
    // life before sqlite3_close, which refuses to close a connection that still has unfinalized
    // statements.
    ASSERT_EQ(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    BulkRowWriter rows(db, LQStoreSchema());
    account = rows.add(E::Account, {{A::name, std::string("Cash")}});
    rows.add(E::Transaction, {{A::amount, *Decimal::fromString("-12.50")},
                              {A::date, moment},
                              {A::pending, true},
                              {A::account, account},
                              {A::category, ObjectID()}});
    EXPECT_FALSE(rows.failed());
    EXPECT_EQ(rows.count(E::Transaction), 1u);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  sqlite3_close(db);
  // The sqlite3 program prints NULL and an empty text alike, as nothing, so typeof is needed to
  // tell them apart. The account is compared inside the query, which gives 1 when the stored key
  // is the one `add` returned.
  EXPECT_EQ(sqlite3Run(path_, "SELECT amount, date, pending, account = '" + account.key() +
                                  "', typeof(category) FROM Transaction_record;"),
            "-12.5|2023-11-14T22:13:20.123456Z|1|1|null");
  auto reread = openMain()->executeFetchRequest(FetchRequest::fetchRequestWithEntityName(E::Transaction)).objects;
  ASSERT_EQ(reread.size(), 1u);
  EXPECT_EQ(reread[0]->dateValueForKey(A::date), moment);
  auto owner = reread[0]->objectForKey(A::account);
  ASSERT_TRUE(owner);
  EXPECT_EQ(owner->stringValueForKey(A::name), "Cash");
  EXPECT_FALSE(reread[0]->objectForKey(A::category));
}

// Every moment of the years 1 to 9999 goes into the file as its own text and
// comes back as the same moment, including those a 64-bit count of
// nanoseconds cannot hold (before 1677-09-21, after 2262-04-11).
TEST_F(StoreTest, DatesOfEveryStorableYearRoundTripExactly) {
  const char* const texts[] = {
      "0001-01-01T00:00:00.000000Z",                                 // the first moment the store holds
      "1600-02-29T12:00:00.000000Z",                                 // a leap day of a century divisible by 400
      "1677-09-20T23:59:59.999999Z", "1969-12-31T23:59:59.999999Z",  // just before the epoch
      "1970-01-01T00:00:00.000000Z", "2024-02-29T17:45:30.250000Z", "2262-04-12T00:00:00.000001Z",
      "2300-01-01T00:00:00.000000Z", "9999-12-31T23:59:59.999999Z",  // the last
  };
  auto main = openMain();
  auto account = insert(*main, E::Account, {{A::name, std::string("Cash")}});
  for (const char* text : texts) {
    // Text and moment are converted both ways before the file is involved, so a fault in the
    // conversion is told apart from one in storing or reading.
    std::optional<Date> date = dateFromStoreText(text);
    ASSERT_TRUE(date) << text;
    EXPECT_EQ(dateToStoreText(*date), text);
    // The text goes into the notes as well as into the date. Each row thus carries its own
    // expected answer, and the check after reopening needs no fixed order of records.
    insert(*main, E::Transaction, {{A::notes, std::string(text)}, {A::date, *date}, {A::account, account->objectID()}});
  }
  ASSERT_TRUE(main->save());
  std::string expected;
  // Builds what the sqlite3 program prints for two columns: the same text twice with a bar
  // between, one row to a line, and no newline before the first.
  for (const char* text : texts) expected += (expected.empty() ? "" : "\n") + std::string(text) + "|" + text;
  EXPECT_EQ(sqlite3Run(path_, "SELECT notes, date FROM Transaction_record ORDER BY id;"), expected);
  for (const auto& record :
       openMain()->executeFetchRequest(FetchRequest::fetchRequestWithEntityName(E::Transaction)).objects)
    EXPECT_EQ(record->dateValueForKey(A::date), dateFromStoreText(*record->stringValueForKey(A::notes)));
}

TEST_F(StoreTest, DatesTheStoreCannotHoldAreRefusedNeverWritten) {
  using std::chrono::microseconds;
  auto main = openMain();
  auto transaction = main->insertNewObjectForEntityForName(E::Transaction);
  ASSERT_TRUE(transaction);
  // Both limits are tried one microsecond outside, the smallest step the stored text can show, so
  // a limit that is off by one is caught. The last case lies 20000 years after 1970, where the
  // year would need five digits.
  EXPECT_FALSE(transaction->setValue_forKey(EarliestStorableDate - microseconds(1), A::date));
  EXPECT_FALSE(transaction->setValue_forKey(LatestStorableDate + microseconds(1), A::date));
  EXPECT_FALSE(transaction->setValue_forKey(Date{std::chrono::years(20000)}, A::date));
  // A refused date leaves the record as it was, without one. The save therefore succeeds and the
  // column holds NULL, not a clipped or wrapped moment.
  ASSERT_TRUE(main->save());
  EXPECT_EQ(sqlite3Run(path_, "SELECT ifnull(date, 'none') FROM Transaction_record;"), "none");
}

// [SECTION] Identifiers

TEST_F(StoreTest, IdentifiersAreFinalAtInsertAndSurviveReloadAndOtherProcessesCommits) {
  auto main = openMain();
  auto cash = insert(*main, E::Account, {{A::name, std::string("Cash")}});
  // The identifier is copied before the first save, so the comparison after it shows that saving
  // does not swap a provisional identifier for another. Links set before a save depend on this.
  ObjectID id = cash->objectID();
  ASSERT_TRUE(main->save());
  EXPECT_EQ(cash->objectID(), id);
  // The main application adds a record meanwhile.
  sqlite3Run(path_, "INSERT INTO Account (uuid, name) VALUES ('from-main-app', 'Bank');");

  auto reloaded = openMain();
  auto again = reloaded->existingObjectWithID(id);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->stringValueForKey(A::name), "Cash");
  // An identifier can be built from the entity and the text in the uuid column, whoever wrote the
  // row; here the row comes from the sqlite3 program.
  auto bank = reloaded->existingObjectWithID(ObjectID(E::Account, "from-main-app"));
  ASSERT_TRUE(bank);
  EXPECT_EQ(bank->stringValueForKey(A::name), "Bank");
  EXPECT_EQ(ObjectID::fromURIRepresentation(id.uriRepresentation()), id);
  // The key alone does not identify a record. The account's key looked up as a category must find
  // nothing, even though a row with that key exists in another table.
  EXPECT_EQ(reloaded->existingObjectWithID(ObjectID(E::Category, id.key())), nullptr);
}

// [SECTION] Contexts

TEST_F(StoreTest, ChildSeesParentsUnsavedRecordsAndItsPushReachesTheFileOnlyThroughTheParent) {
  auto main = openMain();
  auto account = insert(*main, E::Account, {{A::name, std::string("Cash")}});
  ASSERT_TRUE(main->save());
  // This category is left unsaved on purpose. The child can find it only by asking the parent,
  // since the file has no such row yet.
  auto food = insert(*main, E::Category, {{A::name, std::string("Food")}, {A::ownerName, std::string("Ann")}});

  auto child = ObjectContext::makePrivateQueueContext(main);
  child->performBlockAndWait([&] {
    auto category = child->existingObjectWithID(food->objectID());
    ASSERT_TRUE(category);
    EXPECT_EQ(category->stringValueForKey(A::name), "Food");
    auto request = FetchRequest::fetchRequestWithEntityName(E::Category);
    // A lookup by identifier and a fetch by predicate are separate ways to a record, so the
    // parent's unsaved category is looked for by both.
    request.predicate = Predicate::equal(A::ownerName, std::string("Ann"));
    EXPECT_EQ(child->executeFetchRequest(request).objects.size(), 1u);
    insert(*child, E::Transaction,
           {{A::amount, Decimal::fromInt(5)}, {A::account, account->objectID()}, {A::category, food->objectID()}});
    account->managedObjectContext();  // the parent's record is not touched here
    auto inChild = child->existingObjectWithID(account->objectID());
    inChild->setValue_forKey(std::string("Wallet"), A::name);
    ASSERT_TRUE(child->save());
    EXPECT_FALSE(child->hasChanges());
  });
  EXPECT_TRUE(main->hasChanges());
  // The child's save goes one level up. The object the main context already handed out shows the
  // new name at once, while the file still has no transaction; only the main context's own save
  // writes it.
  EXPECT_EQ(account->stringValueForKey(A::name), "Wallet");
  EXPECT_EQ(sqlite3Run(path_, "SELECT count(*) FROM Transaction_record;"), "0");
  ASSERT_TRUE(main->save());
  EXPECT_FALSE(main->hasChanges());
  // The inner joins give a row only if both links were stored as the uuid of an existing row, so
  // this one line proves the values and the links together.
  EXPECT_EQ(sqlite3Run(path_,
                       "SELECT a.name, c.name, t.amount FROM Transaction_record t JOIN Account a ON a.uuid = "
                       "t.account JOIN Transaction_category c ON c.uuid = t.category;"),
            "Wallet|Food|5");
}

TEST_F(StoreTest, MainSaveIsAllOrNothingAndKeepsItsChangesAfterAFailure) {
  auto main = openMain();
  auto account = insert(*main, E::Account, {{A::name, std::string("Cash")}});
  ASSERT_TRUE(main->save());
  // The trigger refuses just one of the three kinds of change made below, so that the save fails
  // partway while the other two would be accepted on their own.
  sqlite3Run(path_, "CREATE TRIGGER refuse BEFORE INSERT ON Transaction_record BEGIN SELECT RAISE(ABORT, 'no'); END;");

  insert(*main, E::Category, {{A::name, std::string("Food")}});
  account->setValue_forKey(std::string("Renamed"), A::name);
  insert(*main, E::Transaction, {{A::amount, Decimal::fromInt(1)}, {A::account, account->objectID()}});
  auto failed = main->save();
  EXPECT_FALSE(failed.succeeded);
  EXPECT_NE(failed.problem.find("no"), std::string::npos) << failed.problem;
  EXPECT_TRUE(main->hasChanges());
  // The new category and the renamed account must be gone from the file along with the refused
  // transaction, whichever of them was written first.
  EXPECT_EQ(sqlite3Run(path_, "SELECT count(*) FROM Transaction_category; SELECT name FROM Account;"), "0\nCash");

  sqlite3Run(path_, "DROP TRIGGER refuse;");
  // Nothing is entered again before this second try. It succeeds only if the failed save kept all
  // three changes in the context.
  ASSERT_TRUE(main->save());
  EXPECT_EQ(sqlite3Run(path_,
                       "SELECT count(*) FROM Transaction_category; SELECT name FROM Account; "
                       "SELECT count(*) FROM Transaction_record;"),
            "1\nRenamed\n1");
}

// Another process changes, in a transaction still open when the save starts,
// what the save relies on, or, while the save waits for the lock, removes the
// log and commits into a new one, or renames another file over the path: the
// save waits for the lock, checks again, and writes nothing. A check made
// before taking the lock would see the old file.
TEST_F(StoreTest, ASaveChecksWhatItReliesOnAgainWithTheWriteLockHeld) {
  using test::shellQuoted;
  const std::string file = shellQuoted(path_.string());
  const std::string sqlite = "sqlite3 -batch ";
  // Sets no expectation beforehand, so in the cases that use it a refusal has to come from the
  // store's own check of its file and not from a compared value.
  auto renameAccount = [](ObjectContext& main, const ObjectID& account, const ObjectID&) {
    main.existingObjectWithID(account)->setValue_forKey(std::string("Wallet"), A::name);
  };
  struct Case {
    const char* label;
    // Makes the change to be saved and, in some cases, tells the context what it relies on. It
    // runs before the other process takes the lock, so the decision is based on what the file held
    // then.
    std::function<void(ObjectContext&, const ObjectID& account, const ObjectID& food)> decide;
    const char* otherWrite;
    SaveProblem kind;
    // The account names, a bar, and the number of categories, as the query at the end of the loop
    // builds them. "Bank|1" is the other process's rename with one category, and "|1" means that
    // no account is left.
    const char* fileAfter;
    std::string meanwhile = {};  // shell commands the other process runs as its hold ends
  };
  const Case cases[] = {
      {"a value changed",
       [](ObjectContext& main, const ObjectID& account, const ObjectID&) {
         main.expectValues(account, {{A::name, std::string("Cash")}});
         main.existingObjectWithID(account)->setValue_forKey(std::string("Wallet"), A::name);
       },
       "UPDATE Account SET name = 'Bank';", SaveProblem::Changed, "Bank|1"},
      {"a record deleted",
       [](ObjectContext& main, const ObjectID& account, const ObjectID&) {
         // This is the same decision as in the case before. Only the other process's write
         // differs, and with it the answer: a row with another value is Changed, a row that no
         // longer exists is Gone.
         main.expectValues(account, {{A::name, std::string("Cash")}});
         main.existingObjectWithID(account)->setValue_forKey(std::string("Wallet"), A::name);
       },
       "DELETE FROM Account;", SaveProblem::Gone, "|1"},
      {"a deleted record used meanwhile",
       [](ObjectContext& main, const ObjectID&, const ObjectID& food) {
         // The category is unused when the deletion is decided. The other process then inserts a
         // transaction that uses it, so deleting it would leave that row pointing at nothing; the
         // file must keep its one category.
         main.expectUnreferenced(food);
         main.deleteObject(*main.existingObjectWithID(food));
       },
       "INSERT INTO Transaction_record (uuid, category) SELECT 'new', uuid FROM Transaction_category;",
       SaveProblem::Changed, "Cash|1"},
      {"the schema raised",
       [](ObjectContext& main, const ObjectID& account, const ObjectID&) {
         main.existingObjectWithID(account)->setValue_forKey(std::string("Wallet"), A::name);
       },
       "PRAGMA user_version = 2;", SaveProblem::SchemaChanged, "Cash|1"},
      {"the log removed and another commit in a new one", renameAccount, "", SaveProblem::Replaced, "Cash|2",
       "rm -f " + shellQuoted(path_.string() + "-wal") + " " + shellQuoted(path_.string() + "-shm") + " && " + sqlite +
           file + " " + shellQuoted("INSERT INTO Transaction_category (uuid, name) VALUES ('other', 'Other');")},
      {"another file renamed over the path", renameAccount, "", SaveProblem::Replaced, "Restored|1",
       sqlite + file + " " + shellQuoted("VACUUM INTO '" + path_.string() + ".new';") + " && " + sqlite +
           shellQuoted(path_.string() + ".new") + " " + shellQuoted("UPDATE Account SET name = 'Restored';") +
           " && mv " + shellQuoted(path_.string() + ".new") + " " + file},
  };
  for (const auto& c : cases) {
    // Starts each case from a new file, because the one before may have raised the schema version,
    // emptied a table or replaced the file.
    std::filesystem::remove_all(path_.parent_path());
    auto main = openMain();
    auto account = insert(*main, E::Account, {{A::name, std::string("Cash")}})->objectID();
    auto food = insert(*main, E::Category, {{A::name, std::string("Food")}})->objectID();
    ASSERT_TRUE(main->save()) << c.label;
    c.decide(*main, account, food);
    const std::filesystem::path script = dir_ / "meanwhile.sh";
    // The shell commands go through a script file, which spares them a further round of quoting
    // inside the sqlite3 program's own input. A case without commands runs a script with nothing
    // but a newline.
    std::ofstream(script) << c.meanwhile << "\n";
    // The constructor returns once the other process has reported its lock, so the save below
    // starts inside the half second of the hold. If it started earlier there would be nothing to
    // wait for and the case would prove nothing.
    test::HeldWrite other(path_, c.otherWrite, 0.5, ".shell sh " + script.string());
    ASSERT_TRUE(other.held()) << c.label;
    SaveResult saved = main->save();
    // Waits for the other process to commit and exit, so that the file read below holds its
    // finished work and not a state in between.
    EXPECT_TRUE(other.committed()) << c.label;
    EXPECT_FALSE(saved.succeeded) << c.label;
    EXPECT_EQ(saved.kind, c.kind) << c.label << ": " << saved.problem;
    EXPECT_EQ(sqlite3Run(path_,
                         "SELECT ifnull((SELECT group_concat(name) FROM Account), '') || '|' || "
                         "(SELECT count(*) FROM Transaction_category);"),
              c.fileAfter)
        << c.label;
  }
}

// A cleaning tool or sync client removes the write-ahead log and its index
// while the store is open; another program then commits into new ones. The
// connection's next write would go into the removed log, and its checkpoint
// over the other program's commit: it is refused until the store is opened anew.
TEST_F(StoreTest, AWriteAheadLogRemovedUnderTheConnectionRefusesWritesUntilOpenedAnew) {
  auto main = openMain();
  insert(*main, E::Account, {{A::name, std::string("Cash")}});
  ASSERT_TRUE(main->save());
  std::filesystem::remove(path_.string() + "-wal");
  std::filesystem::remove(path_.string() + "-shm");
  sqlite3Run(path_, "INSERT INTO Transaction_category (uuid, name) VALUES ('other', 'Other');");

  insert(*main, E::Category, {{A::name, std::string("Food")}});
  SaveResult saved = main->save();
  EXPECT_FALSE(saved.succeeded);
  EXPECT_EQ(saved.kind, SaveProblem::Replaced) << saved.problem;
  // A reload must fail as well. Accepting the changed log here would let the next save go ahead on
  // the old connection.
  EXPECT_FALSE(main->persistentStore()->reload());
  EXPECT_EQ(sqlite3Run(path_, "SELECT group_concat(name) FROM Transaction_category;"), "Other");

  // Opened anew once the old connection is closed (in one process, both would share its index).
  main.reset();
  auto reopened = openMain();
  insert(*reopened, E::Category, {{A::name, std::string("Food")}});
  ASSERT_TRUE(reopened->save());
  EXPECT_TRUE(reopened->persistentStore()->reload());
  EXPECT_EQ(sqlite3Run(path_,
                       "SELECT group_concat(name, ',') FROM (SELECT name FROM Transaction_category "
                       "ORDER BY name); PRAGMA integrity_check;"),
            "Food,Other\nok");
}

TEST_F(StoreTest, RollbackDiscardsOnlyThisContextsChanges) {
  auto main = openMain();
  auto kept = insert(*main, E::Tag, {{A::name, std::string("kept")}});
  auto child = ObjectContext::makePrivateQueueContext(main);
  child->performBlockAndWait([&] {
    insert(*child, E::Tag, {{A::name, std::string("dropped")}});
    // The child drops its own record only. The parent's unsaved one still shows through it
    // afterwards, so a rollback does not reach upward.
    child->rollback();
    EXPECT_FALSE(child->hasChanges());
    EXPECT_TRUE(child->existingObjectWithID(kept->objectID()));
  });
  main->rollback();
  EXPECT_FALSE(main->hasChanges());
  // This record was never saved, so once the main context drops it there is no copy left in the
  // file to fall back on.
  EXPECT_EQ(main->existingObjectWithID(kept->objectID()), nullptr);
}

TEST_F(StoreTest, ReplacedMainContextStaysUsableForItsChildrenAndItsSave) {
  auto old = openMain();
  auto account = insert(*old, E::Account, {{A::name, std::string("Cash")}});
  ASSERT_TRUE(old->save());
  auto child = ObjectContext::makePrivateQueueContext(old);
  // Opens a second store on the same file while the child still has the first context as its
  // parent. The new context is never used; it only has to exist while the old one goes on working.
  auto replacement = openMain();  // the store is reloaded while the child's work is still queued

  child->performBlockAndWait([&] {
    insert(*child, E::Transaction, {{A::amount, Decimal::fromInt(3)}, {A::account, account->objectID()}});
    ASSERT_TRUE(child->save());
  });
  // The push arrives in the context the child was made from, not in the replacement, so it is the
  // old one that must still be able to save.
  ASSERT_TRUE(old->hasChanges());
  ASSERT_TRUE(old->save());
  EXPECT_EQ(sqlite3Run(path_, "SELECT amount FROM Transaction_record;"), "3");
  auto request = FetchRequest::fetchRequestWithEntityName(E::Transaction);
  EXPECT_EQ(openMain()->executeFetchRequest(request).objects.size(), 1u);
}

TEST_F(StoreTest, PushFailsWithoutChangeWhenTheParentDeletedTheRecord) {
  auto main = openMain();
  auto tag = insert(*main, E::Tag, {{A::name, std::string("t")}});
  ASSERT_TRUE(main->save());
  auto child = ObjectContext::makePrivateQueueContext(main);
  // The child's change is made before the parent deletes the record, and the order matters:
  // afterwards the child could no longer look the record up to change it.
  child->performBlockAndWait(
      [&] { child->existingObjectWithID(tag->objectID())->setValue_forKey(std::string("u"), A::name); });
  main->deleteObject(*tag);
  child->performBlockAndWait([&] {
    EXPECT_FALSE(child->save().succeeded);
    EXPECT_TRUE(child->hasChanges());
  });
}

TEST_F(StoreTest, ValuesOfTheWrongTypeOrUnknownKeysAreRefused) {
  auto main = openMain();
  auto account = insert(*main, E::Account, {});
  // Text is not turned into a number even when it reads as one. The same key accepts a real
  // integer further down, so the refusal concerns the type and not the key.
  EXPECT_FALSE(account->setValue_forKey(std::string("3"), A::sort_id));
  EXPECT_FALSE(account->setValue_forKey(std::int64_t{3}, A::name));
  EXPECT_FALSE(account->setValue_forKey(std::string("x"), "no_such_key"));
  // A link is checked against the entity it should lead to: an identifier of a tag is no value for
  // an account's currency, though it is a well-formed identifier.
  EXPECT_FALSE(account->setValue_forKey(ObjectID(E::Tag, "k"), A::currency));
  EXPECT_TRUE(account->setValue_forKey(std::int64_t{3}, A::sort_id));
  EXPECT_EQ(account->integerValueForKey(A::sort_id), 3);
  EXPECT_EQ(main->insertNewObjectForEntityForName("Account; DROP TABLE Account"), nullptr);
}

// [SECTION] Fetches over saved and unsaved records

// A small owner-and-type world, built step by step so that any prefix can be
// saved and the rest left unsaved.
using Step = std::function<void(ObjectContext&, std::map<std::string, ObjectID>&)>;

std::vector<Step> worldSteps() {
  // Returns the step without running it. Links are given by label and looked up when the step
  // runs; `ids.at` throws for a label not yet made, so a step must stand after those it refers to.
  auto add = [](const char* label, const char* entity, const ValueDictionary& values,
                const std::vector<std::pair<const char*, const char*>>& links = {}) -> Step {
    // Everything is captured by copy, because the dictionaries and link lists passed to `add` are
    // temporaries that are gone long before the step runs.
    return [=](ObjectContext& context, std::map<std::string, ObjectID>& ids) {
      auto object = context.insertNewObjectForEntityForName(entity);
      for (const auto& [key, value] : values) ASSERT_TRUE(object->setValue_forKey(value, key)) << key;
      for (const auto& [key, target] : links) ASSERT_TRUE(object->setValue_forKey(ids.at(target), key)) << key;
      ids[label] = object->objectID();
    };
  };
  std::string ann = "Ann", bob = "Bob";
  using I = std::int64_t;
  return {
      add("bank", E::Account, {{A::name, std::string("Bank")}, {A::ownerName, bob}, {A::sort_id, I{1}}}),
      add("cash", E::Account, {{A::name, std::string("Cash")}, {A::ownerName, ann}, {A::sort_id, I{2}}}),
      add("food", E::Category, {{A::name, std::string("Food")}, {A::type, I{0}}, {A::ownerName, ann}}),
      add("groceries", E::Category, {{A::name, std::string("Groceries")}, {A::type, I{0}}, {A::ownerName, ann}},
          {{A::parent, "food"}}),
      add("blank", E::Category, {{A::name, std::string("")}, {A::type, I{0}}, {A::ownerName, ann}}),
      add("child", E::Category, {{A::name, std::string("Child")}, {A::type, I{0}}, {A::ownerName, ann}},
          {{A::parent, "blank"}}),
      add("salary", E::Category, {{A::name, std::string("Salary")}, {A::type, I{1}}, {A::ownerName, ann}}),
      add("balancing", E::Category,
          {{A::name, std::string(LQBalancingCategoryName)}, {A::type, I{0}}, {A::ownerName, ann}}),
      add("fuel", E::Category, {{A::name, std::string("Fuel")}, {A::type, I{0}}, {A::ownerName, bob}}),
      add("orphan", E::Category, {{A::name, std::string("Orphan")}, {A::type, I{0}}}),
      add("card", E::Account, {{A::name, std::string("Card")}, {A::ownerName, ann}, {A::sort_id, I{0}}}),
      add("lunch", E::Description, {{A::name, std::string("Lunch")}, {A::type, I{0}}, {A::ownerName, ann}}),
      add("unused", E::Description, {{A::name, std::string("Unused")}, {A::type, I{0}}, {A::ownerName, ann}}),
      add("t1", E::Transaction, {{A::amount, Decimal::fromInt(4)}}, {{A::account, "cash"}, {A::description, "lunch"}}),
      [](ObjectContext& context, std::map<std::string, ObjectID>& ids) {
        // Changes records made by earlier steps, so that some prefixes leave an unsaved edit over
        // a saved row. The card's sort_id goes from 0 to 3, which moves it from the first place
        // among the accounts to the last.
        context.existingObjectWithID(ids.at("fuel"))->setValue_forKey(std::string("Petrol"), A::name);
        context.existingObjectWithID(ids.at("card"))->setValue_forKey(std::int64_t{3}, A::sort_id);
        auto temp = context.insertNewObjectForEntityForName(E::Category);
        temp->setValue_forKey(std::string("Temp"), A::name);
        ids["temp"] = temp->objectID();
      },
      [](ObjectContext& context, std::map<std::string, ObjectID>& ids) {
        // Deletes what the step before inserted. Depending on where the saving stops, the record
        // was saved and is then hidden by an unsaved deletion, or it never reached the file at
        // all.
        context.deleteObject(*context.existingObjectWithID(ids.at("temp")));
      },
  };
}

struct FetchCase {
  const char* label;
  // A function and not a finished request, so that each state of the file gets a newly built one.
  std::function<FetchRequest()> request;
  std::vector<std::string> expected;
  // Left false, both lists are sorted before they are compared, so only the set of rows counts. It
  // is true where the request has sort keys and the order is part of the answer.
  bool ordered = false;
};

std::vector<FetchCase> fetchCases() {
  auto categories = [](Predicate predicate) {
    auto r = FetchRequest::fetchRequestWithEntityName(E::Category);
    r.predicate = std::move(predicate);
    r.propertiesToFetch = {A::name, A::parentName};
    return r;
  };
  auto descriptions = [](Predicate predicate) {
    auto r = FetchRequest::fetchRequestWithEntityName(E::Description);
    r.predicate = std::move(predicate);
    return r;
  };
  auto type0 = [] { return Predicate::equal(A::type, std::int64_t{0}); };
  auto ann = [] { return Predicate::equal(A::ownerName, std::string("Ann")); };
  return {
      {"expense categories of Ann, balancing excluded",
       [=] {
         // Of Ann's categories, "Salary" has type 1 and falls out, and the balancing one is
         // excluded by name. "Fuel" belongs to Bob and "Orphan" to nobody. The category with the
         // empty name stays, since an empty name differs from the excluded one like any other.
         return categories(type0() && Predicate::notEqual(A::name, std::string(LQBalancingCategoryName)) && ann());
       },
       {"", "Child", "Food", "Groceries - Food"}},
      {"categories with no owner",
       [=] { return categories(type0() && Predicate::equal(A::ownerName, RecordValue{})); },
       {"Orphan"}},
      {"renamed category by its new name",
       [=] { return categories(Predicate::equal(A::name, std::string("Petrol"))); },
       {"Petrol"}},
      {"renamed category by its old name",
       [=] { return categories(Predicate::equal(A::name, std::string("Fuel"))); },
       {}},
      {"category by parent name",
       [=] { return categories(Predicate::equal(A::parentName, std::string("Food"))); },
       {"Groceries - Food"}},
      {"category ignoring case",
       [=] { return categories(Predicate::equalIgnoringCase(A::name, "gROCERIES")); },
       {"Groceries - Food"}},
      {"deleted record", [=] { return categories(Predicate::equal(A::name, std::string("Temp"))); }, {}},
      {"used descriptions of Ann",
       [=] { return descriptions(type0() && ann() && Predicate::hasAny(A::transactions)); },
       {"Lunch"}},
      {"every expense description", [=] { return descriptions(type0()); }, {"Lunch", "Unused"}},
      {"accounts by sort_id",
       [] {
         auto r = FetchRequest::fetchRequestWithEntityName(E::Account);
         r.sortDescriptors = {{A::sort_id, true}};
         return r;
       },
       {"Bank", "Cash", "Card"},
       true},
      {"first two accounts by sort_id descending",
       [] {
         auto r = FetchRequest::fetchRequestWithEntityName(E::Account);
         r.sortDescriptors = {{A::sort_id, false}};
         // The limit has to be applied after the merge. With only the last two steps unsaved, the
         // file holds Bank 1, Cash 2 and Card 0, and its own first two would be Cash and Bank;
         // with the card's unsaved 3 laid over them the answer is Card and Cash.
         r.fetchLimit = 2;
         return r;
       },
       {"Card", "Cash"},
       true},
  };
}

// Every prefix of the world saved, the rest unsaved in the main context or in a
// child: each fetch must answer as it does for the fully saved world.
TEST_F(StoreTest, FetchesMergeUnsavedChangesExactlyAsTheFileWouldAnswer) {
  auto steps = worldSteps();
  for (bool inChild : {false, true}) {
    // The bound is inclusive, so the loop covers nothing saved and everything saved as well as all
    // between. With 16 steps that makes 17 states, each tried with the rest in the main context
    // and then in a child.
    for (std::size_t saved = 0; saved <= steps.size(); ++saved) {
      std::filesystem::remove_all(path_.parent_path());
      auto main = openMain();
      std::map<std::string, ObjectID> ids;
      for (std::size_t i = 0; i < saved; ++i) steps[i](*main, ids);
      ASSERT_TRUE(main->save());
      auto child = ObjectContext::makePrivateQueueContext(main);
      auto& target = inChild ? *child : *main;
      // Runs the remaining steps in the chosen context with the same map of identifiers, so a step
      // here may link to, rename or delete a record that is already in the file.
      for (std::size_t i = saved; i < steps.size(); ++i) steps[i](target, ids);
      for (const auto& c : fetchCases()) {
        // `names` reads the rows in both ways, so each case also checks that reading one at a time
        // merges unsaved changes like the dictionaries do.
        auto got = names(target, c.request());
        auto want = c.expected;
        if (!c.ordered) {
          std::sort(got.begin(), got.end());
          std::sort(want.begin(), want.end());
        }
        EXPECT_EQ(got, want) << c.label << " (" << saved << " steps saved, rest in " << (inChild ? "child" : "main")
                             << ")";
      }
    }
  }
}

// Without sort keys, rows come in the order their records were inserted, also
// when an index would hand them over in another order.
TEST_F(StoreTest, RowsWithoutSortKeysComeInInsertionOrder) {
  auto main = openMain();
  // The names are out of alphabetical order and one comes twice. Rows taken in the order of an
  // index on names would begin with the two "Alpha" and so be noticed.
  for (const char* name : {"Zulu", "Alpha", "Mike", "Alpha"})
    insert(*main, E::Description, {{A::name, std::string(name)}, {A::ownerName, std::string("Ann")}});
  ASSERT_TRUE(main->save());
  // An unsaved record counts as inserted after the saved ones, so "Bravo" has to come last
  // although its name would sort near the front.
  insert(*main, E::Description, {{A::name, std::string("Bravo")}, {A::ownerName, std::string("Ann")}});
  auto request = FetchRequest::fetchRequestWithEntityName(E::Description);
  request.predicate = Predicate::equal(A::ownerName, std::string("Ann")) && Predicate::equal(A::type, std::int64_t{0});
  EXPECT_EQ(names(*main, request), (std::vector<std::string>{"Zulu", "Alpha", "Mike", "Alpha", "Bravo"}));
  // The same request is asked again with nothing unsaved, so that the order is checked both with
  // unsaved records to merge and without.
  main->rollback();
  EXPECT_EQ(names(*main, request), (std::vector<std::string>{"Zulu", "Alpha", "Mike", "Alpha"}));
  std::vector<std::string> objects;
  for (const auto& object : main->executeFetchRequest(request).objects)
    objects.push_back(object->stringValueForKey(A::name).value_or(""));
  EXPECT_EQ(objects, (std::vector<std::string>{"Zulu", "Alpha", "Mike", "Alpha"}));
}

// A value the record does not have is no key of its dictionary and a none
// cell of its row, never an empty text: a name that is empty is a value.
TEST_F(StoreTest, AValueARecordLacksIsAbsentNotEmpty) {
  auto main = openMain();
  insert(*main, E::Payee, {{A::ownerName, std::string("Ann")}});
  insert(*main, E::Payee, {{A::name, std::string()}, {A::ownerName, std::string("Ann")}});
  ASSERT_TRUE(main->save());
  auto request = FetchRequest::fetchRequestWithEntityName(E::Payee);
  request.resultType = FetchResultType::Dictionaries;
  request.propertiesToFetch = {A::name, A::ownerName};
  const auto rows = main->executeFetchRequest(request).rows;
  ASSERT_EQ(rows.size(), 2u);
  // The first payee was given no name, so its dictionary lacks the key. The second was given an
  // empty one, which has to come back as a text of length zero.
  EXPECT_FALSE(rows[0].contains(A::name));
  EXPECT_EQ(rows[1].at(A::name), RecordValue(std::string()));
  std::vector<RecordValue> names;
  // A row read one at a time cannot leave a cell out without moving those after it, so the missing
  // name holds its place as a none value.
  EXPECT_TRUE(main->executeFetchRequest(request, [&](const FetchedRow& row) { names.push_back(row.cells[0]); }));
  EXPECT_EQ(names, (std::vector<RecordValue>{RecordValue(), RecordValue(std::string())}));
}

TEST_F(StoreTest, BadRequestsFailAsEmptyResults) {
  auto main = openMain();
  insert(*main, E::Account, {{A::name, std::string("Cash")}});
  ASSERT_TRUE(main->save());
  std::vector<FetchRequest> bad;
  auto r = FetchRequest::fetchRequestWithEntityName("Account\" --");
  bad.push_back(r);
  r = FetchRequest::fetchRequestWithEntityName(E::Account);
  // From here on the entity is valid and each request is wrong in one respect only, so that one
  // refusal cannot hide another. For the same reason the predicate is cleared before the sort key
  // is tried.
  r.predicate = Predicate::equal("name\" OR 1=1 --", std::string("x"));
  bad.push_back(r);
  r.predicate = Predicate::equal(A::name, std::int64_t{1});  // wrong type
  bad.push_back(r);
  r.predicate = Predicate::hasAny(A::name);  // not a to-many
  bad.push_back(r);
  r.predicate.reset();
  r.sortDescriptors = {{"currency.rate", true}};  // decimals do not sort
  bad.push_back(r);
  for (auto& request : bad) {
    auto result = main->executeFetchRequest(request);
    EXPECT_FALSE(result.succeeded);
    EXPECT_TRUE(result.objects.empty() && result.rows.empty());
    // The same wrong request is asked again in the form the row visitor accepts; otherwise it
    // might be refused for its result type and not for the fault under test.
    request.resultType = FetchResultType::Dictionaries;
    request.propertiesToFetch = {A::name};
    bool visited = false;
    EXPECT_FALSE(main->executeFetchRequest(request, [&](const FetchedRow&) { visited = true; }));
    // False alone would not be enough: a visitor that had been handed some rows before the failure
    // would have acted on them already.
    EXPECT_FALSE(visited);
  }
  // Rows one at a time are dictionary rows only.
  bool visited = false;
  // This request is valid apart from its result type, which is left at the default, so the refusal
  // here is about that alone.
  EXPECT_FALSE(main->executeFetchRequest(FetchRequest::fetchRequestWithEntityName(E::Account),
                                         [&](const FetchedRow&) { visited = true; }));
  EXPECT_FALSE(visited);
}

// [SECTION] Counts kept by the file

// The model as files made before the descriptions' use count hold it.
Schema schemaWithoutCounts() {
  Schema schema = LQStoreSchema();
  std::vector<std::string> counts;
  for (auto& entity : schema.entities)
    for (auto& relationship : entity.relationships) {
      // The column names are collected before they are cleared, because the indexes are found by
      // them afterwards.
      if (!relationship.countColumn.empty()) counts.push_back(relationship.countColumn);
      relationship.countColumn.clear();
    }
  // An index over a count column cannot be made in a table without that column, so any index that
  // mentions one is dropped from the model whole. find_first_of answers the end when the two lists
  // have nothing in common, and such an index stays.
  std::erase_if(schema.indexes, [&](const IndexDescription& index) {
    return std::find_first_of(index.columns.begin(), index.columns.end(), counts.begin(), counts.end()) !=
           index.columns.end();
  });
  return schema;
}

// Every column the old model stores, of every row, in file order.
std::string everyRecord(const std::filesystem::path& file) {
  std::string sql;
  // The list of columns comes from the model without counts, whatever file is read. The same query
  // therefore runs before and after an upgrade, and the two outputs can be compared as text
  // without the new column showing up as a difference.
  for (const auto& entity : schemaWithoutCounts().entities) {
    sql += "SELECT 'id', \"id\", \"uuid\"";
    for (const auto& a : entity.attributes) sql += ", " + quotedIdentifier(a.name);
    for (const auto& r : entity.relationships)
      if (!r.toMany) sql += ", " + quotedIdentifier(r.name);
    sql += " FROM " + quotedIdentifier(entity.name) + " ORDER BY \"id\";";
  }
  return sqlite3Run(file, sql);
}

// Descriptions whose kept count differs from their rows, and the used ones as
// the widget lists them beside the rows' own answer.
void expectCountsFollowTheRows(ObjectContext& context, const std::filesystem::path& file, const std::string& step) {
  // IS NOT also reports a count that is NULL, where an ordinary comparison would give NULL and
  // silently leave the row out. An empty output means that every description's count agrees with
  // its rows.
  EXPECT_EQ(sqlite3Run(file,
                       "SELECT name FROM Transaction_description AS d WHERE transaction_count IS NOT "
                       "(SELECT count(*) FROM Transaction_record WHERE description = d.uuid);"),
            "")
      << step;
  auto used = FetchRequest::fetchRequestWithEntityName(E::Description);
  used.predicate = Predicate::hasAny(A::transactions);
  used.resultType = FetchResultType::Dictionaries;
  used.propertiesToFetch = {A::name};
  std::string listed;
  for (const auto& row : context.executeFetchRequest(used).rows)
    listed += (listed.empty() ? "" : "\n") + *valueOfType<std::string>(row, A::name);
  // The fetch has no sort keys and so answers in insertion order, which ORDER BY id reproduces
  // here. The names are joined with newlines above to match the program's output line for line.
  EXPECT_EQ(listed, sqlite3Run(file,
                               "SELECT name FROM Transaction_description AS d WHERE EXISTS "
                               "(SELECT 1 FROM Transaction_record WHERE description = d.uuid) ORDER BY id;"))
      << step;
}

TEST_F(StoreTest, OldFileUpgradesInPlaceKeepingEveryRecordAndCountsFollowEveryWriter) {
  {
    // Builds a file in the old form through the store itself, with two transactions on "Lunch",
    // one on "Coffee", none on "Unused" and one without a description. The block closes this store
    // before the file is opened in another way.
    auto old = ObjectContext::makeMainQueueContext(PersistentStore::open(path_, schemaWithoutCounts()));
    auto cash = insert(*old, E::Account, {{A::name, std::string("Cash")}})->objectID();
    std::map<std::string, ObjectID> descriptions;
    for (const char* name : {"Lunch", "Unused", "Coffee"})
      descriptions[name] = insert(*old, E::Description, {{A::name, std::string(name)}})->objectID();
    for (const char* name : {"Lunch", "Lunch", "Coffee"})
      insert(*old, E::Transaction, {{A::account, cash}, {A::description, descriptions[name]}});
    insert(*old, E::Transaction, {{A::account, cash}});
    ASSERT_TRUE(old->save());
  }
  const std::string before = everyRecord(path_);
  // Guards the comparison after the upgrade: two empty outputs, from a query that failed both
  // times, would be equal too.
  ASSERT_NE(before.find("Coffee"), std::string::npos);

  // Read only: left as it is, and the list still right by probing the rows.
  {
    // An opening for reading may not add the column, so the store has to say that it keeps no
    // counts and find the used descriptions from the transactions. The query after the block
    // confirms that the file gained nothing.
    auto reader = ObjectContext::makeMainQueueContext(PersistentStore::openReadOnly(path_, LQStoreSchema()));
    ASSERT_TRUE(reader->persistentStore()->isUsable());
    EXPECT_FALSE(reader->persistentStore()->keepsCounts());
    auto used = FetchRequest::fetchRequestWithEntityName(E::Description);
    used.predicate = Predicate::hasAny(A::transactions);
    EXPECT_EQ(names(*reader, used), (std::vector<std::string>{"Lunch", "Coffee"}));
  }
  EXPECT_EQ(sqlite3Run(path_,
                       "SELECT count(*) FROM pragma_table_info('Transaction_description') "
                       "WHERE name = 'transaction_count';"),
            "0");

  // The first opening for writing adds the counts. The records and the schema version must stay
  // the same, and the rows already there must be counted: 2 for Lunch, 0 for Unused, 1 for Coffee.
  auto main = openMain();
  ASSERT_TRUE(main->persistentStore()->keepsCounts());
  EXPECT_EQ(everyRecord(path_), before);
  EXPECT_EQ(sqlite3Run(path_, "PRAGMA user_version;"), "1");
  EXPECT_EQ(sqlite3Run(path_, "SELECT name, transaction_count FROM Transaction_description ORDER BY id;"),
            "Lunch|2\nUnused|0\nCoffee|1");
  expectCountsFollowTheRows(*main, path_, "upgraded");

  // The main application writes as it always has; the file's triggers keep the counts.
  const std::pair<const char*, const char*> writes[] = {
      {"a new row uses a description",
       "INSERT INTO Transaction_record (uuid, account, description) SELECT 't-new', a.uuid, d.uuid "
       "FROM Account a, Transaction_description d WHERE d.name = 'Unused';"},
      {"a row moves to another description",
       "UPDATE Transaction_record SET description = (SELECT uuid FROM Transaction_description WHERE name = "
       "'Coffee') WHERE id = (SELECT min(id) FROM Transaction_record WHERE description = (SELECT uuid FROM "
       "Transaction_description WHERE name = 'Lunch'));"},
      {"a row loses its description", "UPDATE Transaction_record SET description = NULL WHERE uuid = 't-new';"},
      {"a row is deleted",
       "DELETE FROM Transaction_record WHERE description = (SELECT uuid FROM Transaction_description WHERE name = "
       "'Lunch');"},
      {"a row names a description inserted after it",
       "BEGIN; INSERT INTO Transaction_record (uuid, account, description) SELECT 't-early', uuid, 'd-late' FROM "
       "Account; INSERT INTO Transaction_description (uuid, name, type) VALUES ('d-late', 'Late', 0); COMMIT;"},
      {"a description given a count by its writer",
       "INSERT INTO Transaction_description (uuid, name, transaction_count) VALUES ('d-claim', 'Claimed', 7);"},
      {"a used description is deleted", "DELETE FROM Transaction_description WHERE name = 'Coffee';"},
      {"the account goes with its rows", "DELETE FROM Account;"},
  };
  // The steps build on one another. Unused goes from 0 to 1, the move turns Lunch 2 and Coffee 1
  // into 1 and 2, Unused falls back to 0, and deleting the last row of Lunch brings it to 0. The
  // claimed count of 7 has no rows behind it and must not survive, so reordering the steps changes
  // what each one tests.
  for (const auto& [step, sql] : writes) {
    // SQLite keeps the foreign key setting per connection and normally starts with it off. Each
    // run of the program is a new connection, so it has to be switched on every time for deletions
    // to act on the rows that refer to the deleted one.
    sqlite3Run(path_, std::string("PRAGMA foreign_keys = ON; ") + sql);
    // The context's store takes in the other program's commit before it is asked for the used
    // descriptions.
    ASSERT_TRUE(main->persistentStore()->reload());
    expectCountsFollowTheRows(*main, path_, step);
  }

  // A file rebuilt without the triggers gets them again at the next opening, counted afresh.
  sqlite3Run(path_,
             "DROP TRIGGER Transaction_description_transactions_count_insert; "
             "INSERT INTO Transaction_record (uuid, description) VALUES ('t-untracked', 'd-late');");
  // The transaction inserted just above was not counted, as the trigger for insertions was gone by
  // then. Making the trigger again would leave "d-late" one short, so the opening has to count the
  // rows anew as well.
  auto again = openMain();
  EXPECT_TRUE(again->persistentStore()->keepsCounts());
  expectCountsFollowTheRows(*again, path_, "triggers restored");
}

// [SECTION] Hostile text

TEST_F(StoreTest, AnyTextIsStoredAndMatchedAsDataNeverAsSql) {
  // The texts cover quotes, SQL, great length, invalid UTF-8, right-to-left marks and signs that
  // mean something to printf or to SQL parameters. The one with a zero byte is given its length of
  // 10, since a plain literal would end after "nul"; the value has to survive whole.
  const std::vector<std::string> texts = {
      "O'Brien's \"quoted\"",
      "x'); DROP TABLE Account; --",
      "' OR '1'='1",
      std::string(10000, 'w'),
      std::string("bad \xff\xfe utf-8 \xc3\x28"),
      "\u05e9\u05dc\u05d5\u05dd \u202e RTL",
      std::string("nul\0inside", 10),
      "\u0663\u0664\u0665 %s %n ? :name",
  };
  auto main = openMain();
  // The same text goes into two columns, so that the predicate below binds it twice in one query
  // and a mix-up between the two would show.
  for (const auto& text : texts) insert(*main, E::Payee, {{A::name, text}, {A::ownerName, text}});
  ASSERT_TRUE(main->save());
  EXPECT_EQ(sqlite3Run(path_, "SELECT count(*) FROM Transaction_payee;"), std::to_string(texts.size()));
  // The query answers "0" only if the table still exists, so it shows that the text with DROP
  // TABLE was stored and not run.
  EXPECT_EQ(sqlite3Run(path_, "SELECT count(*) FROM Account;"), "0");

  auto reloaded = openMain();
  for (const auto& text : texts) {
    auto request = FetchRequest::fetchRequestWithEntityName(E::Payee);
    request.predicate = Predicate::equal(A::name, text) && Predicate::equal(A::ownerName, text);
    auto found = reloaded->executeFetchRequest(request);
    // Exactly one match is needed. Taken as SQL, the text with OR would match all eight payees,
    // and a text cut short or altered on its way would match none. The message shows only the
    // first 40 bytes, as one text is 10000 long.
    ASSERT_EQ(found.objects.size(), 1u) << text.substr(0, 40);
    EXPECT_EQ(found.objects[0]->stringValueForKey(A::name), text);
  }
}

}  // namespace
}  // namespace lq
