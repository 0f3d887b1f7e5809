// Tests distributed notifications and the workspace on real session buses:
// the one the suite runs in, private daemons that the tests kill, and
// addresses where no bus answers.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <systemd/sd-bus.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "lq/Identifiers.h"
#include "platform/system/DistributedNotificationCenter.h"
#include "platform/system/Workspace.h"
#include "tests/support/SilentSocket.h"
#include "tests/system/SystemTestSupport.h"

namespace lq {
namespace {

using namespace std::chrono_literals;
using test::PrivateBusDaemon;
using test::ScopedEnvironment;
using test::Subprocess;
using test::TemporaryDirectory;

// Runs notification, name ownership and running-application code against real bus daemons rather
// than mocks. On the suite's bus, tests post through the shared center and receive through an
// observer, whose handler runs while waitFor is called. That bus is shared, so these tests narrow
// what they accept by notification name or by an object prefix unique to the process. Tests of
// absent or dying buses first redirect DBUS_SESSION_BUS_ADDRESS and then build their own center
// and workspace, keeping the shared instances out of it. The last tests tie name ownership to the
// application list: a name appears while its owner lives and goes when the owner is reset or
// killed.
constexpr const char* Completed = "LQ Completed Transaction Widget";

// Matches the whole identifier exactly. The list is fetched again on each call, so callers can
// poll this to watch a name come and go.
bool isRunning(const std::string& bundleIdentifier) {
  auto applications = Workspace::sharedWorkspace().runningApplications();
  return std::any_of(applications.begin(), applications.end(), [&](const RunningApplication& application) {
    return application.bundleIdentifier == bundleIdentifier;
  });
}

// Collects what an observer delivers.
struct Inbox {
  std::vector<DistributedNotification> received;
  // The handler captures this, so the Inbox must stay in place and outlive the observer; the tests
  // declare it first for that reason. Nothing locks the vector, so waitFor must run on the thread
  // that reads it.
  DistributedNotificationObserver::Handler handler() {
    return [this](const DistributedNotification& notification) { received.push_back(notification); };
  }
};

// --- Bus names

TEST(NotificationBusNames, DerivesValidNamesFromAnyIdentifier) {
  struct Row {
    std::string identifier;
    const char* path;
    const char* interface;
  };
  // Dots separate elements, empty elements vanish, a character that D-Bus forbids becomes an
  // underscore, and a leading digit gains one. So "com.my-company.9lives" gives com, my_company
  // and _9lives, while the two UTF-8 bytes of the accented letter give two underscores. If no
  // element remains, or the name would pass the 255-byte D-Bus limit as 300 letters do, "lq"
  // stands in.
  const Row rows[] = {
      {"org.example.LQToday", "/org/example/LQToday/DistributedNotifications",
       "org.example.LQToday.DistributedNotification"},
      {"com.my-company.9lives", "/com/my_company/_9lives/DistributedNotifications",
       "com.my_company._9lives.DistributedNotification"},
      {"..a..b.", "/a/b/DistributedNotifications", "a.b.DistributedNotification"},
      {"caf\xC3\xA9", "/caf__/DistributedNotifications", "caf__.DistributedNotification"},
      {"", "/lq/DistributedNotifications", "lq.DistributedNotification"},
      {"...", "/lq/DistributedNotifications", "lq.DistributedNotification"},
      {std::string(300, 'a'), "/lq/DistributedNotifications", "lq.DistributedNotification"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.identifier);
    auto names = NotificationBusNames::forProduct(row.identifier);
    EXPECT_EQ(names.objectPath, row.path);
    EXPECT_EQ(names.interface, row.interface);
    // The sd-bus validators return a positive number for valid, zero for invalid and a negative
    // errno on failure, hence the comparison with zero rather than a plain truth test.
    EXPECT_GT(sd_bus_object_path_is_valid(names.objectPath.c_str()), 0);
    EXPECT_GT(sd_bus_interface_name_is_valid(names.interface.c_str()), 0);
  }
  const auto& standard = NotificationBusNames::standard();
  EXPECT_GT(sd_bus_object_path_is_valid(standard.objectPath.c_str()), 0);
  EXPECT_GT(sd_bus_interface_name_is_valid(standard.interface.c_str()), 0);
}

// --- Posting and observing on the suite's bus

TEST(DistributedNotifications, APostReachesAFilteringObserverAndDbusMonitor) {
  const auto& names = NotificationBusNames::standard();
  Subprocess monitor({"dbus-monitor", "--session", "type='signal',interface='" + names.interface + "'"});
  auto& center = DistributedNotificationCenter::defaultCenter();
  // The monitor is ready once it shows a probe; probes go out until it does.
  bool monitorReady = false;
  // Each turn posts one probe and then drains the monitor until it has been quiet for 100 ms. With
  // 100 turns, a monitor that never shows a probe fails the test after roughly ten seconds instead
  // of hanging it.
  for (int i = 0; i < 100 && !monitorReady; ++i) {
    center.postNotificationName_object("probe", "probe");
    while (auto line = monitor.readLine(100ms)) monitorReady |= line->find("\"probe\"") != std::string::npos;
  }
  ASSERT_TRUE(monitorReady);

  Inbox inbox;
  // The observer must subscribe before the posts, because D-Bus signals are not kept for later
  // subscribers. The unrelated notice goes out first, so a broken name filter would show up as an
  // extra or wrong delivery.
  auto observer = DistributedNotificationObserver::observe(inbox.handler(), Completed);
  ASSERT_NE(observer, nullptr);
  EXPECT_TRUE(center.postNotificationName_object("Some other notice", "x"));
  EXPECT_TRUE(
      center.postNotificationName_object_userInfo_deliverImmediately(Completed, WidgetBundleIdentifier, nullptr, true));
  auto result = observer->waitFor(10s);
  EXPECT_EQ(result.delivered, 1u);
  ASSERT_EQ(inbox.received.size(), 1u);
  EXPECT_EQ(inbox.received[0].name, Completed);
  EXPECT_EQ(inbox.received[0].object, WidgetBundleIdentifier);
  // The daemon stamps each message with the sender's unique connection name, and such names start
  // with a colon.
  EXPECT_EQ(inbox.received[0].sender.substr(0, 1), ":");

  // dbus-monitor prints the header line, then one "string" line per argument.
  std::vector<std::string> lines;
  // Only the last argument of the Completed post contains the widget identifier, so reading stops
  // exactly at the end of that message.
  while (auto line = monitor.readLine(5s)) {
    lines.push_back(*line);
    if (line->find(WidgetBundleIdentifier) != std::string::npos) break;
  }
  ASSERT_GE(lines.size(), 3u);
  // Counting back from the end gives header, name and object. Counting from the front would not
  // work, since output of the unrelated notice can come first.
  const auto& header = lines[lines.size() - 3];
  EXPECT_NE(header.find("signal"), std::string::npos) << header;
  EXPECT_NE(header.find("path=" + names.objectPath + ";"), std::string::npos) << header;
  EXPECT_NE(header.find("interface=" + names.interface + ";"), std::string::npos) << header;
  EXPECT_NE(header.find("member=Post"), std::string::npos) << header;
  EXPECT_EQ(lines[lines.size() - 2], "   string \"" + std::string(Completed) + "\"");
  EXPECT_EQ(lines[lines.size() - 1], "   string \"" + std::string(WidgetBundleIdentifier) + "\"");
}

// The unique names on the bus of connections this process holds, leaving out `except`.
std::vector<std::string> uniqueNamesOfThisProcess(sd_bus* bus, const std::vector<std::string>& except) {
  std::vector<std::string> names;
  sd_bus_message* reply = nullptr;
  if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames",
                         nullptr, &reply, "") < 0)
    return names;
  const char* name = nullptr;
  std::vector<std::string> unique;
  if (sd_bus_message_enter_container(reply, SD_BUS_TYPE_ARRAY, "s") > 0)
    while (sd_bus_message_read(reply, "s", &name) > 0)
      if (name[0] == ':') unique.emplace_back(name);
  sd_bus_message_unref(reply);
  for (const std::string& candidate : unique) {
    if (std::find(except.begin(), except.end(), candidate) != except.end()) continue;
    sd_bus_message* pid = nullptr;
    std::uint32_t owner = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "GetConnectionUnixProcessID", nullptr, &pid, "s", candidate.c_str()) >= 0 &&
        sd_bus_message_read(pid, "u", &owner) > 0 && owner == static_cast<std::uint32_t>(getpid()))
      names.push_back(candidate);
    sd_bus_message_unref(pid);
  }
  return names;
}

// Done asks the shared workspace whether the main application runs, then the
// save posts its notice through the default center: both go over one
// connection, which is the notice's sender.
TEST(DistributedNotifications, TheDefaultCenterPostsOnTheSharedWorkspacesConnection) {
  Inbox inbox;
  auto observer = DistributedNotificationObserver::observe(inbox.handler(), Completed);
  ASSERT_NE(observer, nullptr);
  Workspace::sharedWorkspace().runningApplications();
  ASSERT_TRUE(DistributedNotificationCenter::defaultCenter().postNotificationName_object(Completed, "shared"));
  ASSERT_EQ(observer->waitFor(10s).delivered, 1u);

  sd_bus* bus = nullptr;
  ASSERT_GE(sd_bus_open_user(&bus), 0);
  const char* own = nullptr;
  ASSERT_GE(sd_bus_get_unique_name(bus, &own), 0);
  // Besides this connection: the observer's, and the one the defaults share, which sent the notice.
  const std::vector<std::string> held = uniqueNamesOfThisProcess(bus, {own});
  sd_bus_flush_close_unref(bus);
  EXPECT_EQ(held.size(), 2u);
  EXPECT_NE(std::find(held.begin(), held.end(), inbox.received.at(0).sender), held.end());
}

TEST(DistributedNotifications, AnObserverServesAThreadUntilStopped) {
  // The handler runs on the listener thread while the assertions run on the test thread, so this
  // mutex guards objects.
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<std::string> objects;
  // Other tests post on the same bus meanwhile; this test's objects carry its process id.
  const std::string mine = "AnObserverServesAThread-" + std::to_string(getpid()) + "-";
  auto observer = DistributedNotificationObserver::observe([&](const DistributedNotification& notification) {
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test. The prefix is cut off before storing, leaving just "one", "two" or "three".
    if (notification.object.rfind(mine, 0) != 0) return;
    std::lock_guard lock(mutex);
    objects.push_back(notification.object.substr(mine.size()));
    arrived.notify_all();
  });
  ASSERT_NE(observer, nullptr);
  std::atomic<bool> stoppedCleanly{false};
  std::thread listener([&] {
    for (;;) {
      // waitFor also returns after a delivery or a timeout, so the loop calls it again until the
      // result says stopped.
      auto result = observer->waitFor(60s);
      if (result.stopped) {
        // Recording connected separates a requested stop on a live bus from a wait that ended
        // because the bus was lost.
        stoppedCleanly = result.connected;
        return;
      }
    }
  });
  for (const char* object : {"one", "two", "three"})
    DistributedNotificationCenter::defaultCenter().postNotificationName_object(Completed, mine + object);
  {
    std::unique_lock lock(mutex);
    // The result of the wait can be ignored: after a timeout the comparison below fails and prints
    // what did arrive, which also checks the order of delivery.
    arrived.wait_for(lock, 10s, [&] { return objects.size() == 3; });
    EXPECT_EQ(objects, (std::vector<std::string>{"one", "two", "three"}));
  }
  // Called from this thread while the listener may be blocked in a 60-second wait. stop must wake
  // it, or the join would stall for that long. The observer has to stay alive until the join is
  // done.
  observer->stop();
  listener.join();
  EXPECT_TRUE(stoppedCleanly);
  EXPECT_TRUE(observer->waitFor(60s).stopped);  // a stopped observer never waits again
}

TEST(DistributedNotifications, AnObserverFitsAPollLoop) {
  Inbox inbox;
  auto observer = DistributedNotificationObserver::observe(inbox.handler(), Completed);
  ASSERT_NE(observer, nullptr);
  EXPECT_EQ(observer->waitFor(0ms).delivered, 0u);
  DistributedNotificationCenter::defaultCenter().postNotificationName_object(Completed, "polled");
  // Up to 100 turns of 100 ms bound the wait at about ten seconds. A readable descriptor only
  // means that bus traffic came in, not that a matching notification did, so the loop tests the
  // inbox rather than the poll result.
  for (int turn = 0; turn < 100 && inbox.received.empty(); ++turn) {
    pollfd fd{observer->fileDescriptor(), POLLIN, 0};
    if (poll(&fd, 1, 100) > 0) observer->waitFor(0ms);
  }
  ASSERT_EQ(inbox.received.size(), 1u);
  EXPECT_EQ(inbox.received[0].object, "polled");
}

TEST(DistributedNotifications, NamesThatCannotTravelAreRefused) {
  auto& center = DistributedNotificationCenter::defaultCenter();
  EXPECT_FALSE(center.postNotificationName_object(std::string("cut\0short", 9), "x"));
  EXPECT_FALSE(center.postNotificationName_object("bad \xC3\x28 text", "x"));
  EXPECT_TRUE(center.postNotificationName_object(Completed, ""));  // an empty object is still a string
}

// --- No bus, a silent bus, a bus that dies

TEST(NoSessionBus, EveryOperationReturnsEmptyHanded) {
  TemporaryDirectory directory;
  test::SilentSocket silent(directory.path() / "silent");
  struct Row {
    const char* label;
    std::optional<std::string> address;
  };
  const Row rows[] = {
      {"unset", std::nullopt},
      {"missing socket", "unix:path=" + (directory.path() / "none").string()},
      {"not an address", "nonsense"},
      {"silent socket", "unix:path=" + (directory.path() / "silent").string()},
  };
  // With no address set, sd-bus falls back to the "bus" socket in this directory. Clearing the
  // variable keeps the "unset" row from finding the real session bus.
  ScopedEnvironment runtime("XDG_RUNTIME_DIR", std::nullopt);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    ScopedEnvironment address("DBUS_SESSION_BUS_ADDRESS", row.address);
    // Created inside the loop, after the address changes, so no connection from an earlier row can
    // be reused. The post is repeated to show that one failed attempt does not make the next one
    // report success.
    DistributedNotificationCenter center;
    EXPECT_FALSE(center.postNotificationName_object(Completed, WidgetBundleIdentifier));
    EXPECT_FALSE(center.postNotificationName_object(Completed, WidgetBundleIdentifier));
    Workspace workspace;
    EXPECT_TRUE(workspace.runningApplications().empty());
    // The short timeout matters for the silent socket, where a connection can be made but no reply
    // ever comes.
    EXPECT_EQ(DistributedNotificationObserver::observe([](const auto&) {}, {}, 200ms), nullptr);
    EXPECT_EQ(BusNameOwner::acquire("org.example.Nobody", 200ms), nullptr);
  }
}

TEST(DyingSessionBus, PostsSurviveTheDaemonsDeathAndReachItsSuccessor) {
  PrivateBusDaemon first;
  ASSERT_FALSE(first.address().empty());
  // Held in an optional so that the first override can end before the second begins, instead of
  // the two overlapping.
  std::optional<ScopedEnvironment> address;
  address.emplace("DBUS_SESSION_BUS_ADDRESS", first.address());
  DistributedNotificationCenter center;
  Workspace workspace;
  Inbox firstInbox;
  auto firstObserver = DistributedNotificationObserver::observe(firstInbox.handler());
  ASSERT_NE(firstObserver, nullptr);
  EXPECT_TRUE(center.postNotificationName_object(Completed, "before"));
  EXPECT_EQ(firstObserver->waitFor(10s).delivered, 1u);
  EXPECT_TRUE(workspace.runningApplications().empty());  // a fresh bus: nobody owns a name

  // The daemon is replaced between two posts: the next post drops the dead
  // connection and reaches the new daemon.
  first.kill();
  // Losing the daemon ends the wait early and is reported through connected. The descriptor then
  // becomes -1, a value that poll ignores, so a poll loop does not spin on a dead socket.
  auto lost = firstObserver->waitFor(10s);
  EXPECT_FALSE(lost.connected);
  EXPECT_EQ(firstObserver->fileDescriptor(), -1);
  PrivateBusDaemon second;
  address.reset();
  address.emplace("DBUS_SESSION_BUS_ADDRESS", second.address());
  Inbox secondInbox;
  auto secondObserver = DistributedNotificationObserver::observe(secondInbox.handler());
  ASSERT_NE(secondObserver, nullptr);
  EXPECT_TRUE(center.postNotificationName_object(Completed, "after"));
  EXPECT_EQ(secondObserver->waitFor(10s).delivered, 1u);
  ASSERT_EQ(secondInbox.received.size(), 1u);
  EXPECT_EQ(secondInbox.received[0].object, "after");
  auto owner = BusNameOwner::acquire("org.example.LQTodayTest.OnSecond");
  ASSERT_NE(owner, nullptr);
  // The same workspace was used on the first daemon, so it too must reconnect. The count is
  // exactly one because unique names and the daemon's own name are not listed.
  EXPECT_EQ(workspace.runningApplications().size(), 1u);

  // The daemon dies and none follows: posts and queries come back empty-handed.
  second.kill();
  EXPECT_FALSE(center.postNotificationName_object(Completed, "into the void"));
  EXPECT_FALSE(center.postNotificationName_object(Completed, "still nothing"));
  EXPECT_TRUE(workspace.runningApplications().empty());
  owner.reset();  // its release cannot be answered; it must not hang or crash
}

// --- Running applications and owned names

TEST(Workspace, ListsANameOwnedOnAnotherConnectionUntilItIsReleased) {
  // The suffix keeps this name apart from the plain identifier that the next test acquires in a
  // child process.
  const std::string name = std::string(MainAppBundleIdentifier) + ".SecondConnection";
  EXPECT_FALSE(isRunning(name));
  auto owner = BusNameOwner::acquire(name);
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(owner->name(), name);
  EXPECT_TRUE(isRunning(name));
  EXPECT_EQ(BusNameOwner::acquire(name), nullptr);  // one owner at a time, no queueing

  auto applications = Workspace::sharedWorkspace().runningApplications();
  for (const auto& application : applications) {
    EXPECT_NE(application.bundleIdentifier.front(), ':');
    EXPECT_NE(application.bundleIdentifier, "org.freedesktop.DBus");
  }

  // A call sent to the name is answered (with an error), not left to time out.
  sd_bus* bus = nullptr;
  ASSERT_GE(sd_bus_open_user(&bus), 0);
  sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C99 compound literal
  sd_bus_message* reply = nullptr;
  int r = sd_bus_call_method(bus, name.c_str(), "/", "org.example.Nothing", "Ping", &error, &reply, "");
  EXPECT_LT(r, 0);
  EXPECT_NE(r, -ETIMEDOUT);
  // The call failed, so reply is still null; sd_bus_message_unref accepts that. The error holds
  // allocated strings and must be freed separately.
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);

  owner.reset();
  EXPECT_FALSE(isRunning(name));
  // Names with a leading colon are handed out by the daemon and cannot be requested; the other
  // text contains spaces and no dot, so it is not a valid bus name.
  EXPECT_EQ(BusNameOwner::acquire(":1.1"), nullptr);
  EXPECT_EQ(BusNameOwner::acquire("not a bus name"), nullptr);
}

TEST(Workspace, ListsTheNameOfAnotherProcessUntilThatProcessDies) {
  const std::string name = MainAppBundleIdentifier;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child never leaves this block, so it cannot run the rest of the suite and its owner is
  // never destroyed. Only SIGKILL ends it, which means that no release request is sent and the
  // daemon must notice the closed socket.
  if (child == 0) {
    close(ready[0]);
    auto owner = BusNameOwner::acquire(name);
    char answer = owner ? 'y' : 'n';
    [[maybe_unused]] auto written = write(ready[1], &answer, 1);
    for (;;) pause();
  }
  // With the parent's write end closed, a child that dies early makes the read return 0 and fail
  // the assertion. Left open, the read would block forever.
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  ASSERT_EQ(answer, 'y');
  EXPECT_TRUE(isRunning(name));

  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  // The daemon drops the name when it sees the socket close, which it does
  // on its own schedule; wait for it rather than assume.
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = !isRunning(name);
    if (!gone) std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace lq
