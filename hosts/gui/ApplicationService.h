// The desktop widget as the session's one application: it owns its bundle
// identifier on the session bus and answers org.freedesktop.Application at
// the path derived from it, so that a second launch, the desktop's launcher
// or a key binding shows this widget instead of starting another.
//
//   Activate(a{sv})                  shows the window
//   ActivateAction(s, av, a{sv})     "new-transaction": shows the window with
//                                    the form open; an open form stays as it is
//   Open(as, a{sv})                  refused: the widget opens no files
//   <name>.Window.State() -> a{sv}   "window-shown", "form-open" (read only)
//
// Each call acts only for a caller of this process's user, as the bus daemon
// names it; any other is refused with AccessDenied. Every reply is sent once
// the window has done what was asked and laid itself out.
#pragma once

#include <memory>
#include <optional>

#include "hosts/common/ExtensionHost.h"

namespace lq::gui {

class DesktopWindow;
class ApplicationObject;

class ApplicationService {
 public:
  struct Claim {
    // Null when there is no session bus or the bundle identifier is no bus
    // name: the widget then runs on its own (which it said on standard error).
    std::unique_ptr<ApplicationService> service;
    // Set when another widget owns the name: it was asked to show itself (its
    // form too for `showForm`), and this start ends with this status.
    std::optional<int> exitStatus;
  };

  // Claims the bus name of the widget `options` start, without queueing
  // behind an owner: of two starts at once one owns it, the other shows it.
  // An owner that goes away while asked leaves the name free to try again.
  // Calls that arrive before attach() wait for the window. Needs the
  // application object; run it before the widget starts, so that a start that
  // ends here touches neither the store nor the kept entries.
  static Claim claim(const HostOptions& options, bool showForm);
  ~ApplicationService();
  ApplicationService(const ApplicationService&) = delete;
  ApplicationService& operator=(const ApplicationService&) = delete;

  // The window the calls act on, once it is shown; the calls that waited for
  // it are answered now. The window must outlive its attachment or detach by
  // being destroyed (the service watches it).
  void attach(DesktopWindow& window);

 private:
  explicit ApplicationService(std::unique_ptr<ApplicationObject> object);
  std::unique_ptr<ApplicationObject> object_;
};

}  // namespace lq::gui
