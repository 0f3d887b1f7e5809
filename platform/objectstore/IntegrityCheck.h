// The whole-file check for damage, run in the background of a resident widget.
//
// Every statement checks the pages it reads, and every write reads back what it
// wrote (PersistentStore): that is the guard on the write's own path. The
// whole-file check reads every page and compares every index with its table,
// which takes seconds on a store with years of history, so no save ever waits
// for it: it runs on a read-only connection of its own, at low priority, and
// finds damage elsewhere in the file before the person's next save meets it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace lq {

// Whether and how often a store runs the whole-file check.
struct IntegrityChecking {
  // Runs the check once the store opens and again after the file changed (its
  // data version moved, whoever wrote), at most once per `interval` however
  // often it changes. Off: no whole-file check at all, as for a one-shot run.
  bool background = false;
  std::chrono::milliseconds interval = std::chrono::minutes(15);
  // How often the watch asks the file whether it changed.
  std::chrono::milliseconds poll = std::chrono::seconds(2);
};

namespace detail {

// Makes the directory and its missing parents, private to the user (0700)
// like the store file; true when it exists afterwards.
bool createPrivateDirectories(const std::filesystem::path& directory);

enum class CheckVerdict { Intact, Damaged, NotRun };

// SQLite's full integrity check (which also compares every index with its
// table) on an open connection; NotRun when it could not finish.
CheckVerdict runIntegrityCheck(sqlite3* db);

// The whole-file check on a read-only connection of its own, in a thread of
// its own at low priority, with the file memory-mapped.
class DamageWatch {
 public:
  // `uri`: the store file as a read-only SQLite URI. `onDamage` runs on the
  // watch's thread, once, when a check finds damage; the watch then stops.
  DamageWatch(std::string uri, IntegrityChecking settings, std::function<void()> onDamage);
  // Stops a check still running, and waits for the thread.
  ~DamageWatch();
  DamageWatch(const DamageWatch&) = delete;
  DamageWatch& operator=(const DamageWatch&) = delete;

  // A write of the store is about to start: the check stops reading (its read
  // transaction would keep the write's checkpoint from emptying the log, and
  // the write waiting for it) and returns only once it holds no read
  // transaction. resume() lets it begin again after the write.
  void pause();
  void resume();

  bool foundDamage() const { return damaged_.load(); }
  // Whole checks that ran to their end, for tests and the bench.
  int completedChecks() const { return completed_.load(); }

 private:
  void run(const std::string& uri, const std::function<void()>& onDamage);
  // Waits until the check may read: not paused, not stopping. False when stopping.
  bool waitToRead(std::unique_lock<std::mutex>& lock);

  IntegrityChecking settings_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> damaged_{false};
  std::atomic<int> completed_{0};
  // Read by the check's progress handler: stop reading now.
  std::atomic<bool> giveWay_{false};
  // Guards the fields below; the check's connection is interrupted under it.
  std::mutex mutex_;
  std::condition_variable changed_;
  sqlite3* connection_ = nullptr;
  int pauses_ = 0;        // writes in progress
  bool reading_ = false;  // the thread is inside a read of the file
  bool interrupted_ = false;
  std::thread thread_;
};

}  // namespace detail

}  // namespace lq
