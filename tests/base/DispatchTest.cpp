// The main queue and serial queues: order, thread, and waiting for idle.
#include "platform/base/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace lq {
namespace {

TEST(Dispatch, SerialWorkRunsInOrderOffTheMainThreadAndItsResultReachesTheMainQueue) {
  MainQueue& main = MainQueue::shared();
  main.adoptCurrentThread();
  std::vector<int> seen;  // touched on the main thread only
  auto queue = std::make_unique<SerialQueue>("test");
  for (int i = 0; i < 50; ++i) {
    queue->async([&main, &seen, i] {
      bool offMain = !main.isMainThread();
      main.async([&seen, i, offMain] { seen.push_back(offMain ? i : -1); });
    });
  }
  ASSERT_TRUE(main.runUntilIdle());
  ASSERT_EQ(seen.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(seen[i], i);
  EXPECT_EQ(SerialQueue::outstandingCount(), 0u);
}

TEST(Dispatch, ATaskMayDropTheLastReferenceToItsOwnQueue) {
  MainQueue::shared().adoptCurrentThread();
  std::atomic<bool> ran{false};
  auto* queue = new SerialQueue("self-release");
  queue->async([queue, &ran] {
    ran = true;
    delete queue;
  });
  ASSERT_TRUE(MainQueue::shared().runUntilIdle());
  EXPECT_TRUE(ran);
}

TEST(Dispatch, SyncRunsInlineOnItsOwnQueueAndWaitsElsewhere) {
  SerialQueue queue("sync");
  int value = 0;
  queue.sync([&] {
    EXPECT_TRUE(queue.isCurrent());
    queue.sync([&] { value = 1; });
  });
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(queue.isCurrent());
}

TEST(Dispatch, WakeHandlerIsCalledWhenWorkArrivesFromAnotherThread) {
  MainQueue& main = MainQueue::shared();
  main.adoptCurrentThread();
  std::atomic<int> wakes{0};
  main.setWakeHandler([&] { ++wakes; });
  std::thread([&] { main.async([] {}); }).join();
  EXPECT_TRUE(main.waitForWork(std::chrono::milliseconds(1000)));
  EXPECT_EQ(main.runPending(), 1u);
  EXPECT_EQ(wakes.load(), 1);
  main.setWakeHandler(nullptr);
}

}  // namespace
}  // namespace lq
