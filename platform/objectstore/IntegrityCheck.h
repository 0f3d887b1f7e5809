// The check for damage that runs before a process first writes the store, and
// the record that spares a later process the check when nobody has changed the
// file since.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct sqlite3;

namespace lq {

// How a store makes sure of the file before its first write. The full check
// reads every page and looks up every index entry, which takes seconds on a
// store with years of history; both options keep its guarantee while sparing
// the person the wait.
struct IntegrityChecking {
  // A small file holding the state in which the store file was last found
  // intact, or last written by this program after such a check. A file still
  // in exactly that state is not checked again. Empty: every connection checks.
  std::filesystem::path record;
  // Starts the check on a read-only connection of its own as the store opens,
  // so that it runs while the person types; the first write waits for it.
  bool early = false;
};

namespace detail {

// Makes the directory and its missing parents, private to the user (0700)
// like the store file and the record; true when it exists afterwards.
bool createPrivateDirectories(const std::filesystem::path& directory);

// What a change to a store file shows: which file it is, its size and its
// modification and status-change times (a program can set the first, never
// the second). A write-ahead log with frames, or a rollback journal, holds
// changes that the file's times do not show: such a file has no settled state.
struct FileState {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t modifiedSeconds = 0;
  std::int64_t modifiedNanoseconds = 0;
  std::int64_t changedSeconds = 0;
  std::int64_t changedNanoseconds = 0;
  bool operator==(const FileState&) const = default;
};
std::optional<FileState> settledFileState(const std::filesystem::path& store);

// Whether `record` holds exactly this state.
bool recordedIntact(const std::filesystem::path& record, const FileState& state);
// Replaces `record` (made 0600, its directory 0700) with this state. Waits first,
// for at most one tick of the clock that stamps files, until any later change
// of the store file must carry a later status-change time than the one recorded.
void recordIntact(const std::filesystem::path& record, const FileState& state);
// The same without waiting: false, and nothing written, while the clock that
// stamps files has not yet moved past the state's status-change time.
bool recordIntactAtOnce(const std::filesystem::path& record, const FileState& state);

enum class CheckVerdict { Intact, Damaged, NotRun };

// SQLite's full integrity check (which also compares every index with its
// table) on an open connection; NotRun when it could not finish.
CheckVerdict runIntegrityCheck(sqlite3* db);

// The full check on a read-only connection of its own, in a thread of its own.
class BackgroundIntegrityCheck {
 public:
  // `store`: the file; `uri`: the same file as a read-only SQLite URI.
  BackgroundIntegrityCheck(std::filesystem::path store, std::string uri);
  // Stops a check still running, and waits for its thread.
  ~BackgroundIntegrityCheck();
  BackgroundIntegrityCheck(const BackgroundIntegrityCheck&) = delete;
  BackgroundIntegrityCheck& operator=(const BackgroundIntegrityCheck&) = delete;

  // Waits for the verdict; the same verdict on every call.
  CheckVerdict wait();
  // The settled state of the file before the check began and again after it,
  // when both are the same: the state found intact. Valid after wait().
  const std::optional<FileState>& checkedState() const { return checkedState_; }

 private:
  std::atomic<bool> stop_{false};
  // The check's connection while it runs, for the destructor to interrupt.
  std::mutex connectionMutex_;
  sqlite3* connection_ = nullptr;
  std::shared_future<CheckVerdict> verdict_;
  std::optional<FileState> checkedState_;
  std::thread thread_;
};

}  // namespace detail

}  // namespace lq
