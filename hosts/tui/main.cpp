// lq-widget-terminal: the terminal host's program. lq-widget hands over to it
// for --tui, so that only a run in a terminal loads ncurses.
#include <iostream>
#include <variant>

#include "hosts/common/CommandLine.h"
#include "hosts/tui/TerminalHost.h"
#include "platform/ui/ClassRegistry.h"
#include "widget/controller/WidgetClasses.h"

namespace {

int runTerminalProgram(int argc, char** argv) {
  lq::ParsedCommandLine parsed = lq::parseWidgetCommandLine(argc, argv);
  if (std::holds_alternative<lq::ShowUsage>(parsed)) {
    std::cout << lq::widgetUsage;
    return 0;
  }
  if (const auto* bad = std::get_if<lq::BadUsage>(&parsed)) return lq::reportBadUsage(bad->message);
  const auto& line = std::get<lq::WidgetCommandLine>(parsed);
  if (line.mode != lq::WidgetCommandLine::Mode::Terminal) {
    return lq::reportBadUsage(
        "the terminal host shows the widget in a terminal; use lq-widget for --gui, --script or --dump");
  }
  lq::registerWidgetClasses(lq::ClassRegistry::shared());
  return lq::runTerminalHost(line.host, argc, argv);
}

}  // namespace

int main(int argc, char** argv) { return lq::runGuarded(runTerminalProgram, argc, argv); }
