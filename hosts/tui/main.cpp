// lq-widget-tui: the widget in the terminal, without the headless and desktop modes.
#include <iostream>
#include <string>
#include <string_view>

#include "hosts/headless/TestWidgetController.h"
#include "hosts/tui/TerminalHost.h"
#include "platform/ui/ClassRegistry.h"

#if LQ_HAVE_WIDGET_CLASSES
#include "hosts/headless/WidgetClasses.h"
#endif

// Turns the command line into host options, fills the process-wide class registry, and then gives
// control to the terminal host, whose return value becomes the exit status. Help and bad arguments
// return before anything is registered or drawn.
int main(int argc, char** argv) {
  lq::HostOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // An option needs a following argument as its value, which `++i` consumes. A final `--bundle`
    // with nothing after it therefore falls through to the unknown-argument branch and ends with
    // 64. A repeated option overwrites the earlier value.
    if ((arg == "--controller" || arg == "--bundle") && i + 1 < argc) {
      (arg == "--controller" ? options.controllerClass : options.bundleIdentifier) = argv[++i];
    } else if (arg == "--help" || arg == "-h") {
      std::cout << "Usage: lq-widget-tui [--controller CLASS] [--bundle ID]\n"
                   "Shows the widget in this terminal. Keys: Tab and Shift-Tab move, Return and Space press,\n"
                   "Alt-Down or F4 opens a list, Alt-1..9 takes a suggestion, Escape cancels the form,\n"
                   "q (collapsed) or Ctrl-C quits.\n";
      return 0;
    } else {
      std::cerr << "lq-widget-tui: unknown argument '" << arg << "'\n";
      return 64;
    }
  }
  lq::ClassRegistry& registry = lq::ClassRegistry::shared();
#if LQ_HAVE_WIDGET_CLASSES
  lq::registerWidgetClasses(registry);
#endif
  lq::registerWidgetStandIns(registry);
  registry.registerController("TestWidgetController", [] { return std::make_unique<lq::TestWidgetController>(); });
  return lq::runTerminalHost(options, argc, argv);
}
