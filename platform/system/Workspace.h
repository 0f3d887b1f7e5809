// The desktop session's running applications, seen on the D-Bus session bus,
// where a running application owns its bundle identifier as a well-known name.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace lq {

namespace detail {
class KeptBusConnection;
}

struct RunningApplication {
  std::string bundleIdentifier;
};

class Workspace {
 public:
  static constexpr std::chrono::milliseconds QueryBudget{1000};

  static Workspace& sharedWorkspace();
  Workspace();  // tests make their own to use another bus
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // One entry per well-known name owned on the session bus now, in the bus's
  // order, leaving out unique names (":1.5") and the bus itself
  // ("org.freedesktop.DBus"). Empty when there is no session bus or it did
  // not answer within QueryBudget. Thread-safe; asks the bus at every call.
  std::vector<RunningApplication> runningApplications();
  // Connects ahead of the next call, within QueryBudget, so that it costs one
  // round trip. Does nothing while a call or another preparation is on its
  // way or a connection is kept. Thread-safe.
  void prepare();

 private:
  explicit Workspace(std::shared_ptr<detail::KeptBusConnection> connection);
  std::shared_ptr<detail::KeptBusConnection> connection_;
};

// Owns a well-known name on the session bus for the object's lifetime, as a
// running application owns its bundle identifier. The name is held on a
// connection of its own, served by a background thread (so that calls sent
// to the name are answered with an error rather than left to time out), and
// released when the object is destroyed: once the destructor has returned,
// the bus no longer lists the name.
class BusNameOwner {
 public:
  // Nothing when there is no session bus, the name is not a valid bus name,
  // or another connection owns it already (no queueing behind the owner).
  static std::unique_ptr<BusNameOwner> acquire(const std::string& name,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ~BusNameOwner();
  BusNameOwner(const BusNameOwner&) = delete;
  BusNameOwner& operator=(const BusNameOwner&) = delete;

  const std::string& name() const;

  struct State;

 private:
  explicit BusNameOwner(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace lq
