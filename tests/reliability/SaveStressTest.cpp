// Many quick saves racing the main queue: presses follow each other without
// waiting, the form is reopened (replacing the main context) while earlier
// saves are still queued, and a second thread keeps queueing main-queue work.
// Every press ends in the file exactly once. Run under ThreadSanitizer too.
#include <atomic>
#include <string>
#include <thread>

#include "tests/reliability/ReliabilityWidget.h"
#include "tests/support/NoticeCounter.h"

namespace lq::test {
namespace {

using namespace std::chrono_literals;

class SaveStressTest : public ReliabilityWidgetTest {
 protected:
  void SetUp() override {
    ReliabilityWidgetTest::SetUp();
    startWidget();
  }
};

TEST_F(SaveStressTest, QuickSavesRacingTheMainQueueAllReachTheFileOnce) {
  test::OwnNoticeCounter notices;  // other programs post on the same bus
  std::atomic<bool> stop = false;
  std::atomic<int> queued = 0, ran = 0;
  // Other main-queue work arriving from another thread all the while.
  std::thread other([&] {
    while (!stop) {
      MainQueue::shared().async([&] { ++ran; });
      ++queued;
      std::this_thread::sleep_for(50us);
    }
  });
  const int presses = 300 * reliabilityScale();
  for (int i = 1; i <= presses; ++i) {
    // No waiting between presses: earlier saves are still queued when the
    // next opening replaces the main context.
    enter("stress-" + std::to_string(i), std::to_string(i));
    ASSERT_TRUE(host().click("doneButton").ok());
    if (i % 7 == 0) host().runPending();
  }
  stop = true;
  other.join();
  ASSERT_TRUE(host().waitUntilIdle(60s)) << "the saves did not settle";

  StoreInspector file(storeFile());
  EXPECT_EQ(file.integrity(), "ok");
  int once = 0;
  for (int i = 1; i <= presses; ++i) {
    TagInFile t = tagInFile(file, "stress-" + std::to_string(i));
    EXPECT_TRUE(t.once()) << i << ": " << t.descriptions << "/" << t.categories << "/" << t.transactions;
    once += t.once() ? 1 : 0;
  }
  EXPECT_EQ(road()->entriesUnsettled(), 0u);
  EXPECT_EQ(road()->entriesToRestore(), 0u);
  EXPECT_EQ(ran.load(), queued.load());
  // Saves that find each other's records already written announce nothing more.
  const int noticed = notices.settle(1);
  EXPECT_GE(noticed, 1);
  EXPECT_LE(noticed, presses);
  reportFigure("save stress", "presses " + std::to_string(presses) + ", in the file once " + std::to_string(once) +
                                  ", other main-queue work " + std::to_string(queued.load()) + " (all ran), notices " +
                                  std::to_string(noticed));
}

}  // namespace
}  // namespace lq::test
