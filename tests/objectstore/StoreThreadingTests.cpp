// Cross-thread tests of the store, meant to run under ThreadSanitizer: children
// pushing from their queues while the main thread reads and saves, and another
// process writing while a save runs.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "corekit/LQCoreKit.h"
#include "corekit/LQStoreSchema.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectContext.h"
#include "tests/objectstore/StoreTestSupport.h"

namespace lq {
namespace {

namespace A = LQAttribute;
namespace E = LQEntity;

class StoreThreadingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainQueue::shared().adoptCurrentThread();
    dir_ = test::makeTemporaryDirectory();
    path_ = dir_ / "LQToday.sqlite";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::filesystem::path dir_;
  std::filesystem::path path_;
};

// The widget's save road: each child creates a record on its own queue, pushes
// into the main context and reports to the main queue, which saves; meanwhile
// the main thread keeps reading and fetching the main context.
TEST_F(StoreThreadingTest, ChildrenPushIntoTheMainContextWhileTheMainThreadUsesItRaceFree) {
  auto main = ObjectContext::makeMainQueueContext(PersistentStore::open(path_, LQStoreSchema()));
  auto account = main->insertNewObjectForEntityForName(E::Account);
  account->setValue_forKey(std::string("Cash"), A::name);
  ASSERT_TRUE(main->save());
  const ObjectID accountID = account->objectID();

  constexpr int kChildren = 24;
  std::atomic<int> saves{0};
  for (int i = 0; i < kChildren; ++i) {
    auto child = ObjectContext::makePrivateQueueContext(main);
    child->performBlock([child, accountID, i, main, &saves] {
      auto record = child->insertNewObjectForEntityForName(E::Transaction);
      record->setValue_forKey(Decimal::fromInt(i), A::amount);
      record->setValue_forKey(accountID, A::account);
      auto description = child->insertNewObjectForEntityForName(E::Description);
      description->setValue_forKey("d" + std::to_string(i), A::name);
      record->setValue_forKey(description->objectID(), A::description);
      ASSERT_TRUE(child->save());
      MainQueue::shared().async([main, &saves] {
        if (main->hasChanges() && main->save()) ++saves;
      });
    });
  }
  auto used = FetchRequest::fetchRequestWithEntityName(E::Description);
  used.predicate = Predicate::hasAny(A::transactions);
  for (int round = 0; round < 50; ++round) {
    EXPECT_EQ(account->stringValueForKey(A::name), "Cash");
    main->executeFetchRequest(used);
    MainQueue::shared().runPending();
  }
  ASSERT_TRUE(MainQueue::shared().runUntilIdle());
  if (main->hasChanges()) {
    ASSERT_TRUE(main->save());
  }
  EXPECT_GE(saves.load(), 1);
  EXPECT_EQ(main->executeFetchRequest(used).objects.size(), static_cast<std::size_t>(kChildren));
  EXPECT_EQ(test::sqlite3Run(path_, "SELECT count(*) FROM Transaction_record;"), std::to_string(kChildren));
}

// The main application (here the sqlite3 program) holds the write lock while
// our save starts: the save waits for it, and both commits survive.
TEST_F(StoreThreadingTest, AnotherProcessCommittingDuringASaveLosesNothing) {
  auto main = ObjectContext::makeMainQueueContext(PersistentStore::open(path_, LQStoreSchema()));
  ASSERT_TRUE(main->persistentStore()->isUsable());
  auto marker = dir_ / "locked";
  std::string script =
      "BEGIN IMMEDIATE; INSERT INTO Account (uuid, name) VALUES ('main-app', 'Bank');\n"
      ".shell touch " +
      test::shellQuoted(marker.string()) + "\n.shell sleep 1\nCOMMIT;\n";
  std::string output;
  std::thread other([&] { output = test::sqlite3Script(path_, script); });
  for (int i = 0; i < 500 && !std::filesystem::exists(marker); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!std::filesystem::exists(marker)) {
    other.join();
    FAIL() << "sqlite3 never took the write lock: " << output;
  }

  auto cash = main->insertNewObjectForEntityForName(E::Account);
  cash->setValue_forKey(std::string("Cash"), A::name);
  auto saved = main->save();
  other.join();
  EXPECT_TRUE(saved.succeeded) << saved.problem;
  EXPECT_EQ(output, "");
  EXPECT_EQ(test::sqlite3Run(path_, "SELECT name FROM Account ORDER BY name;"), "Bank\nCash");
}

}  // namespace
}  // namespace lq
