// Tests of the check for damage before a process's first write: the record of
// the state last found intact, and the check started as the store opens. Real
// files, damaged with dd as a disk or another program would.
#include <gtest/gtest.h>

#include <string>

#include "corekit/LQCoreKit.h"
#include "corekit/LQStoreSchema.h"
#include "platform/objectstore/IntegrityCheck.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectContext.h"
#include "tests/objectstore/StoreTestSupport.h"

namespace lq {
namespace {

namespace A = LQAttribute;
namespace E = LQEntity;
using test::runShell;
using test::sqlite3Run;

class IntegrityCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainQueue::shared().adoptCurrentThread();
    dir_ = test::makeTemporaryDirectory();
    path_ = dir_ / "LQToday.sqlite";
    record_ = dir_ / "state" / "store-intact";
    // Enough payees for pages that an opening never reads.
    ASSERT_TRUE(save(open({}), 400));
    ASSERT_EQ(sqlite3Run(path_, "PRAGMA wal_checkpoint(TRUNCATE)"), "0|0|0");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::shared_ptr<ObjectContext> open(IntegrityChecking checking) {
    return ObjectContext::makeMainQueueContext(PersistentStore::open(path_, LQStoreSchema(), std::move(checking)));
  }
  IntegrityChecking remembering(bool early = false) const { return IntegrityChecking{record_, early}; }

  static SaveResult save(const std::shared_ptr<ObjectContext>& context, int payees = 1) {
    for (int i = 0; i < payees; ++i) {
      auto payee = context->insertNewObjectForEntityForName(E::Payee);
      payee->setValue_forKey(std::string("Payee with a name long enough to fill pages ") + std::to_string(i), A::name);
    }
    return context->save();
  }

  // Zeroes a page in the middle of the file, which the integrity check finds
  // and no opening reads.
  void damage() {
    const std::string pages = sqlite3Run(path_, "PRAGMA page_count");
    runShell("dd if=/dev/zero of=" + path_.string() +
             " bs=4096 count=1 conv=notrunc seek=" + std::to_string(std::stoi(pages) / 2) + " 2>/dev/null");
    ASSERT_NE(sqlite3Run(path_, "PRAGMA integrity_check(1)"), "ok");
  }

  std::filesystem::path dir_, path_, record_;
};

// A save records the state it left; a change by any other program, or damage,
// no longer matches it, and the next connection checks the whole file again.
TEST_F(IntegrityCheckTest, TheRecordMatchesOnlyTheFileAsTheWidgetLeftIt) {
  ASSERT_TRUE(save(open(remembering())));
  auto left = detail::settledFileState(path_);
  ASSERT_TRUE(left);
  EXPECT_TRUE(detail::recordedIntact(record_, *left));
  EXPECT_EQ(std::filesystem::status(record_).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  // The main application writing: its log frames, then its checkpoint.
  sqlite3Run(path_, "UPDATE Transaction_payee SET name = name || '.' WHERE id = 1");
  auto changed = detail::settledFileState(path_);
  ASSERT_TRUE(changed);
  EXPECT_FALSE(detail::recordedIntact(record_, *changed));

  // Damage after a save.
  ASSERT_TRUE(save(open(remembering())));
  damage();
  auto before = test::fileBytes(path_);
  auto refused = save(open(remembering()));
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.problem.find("damaged"), std::string::npos) << refused.problem;
  EXPECT_EQ(test::fileBytes(path_), before);
}

// File times come from a coarse clock: on kernels that stamp every change from
// it (before 6.13), a change in the same tick as the recorded one carries the
// same times. Recording waits for the tick to pass, so even a change made at
// once is seen. (Newer kernels stamp a change after a stat finer.)
TEST_F(IntegrityCheckTest, AChangeRightAfterRecordingIsSeen) {
  const auto scratch = dir_ / "scratch";
  for (int round = 0; round < 20; ++round) {
    { std::ofstream(scratch) << "a"; }
    detail::recordIntact(record_, *detail::settledFileState(scratch));
    { std::ofstream(scratch) << "b"; }
    ASSERT_FALSE(detail::recordedIntact(record_, *detail::settledFileState(scratch))) << "round " << round;
  }
}

// The check started as the store opens gives the first save its verdict: a
// damaged file is refused and left as it was, an intact one saved and recorded.
TEST_F(IntegrityCheckTest, TheEarlyCheckGuardsTheFirstSave) {
  auto intact = open(remembering(true));
  ASSERT_TRUE(save(intact));
  ASSERT_TRUE(save(intact));
  intact.reset();  // recorded at the latest as the connection closes
  EXPECT_TRUE(detail::recordedIntact(record_, *detail::settledFileState(path_)));

  damage();
  auto before = test::fileBytes(path_);
  auto context = open(remembering(true));
  auto refused = save(context);
  EXPECT_FALSE(refused);
  EXPECT_NE(refused.problem.find("damaged"), std::string::npos) << refused.problem;
  EXPECT_FALSE(save(context)) << "a later save of the same connection";
  EXPECT_EQ(test::fileBytes(path_), before);
}

// What the record spares: a file in exactly the recorded state is trusted
// without being read, so that a whole quick entry on a large store costs no
// more than on a small one. (Here the record is forged to show it.)
TEST_F(IntegrityCheckTest, AFileInTheRecordedStateIsNotCheckedAgain) {
  damage();
  detail::recordIntact(record_, *detail::settledFileState(path_));
  EXPECT_TRUE(save(open(remembering(true))));
}

}  // namespace
}  // namespace lq
