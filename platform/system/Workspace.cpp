// Implements the running-application list and name ownership on the session bus.
#include "platform/system/Workspace.h"
#include "platform/system/SystemdBus.h"

#include <atomic>
#include <functional>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/system/SessionBus.h"

namespace lq {
namespace {

using detail::BusClock;
using detail::BusConnection;
using detail::sd;

constexpr const char* BusService = "org.freedesktop.DBus";
constexpr const char* BusPath = "/org/freedesktop/DBus";
constexpr const char* BusInterface = "org.freedesktop.DBus";

// Calls a method of the bus daemon, waiting for the reply until the deadline.
// `appendArguments` fills the call; the caller unreferences the reply.
sd_bus_message* callBus(BusConnection& connection, const char* method, BusClock::time_point deadline,
                        const std::function<int(sd_bus_message*)>& appendArguments = {}) {
  sd_bus_message* call = nullptr;
  if (sd().sd_bus_message_new_method_call(connection.get(), &call, BusService, BusPath, BusInterface, method) < 0)
    return nullptr;
  int r = appendArguments ? appendArguments(call) : 0;
  sd_bus_message* reply = nullptr;
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C99 compound literal
  if (r >= 0) r = sd().sd_bus_call(connection.get(), call, detail::microsecondsUntil(deadline), &error, &reply);
  sd().sd_bus_error_free(&error);
  sd().sd_bus_message_unref(call);
  return r >= 0 ? reply : nullptr;
}

std::optional<std::vector<RunningApplication>> listNames(BusConnection& connection, BusClock::time_point deadline) {
  sd_bus_message* reply = callBus(connection, "ListNames", deadline);
  if (reply == nullptr) return std::nullopt;
  std::vector<RunningApplication> applications;
  bool ok = sd().sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "s") > 0;
  const char* name = nullptr;
  int r = 0;
  while (ok && (r = sd().sd_bus_message_read(reply, "s", &name)) > 0) {
    std::string_view text(name);
    if (text.empty() || text.front() == ':' || text == BusService) continue;
    applications.push_back({std::string(text)});
  }
  ok = ok && r == 0;
  sd().sd_bus_message_unref(reply);
  if (!ok) return std::nullopt;
  return applications;
}

}  // namespace

// --- Running applications

Workspace& Workspace::sharedWorkspace() {
  static Workspace workspace(detail::KeptBusConnection::shared());
  return workspace;
}

Workspace::Workspace() : Workspace(std::make_shared<detail::KeptBusConnection>()) {}
Workspace::Workspace(std::shared_ptr<detail::KeptBusConnection> connection) : connection_(std::move(connection)) {}
Workspace::~Workspace() = default;

std::vector<RunningApplication> Workspace::runningApplications() {
  auto deadline = BusClock::now() + QueryBudget;
  std::vector<RunningApplication> applications;
  connection_->call(deadline, [&](BusConnection& connection) {
    auto listed = listNames(connection, deadline);
    if (listed) applications = std::move(*listed);
    return listed.has_value();
  });
  return applications;
}

void Workspace::prepare() { connection_->prepare(BusClock::now() + QueryBudget); }

// --- Name ownership

struct BusNameOwner::State {
  std::string name;
  std::optional<BusConnection> connection;
  detail::BusWakeup wakeup;
  std::atomic<bool> stopping{false};
  std::thread server;

  ~State() {
    if (server.joinable()) {
      stopping = true;
      wakeup.wake();
      server.join();
    }
    if (connection) {
      // An explicit release, answered by the daemon, so that the name is gone
      // for every other client by the time the destructor returns; closing
      // the socket alone would release it at some later moment.
      if (sd_bus_message* reply =
              callBus(*connection, "ReleaseName", BusClock::now() + std::chrono::seconds(2),
                      [&](sd_bus_message* m) { return sd().sd_bus_message_append(m, "s", name.c_str()); }))
        sd().sd_bus_message_unref(reply);
      connection.reset();
    }
  }

  // Answers whatever arrives (sd-bus replies to unknown calls with an error)
  // until stopped or disconnected.
  void serve() {
    while (!stopping) {
      if (!connection->processPending()) return;
      // At most a second per wait, so `stopping` is looked at that often even without a wake-up.
      if (!connection->waitForEvents(BusClock::now() + std::chrono::seconds(1), wakeup)) return;
    }
  }
};

std::unique_ptr<BusNameOwner> BusNameOwner::acquire(const std::string& name, std::chrono::milliseconds timeout) {
  if (name.empty() || name.front() == ':' || detail::systemdBus() == nullptr ||
      sd().sd_bus_service_name_is_valid(name.c_str()) <= 0)
    return nullptr;
  auto deadline = BusClock::now() + timeout;
  auto state = std::make_unique<State>();
  state->name = name;
  if (!state->wakeup.isValid()) return nullptr;
  state->connection = BusConnection::open(deadline);
  if (!state->connection) return nullptr;

  constexpr std::uint32_t DoNotQueue = 4;
  constexpr std::uint32_t PrimaryOwner = 1;
  sd_bus_message* reply = callBus(*state->connection, "RequestName", deadline, [&](sd_bus_message* m) {
    return sd().sd_bus_message_append(m, "su", name.c_str(), DoNotQueue);
  });
  if (reply == nullptr) return nullptr;
  std::uint32_t outcome = 0;
  bool owned = sd().sd_bus_message_read(reply, "u", &outcome) > 0 && outcome == PrimaryOwner;
  sd().sd_bus_message_unref(reply);
  if (!owned) {
    state->connection.reset();  // never owned: nothing to release
    return nullptr;
  }
  State* raw = state.get();
  state->server = std::thread([raw] { raw->serve(); });
  return std::unique_ptr<BusNameOwner>(new BusNameOwner(std::move(state)));
}

BusNameOwner::BusNameOwner(std::unique_ptr<State> state) : state_(std::move(state)) {}
BusNameOwner::~BusNameOwner() = default;

const std::string& BusNameOwner::name() const { return state_->name; }

}  // namespace lq
