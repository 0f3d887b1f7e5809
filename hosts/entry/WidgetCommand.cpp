// lq-widget: starts the widget as the notification panel would, and picks how
// a person meets it: a script without a display, a Qt window, or the terminal.
#include <unistd.h>

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "hosts/headless/ExtensionHost.h"
#include "hosts/headless/Script.h"
#include "hosts/headless/TestWidgetController.h"
#include "platform/ui/ClassRegistry.h"

#if LQ_HAVE_WIDGET_CLASSES
#include "hosts/headless/WidgetClasses.h"
#endif
#if LQ_HAVE_GUI
#include "hosts/gui/DesktopHost.h"
#endif
#if LQ_HAVE_TUI
#include "hosts/tui/TerminalHost.h"
#endif

namespace {

// One text serves two outcomes: --help prints it to standard output and returns 0, while badUsage
// prints it to standard error after the reason. A new option needs a line here as well as a branch
// in main's argument loop.
constexpr std::string_view usage =
    "Usage: lq-widget [OPTIONS] [--gui | --tui]\n"
    "       lq-widget [OPTIONS] --script FILE|-\n"
    "       lq-widget [OPTIONS] --dump\n"
    "       lq-widget --help\n"
    "\n"
    "Starts the widget as the notification panel does (viewDidLoad, margins,\n"
    "background update, viewDidAppear), then:\n"
    "  --gui           shows it in a desktop window\n"
    "  --tui           shows it in the terminal\n"
    "  --script FILE   runs the script in FILE headless, one action per line;\n"
    "                  '-' reads standard input line by line as it arrives\n"
    "  --dump          prints the widget's state as JSON and exits\n"
    "With none of these: a desktop window when a display can be opened, else the\n"
    "terminal when standard input and output are one.\n"
    "\n"
    "Options:\n"
    "  --controller CLASS  creates CLASS instead of the bundle's principal class\n"
    "                      (TestWidgetController is always available)\n"
    "  --bundle ID         loads the bundle ID instead of the widget's own\n"
    "  --pretty            indents the JSON that dump prints\n"
    "\n"
    "Commands: open, click, focus, type, paste, key, segment, popup, open-list,\n"
    "close-list, choose, candidate, date, appear, wait, dump, echo (docs/script.md).\n"
    "Resources come from $LQ_RESOURCE_DIR, <bin>/../share/lqtoday, or the build tree.\n"
    "Exit status: 0 done, 1 the widget could not start, 2 a script line failed, 64 bad usage.\n";

// Returns the exit status instead of exiting, so main can write `return badUsage(...)`. Everything
// goes to standard error, which keeps standard output free for JSON and script output.
int badUsage(const std::string& message) {
  std::cerr << "lq-widget: " << message << "\n\n" << usage;
  return 64;
}

// Automatic has two meanings: before automaticMode() runs, no host was asked for; as its result,
// no screen host can run here.
enum class Mode { Automatic, Desktop, Terminal, Headless };

#if LQ_HAVE_GUI
// These constants let main test for a host in ordinary code. The calls into a host still need #if,
// because its header is included only when it was built.
constexpr bool hasDesktopHost = true;
#else
constexpr bool hasDesktopHost = false;
#endif
#if LQ_HAVE_TUI
constexpr bool hasTerminalHost = true;
#else
constexpr bool hasTerminalHost = false;
#endif

// The screen host to use when none was asked for, if any can run here.
Mode automaticMode() {
#if LQ_HAVE_GUI
  // The display is tried before the terminal, so a shell inside a desktop session gets the window
  // unless --tui is given.
  if (lq::desktopDisplayAvailable()) return Mode::Desktop;
#endif
  // Both ends must be a terminal: with `lq-widget | cat` standard output is a pipe, so the
  // terminal host is not picked.
  if (hasTerminalHost && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) return Mode::Terminal;
  return Mode::Automatic;
}

}  // namespace

int main(int argc, char** argv) {
  lq::HostOptions options;
  std::string script;
  bool dumpOnly = false;
  Mode mode = Mode::Automatic;
  lq::ScriptOptions scriptOptions;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Takes the next argument as the option's value and advances the loop's own `i`, so the loop
    // does not read it again as an option. The value is not inspected: `--script --pretty` names a
    // file called "--pretty". False means the option came last.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    if (arg == "--help" || arg == "-h") {
      std::cout << usage;
      return 0;
    }
    if (arg == "--script") {
      if (!value(script)) return badUsage("--script needs a file name or '-'");
    } else if (arg == "--controller") {
      if (!value(options.controllerClass)) return badUsage("--controller needs a class name");
    } else if (arg == "--bundle") {
      if (!value(options.bundleIdentifier)) return badUsage("--bundle needs a bundle identifier");
    } else if (arg == "--pretty") {
      scriptOptions.pretty = true;
    } else if (arg == "--dump") {
      dumpOnly = true;
    } else if (arg == "--gui") {
      mode = Mode::Desktop;
    } else if (arg == "--tui") {
      mode = Mode::Terminal;
    } else {
      return badUsage("unknown argument '" + std::string(arg) + "'");
    }
  }
  if (!script.empty() || dumpOnly) {
    // Here mode differs from Automatic only if --gui or --tui was given; of those two, the later
    // one wins.
    if (mode != Mode::Automatic) return badUsage("--gui and --tui do not go with --script or --dump");
    mode = Mode::Headless;
  }
  // A host asked for by name is never replaced by another: its absence ends the run with 1.
  if (mode == Mode::Desktop && !hasDesktopHost) {
    std::cerr << "lq-widget: this build has no desktop host (Qt 6 was not found when it was built)\n";
    return 1;
  }
  if (mode == Mode::Terminal && !hasTerminalHost) {
    std::cerr << "lq-widget: this build has no terminal host\n";
    return 1;
  }
  if (mode == Mode::Automatic) mode = automaticMode();
  if (mode == Mode::Automatic) return badUsage("no display and no terminal: give --script or --dump");

  lq::ClassRegistry& registry = lq::ClassRegistry::shared();
#if LQ_HAVE_WIDGET_CLASSES
  lq::registerWidgetClasses(registry);
#endif
  lq::registerWidgetStandIns(registry);
  // Registered in every build, so `--controller TestWidgetController` does not depend on
  // LQ_HAVE_WIDGET_CLASSES. The registry gets a factory, not an instance.
  registry.registerController("TestWidgetController", [] { return std::make_unique<lq::TestWidgetController>(); });

#if LQ_HAVE_GUI
  // Each screen host's result becomes the exit status. Since modes without a built host were
  // turned away above, only Headless gets past these two returns.
  if (mode == Mode::Desktop) return lq::runDesktopHost(options, argc, argv);
#endif
#if LQ_HAVE_TUI
  if (mode == Mode::Terminal) return lq::runTerminalHost(options, argc, argv);
#endif

  std::string error;
  std::unique_ptr<lq::ExtensionHost> host = lq::ExtensionHost::start(options, registry, error);
  if (!host) {
    std::cerr << "lq-widget: " << error << '\n';
    return 1;
  }
  // Tested before any script is opened: given both --dump and --script, the state is printed and
  // the script does not run.
  if (dumpOnly) {
    std::cout << host->stateJSON(scriptOptions.pretty) << '\n';
    return 0;
  }

  // Declared outside the `if` because `input` may point to it until runScript returns.
  std::ifstream file;
  std::istream* input = &std::cin;
  if (script != "-") {
    file.open(script);
    if (!file) {
      std::cerr << "lq-widget: cannot read " << script << '\n';
      return 1;
    }
    input = &file;
  }
  // A script has no status line: a save that did not reach the store is said
  // on standard error at once, and the exit status tells it afterwards.
  bool notSaved = false;
  // Set before the script runs so that reports from its first line on are caught. notSaved is only
  // ever raised: a later successful save does not clear it.
  host->controller().setStatusHandler([&notSaved](const lq::WidgetStatus& status) {
    if (status.kind == lq::WidgetStatus::Kind::NotSaved) notSaved = true;
    std::cerr << "lq-widget: " << status.text << std::endl;
  });
  lq::ScriptResult result = lq::runScript(*input, std::cout, *host, scriptOptions);
  if (!result.ok) {
    // Gives the place as name:line, for example `form.txt:12: ...`, or `script:12: ...` when the
    // lines came from standard input.
    std::cerr << (script == "-" ? std::string("script") : script) << ":" << result.line << ": " << result.message
              << '\n';
    // A failed line takes precedence: the status is 2 even if a save was also lost, and 3 is
    // returned only when every line ran.
    return 2;
  }
  return notSaved ? 3 : 0;
}
