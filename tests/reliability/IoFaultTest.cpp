// I/O faults in a save: the Nth write, sync or truncate of one save fails,
// once or from then on, or the disk is full, for N = 1 until the save
// completes, on a store file in WAL and in rollback-journal mode. Every save
// is all or nothing, the file stays sound, the entry comes back to the form
// (or, when the commit stood but a sync failed after it, stays kept until the
// next opening finds its transaction in the store), and only saves that were
// confirmed are announced.
#include <sqlite3.h>

#include <string>

#include "tests/reliability/ReliabilityWidget.h"
#include "tests/support/NoticeCounter.h"

namespace lq::test {
namespace {

struct Injection {
  const char* name;
  FileOperation kind;
  bool always;
  bool diskFull;
};

const Injection Injections[] = {
    {"write once", FileOperation::Write, false, false},       {"write always", FileOperation::Write, true, false},
    {"sync once", FileOperation::Sync, false, false},         {"sync always", FileOperation::Sync, true, false},
    {"truncate once", FileOperation::Truncate, false, false}, {"truncate always", FileOperation::Truncate, true, false},
    {"disk full", FileOperation::Write, true, true},
};

class IoFaultTest : public ReliabilityWidgetTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    FaultyVfs::install();  // before any connection: the widget's go through it too
    ReliabilityWidgetTest::SetUp();
    startWidget();
  }
  // A store in rollback-journal mode is made before the widget's first open:
  // a file that is not empty keeps its journal mode.
  void seed(SeededStore& s) override {
    if (std::string(GetParam()) == "delete") {
      std::filesystem::create_directories(storeFile().parent_path());
      sqlite3* db = nullptr;
      sqlite3_open(storeFile().c_str(), &db);
      sqlite3_exec(db, "CREATE TABLE x(a); DROP TABLE x;", nullptr, nullptr, nullptr);
      sqlite3_close(db);
    }
    ReliabilityWidgetTest::seed(s);
  }
};

TEST_P(IoFaultTest, EverySaveIsAllOrNothingAndAFailedEntryComesBack) {
  StoreInspector file(storeFile());
  ASSERT_EQ(file.text("PRAGMA journal_mode"), GetParam());
  test::OwnNoticeCounter notices;  // other programs post on the same bus
  int points = 0, partial = 0, integrityFailures = 0, failedSaves = 0, writtenThoughFailed = 0, notRestored = 0;
  int savesThatWrote = 0, faultsAfterTheCommit = 0, unconfirmed = 0;
  std::string perInjection;

  for (const Injection& injection : Injections) {
    int n = 1;
    for (; n <= 400; ++n) {
      const std::string tag = std::string(GetParam()) + "-" + injection.name + "-" + std::to_string(n);
      const std::string amount = std::to_string(n) + ".25";
      enter(tag, amount);
      FaultyVfs::arm(injection.kind, n, injection.always, injection.diskFull);
      pressDone();
      FaultyVfs::disarm();
      const bool injected = FaultyVfs::failuresSinceArm() > 0;
      // The widget's own verdict: a failed save keeps its entry to restore.
      const bool failed = road()->entriesToRestore() > 0;
      ++points;

      TagInFile t = tagInFile(file, tag);
      if (!t.whole()) ++partial;
      if (file.integrity() != "ok") ++integrityFailures;
      EXPECT_TRUE(t.whole()) << tag << ": " << t.descriptions << "/" << t.categories << "/" << t.transactions;
      EXPECT_EQ(road()->entriesUnsettled(), 0u) << tag;
      if (!failed) {
        // Saved: in the file once. A fault after the commit (a checkpoint) may leave it so.
        EXPECT_TRUE(t.once()) << tag << " was neither saved nor kept";
        if (t.once()) ++savesThatWrote;
        if (injected) {
          // A sync that failed may have lost the pages it was to write; only
          // other faults after the commit (the checkpoint's writes) leave a save durable.
          EXPECT_NE(injection.kind, FileOperation::Sync) << tag << " was told saved although a sync failed";
          ++faultsAfterTheCommit;
          continue;
        }
        break;  // N passed the number of operations of this kind in one save
      }
      ++failedSaves;
      EXPECT_FALSE(LQDataCloudController::sharedManager().managedObjectContext()->hasChanges()) << tag;
      if (road()->entriesToRestore() != 1u) ++notRestored;
      ASSERT_EQ(road()->entriesToRestore(), 1u) << tag;
      // A sync after the commit failed: the rows stand but may not survive a
      // power loss, so the entry stays kept, and the person is told so.
      if (host().status().line().text.starts_with("Perhaps not saved: the disk did not confirm the write;")) {
        ++unconfirmed;
        EXPECT_TRUE(t.once()) << tag << " was reported as perhaps saved but is not in the file";
        // Its transaction is in the store: the next opening forgets it, and the form is empty.
        open();
        EXPECT_EQ(road()->entriesToRestore(), 0u) << tag;
        EXPECT_EQ(api().sourceAmountValue(), "") << tag;
        EXPECT_EQ(tagInFile(file, tag).transactions, 1) << tag;
        cancel();
        // Its frames wait in the log until a save checkpoints them: one more, so
        // that the next N counts from a log as every save finds it.
        enter(tag + " after", amount);
        pressDone();
        EXPECT_TRUE(tagInFile(file, tag + " after").once()) << tag;
        ++savesThatWrote;
        continue;
      }
      // The save failed: nothing in the file, nothing pending in the main
      // context, and the entry waits for the next opening.
      if (!t.absent()) ++writtenThoughFailed;
      EXPECT_TRUE(t.absent()) << tag << " reached the file although its save failed";

      // The next opening shows the entry again, and with the fault gone it saves.
      open();
      EXPECT_EQ(api().sourceAmountValue(), amount) << tag;
      EXPECT_EQ(api().descriptionValue(), tag);
      EXPECT_EQ(api().categoryValue(), "c-" + tag);
      pressDone();
      t = tagInFile(file, tag);
      EXPECT_TRUE(t.once()) << tag << " after the retry: " << t.descriptions << "/" << t.categories << "/"
                            << t.transactions;
      if (t.once()) ++savesThatWrote;
      EXPECT_EQ(file.integrity(), "ok") << tag;
    }
    EXPECT_LE(n, 400) << injection.name << " never completed";
    perInjection += std::string(perInjection.empty() ? "" : ", ") + injection.name + " " + std::to_string(n - 1);
  }

  const int noticed = notices.settle(savesThatWrote);
  EXPECT_EQ(noticed, savesThatWrote) << "a failed save was announced, or a save that wrote was not";
  reportFigure(std::string("io faults (") + GetParam() + ")",
               "injection points " + std::to_string(points) + " (failing operations per save: " + perInjection +
                   "), failed saves " + std::to_string(failedSaves) + ", faults that did not fail the save " +
                   std::to_string(faultsAfterTheCommit) + ", committed but unconfirmed (kept, then forgotten) " +
                   std::to_string(unconfirmed) + ", partial transactions " + std::to_string(partial) +
                   ", integrity failures " + std::to_string(integrityFailures) + ", written although reported failed " +
                   std::to_string(writtenThoughFailed) + ", entries not kept " + std::to_string(notRestored) +
                   ", notices after failures " + std::to_string(noticed - savesThatWrote));
}

INSTANTIATE_TEST_SUITE_P(JournalModes, IoFaultTest, ::testing::Values("wal", "delete"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace lq::test
