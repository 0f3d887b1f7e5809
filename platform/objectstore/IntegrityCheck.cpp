// Implements the background whole-file check for damage.
#include "platform/objectstore/IntegrityCheck.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

namespace lq::detail {

namespace {

int stopWhenAsked(void* flag) { return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0; }

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

std::optional<std::int64_t> dataVersion(sqlite3* db) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &statement, nullptr) != SQLITE_OK) return std::nullopt;
  std::optional<std::int64_t> version;
  if (sqlite3_step(statement) == SQLITE_ROW) version = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return version;
}

// What the file system says of the store file and its write-ahead log. A
// second sign, beside the data version, that someone wrote: it only ever adds
// a check (a file system with coarse times may show no change), never skips one.
struct FileStamp {
  struct ::stat file {};
  struct ::stat log {};
  bool operator==(const FileStamp& other) const {
    auto same = [](const struct ::stat& a, const struct ::stat& b) {
      return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
             a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
             a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
    };
    return same(file, other.file) && same(log, other.log);
  }
};

FileStamp stampOf(sqlite3* db) {
  FileStamp stamp;
  if (const char* name = sqlite3_db_filename(db, "main"); name != nullptr && *name != '\0') {
    ::stat(name, &stamp.file);
    ::stat((std::string(name) + "-wal").c_str(), &stamp.log);
  }
  return stamp;
}

}  // namespace

bool createPrivateDirectories(const std::filesystem::path& directory) {
  if (directory.empty()) return true;
  std::error_code error;
  if (std::filesystem::is_directory(directory, error)) return true;
  if (!createPrivateDirectories(directory.parent_path())) return false;
  return ::mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST;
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

DamageWatch::DamageWatch(std::string uri, IntegrityChecking settings, std::function<void()> onDamage)
    : settings_(settings) {
  thread_ = std::thread([this, uri = std::move(uri), onDamage = std::move(onDamage)]() { run(uri, onDamage); });
}

DamageWatch::~DamageWatch() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    giveWay_ = true;
    if (connection_ != nullptr && reading_) sqlite3_interrupt(connection_);
  }
  changed_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DamageWatch::pause() {
  std::unique_lock lock(mutex_);
  ++pauses_;
  if (connection_ != nullptr && reading_) {
    interrupted_ = true;
    giveWay_ = true;
    sqlite3_interrupt(connection_);
  }
  changed_.wait(lock, [&] { return !reading_; });
}

void DamageWatch::resume() {
  {
    std::lock_guard lock(mutex_);
    if (pauses_ > 0) --pauses_;
  }
  changed_.notify_all();
}

bool DamageWatch::waitToRead(std::unique_lock<std::mutex>& lock) {
  changed_.wait(lock, [&] { return stop_.load() || pauses_ == 0; });
  return !stop_.load();
}

void DamageWatch::run(const std::string& uri, const std::function<void()>& onDamage) {
  // The person's typing and the widget's saves come first: this thread yields
  // the processor to every other (a thread's nice value is its own on Linux).
  ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_FULLMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close_v2(db);
    return;
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 1000);
  // Read page by page into a small cache, never through a mapping of the
  // file: mapped, every page the pass reads stays in this process's resident
  // size (the whole store, hundreds of megabytes), for a pass that is only
  // about 1.7 times quicker and runs in the background anyway.
  exec(db, "PRAGMA mmap_size = 0");
  // A quarter of SQLite's usual cache: the pass reads each page about once,
  // and a resident widget holds this cache beside its own all day.
  exec(db, "PRAGMA cache_size = -512");
  // The table walk only looks at interrupts; the index comparison runs
  // statements, which the progress handler stops.
  sqlite3_progress_handler(db, 10000, stopWhenAsked, &giveWay_);

  std::optional<std::int64_t> checkedVersion;  // the file's data version when the last whole check began
  FileStamp checkedStamp;                      // and what the file system said of it then
  std::optional<std::chrono::steady_clock::time_point> lastCheck;
  bool damaged = false;
  std::unique_lock lock(mutex_);
  connection_ = db;
  while (waitToRead(lock)) {
    reading_ = true;
    interrupted_ = false;
    giveWay_ = stop_.load();
    lock.unlock();
    CheckVerdict verdict = CheckVerdict::NotRun;
    bool checked = false;
    // One read transaction: the version and the check see the same file.
    if (exec(db, "BEGIN")) {
      auto version = dataVersion(db);
      const FileStamp stamp = stampOf(db);
      const auto now = std::chrono::steady_clock::now();
      // The data version alone was seen to stay put under load after another
      // process's commit and checkpoint; the file's stamp catches that case.
      const bool changed = version && checkedVersion && (*version != *checkedVersion || !(stamp == checkedStamp));
      const bool due =
          version && (!checkedVersion || (changed && (!lastCheck || now - *lastCheck >= settings_.interval)));
      if (due) {
        verdict = runIntegrityCheck(db);
        if (verdict != CheckVerdict::NotRun) {
          checked = true;
          checkedVersion = version;
          checkedStamp = stamp;
          lastCheck = now;
        }
      }
      exec(db, "COMMIT");
    }
    lock.lock();
    reading_ = false;
    const bool gaveWay = interrupted_;
    changed_.notify_all();
    if (verdict == CheckVerdict::Damaged && !gaveWay) {
      damaged = true;
      damaged_ = true;
      break;
    }
    if (checked) completed_.fetch_add(1);
    // A check that gave way to a write begins again as soon as the write ends.
    if (gaveWay) continue;
    changed_.wait_for(lock, settings_.poll, [&] { return stop_.load(); });
  }
  connection_ = nullptr;
  lock.unlock();
  sqlite3_close_v2(db);
  if (damaged && onDamage) onDamage();
}

}  // namespace lq::detail
