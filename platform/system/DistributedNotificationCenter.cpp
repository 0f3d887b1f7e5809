// Implements posting and observing distributed notifications as session-bus signals.
#include "platform/system/DistributedNotificationCenter.h"
#include "platform/system/SystemdBus.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "lq/Identifiers.h"
#include "platform/system/SessionBus.h"

namespace lq {
namespace {

using detail::BusClock;
using detail::BusConnection;
using detail::sd;

// D-Bus limits interface names to 255 characters; the path has no limit, but
// both come from the same elements, so one check keeps them together.
constexpr std::size_t MaximumInterfaceLength = 255;
// Dots join this to the product's elements, so it adds 23 characters to an interface name of at
// most 255, which leaves 232 for the elements and their dots.
constexpr std::string_view InterfaceSuffix = "DistributedNotification";
constexpr std::string_view PathSuffix = "DistributedNotifications";

// Spelled out instead of std::isalnum, whose answer depends on the locale and which is undefined
// for a negative char, as a byte of UTF-8 text can be.
bool isAsciiAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Splits at the dots and cleans each piece: "org.example.1st-app" gives "org", "example",
// "_1st_app". Cleaning goes byte by byte, so a two-byte UTF-8 letter turns into "__". Different
// identifiers can end up alike: "a-b" and "a_b" share their names.
std::vector<std::string> busElements(std::string_view identifier) {
  std::vector<std::string> elements;
  std::size_t start = 0;
  while (start <= identifier.size()) {
    // For the last piece find answers npos, which min cuts to the size; start then becomes size +
    // 1 and ends the loop.
    std::size_t end = std::min(identifier.find('.', start), identifier.size());
    std::string element;
    for (char c : identifier.substr(start, end - start)) element += (isAsciiAlnum(c) || c == '_') ? c : '_';
    if (!element.empty() && element[0] >= '0' && element[0] <= '9') element.insert(0, "_");
    if (!element.empty()) elements.push_back(std::move(element));
    start = end + 1;
  }
  return elements;
}

// For {"lq"} this gives "/lq/DistributedNotifications" and "lq.DistributedNotification". With no
// elements the interface is the bare suffix, which forProduct recognises by its length.
NotificationBusNames namesFromElements(const std::vector<std::string>& elements) {
  NotificationBusNames names;
  for (const auto& element : elements) {
    names.objectPath += "/" + element;
    names.interface += element + ".";
  }
  names.objectPath += "/" + std::string(PathSuffix);
  names.interface += InterfaceSuffix;
  return names;
}

// A string as sd-bus takes it; nothing when it holds a NUL, which C strings
// would silently cut short.
std::optional<std::string> busString(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(text);
}

bool sendSignal(BusConnection& connection, const std::string& name, const std::string& object,
                BusClock::time_point deadline) {
  const auto& names = NotificationBusNames::standard();
  sd_bus_message* message = nullptr;
  if (sd().sd_bus_message_new_signal(connection.get(), &message, names.objectPath.c_str(), names.interface.c_str(),
                                     NotificationBusNames::Member) < 0)
    return false;
  // The null cookie tells sd-bus that no reply is wanted. Sending may only queue the message, so
  // the result counts as sent only after the flush below.
  bool sent = sd().sd_bus_message_append(message, NotificationBusNames::Signature, name.c_str(), object.c_str()) >= 0 &&
              sd().sd_bus_send(connection.get(), message, nullptr) >= 0;
  // Drops this function's reference whether or not the send worked; a queued message is kept alive
  // by the bus's own reference.
  sd().sd_bus_message_unref(message);
  return sent && connection.flush(deadline);
}

}  // namespace

// --- Bus names

NotificationBusNames NotificationBusNames::forProduct(std::string_view productIdentifier) {
  auto names = namesFromElements(busElements(productIdentifier));
  // An interface no longer than the suffix means that no element was left.
  if (names.interface.size() > InterfaceSuffix.size() && names.interface.size() <= MaximumInterfaceLength) return names;
  return namesFromElements({"lq"});
}

const NotificationBusNames& NotificationBusNames::standard() {
  // Built once, on first use, and kept until exit. Posters and observers both take their names
  // from here, so they have to agree on one product identifier to meet.
  static const NotificationBusNames names = forProduct(ProductBaseIdentifier);
  return names;
}

// --- Posting

DistributedNotificationCenter& DistributedNotificationCenter::defaultCenter() {
  // The one the shared workspace keeps: a save asks it first, then posts here.
  static DistributedNotificationCenter center(detail::KeptBusConnection::shared());
  return center;
}

// Opens nothing yet: the first post makes the connection.
DistributedNotificationCenter::DistributedNotificationCenter()
    : DistributedNotificationCenter(std::make_shared<detail::KeptBusConnection>()) {}
DistributedNotificationCenter::DistributedNotificationCenter(std::shared_ptr<detail::KeptBusConnection> connection)
    : connection_(std::move(connection)) {}
DistributedNotificationCenter::~DistributedNotificationCenter() = default;

bool DistributedNotificationCenter::postNotificationName_object_userInfo_deliverImmediately(std::string_view name,
                                                                                            std::string_view object,
                                                                                            std::nullptr_t, bool) {
  return postNotificationName_object(name, object);
}

bool DistributedNotificationCenter::postNotificationName_object(std::string_view name, std::string_view object) {
  auto nameText = busString(name);
  auto objectText = busString(object);
  if (!nameText || !objectText) return false;

  // One deadline is fixed before waiting for the connection's lock, so opening, a second try and
  // the flush share the 500 ms. Time spent behind another thread's call uses it up too.
  auto deadline = BusClock::now() + PostBudget;
  // The lambda may run twice, when a kept connection turns out dead, so it builds a new message
  // for each try.
  return connection_->call(
      deadline, [&](BusConnection& connection) { return sendSignal(connection, *nameText, *objectText, deadline); });
}

// --- Observing

struct DistributedNotificationObserver::State {
  Handler handler;
  std::string nameFilter;
  std::optional<BusConnection> connection;
  // Holds the match subscription; releasing it ends the calls to onSignal.
  sd_bus_slot* slot = nullptr;
  detail::BusWakeup wakeup;
  // Atomic because stop() sets it from other threads, while the remaining state belongs to the
  // waiting thread.
  std::atomic<bool> stopped{false};
  bool connected = true;
  std::size_t delivered = 0;
  enum class Subscription { Pending, Confirmed, Refused } subscription = Subscription::Pending;

  ~State() {
    sd().sd_bus_slot_unref(slot);
    connection.reset();
  }

  // Runs inside processPending, on the thread that waits. Each return is 0, since a negative value
  // would report an error to sd-bus and a positive one would keep the message from further
  // handlers.
  static int onSignal(sd_bus_message* message, void* userdata, sd_bus_error*) {
    auto* state = static_cast<State*>(userdata);
    const char* name = nullptr;
    const char* object = nullptr;
    if (!sd().sd_bus_message_has_signature(message, NotificationBusNames::Signature)) return 0;
    if (sd().sd_bus_message_read(message, NotificationBusNames::Signature, &name, &object) < 0) return 0;
    if (!state->nameFilter.empty() && state->nameFilter != name) return 0;
    const char* sender = sd().sd_bus_message_get_sender(message);
    DistributedNotification notification{name, object, sender ? sender : ""};
    // Counted before the handler runs, so a delivery whose handler throws still ends the wait.
    ++state->delivered;
    try {
      state->handler(notification);
    } catch (...) {
      // An exception must not unwind through sd-bus's C frames.
    }
    return 0;
  }

  // Receives the daemon's answer to the match request and ends the Pending state that observe()
  // waits on.
  static int onSubscribed(sd_bus_message* reply, void* userdata, sd_bus_error*) {
    auto* state = static_cast<State*>(userdata);
    state->subscription =
        sd().sd_bus_message_is_method_error(reply, nullptr) ? Subscription::Refused : Subscription::Confirmed;
    return 0;
  }
};

std::unique_ptr<DistributedNotificationObserver> DistributedNotificationObserver::observe(
    Handler handler, std::string nameFilter, std::chrono::milliseconds timeout) {
  auto deadline = BusClock::now() + timeout;
  // On the heap because sd-bus keeps its address as userdata: later moves pass on the pointer,
  // while the State stays where it is.
  auto state = std::make_unique<State>();
  state->handler = std::move(handler);
  state->nameFilter = std::move(nameFilter);
  // Without the eventfd, stop() could not interrupt a wait.
  if (!state->wakeup.isValid()) return nullptr;
  state->connection = BusConnection::open(deadline);
  if (!state->connection) return nullptr;

  const auto& names = NotificationBusNames::standard();
  // Filtering by name happens here, not in the match rule, so no text of
  // ours is ever spliced into a rule.
  if (sd().sd_bus_match_signal_async(state->connection->get(), &state->slot, nullptr, names.objectPath.c_str(),
                                     names.interface.c_str(), NotificationBusNames::Member, &State::onSignal,
                                     &State::onSubscribed, state.get()) < 0)
    return nullptr;
  // A refusal also ends the wait, hence the second test. The handler can already run in here,
  // before the caller holds the observer.
  if (!state->connection->runUntil(deadline, [&] { return state->subscription != State::Subscription::Pending; }) ||
      state->subscription != State::Subscription::Confirmed)
    return nullptr;
  // Signals that arrived with the confirmation were delivered already; they
  // count as this observer's first deliveries, not as a wait's.
  state->delivered = 0;
  return std::unique_ptr<DistributedNotificationObserver>(new DistributedNotificationObserver(std::move(state)));
}

DistributedNotificationObserver::DistributedNotificationObserver(std::unique_ptr<State> state)
    : state_(std::move(state)) {}

DistributedNotificationObserver::~DistributedNotificationObserver() = default;

void DistributedNotificationObserver::stop() {
  // Set before waking, so that the woken thread finds the flag when it loops.
  state_->stopped = true;
  state_->wakeup.wake();
}

int DistributedNotificationObserver::fileDescriptor() const {
  return state_->connected ? state_->connection->fileDescriptor() : -1;
}

DistributedNotificationObserver::WaitResult DistributedNotificationObserver::waitFor(
    std::chrono::milliseconds timeout) {
  auto deadline = BusClock::now() + timeout;
  State& state = *state_;
  std::size_t before = state.delivered;
  auto result = [&] { return WaitResult{state.delivered - before, state.connected, state.stopped.load()}; };
  for (;;) {
    if (state.stopped || !state.connected) return result();
    // Comes before any waiting, since sd-bus may hold messages it has already read, for which the
    // socket would not become readable again. With a zero timeout this single pass is all that
    // happens.
    if (!state.connection->processPending()) {
      state.connected = false;
      return result();
    }
    if (state.delivered > before || BusClock::now() >= deadline) return result();

    // Returning true does not mean a notification came: a timeout, a wake-up or a signal that the
    // name filter dropped also leads back to the checks above, with the same deadline.
    if (!state.connection->waitForEvents(deadline, state.wakeup)) {
      state.connected = false;
      return result();
    }
  }
}

}  // namespace lq
