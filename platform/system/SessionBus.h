// A session-bus connection on which every wait has a deadline, so that a
// missing, hung or dying bus daemon costs a caller a bounded time and never
// a crash. Internal to lq_system.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

struct sd_bus;

namespace lq::detail {

using BusClock = std::chrono::steady_clock;

class BusWakeup;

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
  // For a thread that watches the connection: waits until the socket is
  // ready, `wakeup` is woken, the deadline passes or sd-bus's own next timer
  // is due, whichever comes first. False when the connection cannot be
  // waited on any more.
  bool waitForEvents(BusClock::time_point deadline, const BusWakeup& wakeup);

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

// Wakes a thread in BusConnection::waitForEvents, from any thread. Waking is
// level-triggered: once woken, every later wait returns at once.
class BusWakeup {
 public:
  BusWakeup();
  ~BusWakeup();
  BusWakeup(const BusWakeup&) = delete;
  BusWakeup& operator=(const BusWakeup&) = delete;

  bool isValid() const { return fd_ >= 0; }
  void wake();
  int fileDescriptor() const { return fd_; }

 private:
  int fd_ = -1;
};

// A connection kept between calls, one call at a time from any thread. A kept
// connection may have died since the last call (the daemon restarted): then
// one fresh connection is tried. A fresh one that fails is final.
class KeptBusConnection {
 public:
  // The process's one connection for the default Workspace and notification
  // center: a run that asks whether the main application runs and then posts
  // its notice connects, authenticates and says Hello once, not twice.
  static const std::shared_ptr<KeptBusConnection>& shared();

  // Handles what arrived on the connection since the last call, then runs
  // `attempt` on it; a connection is opened by `deadline` when there is none.
  // Answers whether an attempt succeeded.
  bool call(BusClock::time_point deadline, const std::function<bool(BusConnection&)>& attempt);
  // Opens the connection by `deadline` if there is none, unless a call or
  // another preparation holds it now: a preparation never waits behind one.
  void prepare(BusClock::time_point deadline);

 private:
  std::mutex mutex_;
  std::optional<BusConnection> connection_;
};

// The remaining time until `deadline` in microseconds, at least 1 so that a
// bus call never takes 0 for "use the default".
std::uint64_t microsecondsUntil(BusClock::time_point deadline);

}  // namespace lq::detail
