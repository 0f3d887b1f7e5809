// The store's content version: the same while nothing is written, another
// after another process's commit (the sqlite3 program), after this
// connection's own write, for every new connection, after a change below
// SQLite's locks, and none while unsaved changes lie over the file.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "corekit/LQCoreKit.h"
#include "corekit/LQStoreSchema.h"
#include "platform/base/Dispatch.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectContext.h"
#include "tests/objectstore/StoreTestSupport.h"

namespace lq {
namespace {

namespace A = LQAttribute;
namespace E = LQEntity;
using test::sqlite3Run;

// Checks when the version a store reports for its content moves, when it holds still and when it
// is withheld. Most tests start from a file with one saved account, take a version, touch the file
// by one route (the sqlite3 program, a save, its modification time, a second connection) and
// compare it with the version taken afterwards. The parts of a version are compared one by one
// where the writer matters, so that a commit is credited to the right side. The last test turns to
// reload instead: it alters a trigger from outside and expects its first text back.
class ContentVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainQueue::shared().adoptCurrentThread();
    dir_ = test::makeTemporaryDirectory();
    path_ = dir_ / "LQToday.sqlite";
    store_ = PersistentStore::open(path_, LQStoreSchema());
    main_ = ObjectContext::makeMainQueueContext(store_);
    addAccount(*main_, "Cash");
    ASSERT_TRUE(main_->save());
  }
  void TearDown() override {
    // The context goes before the store it was made over, and both before the directory, so that
    // the fixture holds no open store while the files are deleted.
    main_.reset();
    store_.reset();
    std::filesystem::remove_all(dir_);
  }
  static void addAccount(ObjectContext& context, const char* name) {
    auto account = context.insertNewObjectForEntityForName(E::Account);
    ASSERT_TRUE(account);
    ASSERT_TRUE(account->setValue_forKey(std::string(name), A::name));
  }
  // A missing version is recorded as a failure without ending the test; the default value only
  // lets the comparison that called this go on.
  StoreContentVersion version() {
    auto version = store_->contentVersion();
    EXPECT_TRUE(version.has_value());
    return version.value_or(StoreContentVersion{});
  }

  std::filesystem::path dir_, path_;
  std::shared_ptr<PersistentStore> store_;
  std::shared_ptr<ObjectContext> main_;
};

TEST_F(ContentVersionTest, StaysWhileNothingIsWrittenAndChangesWithAnotherProcessesCommit) {
  const StoreContentVersion before = version();
  auto request = FetchRequest::fetchRequestWithEntityName(E::Account);
  // A fetch and a reload both read the file, and neither may count as a change, or whoever
  // compares versions would see one after each look.
  EXPECT_EQ(main_->executeFetchRequest(request).objects.size(), 1u);
  EXPECT_TRUE(store_->reload());
  EXPECT_EQ(version(), before);
  EXPECT_EQ(main_->contentVersion(), before);

  sqlite3Run(path_, "INSERT INTO Account (uuid, name) VALUES ('elsewhere', 'Bank');");
  const StoreContentVersion after = version();
  EXPECT_NE(after.otherCommits, before.otherCommits);
  EXPECT_EQ(after.ownChanges, before.ownChanges);
  EXPECT_NE(after, before);
  EXPECT_EQ(version(), after);
}

TEST_F(ContentVersionTest, ChangesWithThisConnectionsOwnWrite) {
  const StoreContentVersion before = version();
  addAccount(*main_, "Bank");
  ASSERT_TRUE(main_->save());
  const StoreContentVersion after = version();
  EXPECT_GT(after.ownChanges, before.ownChanges);
  EXPECT_NE(after, before);
  EXPECT_EQ(version(), after);
}

TEST_F(ContentVersionTest, EveryConnectionHasVersionsOfItsOwn) {
  auto second = PersistentStore::open(path_, LQStoreSchema());
  auto other = second->contentVersion();
  ASSERT_TRUE(other.has_value());
  EXPECT_NE(other->connection, version().connection);
  EXPECT_NE(*other, version());
}

TEST_F(ContentVersionTest, ChangesWithTheFileBelowSQLitesLocks) {
  const StoreContentVersion before = version();
  // Only the modification time moves here and no byte changes, so neither commit count can show
  // it. Three whole seconds stay visible on file systems that keep coarse times.
  std::filesystem::last_write_time(path_, std::filesystem::last_write_time(path_) + std::chrono::seconds(3));
  EXPECT_NE(version(), before);
}

TEST_F(ContentVersionTest, NoneWhileUnsavedChangesLieOverTheFileOrTheStoreIsUnusable) {
  auto child = ObjectContext::makePrivateQueueContext(main_);
  EXPECT_EQ(child->contentVersion(), version());
  addAccount(*main_, "Unsaved");
  EXPECT_FALSE(main_->contentVersion().has_value());
  EXPECT_FALSE(child->contentVersion().has_value());  // the parent's changes show in the child's fetches
  main_->rollback();
  EXPECT_EQ(child->contentVersion(), version());
  child->performBlockAndWait([&] { addAccount(*child, "In the child"); });
  EXPECT_FALSE(child->contentVersion().has_value());
  // The child's change has not been pushed, so it hides the version from the child alone; the
  // parent's fetches still answer as the file does.
  EXPECT_EQ(main_->contentVersion(), version());

  std::ofstream(dir_ / "not-a-store.sqlite") << "not a database, long enough to be read as one............";
  EXPECT_FALSE(PersistentStore::open(dir_ / "not-a-store.sqlite", LQStoreSchema())->contentVersion().has_value());
}

// A reload looks at the counts' triggers again only when the schema changed;
// then a trigger another process dropped, or made again with another body, is
// made again as the store writes it.
TEST_F(ContentVersionTest, AReloadRestoresATriggerAnotherProcessDroppedOrChanged) {
  const std::string body =
      "SELECT sql FROM sqlite_master WHERE name = 'Transaction_description_transactions_count_insert';";
  ASSERT_TRUE(store_->reload());
  const std::string written = sqlite3Run(path_, body);
  ASSERT_NE(written.find("CREATE TRIGGER"), std::string::npos);
  // The second change keeps the trigger's name and gives it a body that counts nothing, so a
  // reload that looked for the name alone would miss it.
  const char* changes[] = {
      "DROP TRIGGER Transaction_description_transactions_count_insert;",
      "DROP TRIGGER Transaction_description_transactions_count_insert;"
      "CREATE TRIGGER Transaction_description_transactions_count_insert AFTER INSERT ON Transaction_record "
      "BEGIN SELECT 1; END;",
  };
  for (const char* change : changes) {
    SCOPED_TRACE(change);
    sqlite3Run(path_, change);
    // Proves that the change took hold; without this, the equality after the reload would also
    // pass if nothing had been altered.
    ASSERT_NE(sqlite3Run(path_, body), written);
    ASSERT_TRUE(store_->reload());
    EXPECT_EQ(sqlite3Run(path_, body), written);
    EXPECT_TRUE(store_->keepsCounts());
  }
}

}  // namespace
}  // namespace lq
