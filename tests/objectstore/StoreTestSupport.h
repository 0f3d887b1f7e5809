// Test helpers: a temporary store file and the sqlite3 program as a second process.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/ShellRun.h"

#include "tests/support/TemporaryHome.h"

namespace lq::test {

inline std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs SQL in the sqlite3 program against `file`, as the main application
// would; answers its standard output (trailing newline removed).
inline std::string sqlite3Run(const std::filesystem::path& file, const std::string& sql) {
  std::string out = runShell("sqlite3 -batch " + shellQuoted(file.string()) + " " + shellQuoted(sql));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// Feeds a script (SQL and dot-commands such as ".shell") to the sqlite3 program.
inline std::string sqlite3Script(const std::filesystem::path& file, const std::string& script) {
  auto scriptFile = file.string() + ".script.sql";
  { std::ofstream(scriptFile) << script; }
  std::string out = runShell("sqlite3 -batch " + shellQuoted(file.string()) + " < " + shellQuoted(scriptFile));
  std::filesystem::remove(scriptFile);
  return out;
}

// Another process in the middle of a write: the sqlite3 program takes the
// write lock, runs `sql` and holds the transaction for `seconds` before it
// commits, as the main application does while a person edits. `meanwhile`
// (more input for the program, such as a .shell line) runs at the end of the
// hold, still before the commit, so that it happens while a write started
// during the hold waits for the lock. Constructed once it holds the lock;
// committed() waits for the commit.
class HeldWrite {
 public:
  HeldWrite(const std::filesystem::path& file, const std::string& sql, double seconds,
            const std::string& meanwhile = {})
      : process_({"sqlite3", "-batch", file.string()}, ChildOptions{{}, ChildStream::Pipe, ChildStream::Pipe}) {
    process_.write("BEGIN IMMEDIATE;\n" + sql + "\nSELECT 'held';\n.shell sleep " + std::to_string(seconds) + "\n" +
                   meanwhile + "\nCOMMIT;\nSELECT 'committed';\n");
    process_.closeInput();
    held_ = process_.readLine(std::chrono::seconds(10)) == "held";
  }
  bool held() const { return held_; }
  bool committed() {
    bool done = process_.readLine(std::chrono::seconds(20)) == "committed";
    return process_.wait(std::chrono::seconds(10)) == 0 && done;
  }

 private:
  ChildProcess process_;
  bool held_ = false;
};

inline std::string fileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace lq::test
