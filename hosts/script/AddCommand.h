// lq-widget add and lq-widget undo: one transaction entered from one command
// line into the widget without a screen, and the last one taken back
// (docs/add.md).
#pragma once

#include <string>
#include <vector>

namespace lq {

// Starts the widget headless (classes from ClassRegistry::shared()), opens the
// form, enters the words of `arguments` (those after "add") into it as a
// person would, and presses Done. Prints "Saved: …" on standard output, or
// why not on standard error. Answers the exit status: 0 saved, 1 the widget
// could not start, 2 the entry was refused (nothing saved), 3 the save did
// not reach the store (the entry is kept), 64 a malformed command line.
int runAddCommand(const std::vector<std::string>& arguments);

// Takes back the entry the last `add` saved, within the status line's ten
// seconds and under its checks. Prints "Undone: …" or "Not undone: …".
// Answers 0 undone, 1 the widget could not start, 2 not undone, 64 a
// malformed command line.
int runUndoCommand(const std::vector<std::string>& arguments);

}  // namespace lq
