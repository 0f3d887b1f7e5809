// Scaffolding for the system tests: temporary directories, environment
// changes undone at scope exit, and child processes with a readable output.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace lq::test {

class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lq-system-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nothing, unsets) a variable and restores it at scope exit.
class ScopedEnvironment {
 public:
  ScopedEnvironment(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    set(value);
  }
  ~ScopedEnvironment() { set(old_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  void set(const std::optional<std::string>& value) {
    if (value)
      setenv(name_.c_str(), value->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  std::string name_;
  std::optional<std::string> old_;
};

// A child process whose standard output is read line by line.
using Subprocess = ChildProcess;

// A bus daemon of the test's own, a child of this process so that killing it
// is certain and complete.
class PrivateBusDaemon {
 public:
  PrivateBusDaemon() : process_({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"}) {
    address_ = process_.readLine(std::chrono::seconds(10)).value_or("");
  }
  const std::string& address() const { return address_; }
  void kill() { process_.kill(SIGKILL); }

 private:
  Subprocess process_;
  std::string address_;
};

}  // namespace lq::test
