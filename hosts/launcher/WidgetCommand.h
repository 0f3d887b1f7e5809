// lq-widget's command: parse the command line and start the host it asks for.
#pragma once

namespace lq {

// Starts the widget as the notification panel would and picks how a person
// meets it: a script without a display, the terminal, or a desktop window. The
// desktop host is its own program, which this replaces the process with, so
// that script and terminal runs never load a toolkit. Classes come from
// ClassRegistry::shared(), which the caller fills first. Answers the exit status.
int runWidgetCommand(int argc, char** argv);

}  // namespace lq
