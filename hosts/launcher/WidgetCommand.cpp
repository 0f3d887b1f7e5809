// lq-widget's command: picks the host and hands over to the desktop program.
#include "hosts/launcher/WidgetCommand.h"

#include <fcntl.h>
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
#include "hosts/common/DisplayEnvironment.h"
#include "hosts/script/ScriptHost.h"
#include "hosts/tui/TerminalHost.h"

namespace lq {

namespace {

// The desktop host's program: beside this one in a build tree, under
// libexec once installed. Nothing when this build has none.
std::optional<std::string> desktopProgram() {
  std::error_code error;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  const std::filesystem::path candidates[] = {
      self.parent_path() / "lq-widget-desktop",
      self.parent_path().parent_path() / "libexec" / "lqtoday" / "lq-widget-desktop",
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

// Replaces this process with the desktop program, given the same arguments.
int handOverToDesktop(const std::string& program, int argc, char** argv, bool addGui) {
  std::vector<char*> arguments;
  arguments.push_back(const_cast<char*>(program.c_str()));
  for (int i = 1; i < argc; ++i) arguments.push_back(argv[i]);
  std::string gui = "--gui";
  if (addGui) arguments.push_back(gui.data());
  arguments.push_back(nullptr);
  execv(program.c_str(), arguments.data());
  std::cerr << "lq-widget: cannot start the desktop host " << program << ": " << std::strerror(errno) << '\n';
  return 1;
}

}  // namespace

int runWidgetCommand(int argc, char** argv) {
  ParsedCommandLine parsed = parseWidgetCommandLine(argc, argv);
  if (std::holds_alternative<ShowUsage>(parsed)) {
    std::cout << widgetUsage;
    return 0;
  }
  if (const auto* bad = std::get_if<BadUsage>(&parsed)) return reportBadUsage(bad->message);
  const auto& line = std::get<WidgetCommandLine>(parsed);

  using Mode = WidgetCommandLine::Mode;
  std::optional<std::string> desktop = desktopProgram();
  if (line.mode == Mode::Desktop) {
    if (!desktop) {
      std::cerr << "lq-widget: this build has no desktop host (Qt 6 was not found when it was built)\n";
      return 1;
    }
    return handOverToDesktop(*desktop, argc, argv, false);
  }
  Mode mode = line.mode;
  if (mode == Mode::Automatic) {
    if (desktop && desktopDisplayAvailable(*desktop)) return handOverToDesktop(*desktop, argc, argv, true);
    if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) mode = Mode::Terminal;
  }
  if (mode == Mode::Terminal) return runTerminalHost(line.host, argc, argv);
  if (mode == Mode::Headless) return runScriptHost(line);
  return reportBadUsage("no display and no terminal: give --script or --dump");
}

}  // namespace lq
