// Implements the deadline-bounded session-bus connection over sd-bus.
#include "platform/system/SessionBus.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>

namespace lq::detail {

void BusConnection::Release::operator()(sd_bus* bus) const {
  // Closing without a flush: a flush waits without a bound, and the callers
  // have already flushed what they meant to send within their deadline.
  sd_bus_close_unref(bus);
}

std::uint64_t microsecondsUntil(BusClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - BusClock::now()).count();
  return left > 0 ? static_cast<std::uint64_t>(left) : 1;
}

std::optional<BusConnection> BusConnection::open(BusClock::time_point deadline) {
  sd_bus* raw = nullptr;
  // The connect itself does not block: sd-bus uses non-blocking sockets and
  // the authentication and Hello exchange happen in processPending below.
  if (sd_bus_open_user(&raw) < 0 || raw == nullptr) return std::nullopt;
  BusConnection connection(raw);
  if (!connection.runUntil(deadline, [&] { return sd_bus_is_ready(raw) > 0; })) return std::nullopt;
  return connection;
}

int BusConnection::fileDescriptor() const { return sd_bus_get_fd(bus_.get()); }

bool BusConnection::processPending() {
  for (;;) {
    int r = sd_bus_process(bus_.get(), nullptr);
    if (r < 0) return false;
    if (r == 0) return sd_bus_is_open(bus_.get()) > 0;
  }
}

bool BusConnection::waitOnce(BusClock::time_point deadline) {
  if (BusClock::now() >= deadline) return false;
  int r = sd_bus_wait(bus_.get(), microsecondsUntil(deadline));
  return r >= 0 || r == -EINTR;
}

bool BusConnection::flush(BusClock::time_point deadline) {
  return runUntil(deadline, [&] {
    std::uint64_t queued = 1;
    return sd_bus_get_n_queued_write(bus_.get(), &queued) >= 0 && queued == 0;
  });
}

}  // namespace lq::detail
