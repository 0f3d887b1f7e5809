// Implements asking a running application to show itself, over sd-bus.
#include "platform/system/ApplicationActivation.h"
#include "platform/system/SystemdBus.h"

#include <cerrno>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/system/SessionBus.h"

namespace lq {
namespace {

using detail::BusClock;
using detail::BusConnection;
using detail::sd;

// The unique name (":1.42") that owns `name` now; an empty string when
// nobody does; nothing when the bus daemon gave no answer.
std::optional<std::string> currentOwner(BusConnection& connection, const std::string& name,
                                        BusClock::time_point deadline) {
  sd_bus_message* call = nullptr;
  if (sd().sd_bus_message_new_method_call(connection.get(), &call, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "GetNameOwner") < 0)
    return std::nullopt;
  sd_bus_message* reply = nullptr;
  sd_bus_error error{};
  int r = sd().sd_bus_message_append(call, "s", name.c_str());
  if (r >= 0) r = sd().sd_bus_call(connection.get(), call, detail::microsecondsUntil(deadline), &error, &reply);
  std::optional<std::string> owner;
  const char* unique = nullptr;
  if (r >= 0 && sd().sd_bus_message_read(reply, "s", &unique) > 0) owner = unique;
  if (r < 0 && sd().sd_bus_error_has_name(&error, "org.freedesktop.DBus.Error.NameHasNoOwner")) owner = std::string();
  sd().sd_bus_error_free(&error);
  sd().sd_bus_message_unref(reply);
  sd().sd_bus_message_unref(call);
  return owner;
}

// The launch's own tokens, which a compositor or window manager asks for
// before it gives the focus to a window of another process.
std::vector<std::pair<const char*, std::string>> launchPlatformData() {
  std::vector<std::pair<const char*, std::string>> data;
  const std::pair<const char*, const char*> sources[] = {{"activation-token", "XDG_ACTIVATION_TOKEN"},
                                                         {"desktop-startup-id", "DESKTOP_STARTUP_ID"}};
  for (const auto& [key, variable] : sources) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') data.emplace_back(key, value);
  }
  return data;
}

int appendArguments(sd_bus_message* call, std::string_view action) {
  int r = 0;
  if (!action.empty()) {
    std::string name(action);
    if ((r = sd().sd_bus_message_append(call, "s", name.c_str())) < 0) return r;
    if ((r = sd().sd_bus_message_open_container(call, SD_BUS_TYPE_ARRAY, "v")) < 0) return r;
    if ((r = sd().sd_bus_message_close_container(call)) < 0) return r;
  }
  if ((r = sd().sd_bus_message_open_container(call, SD_BUS_TYPE_ARRAY, "{sv}")) < 0) return r;
  for (const auto& [key, value] : launchPlatformData()) {
    if ((r = sd().sd_bus_message_append(call, "{sv}", key, "s", value.c_str())) < 0) return r;
  }
  return sd().sd_bus_message_close_container(call);
}

}  // namespace

std::optional<ApplicationBusNames> ApplicationBusNames::forBundle(std::string_view bundleIdentifier) {
  std::string name(bundleIdentifier);
  if (name.empty() || name.front() == ':' || detail::systemdBus() == nullptr ||
      sd().sd_bus_service_name_is_valid(name.c_str()) <= 0)
    return std::nullopt;
  ApplicationBusNames names{name, "/"};
  for (char c : name) names.objectPath += c == '.' ? '/' : c == '-' ? '_' : c;
  return names;
}

ActivationOutcome activateRunningApplication(const ApplicationBusNames& names, std::string_view action,
                                             std::chrono::milliseconds budget) {
  auto deadline = BusClock::now() + budget;
  std::optional<BusConnection> connection = BusConnection::open(deadline);
  if (!connection) return {ActivationOutcome::Kind::NotRunning, "no session bus"};
  sd_bus* bus = connection->get();

  std::optional<std::string> owner = currentOwner(*connection, names.busName, deadline);
  if (!owner) return {ActivationOutcome::Kind::NotRunning, "the session bus did not answer"};
  // An owner that dies while asked leaves the name to whoever takes it next:
  // that one is asked in turn, a few times at most.
  for (int attempt = 0; attempt < 3 && !owner->empty(); ++attempt) {
    sd_bus_message* call = nullptr;
    if (sd().sd_bus_message_new_method_call(bus, &call, names.busName.c_str(), names.objectPath.c_str(),
                                            ApplicationBusNames::Interface,
                                            action.empty() ? "Activate" : "ActivateAction") < 0)
      return {ActivationOutcome::Kind::Failed, "cannot make the call"};
    // With no owner the caller starts the application itself, in its own environment.
    sd().sd_bus_message_set_auto_start(call, 0);
    sd_bus_error error{};
    sd_bus_message* reply = nullptr;
    int r = appendArguments(call, action);
    if (r >= 0) r = sd().sd_bus_call(bus, call, detail::microsecondsUntil(deadline), &error, &reply);
    sd().sd_bus_message_unref(call);
    sd().sd_bus_message_unref(reply);
    if (r >= 0) {
      sd().sd_bus_error_free(&error);
      return {ActivationOutcome::Kind::Activated, {}};
    }
    std::string failure = "no answer within " + std::to_string(budget.count()) + " ms";
    if (r != -ETIMEDOUT && error.name != nullptr)
      failure = std::string(error.name) + ": " + (error.message != nullptr ? error.message : "");
    sd().sd_bus_error_free(&error);
    std::optional<std::string> now = currentOwner(*connection, names.busName, deadline);
    if (!now) return {ActivationOutcome::Kind::Failed, failure};
    // The same owner answered with an error or not at all: it runs, and said no.
    if (*now == *owner) return {ActivationOutcome::Kind::Failed, failure};
    owner = std::move(now);
  }
  if (owner->empty()) return {ActivationOutcome::Kind::NotRunning, {}};
  return {ActivationOutcome::Kind::Failed, "the name changed owner while it was asked"};
}

}  // namespace lq
