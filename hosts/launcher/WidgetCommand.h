// lq-widget's command: parse the command line and start the host it asks for.
#pragma once

namespace lq {

// Starts the widget as the notification panel would and picks how a person
// meets it: a script without a display, the terminal, or a desktop window.
// The script host runs in this process; the terminal and desktop hosts are
// programs of their own, which this replaces the process with, so that a
// script run loads no toolkit, terminal or font library. Classes come from
// ClassRegistry::shared(), which the caller fills first. Answers the exit status.
int runWidgetCommand(int argc, char** argv);

}  // namespace lq
