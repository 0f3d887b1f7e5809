// The desktop widget's org.freedesktop.Application on the session bus, through
// Qt's bus module, so that calls arrive on the window's own event loop.
#include "hosts/gui/ApplicationService.h"

#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVirtualObject>
#include <QPointer>

#include "hosts/common/DesktopWidgetBus.h"
#include "hosts/gui/DesktopWindow.h"
#include "platform/system/ApplicationActivation.h"

namespace lq::gui {

namespace {

constexpr const char* AccessDenied = "org.freedesktop.DBus.Error.AccessDenied";
constexpr const char* Failed = "org.freedesktop.DBus.Error.Failed";
constexpr const char* InvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* NotSupported = "org.freedesktop.DBus.Error.NotSupported";
constexpr const char* UnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";

QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The window's own interface: the bus name, whose "-" an interface name cannot hold.
QString windowInterfaceFor(const ApplicationBusNames& names) {
  QString name = fromUtf8(names.busName);
  name.replace(QLatin1Char('-'), QLatin1Char('_'));
  return name + QStringLiteral(".Window");
}

}  // namespace

// Answers every call at the widget's path. A virtual object, so that the
// caller is checked before any method is looked at and a call can wait for
// the window without Qt answering it.
class ApplicationObject : public QDBusVirtualObject {
 public:
  ApplicationObject(ApplicationBusNames names, QDBusConnection bus)
      : names_(std::move(names)), windowInterface_(windowInterfaceFor(names_)), bus_(std::move(bus)) {
    // Once quitting begins the name goes, so that a launch now starts a new
    // widget rather than wait for this one to finish its saves.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] { release(); });
  }
  ~ApplicationObject() override {
    release();
    if (registered_) bus_.unregisterObject(path());
  }

  QString path() const { return fromUtf8(names_.objectPath); }
  QString busName() const { return fromUtf8(names_.busName); }
  const ApplicationBusNames& names() const { return names_; }

  bool registerAtPath() {
    registered_ = bus_.registerVirtualObject(path(), this, QDBusConnection::SingleNode);
    return registered_;
  }
  void noteOwned() { owned_ = true; }

  void attach(DesktopWindow& window) {
    window_ = &window;
    attached_ = true;
    std::vector<QDBusMessage> waiting;
    waiting.swap(waiting_);
    for (const QDBusMessage& message : waiting) answer(message);
  }

  QString introspect(const QString&) const override {
    return QStringLiteral(
               "  <interface name=\"org.freedesktop.Application\">\n"
               "    <method name=\"Activate\">\n"
               "      <arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/>\n"
               "    </method>\n"
               "    <method name=\"Open\">\n"
               "      <arg type=\"as\" name=\"uris\" direction=\"in\"/>\n"
               "      <arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/>\n"
               "    </method>\n"
               "    <method name=\"ActivateAction\">\n"
               "      <arg type=\"s\" name=\"action_name\" direction=\"in\"/>\n"
               "      <arg type=\"av\" name=\"parameter\" direction=\"in\"/>\n"
               "      <arg type=\"a{sv}\" name=\"platform_data\" direction=\"in\"/>\n"
               "    </method>\n"
               "  </interface>\n"
               "  <interface name=\"%1\">\n"
               "    <method name=\"State\">\n"
               "      <arg type=\"a{sv}\" name=\"state\" direction=\"out\"/>\n"
               "    </method>\n"
               "  </interface>\n")
        .arg(windowInterface_);
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.type() != QDBusMessage::MethodCallMessage) return false;
    // Qt answers introspection (from introspect() above) and pings itself.
    const QString interface = message.interface();
    if (interface == QLatin1String("org.freedesktop.DBus.Introspectable") ||
        interface == QLatin1String("org.freedesktop.DBus.Peer"))
      return false;
    // The session bus may admit other users' connections; what a call does
    // is this user's to ask, so anyone else is refused before it is read.
    if (!fromThisUser(message, connection)) {
      connection.send(message.createErrorReply(
          AccessDenied, QStringLiteral("the widget answers only calls of the user it runs for")));
      return true;
    }
    if (released_ || (attached_ && window_ == nullptr)) {
      connection.send(message.createErrorReply(Failed, QStringLiteral("the widget is quitting")));
    } else if (window_ == nullptr) {
      waiting_.push_back(message);  // answered by attach(), once the window is shown
    } else {
      answer(message);
    }
    return true;
  }

  // Gives up the name and answers the calls still waiting; later calls are refused.
  void release() {
    if (released_) return;
    released_ = true;
    if (owned_) bus_.interface()->unregisterService(busName());
    const QString why =
        attached_ ? QStringLiteral("the widget is quitting") : QStringLiteral("the widget did not start");
    for (const QDBusMessage& message : waiting_) bus_.send(message.createErrorReply(Failed, why));
    waiting_.clear();
  }

 private:
  static bool fromThisUser(const QDBusMessage& message, const QDBusConnection& connection) {
    QDBusReply<uint> uid = connection.interface()->serviceUid(message.service());
    return uid.isValid() && uid.value() == geteuid();
  }

  static QVariantMap platformData(const QDBusMessage& message, int index) {
    return qdbus_cast<QVariantMap>(message.arguments().value(index));
  }

  void show(const QVariantMap& platformData) {
    // A Wayland compositor gives the focus to a window of a running program
    // only with the launch's token; Qt's Wayland plugin reads it from the
    // environment when the window asks to be activated.
    QString token = platformData.value(QStringLiteral("activation-token")).toString();
    if (!token.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    window_->showNormal();
    window_->raise();
    window_->activateWindow();
  }

  void answer(const QDBusMessage& message) {
    const QString interface = message.interface();
    const QString member = message.member();
    const QString signature = message.signature();
    auto reply = [&](const QDBusMessage& answer) { bus_.send(answer); };
    auto refuse = [&](const char* error, const QString& text) { reply(message.createErrorReply(error, text)); };
    const bool application = interface.isEmpty() || interface == QLatin1String(ApplicationBusNames::Interface);
    if (application && member == QLatin1String("Activate")) {
      if (signature != QLatin1String("a{sv}")) return refuse(InvalidArgs, QStringLiteral("Activate takes a{sv}"));
      show(platformData(message, 0));
      return reply(message.createReply());
    }
    if (application && member == QLatin1String("ActivateAction")) {
      if (signature != QLatin1String("sava{sv}"))
        return refuse(InvalidArgs, QStringLiteral("ActivateAction takes s, av and a{sv}"));
      QString action = message.arguments().value(0).toString();
      if (action != QLatin1String(NewTransactionAction))
        return refuse(InvalidArgs,
                      QStringLiteral("no action '%1'; the widget has '%2'").arg(action, NewTransactionAction));
      show(platformData(message, 2));
      window_->openForm();
      return reply(message.createReply());
    }
    if (application && member == QLatin1String("Open"))
      return refuse(NotSupported, QStringLiteral("the widget opens no files"));
    if ((interface.isEmpty() || interface == windowInterface_) && member == QLatin1String("State")) {
      if (!signature.isEmpty()) return refuse(InvalidArgs, QStringLiteral("State takes no arguments"));
      QVariantMap state{{QStringLiteral("window-shown"), window_->isVisible() && !window_->isMinimized()},
                        {QStringLiteral("form-open"), window_->formIsOpen()}};
      return reply(message.createReply(QVariant(state)));
    }
    refuse(UnknownMethod, QStringLiteral("no method %1.%2 at %3").arg(interface, member, path()));
  }

  ApplicationBusNames names_;
  QString windowInterface_;
  QDBusConnection bus_;
  QPointer<DesktopWindow> window_;
  std::vector<QDBusMessage> waiting_;
  bool registered_ = false;
  bool owned_ = false;
  bool attached_ = false;
  bool released_ = false;
};

ApplicationService::Claim ApplicationService::claim(const HostOptions& options, bool showForm) {
  Claim claim;
  std::optional<ApplicationBusNames> names = desktopWidgetBusNames(options);
  if (!names) {
    std::cerr << "lq-widget: the bundle identifier is no bus name: this widget runs on its own, and the next "
                 "launch starts another\n";
    return claim;
  }
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    std::cerr << "lq-widget: no session bus: this widget runs on its own, and the next launch starts another\n";
    return claim;
  }
  auto object = std::make_unique<ApplicationObject>(*names, bus);
  // The path answers before the name is owned, so that a launch that sees
  // the name reaches the object at once.
  if (!object->registerAtPath()) {
    std::cerr << "lq-widget: cannot answer at " << names->objectPath << " on the session bus: this widget runs on "
              << "its own\n";
    return claim;
  }
  for (int attempt = 0; attempt < 3; ++attempt) {
    QDBusReply<QDBusConnectionInterface::RegisterServiceReply> owned = bus.interface()->registerService(
        object->busName(), QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
    if (!owned.isValid()) {
      std::cerr << "lq-widget: the session bus did not give the name " << names->busName << " ("
                << owned.error().message().toStdString() << "): this widget runs on its own\n";
      return claim;
    }
    if (owned.value() == QDBusConnectionInterface::ServiceRegistered) {
      object->noteOwned();
      claim.service.reset(new ApplicationService(std::move(object)));
      return claim;
    }
    // Another widget owns it: that one shows itself, and this start ends.
    ActivationOutcome shown = activateRunningApplication(*names, showForm ? NewTransactionAction : "");
    if (shown.kind == ActivationOutcome::Kind::Activated) {
      claim.exitStatus = 0;
      return claim;
    }
    if (shown.kind == ActivationOutcome::Kind::Failed) {
      std::cerr << "lq-widget: the running widget " << names->busName << " did not show: " << shown.message << '\n';
      claim.exitStatus = 1;
      return claim;
    }
    // Its owner went away without answering: the name is free to try again.
  }
  std::cerr << "lq-widget: " << names->busName << " changed owner too often to be owned or asked\n";
  claim.exitStatus = 1;
  return claim;
}

ApplicationService::ApplicationService(std::unique_ptr<ApplicationObject> object) : object_(std::move(object)) {}
ApplicationService::~ApplicationService() = default;

void ApplicationService::attach(DesktopWindow& window) { object_->attach(window); }

}  // namespace lq::gui
