// The command line every widget program takes: which host to start and with
// which bundle and controller. lq-widget parses it to pick a host; the
// desktop host's own program parses it again when lq-widget hands over.
#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "hosts/common/ExtensionHost.h"

namespace lq {

struct WidgetCommandLine {
  enum class Mode { Automatic, Desktop, Terminal, Headless };
  Mode mode = Mode::Automatic;
  HostOptions host;
  std::string script;  // "-" for standard input; empty with --dump or a screen host
  bool dumpOnly = false;
  bool pretty = false;
  // --show: the desktop widget's window with a new transaction's form open,
  // in the widget that runs already or in one that starts for it.
  bool showForm = false;
};

// What parsing asks the program to do instead of starting a host.
struct ShowUsage {};  // --help: print the usage, exit 0
struct BadUsage {
  std::string message;
};  // print it with the usage, exit 64

using ParsedCommandLine = std::variant<WidgetCommandLine, ShowUsage, BadUsage>;

ParsedCommandLine parseWidgetCommandLine(int argc, char** argv);

extern const std::string_view widgetUsage;

// Prints `message` and the usage on standard error; answers 64, bad usage.
int reportBadUsage(const std::string& message);

// Runs a widget program's body and answers its exit status. Nothing in it
// reports through exceptions, but the standard library may (memory): none may
// end the program unexplained, so one is said on standard error, status 1.
int runGuarded(int (*body)(int, char**), int argc, char** argv);

}  // namespace lq
