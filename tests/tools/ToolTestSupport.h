// Scaffolding for the lq-store process tests: a temporary home for the store
// and the defaults, and runs of lq-store or sqlite3 with their output.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "lq/Identifiers.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryHome.h"

namespace lq::test {

inline std::string lqStoreProgram() { return std::string(LQ_BINARY_DIR) + "/bin/lq-store"; }

// A temporary home (tests/support/TemporaryHome.h) with the places lq-store
// writes to in it.
class LqStoreHome : public TemporaryHome {
 public:
  LqStoreHome() : TemporaryHome("lq-tool") {}
  std::filesystem::path storeFile() const { return root() / "data" / AppGroupSuiteName / "LQToday.sqlite"; }
  std::filesystem::path defaultsFile() const { return root() / "config" / AppGroupSuiteName / "defaults.json"; }
};

struct RunResult {
  int exitCode = -1;  // -1: did not exit normally
  std::string out;
  std::string err;
};

inline std::string readWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs a program to its end, its output captured through files.
inline RunResult run(const std::vector<std::string>& arguments) {
  char outName[] = "/tmp/lq-tool-out-XXXXXX";
  char errName[] = "/tmp/lq-tool-err-XXXXXX";
  int out = mkstemp(outName), err = mkstemp(errName);
  RunResult result;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    int input = open("/dev/null", O_RDONLY);
    dup2(input, STDIN_FILENO);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  close(out);
  close(err);
  result.out = readWhole(outName);
  result.err = readWhole(errName);
  unlink(outName);
  unlink(errName);
  return result;
}

inline RunResult lqStore(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), lqStoreProgram());
  return run(arguments);
}

// Where PATH (or an sbin directory, where runuser lives) has the program; empty when nowhere.
inline std::string findProgram(const std::string& name) {
  std::string directories = std::string(getenv("PATH") ? getenv("PATH") : "") + ":/usr/sbin:/sbin";
  std::size_t start = 0;
  while (start <= directories.size()) {
    std::size_t end = directories.find(':', start);
    if (end == std::string::npos) end = directories.size();
    std::string candidate = directories.substr(start, end - start) + "/" + name;
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// The words before a command that run it without root's power over file
// modes: none when this process is not root, setpriv or runuser as nobody when
// it is; nothing when neither program exists.
inline std::optional<std::vector<std::string>> unprivilegedPrefix() {
  if (geteuid() != 0) return std::vector<std::string>{};
  if (auto setpriv = findProgram("setpriv"); !setpriv.empty())
    return std::vector<std::string>{setpriv, "--reuid=65534", "--regid=65534", "--clear-groups"};
  if (auto runuser = findProgram("runuser"); !runuser.empty())
    return std::vector<std::string>{runuser, "-u", "nobody", "--"};
  return std::nullopt;
}

// One value from the store as the sqlite3 program prints it, newline removed.
inline std::string sqlite(const std::filesystem::path& file, const std::string& sql) {
  auto result = run({"sqlite3", "-batch", file.string(), sql});
  while (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
  return result.exitCode == 0 ? result.out : "sqlite3 failed: " + result.err;
}

// A running lq-store (or other program) whose standard output and error are read line by line.
class RunningTool {
 public:
  // lq-store with these arguments, or the program a first argument names by absolute path.
  explicit RunningTool(std::vector<std::string> arguments)
      : process_(withProgram(std::move(arguments)), {{}, ChildStream::Inherit, ChildStream::Pipe}) {}

  std::optional<std::string> outLine(std::chrono::milliseconds timeout) { return process_.readLine(timeout); }
  std::optional<std::string> errLine(std::chrono::milliseconds timeout) { return process_.readErrorLine(timeout); }

  // Sends a signal (when given) and waits for the exit code (128 + the signal
  // when one ended it); -1 when it did not end within a minute (it is then killed).
  int finish(std::optional<int> signal = std::nullopt) {
    if (signal) process_.signal(*signal);
    return process_.wait(std::chrono::minutes(1)).value_or(-1);
  }

 private:
  static std::vector<std::string> withProgram(std::vector<std::string> arguments) {
    if (arguments.empty() || arguments.front().empty() || arguments.front()[0] != '/')
      arguments.insert(arguments.begin(), lqStoreProgram());
    return arguments;
  }
  ChildProcess process_;
};

// A session bus daemon of the test's own, named in DBUS_SESSION_BUS_ADDRESS
// for as long as the object lives, so that tests running beside this one on
// the suite's bus neither hear its notices nor see the names it owns.
class PrivateSessionBus {
 public:
  PrivateSessionBus() : daemon_({"/usr/bin/dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}) {
    address_ = daemon_.outLine(std::chrono::seconds(10)).value_or("");
    if (const char* old = getenv("DBUS_SESSION_BUS_ADDRESS")) old_ = old;
    if (!address_.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateSessionBus() {
    if (old_)
      setenv("DBUS_SESSION_BUS_ADDRESS", old_->c_str(), 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
    daemon_.finish(SIGKILL);
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool started() const { return !address_.empty(); }

 private:
  RunningTool daemon_;
  std::string address_;
  std::optional<std::string> old_;
};

}  // namespace lq::test
