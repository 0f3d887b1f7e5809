// Work queues: the main queue that the host's event loop drains, and serial
// private queues (one worker each) for work that must leave the main thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace lq {

using Task = std::function<void()>;

// Work queued from any thread, run on the main thread in the order queued. The
// main thread is the thread that first asks for the shared queue (a host asks
// at start), or the one that calls adoptCurrentThread().
class MainQueue {
 public:
  static MainQueue& shared();

  void async(Task task);  // any thread; never runs the task inline
  bool isMainThread() const;
  void adoptCurrentThread();

  // Runs the tasks queued so far (not those they queue); main thread only.
  std::size_t runPending();
  // Runs until no task is queued here and no private-queue task is outstanding.
  // Answers false when `timeout` passed first. Main thread only.
  bool runUntilIdle(std::chrono::milliseconds timeout = std::chrono::seconds(30));
  // Blocks until a task is queued or the timeout passes; answers whether work is waiting.
  bool waitForWork(std::chrono::milliseconds timeout);
  std::size_t pendingCount() const;

  // Called on the queuing thread each time work arrives, so a host can wake its loop.
  void setWakeHandler(std::function<void()> handler);

  struct State;

 private:
  MainQueue();
  std::shared_ptr<State> state_;
};

// A serial queue with its own worker thread. Destroying the queue lets the
// worker finish what was queued before it stops, so a task may safely drop the
// last reference to its own queue.
class SerialQueue {
 public:
  explicit SerialQueue(std::string label);
  ~SerialQueue();
  SerialQueue(const SerialQueue&) = delete;
  SerialQueue& operator=(const SerialQueue&) = delete;

  void async(Task task);
  // Runs the task on the queue and waits for it; running it from the queue's own thread runs it inline.
  void sync(const Task& task);
  bool isCurrent() const;
  const std::string& label() const;

  // Tasks queued on any serial queue and not yet finished.
  static std::size_t outstandingCount();

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace lq
