// The main queue and serial queues: order, thread, and waiting for idle.
#include "platform/base/Dispatch.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

// A closed queue's thread serves a later queue, but never two live queues at
// once: two queues whose tasks wait for each other must both get to run.
TEST(Dispatch, AClosedQueuesThreadServesALaterQueueButLiveQueuesNeverShareOne) {
  // Kernel thread ids: the library's ids of exited threads come back at once.
  auto threadOf = [](SerialQueue& queue) {
    pid_t id = 0;
    queue.sync([&] {
      EXPECT_TRUE(queue.isCurrent());
      id = ::gettid();
    });
    return id;
  };
  std::vector<pid_t> served;
  bool reused = false;
  for (int attempt = 0; attempt < 200 && !reused; ++attempt) {
    SerialQueue queue("later");
    auto id = threadOf(queue);
    reused = std::find(served.begin(), served.end(), id) != served.end();
    served.push_back(id);
    // The closed queue's thread parks shortly after the queue goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(reused);

  SerialQueue first("first"), second("second");
  std::mutex mutex;
  std::condition_variable changed;
  int started = 0;
  std::thread::id ids[2];
  auto meet = [&](int which) {
    std::unique_lock lock(mutex);
    ids[which] = std::this_thread::get_id();
    ++started;
    changed.notify_all();
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return started == 2; });
  };
  std::atomic<int> met{0};
  first.async([&] { met += meet(0); });
  second.async([&] { met += meet(1); });
  ASSERT_TRUE(MainQueue::shared().runUntilIdle(std::chrono::milliseconds(10000)));
  EXPECT_EQ(met, 2);
  EXPECT_NE(ids[0], ids[1]);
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
