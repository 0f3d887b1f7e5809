// lq-widget's command: picks the host and hands over to the desktop or the
// terminal program.
#include "hosts/launcher/WidgetCommand.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/CommandLine.h"
#include "hosts/common/DesktopWidgetBus.h"
#include "hosts/common/DisplayEnvironment.h"
#include "hosts/script/AddCommand.h"
#include "hosts/script/ScriptHost.h"

namespace lq {

namespace {

// A host's program (lq-widget-desktop, lq-widget-terminal): beside this one
// in a build tree, under libexec once installed. Nothing when this build has
// none.
std::optional<std::string> hostProgram(const char* name) {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const std::filesystem::path candidates[] = {
      self.parent_path() / name,
      self.parent_path().parent_path() / "libexec" / "lqtoday" / name,
  };
  for (const auto& candidate : candidates) {
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// Whether the desktop program can open the display; asked of a child, since
// only the toolkit can tell and a display it cannot open ends its process.
// The child is not started when nothing names a display, so that a terminal
// or script run loads no toolkit; the rule is the desktop program's own.
bool desktopDisplayAvailable(const std::string& program) {
  return displayProbeSucceeds(
      [](const void* context) {
        const auto* path = static_cast<const std::string*>(context);
        execl(path->c_str(), path->c_str(), "--probe-display", static_cast<char*>(nullptr));
        _exit(127);
      },
      &program);
}

// Replaces this process with a host's program, given the same arguments and
// `mode` (--gui, --tui) when the command line named none.
int handOver(const std::string& program, int argc, char** argv, const char* mode) {
  std::vector<char*> arguments;
  arguments.push_back(const_cast<char*>(program.c_str()));
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  if (mode != nullptr) arguments.push_back(const_cast<char*>(mode));
  arguments.push_back(nullptr);
  execv(program.c_str(), arguments.data());
  std::cerr << "lq-widget: cannot start the host " << program << ": " << std::strerror(errno) << '\n';
  return 1;
}

// A desktop widget that runs already is shown (with its form for --show)
// instead of a second one: the exit status once it answered or refused;
// nothing when none runs, so that this launch starts one as it would have.
// Only the bus is asked, so a launch that finds the widget loads no toolkit.
std::optional<int> showRunningWidget(const WidgetCommandLine& line) {
  std::optional<ApplicationBusNames> names = desktopWidgetBusNames(line.host);
  if (!names) return std::nullopt;
  ActivationOutcome outcome = activateRunningApplication(*names, line.showForm ? NewTransactionAction : "");
  switch (outcome.kind) {
    case ActivationOutcome::Kind::Activated:
      return 0;
    case ActivationOutcome::Kind::NotRunning:
      return std::nullopt;
    case ActivationOutcome::Kind::Failed:
      break;
  }
  std::cerr << "lq-widget: the running widget " << names->busName << " did not show: " << outcome.message << '\n';
  return 1;
}

// A script run has two short-lived threads (the bus question, the save), each
// of which would otherwise get a malloc arena of its own, mapped, set up and
// torn down again: 0.3 ms of CPU time of a whole entry's 6.3 ms (perf stat).
// They share the main one. Not so for add and undo: their threads open the
// store and connect to the bus while the main thread loads the form, and on
// one arena the three would wait for each other's allocations (0.5 ms more
// of a whole one-line entry, docs/performance.md).
void shareOneAllocatorArena() { mallopt(M_ARENA_MAX, 1); }

}  // namespace

int runWidgetCommand(int argc, char** argv) {
  // One transaction from the command line, headless here like a script.
  if (argc >= 2 && (std::string_view(argv[1]) == "add" || std::string_view(argv[1]) == "undo")) {
    std::vector<std::string> words(argv + 2, argv + argc);
    return std::string_view(argv[1]) == "add" ? runAddCommand(words) : runUndoCommand(words);
  }
  ParsedCommandLine parsed = parseWidgetCommandLine(argc, argv);
  if (std::holds_alternative<ShowUsage>(parsed)) {
    std::cout << widgetUsage;
    return 0;
  }
  if (const auto* bad = std::get_if<BadUsage>(&parsed)) return reportBadUsage(bad->message);
  const auto& line = std::get<WidgetCommandLine>(parsed);

  using Mode = WidgetCommandLine::Mode;
  // A script looks for no other program: it runs here.
  if (line.mode == Mode::Headless) {
    shareOneAllocatorArena();
    return runScriptHost(line);
  }
  // A window is asked for, or would be picked: the session's widget is shown
  // if it runs. The terminal never asks: its run is a widget of its own.
  if (line.mode == Mode::Desktop || (line.mode == Mode::Automatic && environmentNamesDisplay())) {
    if (std::optional<int> status = showRunningWidget(line)) return *status;
  }
  if (line.mode == Mode::Desktop) {
    std::optional<std::string> desktop = hostProgram("lq-widget-desktop");
    if (!desktop) {
      std::cerr << "lq-widget: this build has no desktop host (Qt 6 was not found when it was built)\n";
      return 1;
    }
    return handOver(*desktop, argc, argv, nullptr);
  }
  const char* namedMode = nullptr;
  if (line.mode == Mode::Automatic) {
    std::optional<std::string> desktop = hostProgram("lq-widget-desktop");
    if (desktop && desktopDisplayAvailable(*desktop)) return handOver(*desktop, argc, argv, "--gui");
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
      return reportBadUsage("no display and no terminal: give --script or --dump");
    namedMode = "--tui";
  }
  std::optional<std::string> terminal = hostProgram("lq-widget-terminal");
  if (!terminal) {
    std::cerr << "lq-widget: the terminal host lq-widget-terminal is missing beside this program and in "
                 "../libexec/lqtoday\n";
    return 1;
  }
  return handOver(*terminal, argc, argv, namedMode);
}

}  // namespace lq
