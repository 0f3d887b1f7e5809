// Helpers of the desktop host's tests: temporary homes, sessions and typed keys.
#include "GuiTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace lq::gui::test {

// Sets up a desktop test and drives it: private XDG folders, a host with its shown window, typed
// keys, and the name of the field being edited. The folder variables belong to the whole process
// and stay set after the call.
void useTemporaryHome(const QTemporaryDir& dir) {
  qputenv("XDG_DATA_HOME", (dir.path() + "/data").toUtf8());
  qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
  qputenv("XDG_STATE_HOME", (dir.path() + "/state").toUtf8());
}

std::unique_ptr<Session> startSession(const std::string& controllerClass) {
  auto session = std::make_unique<Session>();
  HostOptions options;
  options.controllerClass = controllerClass;
  std::string error;
  session->host = ExtensionHost::start(options, ClassRegistry::shared(), error);
  if (!session->host) {
    qWarning("%s", error.c_str());
    return nullptr;
  }
  // The window is built on a reference to the host, so the host is stored first; Session's member
  // order destroys the window before it.
  session->window = std::make_unique<DesktopWindow>(*session->host);
  session->window->show();
  // A window not exposed before the timeout gives null too.
  if (!QTest::qWaitForWindowExposed(session->window.get())) return nullptr;
  return session;
}

void typeText(QWidget* widget, const QString& text) {
  // QTest::keyClicks cannot send characters outside Latin-1; a key event with text can.
  for (QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    // Delivery is synchronous, so the event can live on the stack.
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

std::string editedName(Session& session) {
  TextField* edited = session.model().editedControl();
  return edited != nullptr ? edited->identifier() : std::string();
}

}  // namespace lq::gui::test
