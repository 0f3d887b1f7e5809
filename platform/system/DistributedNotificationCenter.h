// Notifications between processes of the same desktop session, carried as
// broadcast signals on the D-Bus session bus (docs/bus.md).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

namespace detail {
class KeptBusConnection;
}

// The D-Bus names under which notifications travel, derived from a product
// identifier so that two products on one bus do not hear each other.
struct NotificationBusNames {
  std::string objectPath;  // "/org/example/LQToday/DistributedNotifications"
  std::string interface;   // "org.example.LQToday.DistributedNotification"
  static constexpr const char* Member = "Post";
  static constexpr const char* Signature = "ss";  // notification name, object

  // Each dot-separated element of `productIdentifier` becomes a valid D-Bus
  // element: characters other than ASCII letters, digits and "_" turn into
  // "_", an element that starts with a digit gets a leading "_", empty
  // elements are dropped. An identifier with nothing left, or one whose names
  // would be too long for D-Bus, falls back to the product base "lq".
  static NotificationBusNames forProduct(std::string_view productIdentifier);
  // For lq::ProductBaseIdentifier.
  static const NotificationBusNames& standard();
};

struct DistributedNotification {
  std::string name;
  std::string object;
  std::string sender;  // the poster's unique bus name (":1.42"); who posted is not authenticated further
};

// Posts notifications. Thread-safe. Every post is bounded by PostBudget in
// total: connecting, the daemon's greeting and writing the signal; nothing
// waits for a reply. With no session bus, or a bus that does not answer in
// time, a post silently does nothing. A connection that has died since the
// last post is dropped and a new one made, once, within the same budget.
class DistributedNotificationCenter {
 public:
  static constexpr std::chrono::milliseconds PostBudget{500};

  static DistributedNotificationCenter& defaultCenter();
  DistributedNotificationCenter();  // tests make their own to use another bus
  ~DistributedNotificationCenter();
  DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
  DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

  // The object is any string; there is no user information on this platform,
  // so only null is accepted. Delivery is always immediate, whatever
  // `deliverImmediately` says. Answers whether the signal was written to the
  // bus (callers may ignore it: nobody needs to be listening).
  bool postNotificationName_object_userInfo_deliverImmediately(std::string_view name, std::string_view object,
                                                               std::nullptr_t userInfo, bool deliverImmediately);
  bool postNotificationName_object(std::string_view name, std::string_view object);

 private:
  explicit DistributedNotificationCenter(std::shared_ptr<detail::KeptBusConnection> connection);
  std::shared_ptr<detail::KeptBusConnection> connection_;
};

// Receives notifications on the calling thread. One observer owns one bus
// connection; use it from one thread at a time, except stop().
class DistributedNotificationObserver {
 public:
  using Handler = std::function<void(const DistributedNotification&)>;

  // Connects and subscribes, waiting up to `timeout` for the daemon to
  // confirm the subscription, so that anything posted after this returns is
  // received. `nameFilter` empty means every notification. Nothing when there
  // is no session bus or it did not answer in time.
  static std::unique_ptr<DistributedNotificationObserver> observe(
      Handler handler, std::string nameFilter = {}, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  ~DistributedNotificationObserver();
  DistributedNotificationObserver(const DistributedNotificationObserver&) = delete;
  DistributedNotificationObserver& operator=(const DistributedNotificationObserver&) = delete;

  struct WaitResult {
    std::size_t delivered = 0;  // handler calls made by this wait
    bool connected = true;      // false once the bus connection is lost; later waits return at once
    bool stopped = false;       // stop() was called
  };
  // Waits until at least one notification has been handed to the handler
  // (then also delivers whatever else has already arrived), the timeout
  // passes, stop() is called or the connection is lost. A zero timeout only
  // delivers what is already there, for a poll loop on fileDescriptor().
  // The handler runs on this thread, inside this call, and must not throw.
  WaitResult waitFor(std::chrono::milliseconds timeout);

  // Any thread: makes a running waitFor, and every later one, return at once.
  void stop();

  // The bus socket, readable when something may have arrived; -1 when lost.
  int fileDescriptor() const;

  struct State;

 private:
  explicit DistributedNotificationObserver(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace lq
