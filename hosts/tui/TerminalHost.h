// The terminal host: the widget in any terminal, drawn with ncurses and driven
// by the keyboard (and the mouse where the terminal reports it).
#pragma once

#include "hosts/common/ExtensionHost.h"

namespace lq {

// Starts the widget as the notification panel would and runs it on standard
// input and output until the person quits (Ctrl-C, or q on the collapsed
// widget). The controller and control classes come from
// ClassRegistry::shared(), which the caller fills first. `argc`/`argv` are
// the program's own; the terminal host takes no options of its own from them.
// Answers the exit status: 0 after quitting (queued saves have finished by
// then), 1 when the widget could not start or the terminal could not be used;
// the reason goes to standard error.
int runTerminalHost(const HostOptions& options, int argc, char** argv);

}  // namespace lq
