// Implements the integrity check before the first write and its record.
#include "platform/objectstore/IntegrityCheck.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string_view>

namespace lq::detail {

namespace {

constexpr std::string_view kRecordHeader = "lq-intact 1\n";

// A log or journal beside the store that holds changes not yet in the file.
bool holdsChanges(const std::filesystem::path& store, const char* suffix) {
  struct stat info {};
  std::string side = store.string() + suffix;
  if (::lstat(side.c_str(), &info) != 0) return errno != ENOENT;
  return info.st_size != 0;
}

std::string recordText(const FileState& s) {
  char line[256];
  std::snprintf(line, sizeof line, "%llu %llu %lld %lld %lld %lld %lld\n", static_cast<unsigned long long>(s.device),
                static_cast<unsigned long long>(s.inode), static_cast<long long>(s.size),
                static_cast<long long>(s.modifiedSeconds), static_cast<long long>(s.modifiedNanoseconds),
                static_cast<long long>(s.changedSeconds), static_cast<long long>(s.changedNanoseconds));
  return std::string(kRecordHeader) + line;
}

// The clock the kernel stamps files with reads the coarse real time: a change
// made once it has passed the state's status-change time carries a later one.
// Answers how long until it has, zero when it already has.
std::int64_t nanosecondsUntilClockPast(const FileState& state) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
  if (now.tv_sec > state.changedSeconds ||
      (now.tv_sec == state.changedSeconds && now.tv_nsec > state.changedNanoseconds))
    return 0;
  return (state.changedSeconds - now.tv_sec) * 1'000'000'000 + (state.changedNanoseconds - now.tv_nsec) + 1;
}

void writeRecord(const std::filesystem::path& record, const FileState& state) {
  if (!createPrivateDirectories(record.parent_path())) return;
  // Replaced whole, so that a reader sees the old record or the new one; a
  // record lost to a crash only costs the next process a check.
  std::string temporary = record.string() + ".new." + std::to_string(::getpid());
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  std::string text = recordText(state);
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), record.c_str()) != 0) ::unlink(temporary.c_str());
}

int stopWhenAsked(void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; }

}  // namespace

bool createPrivateDirectories(const std::filesystem::path& directory) {
  if (directory.empty()) return true;
  std::error_code error;
  if (std::filesystem::is_directory(directory, error)) return true;
  if (!createPrivateDirectories(directory.parent_path())) return false;
  return ::mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST;
}

std::optional<FileState> settledFileState(const std::filesystem::path& store) {
  if (holdsChanges(store, "-wal") || holdsChanges(store, "-journal")) return std::nullopt;
  struct stat info {};
  if (::stat(store.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return FileState{info.st_dev,          info.st_ino,         info.st_size,        info.st_mtim.tv_sec,
                   info.st_mtim.tv_nsec, info.st_ctim.tv_sec, info.st_ctim.tv_nsec};
}

bool recordedIntact(const std::filesystem::path& record, const FileState& state) {
  if (record.empty()) return false;
  // Non-blocking and no links followed: whatever stands at the path, this
  // only ever reads a small regular file.
  int fd = ::open(record.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
  if (fd < 0) return false;
  char buffer[256];
  struct stat info {};
  ssize_t length = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::read(fd, buffer, sizeof buffer) : -1;
  ::close(fd);
  return length > 0 && std::string_view(buffer, static_cast<std::size_t>(length)) == recordText(state);
}

void recordIntact(const std::filesystem::path& record, const FileState& state) {
  if (record.empty()) return;
  for (int attempt = 0; attempt < 50; ++attempt) {
    std::int64_t left = nanosecondsUntilClockPast(state);
    if (left == 0) return writeRecord(record, state);
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<std::int64_t>(left, 20'000'000)));
  }
}

bool recordIntactAtOnce(const std::filesystem::path& record, const FileState& state) {
  if (record.empty() || nanosecondsUntilClockPast(state) != 0) return false;
  writeRecord(record, state);
  return true;
}

CheckVerdict runIntegrityCheck(sqlite3* db) {
  sqlite3_stmt* check = nullptr;
  // The full check: the quick one does not compare indexes with their tables.
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check(1)", -1, &check, nullptr) != SQLITE_OK)
    return CheckVerdict::NotRun;
  CheckVerdict verdict = CheckVerdict::NotRun;
  if (sqlite3_step(check) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    verdict = text && std::string_view(text) == "ok" ? CheckVerdict::Intact : CheckVerdict::Damaged;
  } else {
    int code = sqlite3_extended_errcode(db) & 0xff;
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB) verdict = CheckVerdict::Damaged;
  }
  sqlite3_finalize(check);
  return verdict;
}

BackgroundIntegrityCheck::BackgroundIntegrityCheck(std::filesystem::path store, std::string uri) {
  std::promise<CheckVerdict> promise;
  verdict_ = promise.get_future().share();
  thread_ = std::thread([this, store = std::move(store), uri = std::move(uri), promise = std::move(promise)]() mutable {
    // The person's typing comes first: this thread yields the processor to
    // the others of the process (a thread's nice value is its own on Linux).
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
    auto before = settledFileState(store);
    sqlite3* db = nullptr;
    CheckVerdict verdict = CheckVerdict::NotRun;
    bool opened = sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX,
                                  nullptr) == SQLITE_OK;
    {
      std::lock_guard lock(connectionMutex_);
      connection_ = db;
      opened = opened && !stop_;
    }
    if (opened) {
      sqlite3_extended_result_codes(db, 1);
      sqlite3_busy_timeout(db, 5000);
      // The table walk only looks at interrupts; the index comparison runs
      // statements, which the progress handler stops.
      sqlite3_progress_handler(db, 10000, stopWhenAsked, &stop_);
      verdict = runIntegrityCheck(db);
      if (stop_) verdict = CheckVerdict::NotRun;
    }
    {
      std::lock_guard lock(connectionMutex_);
      connection_ = nullptr;
    }
    sqlite3_close_v2(db);
    if (verdict == CheckVerdict::Intact && before && before == settledFileState(store)) checkedState_ = before;
    promise.set_value(verdict);
  });
}

BackgroundIntegrityCheck::~BackgroundIntegrityCheck() {
  {
    std::lock_guard lock(connectionMutex_);
    stop_ = true;
    if (connection_) sqlite3_interrupt(connection_);
  }
  if (thread_.joinable()) thread_.join();
}

CheckVerdict BackgroundIntegrityCheck::wait() { return verdict_.get(); }

}  // namespace lq::detail
