// A test's own directories: a temporary directory removed at the end,
// environment changes undone at scope exit, and a temporary home whose XDG
// data, config and state folders hold the test's store, defaults and outbox.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lq::test {

// A new directory under the system's temporary directory that the caller
// removes; empty when it could not be made.
inline std::filesystem::path makeTemporaryDirectory(const std::string& prefix = "lq-test") {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  return ::mkdtemp(pattern.data()) != nullptr ? std::filesystem::path(pattern) : std::filesystem::path();
}

// A new directory under the system's temporary directory, removed with
// everything in it at scope exit. Its path is empty when it could not be made.
class TemporaryDirectory {
 public:
  explicit TemporaryDirectory(const std::string& prefix = "lq-test") : path_(makeTemporaryDirectory(prefix)) {}
  ~TemporaryDirectory() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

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
      ::setenv(name_.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name_.c_str());
  }
  std::string name_;
  std::optional<std::string> old_;
};

// A temporary directory whose data/, config/ and state/ folders are this
// process's XDG data, config and state homes (children inherit them) until
// scope exit.
class TemporaryHome {
 public:
  explicit TemporaryHome(const std::string& prefix = "lq-home")
      : directory_(prefix),
        data_("XDG_DATA_HOME", (directory_.path() / "data").string()),
        config_("XDG_CONFIG_HOME", (directory_.path() / "config").string()),
        state_("XDG_STATE_HOME", (directory_.path() / "state").string()) {}

  const std::filesystem::path& root() const { return directory_.path(); }

 private:
  TemporaryDirectory directory_;
  ScopedEnvironment data_;
  ScopedEnvironment config_;
  ScopedEnvironment state_;
};

}  // namespace lq::test
