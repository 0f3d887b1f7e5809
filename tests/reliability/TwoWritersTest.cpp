// A second process writes the same store while the widget saves: under a
// continuous load with long write transactions nothing is lost or doubled
// and a refusal keeps the entry; and with the other process committing
// between the widget's reads and its write, every save goes through.
#include <algorithm>
#include <mutex>
#include <string>

#include "tests/reliability/ReliabilityWidget.h"
#include "tests/support/NoticeCounter.h"

namespace lq::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class TwoWritersTest : public ReliabilityWidgetTest {
 protected:
  void SetUp() override {
    FaultyVfs::install();
    ReliabilityWidgetTest::SetUp();
    startWidget();
  }
  void TearDown() override {
    FaultyVfs::setReadHook(nullptr);
    ReliabilityWidgetTest::TearDown();
  }
  std::unique_ptr<Child> startWriter() {
    return std::make_unique<Child>(
        std::vector<std::string>{LQ_BINARY_DIR "/tests/lq-rel-writer", storeFile().string(), seeded().wallet.key()});
  }
  // Runs `gesture` on the main thread and keeps the longest it took.
  template <class F>
  void timed(F&& gesture) {
    auto start = Clock::now();
    gesture();
    longestStall_ =
        std::max(longestStall_, std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start));
  }
  // Presses Done, then runs the main queue in small steps until the press is
  // settled: saved, or kept to restore. Each step is timed.
  void pressDoneTimed() {
    timed([&] { ASSERT_TRUE(host().click("doneButton").ok()); });
    auto deadline = Clock::now() + 30s;
    while (road()->entriesUnsettled() > 0 && Clock::now() < deadline) {
      timed([&] { host().runPending(); });
      std::this_thread::sleep_for(100us);
    }
    ASSERT_EQ(road()->entriesUnsettled(), 0u) << "a save never settled";
  }
  std::chrono::milliseconds longestStall_{0};
};

TEST_F(TwoWritersTest, UnderAContinuousLoadNothingIsLostOrDoubled) {
  auto load = startWriter();
  // Commits about 3 ms apart; every 100th holds the write lock 400 ms.
  ASSERT_TRUE(load->write("load 100 400 3\n"));
  // 250 in CI; LQ_RELIABILITY_SCALE=4 gives the 1,000 of the full run.
  const int saves = 250 * reliabilityScale();
  int refusals = 0, refusalsWhileHeld = 0;
  for (int i = 1; i <= saves; ++i) {
    const std::string tag = "two-" + std::to_string(i);
    std::unique_ptr<Child> blocker;
    if (i == saves / 2) {
      // Once, a transaction of the other process outlasts the busy timeout (5 s).
      blocker = startWriter();
      ASSERT_TRUE(blocker->write("hold 6500\n"));
      ASSERT_EQ(blocker->readLine(10s).value_or(""), "held");
    }
    timed([&] { enter(tag, std::to_string(i) + ".5"); });
    pressDoneTimed();
    // A refused save keeps its entry: the next opening shows it, and Done saves it.
    for (int attempt = 0; road()->entriesToRestore() > 0 && attempt < 5; ++attempt) {
      ++refusals;
      if (blocker) ++refusalsWhileHeld;
      if (blocker) {
        EXPECT_EQ(blocker->readLine(10s).value_or(""), "ok");
      }
      blocker.reset();
      timed([&] { open(); });
      ASSERT_EQ(api().descriptionValue(), tag);
      pressDoneTimed();
    }
    ASSERT_EQ(road()->entriesToRestore(), 0u) << tag << " still refused";
  }
  ASSERT_TRUE(load->write("stop\n"));
  auto summary = load->readLine(30s);
  ASSERT_TRUE(summary) << "the load writer did not answer";
  long long commits = 0, loadRefusals = 0, longestHold = 0;
  std::sscanf(summary->c_str(), "done %lld %lld %lld", &commits, &loadRefusals, &longestHold);

  StoreInspector file(storeFile());
  EXPECT_EQ(file.integrity(), "ok");
  const long long widgetRows = file.number(
      "SELECT count(*) FROM Transaction_record r JOIN Transaction_description d ON d.uuid = r.description "
      "WHERE d.name LIKE 'two-%'");
  const long long distinctTags = file.number(
      "SELECT count(DISTINCT d.name) FROM Transaction_record r JOIN Transaction_description d "
      "ON d.uuid = r.description WHERE d.name LIKE 'two-%'");
  const long long loadRows = file.number("SELECT count(*) FROM Transaction_record WHERE notes LIKE 'load-%'");
  EXPECT_EQ(distinctTags, saves) << "lost";
  EXPECT_EQ(widgetRows, distinctTags) << "duplicated";
  EXPECT_EQ(loadRows, commits) << "the other writer lost commits";
  EXPECT_GT(commits, 0);
  // The save that waited out the 6.5 s transaction is refused, and kept.
  EXPECT_EQ(refusalsWhileHeld, 1);
  reportFigure(
      "two writers",
      "widget saves " + std::to_string(saves) + ", other process commits " + std::to_string(commits) +
          " (its refusals " + std::to_string(loadRefusals) + ", longest held transaction " +
          std::to_string(longestHold) + " ms), lost " + std::to_string(saves - distinctTags) + ", duplicated " +
          std::to_string(widgetRows - distinctTags) + ", widget refusals " + std::to_string(refusals) + " (" +
          std::to_string(refusalsWhileHeld) +
          " while a transaction outlasted the 5 s busy timeout; every refused entry kept and saved on retry), " +
          "longest main-thread stall " + std::to_string(longestStall_.count()) + " ms");
}

TEST_F(TwoWritersTest, ACommitBetweenTheWidgetsReadAndWriteNeverFailsASave) {
  auto other = startWriter();
  test::OwnNoticeCounter notices;  // other programs post on the same bus
  // 250 in CI; LQ_RELIABILITY_SCALE=4 gives the 1,000 of the full run.
  const int wanted = 250 * reliabilityScale();
  int interleavings = 0, blockedUntilAfter = 0, failedSaves = 0, saves = 0, maxReads = 1, reads = 0, lastReads = 1;
  int pendingAnswers = 0, otherCommits = 0, afterDone = 0;
  int target = 0;  // the read of this save before which the other process commits
  bool fired = false;
  // One mutex serialises every use of the other process and of the counts
  // above: the hook runs on whichever thread reads (the main thread, the
  // save's private queue), the main thread talks to the process too.
  std::mutex childMutex;
  // Before the chosen read of the save road, the other process commits.
  auto hook = [&](int read) {
    std::lock_guard lock(childMutex);
    maxReads = std::max(maxReads, read);
    reads = read;
    if (read != target || fired) return;
    fired = true;
    other->write("commit race\n");
    // The other commit either lands now, or waits for the widget's own write lock.
    if (auto answer = other->readLine(100ms)) {
      if (*answer == "ok") ++otherCommits;
      ++interleavings;
    } else {
      ++pendingAnswers;
      ++blockedUntilAfter;
    }
  };
  for (int i = 1; afterDone + interleavings < wanted && i <= 4 * wanted; ++i) {
    const std::string tag = "race-" + std::to_string(i);
    enter(tag, "2.5");
    {
      // Every read of the road in turn, over the reads the previous save made.
      std::lock_guard lock(childMutex);
      target = 1 + (i - 1) % lastReads;
      fired = false;
    }
    FaultyVfs::setReadHook(hook);  // reads are counted from the press on
    {
      // Done has made its reads (accounts, categories) on the main thread; its
      // create waits for this lock. The other process commits in between.
      std::unique_lock hold(road()->pushMutex);
      ASSERT_TRUE(host().click("doneButton").ok());
      std::lock_guard lock(childMutex);
      ASSERT_TRUE(other->write("commit race\n"));
      auto answer = other->readLine(10s);
      ASSERT_TRUE(answer) << "the other process hangs";
      if (*answer == "ok") ++otherCommits, ++afterDone;
    }
    ASSERT_TRUE(host().waitUntilIdle());
    FaultyVfs::setReadHook(nullptr);
    {
      std::lock_guard lock(childMutex);
      lastReads = std::max(reads, 1);
      ++saves;
      while (pendingAnswers > 0) {
        auto answer = other->readLine(10s);
        ASSERT_TRUE(answer) << "the other process hangs";
        if (*answer == "ok") ++otherCommits;
        --pendingAnswers;
      }
    }
    StoreInspector file(storeFile());
    if (road()->entriesToRestore() > 0 || !tagInFile(file, tag).once()) {
      ++failedSaves;
      ADD_FAILURE() << tag << " failed with the other commit before read " << target;
      open();  // takes the kept entry back, so the next round starts fresh
      host().click("cancelButton");
    }
  }
  StoreInspector file(storeFile());
  EXPECT_EQ(file.integrity(), "ok");
  EXPECT_EQ(file.number("SELECT count(*) FROM Transaction_record WHERE notes = 'race'"), otherCommits);
  EXPECT_GE(afterDone + interleavings, wanted);
  EXPECT_EQ(failedSaves, 0);
  EXPECT_EQ(notices.settle(saves - failedSaves), saves - failedSaves);
  reportFigure("read-then-write races",
               "saves " + std::to_string(saves) + ", other commits between Done's reads and the create and save " +
                   std::to_string(afterDone) + ", before the k-th file read of the road " +
                   std::to_string(interleavings) + " (k = 1.." + std::to_string(maxReads) +
                   "), other commits that waited for the widget's write lock " + std::to_string(blockedUntilAfter) +
                   ", failed saves " + std::to_string(failedSaves));
}

}  // namespace
}  // namespace lq::test
