// Implements the deadline-bounded session-bus connection over sd-bus.
#include "platform/system/SessionBus.h"
#include "platform/system/SystemdBus.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace lq::detail {

void BusConnection::Release::operator()(sd_bus* bus) const {
  // Closing without a flush: a flush waits without a bound, and the callers
  // have already flushed what they meant to send within their deadline.
  sd().sd_bus_close_unref(bus);
}

std::uint64_t microsecondsUntil(BusClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - BusClock::now()).count();
  return left > 0 ? static_cast<std::uint64_t>(left) : 1;
}

std::optional<BusConnection> BusConnection::open(BusClock::time_point deadline) {
  sd_bus* raw = nullptr;
  // The connect itself does not block: sd-bus uses non-blocking sockets and
  // the authentication and Hello exchange happen in processPending below.
  if (systemdBus() == nullptr || sd().sd_bus_open_user(&raw) < 0 || raw == nullptr) return std::nullopt;
  BusConnection connection(raw);
  if (!connection.runUntil(deadline, [&] { return sd().sd_bus_is_ready(raw) > 0; })) return std::nullopt;
  return connection;
}

int BusConnection::fileDescriptor() const { return sd().sd_bus_get_fd(bus_.get()); }

bool BusConnection::processPending() {
  for (;;) {
    int r = sd().sd_bus_process(bus_.get(), nullptr);
    if (r < 0) return false;
    if (r == 0) return sd().sd_bus_is_open(bus_.get()) > 0;
  }
}

bool BusConnection::waitOnce(BusClock::time_point deadline) {
  if (BusClock::now() >= deadline) return false;
  int r = sd().sd_bus_wait(bus_.get(), microsecondsUntil(deadline));
  return r >= 0 || r == -EINTR;
}

bool BusConnection::flush(BusClock::time_point deadline) {
  return runUntil(deadline, [&] {
    std::uint64_t queued = 1;
    return sd().sd_bus_get_n_queued_write(bus_.get(), &queued) >= 0 && queued == 0;
  });
}

bool BusConnection::waitForEvents(BusClock::time_point deadline, const BusWakeup& wakeup) {
  sd_bus* bus = bus_.get();
  int events = sd().sd_bus_get_events(bus);
  if (events < 0) return false;
  auto waitMicroseconds = microsecondsUntil(deadline);
  std::uint64_t busTimeout = 0;
  if (sd().sd_bus_get_timeout(bus, &busTimeout) >= 0 && busTimeout != UINT64_MAX) {
    // sd-bus answers an absolute CLOCK_MONOTONIC time in microseconds.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t nowMicroseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000000u + now.tv_nsec / 1000;
    waitMicroseconds = std::min(waitMicroseconds, busTimeout > nowMicroseconds ? busTimeout - nowMicroseconds : 0);
  }
  pollfd fds[2] = {{fileDescriptor(), static_cast<short>(events), 0}, {wakeup.fileDescriptor(), POLLIN, 0}};
  int pollTimeout = static_cast<int>(std::min<std::uint64_t>((waitMicroseconds + 999) / 1000, 60000));
  return poll(fds, 2, pollTimeout) >= 0 || errno == EINTR;
}

// --- Waking a watcher

BusWakeup::BusWakeup() : fd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

BusWakeup::~BusWakeup() {
  if (fd_ >= 0) close(fd_);
}

void BusWakeup::wake() {
  std::uint64_t one = 1;
  [[maybe_unused]] auto written = write(fd_, &one, sizeof one);
}

// --- A kept connection

const std::shared_ptr<KeptBusConnection>& KeptBusConnection::shared() {
  static const std::shared_ptr<KeptBusConnection> connection = std::make_shared<KeptBusConnection>();
  return connection;
}

bool KeptBusConnection::call(BusClock::time_point deadline, const std::function<bool(BusConnection&)>& attempt) {
  std::lock_guard lock(mutex_);
  for (int tries = 0; tries < 2; ++tries) {
    bool fresh = false;
    if (!connection_) {
      connection_ = BusConnection::open(deadline);
      if (!connection_) return false;
      fresh = true;
    }
    // Handling what arrived first notices a daemon that went away.
    if (connection_->processPending() && attempt(*connection_)) return true;
    connection_.reset();
    if (fresh) return false;
  }
  return false;
}

void KeptBusConnection::prepare(BusClock::time_point deadline) {
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  // A kept connection that died is noticed and replaced by the next call.
  if (!connection_) connection_ = BusConnection::open(deadline);
}

}  // namespace lq::detail
