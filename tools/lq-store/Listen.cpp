// Implements lq-store listen: a poll loop over the notification observer and
// a signal descriptor, optionally owning the main application's bus name.
#include "tools/lq-store/Listen.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <memory>

#include "lq/Identifiers.h"
#include "platform/system/DistributedNotificationCenter.h"
#include "platform/system/Workspace.h"

namespace lq::tool {

namespace {

// SIGINT and SIGTERM as a readable descriptor, so that stopping is an
// ordinary event of the loop and the bus name is released on the way out.
class SignalDescriptor {
 public:
  SignalDescriptor() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    if (sigprocmask(SIG_BLOCK, &signals, &previous_) == 0) fd_ = signalfd(-1, &signals, SFD_CLOEXEC);
  }
  ~SignalDescriptor() {
    if (fd_ >= 0) close(fd_);
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
  }
  SignalDescriptor(const SignalDescriptor&) = delete;
  SignalDescriptor& operator=(const SignalDescriptor&) = delete;
  int fd() const { return fd_; }
  // Takes the pending signal, so that unblocking it on the way out does not
  // deliver it after all.
  void consume() {
    signalfd_siginfo info;
    [[maybe_unused]] auto ignored = read(fd_, &info, sizeof info);
  }

 private:
  int fd_ = -1;
  sigset_t previous_{};
};

}  // namespace

Outcome listen(const ListenOptions& options) {
  SignalDescriptor signals;
  std::size_t received = 0;
  auto observer = DistributedNotificationObserver::observe([&](const DistributedNotification& notification) {
    if (options.count && received >= *options.count) return;  // more arrived in the same batch
    ++received;
    std::cout << printable(notification.name) << '\t' << printable(notification.object) << std::endl;
  });
  if (!observer) return Outcome::failure("no session bus to listen on");

  std::unique_ptr<BusNameOwner> mainApp;
  if (options.asMainApp) {
    mainApp = BusNameOwner::acquire(MainAppBundleIdentifier);
    if (!mainApp)
      return Outcome::failure(std::string("cannot own ") + MainAppBundleIdentifier +
                              " on the session bus: another process owns it (is the main application running?)");
  }
  std::cerr << "lq-store: listening" << (mainApp ? std::string(" as ") + MainAppBundleIdentifier : "") << std::endl;

  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> deadline;
  if (options.timeout) deadline = Clock::now() + *options.timeout;
  auto done = [&] { return options.count && received >= *options.count; };
  for (;;) {
    // Messages may already sit in the connection's buffer, where poll cannot see them.
    if (!observer->waitFor(std::chrono::milliseconds(0)).connected)
      return Outcome::failure("lost the session bus connection");
    if (done()) break;
    int wait = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) break;
      wait = static_cast<int>(std::min<long long>(left, 60'000));
    }
    pollfd fds[2] = {{observer->fileDescriptor(), POLLIN, 0}, {signals.fd(), POLLIN, 0}};
    int ready = poll(fds, 2, wait);
    if (ready < 0 && errno != EINTR) return Outcome::failure("cannot wait for notifications");
    if (fds[1].revents & POLLIN) {
      signals.consume();
      return Outcome::success();
    }
  }
  if (options.count && !done())
    return Outcome::failure("heard " + std::to_string(received) + " of " + std::to_string(*options.count) +
                            " notifications before the timeout");
  return Outcome::success();
}

}  // namespace lq::tool
