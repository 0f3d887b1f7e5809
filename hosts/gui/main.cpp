// lq-widget-desktop: the desktop host's program. lq-widget hands over to it
// for a window, so that only a run with a window loads the toolkit.
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <variant>

#include "hosts/common/CommandLine.h"
#include "hosts/gui/DesktopHost.h"
#include "platform/ui/ClassRegistry.h"
#include "widget/controller/WidgetClasses.h"

namespace {

int runDesktopProgram(int argc, char** argv) {
  // lq-widget's question before it hands over: can a window be shown here?
  if (argc == 2 && std::string_view(argv[1]) == "--probe-display") return lq::desktopDisplayAvailable() ? 0 : 1;

  lq::ParsedCommandLine parsed = lq::parseWidgetCommandLine(argc, argv);
  if (std::holds_alternative<lq::ShowUsage>(parsed)) {
    std::cout << lq::widgetUsage;
    return 0;
  }
  if (const auto* bad = std::get_if<lq::BadUsage>(&parsed)) return lq::reportBadUsage(bad->message);
  const auto& line = std::get<lq::WidgetCommandLine>(parsed);
  using Mode = lq::WidgetCommandLine::Mode;
  if (line.mode != Mode::Desktop && line.mode != Mode::Automatic) {
    return lq::reportBadUsage("the desktop host shows a window; use lq-widget for --tui, --script or --dump");
  }
  if (!lq::desktopDisplayAvailable()) {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    std::cerr << "lq-widget: no display can be opened (DISPLAY=" << (display != nullptr ? display : "")
              << ", WAYLAND_DISPLAY=" << (wayland != nullptr ? wayland : "")
              << "); use --tui in a terminal or --script without one\n";
    return 1;
  }
  lq::registerWidgetClasses(lq::ClassRegistry::shared());
  return lq::runDesktopHost(line.host, line.showForm, argc, argv);
}

}  // namespace

int main(int argc, char** argv) { return lq::runGuarded(runDesktopProgram, argc, argv); }
