// The desktop host's entry points for its program: whether a display can be
// used, and running the widget in a Qt window until the person quits.
#pragma once

#include "hosts/common/ExtensionHost.h"

namespace lq {

// True when the environment names a display (environmentNamesDisplay, the
// rule lq-widget goes by too) and Qt can open it.
// Qt is tried in a child process, since a display it cannot open ends the
// process that tries.
bool desktopDisplayAvailable();

// Starts the widget with `options` (classes from ClassRegistry::shared()),
// shows it in a window (with its form open for `showForm`), with a tray icon
// that shows and hides it when the desktop has a tray, and runs Qt's event
// loop. The widget is the session's one (ApplicationService.h): when another
// runs, that one is shown instead and this returns at once. Queued saves are
// waited for before it returns. Exit status: 0, or 1 when the widget could
// not start or the running one did not answer.
int runDesktopHost(const HostOptions& options, bool showForm, int argc, char** argv);

}  // namespace lq
