// The main queue and serial private queues, with one shared count of the
// private-queue work still outstanding so that tests and the headless host can
// wait until every queued save has run.
#include "platform/base/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace lq {

namespace {

// One lock and condition for everything that runUntilIdle waits on: main-queue
// arrivals and private-queue completions.
struct Idle {
  std::mutex mutex;
  std::condition_variable changed;
  std::size_t outstandingPrivate = 0;
};

Idle& idle() {
  static Idle* instance = new Idle;  // never destroyed: workers may outlive static teardown
  return *instance;
}

}  // namespace

// ---- MainQueue ----------------------------------------------------------------

struct MainQueue::State {
  std::deque<Task> tasks;  // guarded by idle().mutex
  std::thread::id mainThread;
  std::function<void()> wakeHandler;
  std::mutex wakeMutex;
};

MainQueue::MainQueue() : state_(std::make_shared<State>()) { state_->mainThread = std::this_thread::get_id(); }

MainQueue& MainQueue::shared() {
  static MainQueue* queue = new MainQueue;
  return *queue;
}

void MainQueue::async(Task task) {
  {
    std::lock_guard lock(idle().mutex);
    state_->tasks.push_back(std::move(task));
  }
  idle().changed.notify_all();
  std::function<void()> wake;
  {
    std::lock_guard lock(state_->wakeMutex);
    wake = state_->wakeHandler;
  }
  if (wake) wake();
}

bool MainQueue::isMainThread() const {
  std::lock_guard lock(idle().mutex);
  return state_->mainThread == std::this_thread::get_id();
}

void MainQueue::adoptCurrentThread() {
  std::lock_guard lock(idle().mutex);
  state_->mainThread = std::this_thread::get_id();
}

std::size_t MainQueue::runPending() {
  std::deque<Task> batch;
  {
    std::lock_guard lock(idle().mutex);
    batch.swap(state_->tasks);
  }
  for (auto& task : batch) task();
  return batch.size();
}

bool MainQueue::runUntilIdle(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    runPending();
    std::unique_lock lock(idle().mutex);
    if (state_->tasks.empty() && idle().outstandingPrivate == 0) return true;
    if (!state_->tasks.empty()) continue;
    if (!idle().changed.wait_until(lock, deadline,
                                   [&] { return !state_->tasks.empty() || idle().outstandingPrivate == 0; }))
      return false;
  }
}

bool MainQueue::waitForWork(std::chrono::milliseconds timeout) {
  std::unique_lock lock(idle().mutex);
  return idle().changed.wait_for(lock, timeout, [&] { return !state_->tasks.empty(); });
}

std::size_t MainQueue::pendingCount() const {
  std::lock_guard lock(idle().mutex);
  return state_->tasks.size();
}

void MainQueue::setWakeHandler(std::function<void()> handler) {
  std::lock_guard lock(state_->wakeMutex);
  state_->wakeHandler = std::move(handler);
}

// ---- SerialQueue --------------------------------------------------------------

struct SerialQueue::State {
  std::string label;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<Task> tasks;
  bool closed = false;
  bool workerRunning = false;
  std::thread::id workerThread;
};

namespace {

void finishOne() {
  {
    std::lock_guard lock(idle().mutex);
    --idle().outstandingPrivate;
  }
  idle().changed.notify_all();
}

// Threads whose queue was closed wait here a while for the next queue: the
// widget makes a private queue for every save, and starting a thread for each
// cost more than the save's own work.
class WorkerPool {
 public:
  static WorkerPool& shared() {
    static WorkerPool* pool = new WorkerPool;  // never destroyed: parked threads outlive static teardown
    return *pool;
  }

  // Gives the queue to a parked thread; its id, or nothing when none waits.
  std::optional<std::thread::id> handOver(std::shared_ptr<SerialQueue::State> state) {
    std::lock_guard lock(mutex_);
    if (parked_.empty()) return std::nullopt;
    Parked* worker = parked_.back();
    parked_.pop_back();
    worker->next = std::move(state);
    worker->handedOver.notify_one();
    return worker->thread;
  }

  // The next queue for the calling thread, or null when none came in time.
  std::shared_ptr<SerialQueue::State> park() {
    std::unique_lock lock(mutex_);
    if (parked_.size() >= kMostParked) return nullptr;
    Parked me{std::this_thread::get_id(), {}, {}};
    parked_.push_back(&me);
    if (!me.handedOver.wait_for(lock, kLinger, [&] { return me.next != nullptr; }))
      parked_.erase(std::find(parked_.begin(), parked_.end(), &me));
    return std::move(me.next);
  }

 private:
  static constexpr std::size_t kMostParked = 4;
  static constexpr std::chrono::seconds kLinger{30};
  struct Parked {
    std::thread::id thread;
    std::condition_variable handedOver;
    std::shared_ptr<SerialQueue::State> next;
  };
  std::mutex mutex_;
  std::vector<Parked*> parked_;
};

// Runs one queue's tasks until the queue is closed and drained. The worker
// keeps the state alive itself, so the queue object may be destroyed by one of
// its own tasks.
void serve(const std::shared_ptr<SerialQueue::State>& state) {
  for (;;) {
    Task task;
    {
      std::unique_lock lock(state->mutex);
      state->wake.wait(lock, [&] { return !state->tasks.empty() || state->closed; });
      if (state->tasks.empty()) {
        state->workerRunning = false;
        return;
      }
      task = std::move(state->tasks.front());
      state->tasks.pop_front();
    }
    task();
    task = nullptr;  // release captures before the work counts as finished
    finishOne();
  }
}

void runWorker(std::shared_ptr<SerialQueue::State> state) {
  while (state) {
    serve(state);
    state = WorkerPool::shared().park();
  }
}

}  // namespace

SerialQueue::SerialQueue(std::string label) : state_(std::make_shared<State>()) { state_->label = std::move(label); }

SerialQueue::~SerialQueue() {
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
  }
  state_->wake.notify_all();
}

void SerialQueue::async(Task task) {
  {
    std::lock_guard lock(idle().mutex);
    ++idle().outstandingPrivate;
  }
  std::lock_guard lock(state_->mutex);
  state_->tasks.push_back(std::move(task));
  if (!state_->workerRunning) {
    state_->workerRunning = true;
    if (auto parked = WorkerPool::shared().handOver(state_)) {
      state_->workerThread = *parked;
    } else {
      std::thread worker(runWorker, state_);
      state_->workerThread = worker.get_id();
      worker.detach();
    }
  }
  state_->wake.notify_one();
}

void SerialQueue::sync(const Task& task) {
  if (isCurrent()) {
    task();
    return;
  }
  std::mutex doneMutex;
  std::condition_variable doneChanged;
  bool done = false;
  async([&] {
    task();
    std::lock_guard lock(doneMutex);
    done = true;
    doneChanged.notify_all();
  });
  std::unique_lock lock(doneMutex);
  doneChanged.wait(lock, [&] { return done; });
}

bool SerialQueue::isCurrent() const {
  std::lock_guard lock(state_->mutex);
  return state_->workerRunning && state_->workerThread == std::this_thread::get_id();
}

const std::string& SerialQueue::label() const { return state_->label; }

std::size_t SerialQueue::outstandingCount() {
  std::lock_guard lock(idle().mutex);
  return idle().outstandingPrivate;
}

}  // namespace lq
