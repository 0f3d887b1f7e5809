// Scaffolding for the system tests: child processes with a readable output
// and a bus daemon of their own (temporary directories and environment
// changes come from tests/support/TemporaryHome.h).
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
#include "tests/support/TemporaryHome.h"

namespace lq::test {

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
