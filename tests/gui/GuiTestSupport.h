// Shared by the desktop host's tests: private data and config folders, a
// started host with its window, and keys a person presses.
#pragma once

#include <memory>
#include <string>

#include <QString>
#include <QTemporaryDir>

#include "hosts/gui/DesktopWindow.h"
#include "hosts/gui/FieldWidgets.h"

namespace lq::gui::test {

// Points XDG_DATA_HOME, XDG_CONFIG_HOME and XDG_STATE_HOME into `dir`.
void useTemporaryHome(const QTemporaryDir& dir);

// A started widget shown in its window.
struct Session {
  std::unique_ptr<ExtensionHost> host;
  std::unique_ptr<DesktopWindow> window;
  Window& model() { return host->window(); }
  template <class T>
  T* view(const std::string& name) {
    return dynamic_cast<T*>(host->window().viewWithIdentifier(name));
  }
};

// Starts the widget with `controllerClass` (empty: the bundle's) and shows it; null on failure.
std::unique_ptr<Session> startSession(const std::string& controllerClass);

// Sends `text` to `widget` as typed keys, one character each; works for any script.
void typeText(QWidget* widget, const QString& text);

// The outlet name of the field being edited, or "" when none is.
std::string editedName(Session& session);

}  // namespace lq::gui::test
