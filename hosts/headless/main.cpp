// lq-widget: the headless host. Starts the widget as the notification panel
// would and runs a script of a person's actions against it, without a display.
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

namespace {

// Turns the command line into host and script options, fills the shared class registry, starts one
// host, then either prints its state or feeds it a script. A bad argument ends the run with status
// 64 before anything is registered or started. After that the order matters: the host is handed
// the registry at its start, so the classes go in first. Failures are told on standard error,
// which leaves standard output to the help text, the dump and what the script prints.
constexpr std::string_view usage =
    "Usage: lq-widget [OPTIONS] --script FILE|-\n"
    "       lq-widget [OPTIONS] --dump\n"
    "       lq-widget --help\n"
    "\n"
    "Starts the widget headless, as the notification panel does (viewDidLoad,\n"
    "margins, background update, viewDidAppear), then:\n"
    "  --script FILE   runs the script in FILE, one action per line; '-' reads\n"
    "                  standard input line by line as it arrives\n"
    "  --dump          prints the widget's state as JSON and exits\n"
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

// Answers the status instead of exiting, so that main can return the call itself.
int badUsage(const std::string& message) {
  std::cerr << "lq-widget: " << message << "\n\n" << usage;
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  lq::HostOptions options;
  std::string script;
  bool dumpOnly = false;
  lq::ScriptOptions scriptOptions;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Takes the following argument as the option's value and moves i past it, so the loop does not
    // read it as an option. The text is not looked at, which is how "--script -" gets its "-";
    // false means the option came last.
    auto value = [&](std::string& into) {
      if (i + 1 >= argc) return false;
      into = argv[++i];
      return true;
    };
    // Acts as soon as it is reached: later arguments go unchecked, while a bad one before it has
    // already ended the run.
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
    } else {
      return badUsage("unknown argument '" + std::string(arg) + "'");
    }
  }
  if (script.empty() && !dumpOnly) return badUsage("nothing to do: give --script or --dump");

  lq::ClassRegistry& registry = lq::ClassRegistry::shared();
#if LQ_HAVE_WIDGET_CLASSES
  lq::registerWidgetClasses(registry);
#endif
  lq::registerWidgetStandIns(registry);
  registry.registerController("TestWidgetController", [] { return std::make_unique<lq::TestWidgetController>(); });

  std::string error;
  std::unique_ptr<lq::ExtensionHost> host = lq::ExtensionHost::start(options, registry, error);
  if (!host) {
    std::cerr << "lq-widget: " << error << '\n';
    return 1;
  }
  // Wins over --script when both are given; the script is then not even opened.
  if (dumpOnly) {
    std::cout << host->stateJSON(scriptOptions.pretty) << '\n';
    return 0;
  }

  // Declared outside the branch because input may point at it for as long as the script runs.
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
  lq::ScriptResult result = lq::runScript(*input, std::cout, *host, scriptOptions);
  if (!result.ok) {
    // Gives "demo.txt:3: missing text" for a fault on the third line of demo.txt.
    std::cerr << (script == "-" ? std::string("script") : script) << ":" << result.line << ": " << result.message << '\n';
    return 2;
  }
  return 0;
}
