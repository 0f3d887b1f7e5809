// Scaffolding shared by the reliability tests: the run's scale, a raw
// read-only look at the store file, child processes driven through pipes, and
// the figures each test prints for docs/reliability.md.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/reliability/FaultyVfs.h"

namespace lq::test {

// LQ_RELIABILITY_SCALE multiplies the counts of the long-running tests
// (1 in CI; docs/reliability.md gives the counts of a longer run).
inline int reliabilityScale() {
  const char* text = std::getenv("LQ_RELIABILITY_SCALE");
  int scale = text ? std::atoi(text) : 1;
  return scale > 0 ? scale : 1;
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

// A child process with its standard input and output on pipes and its own
// additions to the environment. The destructor kills and reaps it.
class Child {
 public:
  Child(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {}) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    // Everything the child needs is made before fork: the parent has threads.
    std::vector<std::string> variables;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string entry = *e;
      bool replaced = false;
      for (const auto& assignment : environment)
        replaced = replaced || entry.substr(0, entry.find('=') + 1) == assignment.substr(0, assignment.find('=') + 1);
      if (!replaced) variables.push_back(entry);
    }
    variables.insert(variables.end(), environment.begin(), environment.end());
    std::vector<char*> envp, argv;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      if (null >= 0) dup2(null, STDERR_FILENO);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (null >= 0) close(null);
    close(in[0]);
    close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  ~Child() {
    kill(SIGKILL);
    closeInput();
    if (output_ >= 0) close(output_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  bool write(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      ssize_t n = ::write(input_, text.data() + done, text.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }
  void closeInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
  }
  // The next line of output, or nothing at its end or after `timeout`.
  std::optional<std::string> readLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      if (auto end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{output_, POLLIN, 0};
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[4096];
      ssize_t n = read(output_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  // Waits up to `timeout` for the child to end; its exit status, or nothing
  // (the child is then killed) when it did not end in time.
  std::optional<int> wait(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0) {
      int status = 0;
      pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (std::chrono::steady_clock::now() > deadline) break;
      usleep(2000);
    }
    kill(SIGKILL);
    return std::nullopt;
  }
  void kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int input_ = -1;
  int output_ = -1;
  std::string buffer_;
};

}  // namespace lq::test
