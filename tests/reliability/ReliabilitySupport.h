// Scaffolding shared by the reliability tests: the run's scale, a raw
// read-only look at the store file, child processes driven through pipes, and
// the figures each test prints for docs/reliability.md.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/reliability/FaultyVfs.h"
#include "tests/support/ChildProcess.h"

namespace lq::test {

// LQ_RELIABILITY_SCALE multiplies the counts of the long-running tests
// (1 in CI; docs/reliability.md gives the counts of a longer run).
inline int reliabilityScale() {
  const char* text = std::getenv("LQ_RELIABILITY_SCALE");
  int scale = text ? std::atoi(text) : 1;
  return scale > 0 ? scale : 1;
}

// Built with a sanitizer, each process starts and runs several times slower:
// the long loops then take fewer rounds, as the sanitizer looks for races and
// bad memory rather than for the counts.
inline constexpr bool kSanitized =
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

// A command run under strace with these arguments. The address sanitizer's
// leak check cannot run under ptrace and ends a traced process with an error at
// exit, so it is off for that process alone; untraced runs keep it.
inline std::vector<std::string> underStrace(std::vector<std::string> arguments) {
  std::vector<std::string> command{"env", "ASAN_OPTIONS=detect_leaks=0", "strace"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return command;
}

// One line of the figures table, so a run's log holds what the document reports.
inline void reportFigure(const std::string& test, const std::string& figure) {
  std::printf("[figure] %s: %s\n", test.c_str(), figure.c_str());
  std::fflush(stdout);
}

// A connection of its own on the plain VFS, outside every injected fault, for
// checking the file: the integrity check and single-number queries.
class StoreInspector {
 public:
  explicit StoreInspector(const std::filesystem::path& file) {
    FaultyVfs::setThreadExempt(true);
    if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, "unix") != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
    } else {
      sqlite3_busy_timeout(db_, 10000);
    }
    FaultyVfs::setThreadExempt(false);
  }
  ~StoreInspector() {
    if (db_) sqlite3_close(db_);
  }
  StoreInspector(const StoreInspector&) = delete;
  StoreInspector& operator=(const StoreInspector&) = delete;

  // The first column of the first row as text, "<error: ...>" on failure.
  std::string text(const std::string& sql, const std::string& bound = {}) {
    if (!db_) return "<error: not open>";
    FaultyVfs::setThreadExempt(true);
    sqlite3_stmt* statement = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
      out = std::string("<error: ") + sqlite3_errmsg(db_) + ">";
    } else {
      if (!bound.empty()) sqlite3_bind_text(statement, 1, bound.c_str(), -1, SQLITE_TRANSIENT);
      int rc = sqlite3_step(statement);
      if (rc == SQLITE_ROW) {
        const unsigned char* value = sqlite3_column_text(statement, 0);
        out = value ? reinterpret_cast<const char*>(value) : "";
      } else if (rc != SQLITE_DONE) {
        out = std::string("<error: ") + sqlite3_errmsg(db_) + ">";
      }
    }
    sqlite3_finalize(statement);
    FaultyVfs::setThreadExempt(false);
    return out;
  }
  long long number(const std::string& sql, const std::string& bound = {}) {
    std::string value = text(sql, bound);
    return value.empty() || value[0] == '<' ? -1 : std::atoll(value.c_str());
  }
  std::string integrity() { return text("PRAGMA integrity_check"); }

 private:
  sqlite3* db_ = nullptr;
};

// A child process with its standard input and output on pipes, its error
// discarded and its own additions to the environment.
class Child : public ChildProcess {
 public:
  Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {})
      : ChildProcess(arguments, {environment, ChildStream::Pipe, ChildStream::Null}) {}
};

}  // namespace lq::test
