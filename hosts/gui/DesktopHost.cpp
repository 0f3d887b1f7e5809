// The desktop host: display probe, application set-up, tray icon and event loop.
#include "hosts/gui/DesktopHost.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

#include <QApplication>
#include <QMenu>
#include <QSocketNotifier>
#include <QSystemTrayIcon>

#include "hosts/common/DisplayEnvironment.h"
#include "hosts/common/TerminationSignals.h"
#include "hosts/gui/ApplicationService.h"
#include "hosts/gui/DesktopWindow.h"
#include "hosts/gui/Look.h"
#include "lq/Identifiers.h"
#include "platform/ui/ClassRegistry.h"

namespace lq {

namespace {

// Shows or hides the window as the notification panel shows and hides the widget.
void toggle(gui::DesktopWindow& window) {
  if (window.isVisible() && !window.isMinimized()) {
    window.hide();
    return;
  }
  window.showNormal();
  window.raise();
  window.activateWindow();
}

}  // namespace

bool desktopDisplayAvailable() {
  return displayProbeSucceeds(
      [](const void*) {
        int argc = 1;
        char name[] = "lq-widget";
        char* argv[] = {name, nullptr};
        QGuiApplication probe(argc, argv);  // ends the child when no platform can be opened
        _exit(0);                           // opened: nothing of it is torn down
      },
      nullptr);
}

int runDesktopHost(const HostOptions& options, bool showForm, int argc, char** argv) {
  QApplication::setApplicationName(QStringLiteral("lq-widget"));
  QApplication::setDesktopFileName(QString::fromUtf8(WidgetBundleIdentifier));
  QApplication application(argc, argv);
  // Dark or light as the desktop says, live.
  gui::DesktopColorScheme colorScheme;
  // A logout (SIGTERM, SIGHUP) quits as the tray's Quit does; the save on its way finishes below.
  TerminationSignals::install();
  std::unique_ptr<QSocketNotifier> signalled;
  if (TerminationSignals::wakeDescriptor() >= 0) {
    signalled = std::make_unique<QSocketNotifier>(TerminationSignals::wakeDescriptor(), QSocketNotifier::Read);
    QObject::connect(signalled.get(), &QSocketNotifier::activated, &application, &QApplication::quit);
  }
  // One widget per session: with another running, that one is shown instead.
  gui::ApplicationService::Claim claim = gui::ApplicationService::claim(options, showForm);
  if (claim.exitStatus) return *claim.exitStatus;

  std::string error;
  HostOptions staying = options;
  staying.resident = true;
  std::unique_ptr<ExtensionHost> host = ExtensionHost::start(staying, ClassRegistry::shared(), error);
  if (!host) {
    std::cerr << "lq-widget: " << error << '\n';
    return 1;
  }

  int status = 0;
  {
    gui::DesktopWindow window(*host);
    std::unique_ptr<QSystemTrayIcon> tray;
    std::unique_ptr<QMenu> menu;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
      // With a tray, closing the window hides it there; Quit in the tray's menu ends the program.
      application.setQuitOnLastWindowClosed(false);
      tray = std::make_unique<QSystemTrayIcon>(window.windowIcon());
      tray->setToolTip(window.windowTitle());
      menu = std::make_unique<QMenu>();
      QObject::connect(menu->addAction(QObject::tr("Show or Hide")), &QAction::triggered, &window,
                       [&window] { toggle(window); });
      QObject::connect(menu->addAction(QObject::tr("Quit")), &QAction::triggered, &application, &QApplication::quit);
      tray->setContextMenu(menu.get());
      QObject::connect(tray.get(), &QSystemTrayIcon::activated, &window,
                       [&window](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) toggle(window);
                       });
      tray->show();
    }
    window.show();
    if (showForm) window.openForm();
    if (claim.service) claim.service->attach(window);
    status = application.exec();
    // A save the person started must reach the store before the process ends.
    host->waitUntilIdle(std::chrono::seconds(10));
  }
  if (int signal = TerminationSignals::received(); signal != 0) return 128 + signal;
  return status;
}

}  // namespace lq
