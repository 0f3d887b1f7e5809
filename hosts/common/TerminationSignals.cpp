// Implements the termination signals: a flag and a self-pipe, nothing else in the handler.
#include "hosts/common/TerminationSignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>

namespace lq::TerminationSignals {

namespace {

volatile std::sig_atomic_t receivedSignal = 0;
int wakePipe[2] = {-1, -1};

extern "C" void noteSignal(int signal) {
  const int saved = errno;
  if (receivedSignal == 0) receivedSignal = signal;
  if (wakePipe[1] >= 0) {
    char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(wakePipe[1], &byte, 1);
  }
  errno = saved;
}

}  // namespace

void install() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (::pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // Restarted: the store's and the bus's calls go on; the loops watch the pipe.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP}) ::sigaction(signal, &action, nullptr);
  });
}

int received() { return receivedSignal; }

int wakeDescriptor() { return wakePipe[0]; }

}  // namespace lq::TerminationSignals
