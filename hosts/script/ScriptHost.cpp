// The script host: start, then a script or one dump.
#include "hosts/script/ScriptHost.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iostream>
#include <memory>
#include <streambuf>
#include <string>

#include "hosts/common/ExtensionHost.h"
#include "hosts/common/TerminationSignals.h"
#include "hosts/script/Script.h"
#include "platform/ui/ClassRegistry.h"

namespace lq {

namespace {

// Standard input that reads as ended once a termination signal arrives, even
// while it waits for the next line.
class InterruptibleInput : public std::streambuf {
 public:
  InterruptibleInput(int input, int wake) : input_(input), wake_(wake) {}

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    for (;;) {
      if (TerminationSignals::received() != 0) return traits_type::eof();
      pollfd fds[2] = {{input_, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(fds, wake_ >= 0 ? 2 : 1, -1) < 0) {
        if (errno == EINTR) continue;
        return traits_type::eof();
      }
      if (wake_ >= 0 && (fds[1].revents & POLLIN) != 0) return traits_type::eof();
      ssize_t n = ::read(input_, buffer_, sizeof buffer_);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return traits_type::eof();
      setg(buffer_, buffer_, buffer_ + n);
      return traits_type::to_int_type(*gptr());
    }
  }

 private:
  int input_;
  int wake_;
  char buffer_[4096];
};

}  // namespace

int runScriptHost(const WidgetCommandLine& line) {
  TerminationSignals::install();
  std::string error;
  std::unique_ptr<ExtensionHost> host = ExtensionHost::start(line.host, ClassRegistry::shared(), error);
  if (!host) {
    std::cerr << "lq-widget: " << error << '\n';
    return 1;
  }
  if (line.dumpOnly) {
    std::cout << host->stateJSON(line.pretty) << '\n';
    return 0;
  }

  std::ifstream file;
  InterruptibleInput standardInput(STDIN_FILENO, TerminationSignals::wakeDescriptor());
  std::istream interruptible(&standardInput);
  std::istream* input = &interruptible;
  if (line.script != "-") {
    file.open(line.script);
    if (!file) {
      std::cerr << "lq-widget: cannot read " << line.script << '\n';
      return 1;
    }
    input = &file;
  }
  // A script has no status line to look at (dump shows it): a save that did
  // not reach the store, or an undo refused, is said on standard error at
  // once, and the exit status tells of a save afterwards.
  bool notSaved = false;
  host->status().setListener([&notSaved](const WidgetStatus& status) {
    if (status.kind == WidgetStatus::Kind::NotSaved) notSaved = true;
    if (status.kind == WidgetStatus::Kind::NotSaved || status.kind == WidgetStatus::Kind::NotUndone ||
        status.kind == WidgetStatus::Kind::NotKept)
      std::cerr << "lq-widget: " << status.text << std::endl;
  });
  ScriptOptions options;
  options.pretty = line.pretty;
  // SIGTERM or SIGHUP ends the script as its end would: queued saves finish first.
  options.shouldStop = [] { return TerminationSignals::received() != 0; };
  ScriptResult result = runScript(*input, std::cout, *host, options);
  if (!result.ok) {
    std::cerr << (line.script == "-" ? std::string("script") : line.script) << ":" << result.line << ": "
              << result.message << '\n';
    return 2;
  }
  if (int signal = TerminationSignals::received(); signal != 0) return 128 + signal;
  return notSaved ? 3 : 0;
}

}  // namespace lq
