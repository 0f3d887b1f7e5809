// A session-bus connection on which every wait has a deadline, so that a
// missing, hung or dying bus daemon costs a caller a bounded time and never
// a crash. Internal to lq_system.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

struct sd_bus;

namespace lq::detail {

using BusClock = std::chrono::steady_clock;

class BusConnection {
 public:
  // Connects to the session bus the environment names (DBUS_SESSION_BUS_ADDRESS,
  // else $XDG_RUNTIME_DIR/bus) and waits, at most until `deadline`, for the
  // daemon to accept it. Nothing when there is no bus or it did not answer in time.
  static std::optional<BusConnection> open(BusClock::time_point deadline);

  sd_bus* get() const { return bus_.get(); }
  // The socket to poll for incoming messages.
  int fileDescriptor() const;

  // Handles whatever has arrived, without waiting. False when the connection is gone.
  bool processPending();
  // Processes and waits until `done()` holds or the deadline passes or the
  // connection fails; answers whether `done()` held.
  template <typename Predicate>
  bool runUntil(BusClock::time_point deadline, Predicate done);
  // Writes out every queued message by the deadline.
  bool flush(BusClock::time_point deadline);

 private:
  struct Release {
    void operator()(sd_bus* bus) const;
  };
  explicit BusConnection(sd_bus* bus) : bus_(bus) {}
  bool waitOnce(BusClock::time_point deadline);

  std::unique_ptr<sd_bus, Release> bus_;
};

template <typename Predicate>
bool BusConnection::runUntil(BusClock::time_point deadline, Predicate done) {
  for (;;) {
    if (!processPending()) return false;
    if (done()) return true;
    if (!waitOnce(deadline)) return false;
  }
}

// The remaining time until `deadline` in microseconds, at least 1 so that a
// bus call never takes 0 for "use the default".
std::uint64_t microsecondsUntil(BusClock::time_point deadline);

}  // namespace lq::detail
