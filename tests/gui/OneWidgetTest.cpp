// One desktop widget per session, as whole processes on a session bus of the
// test's own (offscreen): a second launch shows the running widget and ends,
// the bus's service file starts one when none runs, only this user's calls
// act, a dead owner's name goes to the next launch, and of two launches at
// once one widget stays. gdbus is the peer that looks and asks.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "lq/Identifiers.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ShellRun.h"
#include "tests/support/TemporaryHome.h"

namespace {

using namespace std::chrono_literals;
using lq::test::ChildOptions;
using lq::test::ChildProcess;
using lq::test::runShell;

const std::string Name = lq::WidgetBundleIdentifier;
const std::string Window = Name + ".Window";
const std::string Application = "org.freedesktop.Application";

std::string objectPath() {
  std::string path = "/" + Name;
  for (char& c : path) c = c == '.' ? '/' : c;
  return path;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A session of the test's own: a bus daemon (reachable by other users too, so
// that their calls reach the widget and can be refused; with the build's
// service files when asked), a demo store, and an offscreen display, for
// every program the test starts and every program the bus starts.
class Session {
 public:
  explicit Session(bool serviceFiles = false) {
    std::filesystem::permissions(dir_.path(), std::filesystem::perms(0755));
    const std::filesystem::path config = dir_.path() / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type>\n"
                          << "<listen>unix:path=" << (dir_.path() / "bus").string() << "</listen>\n"
                          << (serviceFiles ? "<servicedir>" LQ_BINARY_DIR "/share/dbus-1/services</servicedir>\n" : "")
                          << "<policy context=\"default\"><allow user=\"*\"/>"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    daemon_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"dbus-daemon", "--config-file=" + config.string(), "--nofork", "--nopidfile",
                                 "--print-address=1"},
        ChildOptions{variables(), lq::test::ChildStream::Null, lq::test::ChildStream::Null});
    address_ = daemon_->readLine(10s).value_or("");
    demo_ = runShell(env() + LQ_BINARY_DIR "/bin/lq-store demo");
  }

  bool ready() const { return !address_.empty() && contains(demo_, "wrote the demo store"); }

  // "NAME=value" for the programs of this session.
  std::vector<std::string> variables() const {
    const auto& d = dir_.path();
    std::vector<std::string> list = {
        "XDG_DATA_HOME=" + (d / "data").string(), "XDG_CONFIG_HOME=" + (d / "config").string(),
        "XDG_STATE_HOME=" + (d / "state").string(),
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one entry, the build directory spliced in.
        "LQ_RESOURCE_DIR=" LQ_BINARY_DIR "/share/lqtoday", "LC_ALL=C.UTF-8", "QT_QPA_PLATFORM=offscreen",
        "DISPLAY=", "WAYLAND_DISPLAY="};
    if (!address_.empty()) list.push_back("DBUS_SESSION_BUS_ADDRESS=" + address_);
    return list;
  }
  std::string env() const {
    std::string line = "env";
    for (const auto& variable : variables()) line += " '" + variable + "'";
    return line + " ";
  }

  // A program of this session, left running.
  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& arguments) const {
    return std::make_unique<ChildProcess>(
        arguments, ChildOptions{variables(), lq::test::ChildStream::Null, lq::test::ChildStream::Inherit});
  }

  // gdbus's answer (or its error) to a call of the widget; `as` goes before
  // gdbus (another user's identity).
  std::string call(const std::string& method, const std::string& arguments = "", const std::string& as = "") const {
    return runShell(env() + as + " gdbus call --session --timeout 20 --dest " + Name + " --object-path " +
                    objectPath() + " --method " + method + " " + arguments);
  }
  std::string state() const { return call(Window + ".State"); }
  static bool formOpen(const std::string& state) { return contains(state, "'form-open': <true>"); }

  // The process that owns the widget's name, or 0.
  pid_t owner() const {
    std::string answer = runShell(env() +
                                  "gdbus call --session --dest org.freedesktop.DBus --object-path "
                                  "/org/freedesktop/DBus --method org.freedesktop.DBus.GetConnectionUnixProcessID " +
                                  Name);
    auto at = answer.find("uint32 ");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::stol(answer.substr(at + 7)));
  }
  // Ends a widget that is no child of the test (SIGTERM, a logout); false
  // when it had to be killed.
  static bool stop(pid_t widget) {
    kill(widget, SIGTERM);
    for (int i = 0; i < 1000; ++i) {
      std::ifstream stat("/proc/" + std::to_string(widget) + "/stat");
      std::string pid, name, state;
      if (!(stat >> pid >> name >> state) || state == "Z") return true;
      usleep(10000);
    }
    kill(widget, SIGKILL);
    return false;
  }
  // Until a widget owns the name and answers (its window is up); its process.
  pid_t waitForWidget() const {
    runShell(env() + "gdbus wait --session --timeout 20 " + Name);
    return contains(state(), "window-shown") ? owner() : 0;
  }

 private:
  lq::test::TemporaryDirectory dir_{"lq-one-widget"};
  std::unique_ptr<ChildProcess> daemon_;
  std::string address_;
  std::string demo_;
};

// The libraries a command loaded (the dynamic linker's record), and its output with "exit N".
struct RecordedRun {
  std::string output;
  std::string loaded;
};
RecordedRun runRecorded(const Session& session, const std::filesystem::path& record, const std::string& arguments) {
  std::filesystem::create_directories(record);
  RecordedRun run;
  run.output = runShell("(LD_DEBUG=files LD_DEBUG_OUTPUT=" + (record / "ld").string() + " " + session.env() +
                        LQ_BINARY_DIR "/bin/lq-widget " + arguments + " </dev/null) 2>&1; echo \"exit $?\"");
  for (const auto& file : std::filesystem::directory_iterator(record)) {
    std::ifstream in(file.path());
    run.loaded.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return run;
}

// A window asked for while the widget runs shows that one, its form too for
// --show, and ends at once with 0 having loaded no toolkit: the launcher only
// asked the bus. A script, a dump and the terminal run on their own.
TEST(OneWidget, ASecondLaunchShowsTheRunningWidgetAndEnds) {
  Session session;
  ASSERT_TRUE(session.ready());
  auto first = session.start({LQ_BINARY_DIR "/bin/lq-widget", "--gui"});
  const pid_t widget = session.waitForWidget();
  ASSERT_EQ(widget, first->pid());
  ASSERT_FALSE(Session::formOpen(session.state()));

  struct Case {
    std::string arguments;
    std::string output;  // what the run itself printed ("" for nothing in particular)
    int status;
    bool askedTheWidget;  // and so loaded no Qt
    bool formOpenAfter;
  };
  const Case cases[] = {
      {"--gui", "", 0, true, false},
      {"", "", 0, true, false},  // no mode, with a display: the desktop
      {"--dump", "{\"controller\"", 0, false, false},
      {"--script /dev/null", "", 0, false, false},
      {"--tui", "the terminal host needs a terminal", 1, false, false},
      {"--show", "", 0, true, true},
      {"--show", "", 0, true, true},  // an open form stays open
  };
  lq::test::TemporaryDirectory records("lq-one-widget-ld");
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("lq-widget " + c.arguments);
    RecordedRun run = runRecorded(session, records.path() / std::to_string(index++), c.arguments);
    EXPECT_TRUE(contains(run.output, "exit " + std::to_string(c.status))) << run.output;
    EXPECT_TRUE(contains(run.output, c.output)) << run.output;
    ASSERT_TRUE(contains(run.loaded, "file=libc.so")) << "the record names what was loaded\n" << run.loaded;
    if (c.askedTheWidget) {
      EXPECT_FALSE(contains(run.loaded, "file=libQt")) << "the launch loaded Qt";
    }
    EXPECT_EQ(session.owner(), widget) << "the running widget is the one widget";
    EXPECT_EQ(Session::formOpen(session.state()), c.formOpenAfter) << session.state();
  }
}

// With no widget running, a call to the name makes the bus start one from
// the build's service file; the call is answered once its window is up.
TEST(OneWidget, TheServiceFileStartsAWidgetForACall) {
  struct Case {
    std::string method;
    std::string arguments;
    bool formOpen;
  };
  const Case cases[] = {
      {Application + ".Activate", "'{}'", false},
      {Application + ".ActivateAction", "new-transaction '[]' '{}'", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    Session session(/*serviceFiles=*/true);
    ASSERT_TRUE(session.ready());
    ASSERT_EQ(session.owner(), 0);
    EXPECT_EQ(session.call(c.method, c.arguments), "()\n");
    pid_t widget = session.owner();
    ASSERT_GT(widget, 0);
    std::error_code error;
    EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(widget) + "/exe", error),
              std::filesystem::path(LQ_BINARY_DIR "/bin/lq-widget-desktop"));
    std::string state = session.state();
    EXPECT_TRUE(contains(state, "'window-shown': <true>")) << state;
    EXPECT_EQ(Session::formOpen(state), c.formOpen) << state;
    // The bus's child, not ours: it quits as at a logout, before its bus goes.
    EXPECT_TRUE(Session::stop(widget));
  }
}

// Only calls of this user act; another user's are refused before anything
// happens, as are a file to open and an action the widget does not have.
TEST(OneWidget, OnlyThisUsersCallsAct) {
  Session session;
  ASSERT_TRUE(session.ready());
  auto widget = session.start({LQ_BINARY_DIR "/bin/lq-widget", "--gui"});
  ASSERT_EQ(session.waitForWidget(), widget->pid());
  // Another user's identity for gdbus; only root can take one.
  const std::string nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/nonexistent";
  const bool root = geteuid() == 0;
  struct Case {
    std::string as;
    std::string method;
    std::string arguments;
    std::string answer;
  };
  const Case cases[] = {
      {nobody, Application + ".ActivateAction", "new-transaction '[]' '{}'", "Error.AccessDenied"},
      {nobody, Application + ".Activate", "'{}'", "Error.AccessDenied"},
      {nobody, Window + ".State", "", "Error.AccessDenied"},
      {"", Application + ".Open", "\"['file:///etc/passwd']\" '{}'", "Error.NotSupported"},
      {"", Application + ".ActivateAction", "delete-everything '[]' '{}'", "Error.InvalidArgs"},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE((c.as.empty() ? "this user: " : "another user: ") + c.method + " " + c.arguments);
    if (!c.as.empty() && !root) {
      skipped = true;
      continue;
    }
    std::string answer = session.call(c.method, c.arguments, c.as);
    EXPECT_TRUE(contains(answer, c.answer)) << answer;
    EXPECT_FALSE(Session::formOpen(session.state())) << "a refused call changed nothing";
  }
  EXPECT_EQ(session.call(Application + ".ActivateAction", "new-transaction '[]' '{}'"), "()\n");
  EXPECT_TRUE(Session::formOpen(session.state()));
  if (skipped) GTEST_SKIP() << "calling as another user needs root: those refusals were not checked";
}

// A widget that died (kill -9), or an owner that dies when asked, leaves the
// name to the next launch, which starts a widget of its own with its form
// open, through lq-widget or the desktop program alike.
TEST(OneWidget, ADeadOwnersNameGoesToTheNextLaunch) {
  struct Case {
    std::string first;
    std::string next;
  };
  const std::string widget = LQ_BINARY_DIR "/bin/lq-widget";
  const std::string desktop = LQ_BINARY_DIR "/bin/lq-widget-desktop";
  const std::string vanishing = LQ_BINARY_DIR "/tests/lq-vanishing-owner";
  const Case cases[] = {
      {widget, widget},
      {vanishing, widget},
      {vanishing, desktop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + " then " + c.next);
    Session session;
    ASSERT_TRUE(session.ready());
    std::unique_ptr<ChildProcess> first;
    if (c.first == vanishing) {
      first = session.start({vanishing, Name});
      ASSERT_EQ(first->readLine(10s), "owned");
    } else {
      first = session.start({widget, "--gui"});
      ASSERT_EQ(session.waitForWidget(), first->pid());
      first->kill(SIGKILL);
    }
    auto next = session.start({c.next, "--show"});
    // Nothing else calls the vanishing owner: the launch asked it.
    if (c.first == vanishing) {
      ASSERT_EQ(first->wait(10s), 9) << "the launch asked the owner, which died";
    }
    ASSERT_EQ(session.waitForWidget(), next->pid());
    EXPECT_TRUE(Session::formOpen(session.state()));
  }
}

// Launches at the same moment race for the name: one owns it and stays with
// its form open, the other asks it to show itself and ends with 0.
TEST(OneWidget, TwoLaunchesAtOnceGiveOneWidget) {
  const std::string programs[] = {LQ_BINARY_DIR "/bin/lq-widget", LQ_BINARY_DIR "/bin/lq-widget-desktop"};
  for (const std::string& program : programs) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(program + ", round " + std::to_string(round));
      Session session;
      ASSERT_TRUE(session.ready());
      std::unique_ptr<ChildProcess> launches[] = {session.start({program, "--show"}),
                                                  session.start({program, "--show"})};
      const pid_t widget = session.waitForWidget();
      ASSERT_TRUE(widget == launches[0]->pid() || widget == launches[1]->pid()) << widget;
      ChildProcess& stays = widget == launches[0]->pid() ? *launches[0] : *launches[1];
      ChildProcess& ends = widget == launches[0]->pid() ? *launches[1] : *launches[0];
      EXPECT_EQ(ends.waitForExit(20s), 0);
      EXPECT_EQ(stays.waitForExit(0ms), std::nullopt) << "the widget that owns the name runs on";
      EXPECT_EQ(session.owner(), widget);
      EXPECT_TRUE(Session::formOpen(session.state()));
    }
  }
}

}  // namespace
