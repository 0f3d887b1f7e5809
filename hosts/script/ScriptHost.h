// The script host: the widget without a screen, driven by a script of
// gestures or asked for its state once.
#pragma once

#include "hosts/common/CommandLine.h"

namespace lq {

// Starts the widget (classes from ClassRegistry::shared()) and runs
// `line.script`, or prints the state once with `line.dumpOnly`. A save that
// does not reach the store is said on standard error at once. Answers the
// exit status: 0 done, 1 the widget could not start or the script could not
// be read, 2 a script line failed, 3 a save did not reach the store.
int runScriptHost(const WidgetCommandLine& line);

}  // namespace lq
