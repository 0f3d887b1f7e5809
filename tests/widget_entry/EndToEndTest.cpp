// The road of one transaction through the lq-widget program on a demo store:
// the row read back with sqlite3 and the notice seen by dbus-monitor.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "lq/Identifiers.h"
#include "platform/system/DistributedNotificationCenter.h"
#include "tests/store/StoreTestSupport.h"

namespace lq {
namespace {

using namespace std::chrono_literals;

// Runs the command through the shell and folds stderr into the returned text. The exit status is
// dropped, so callers judge success by the text alone; an empty string means no output or a failed
// popen.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

// Gives each test its own data and configuration directories, while bus traffic goes over the
// session bus of the environment.
class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::makeTemporaryDirectory();
    // Prefix for a shell command: the assignments hold for that one command, and the trailing
    // space separates them from the program's path.
    env_ = "XDG_DATA_HOME=" + (dir_ / "data").string() + " XDG_CONFIG_HOME=" + (dir_ / "config").string() +
           " LQ_RESOURCE_DIR=" LQ_BINARY_DIR "/share/lqtoday LC_ALL=en_US.UTF-8 ";
    // writeDemo words its success this way for a store without records; over existing ones it says
    // "replaced".
    ASSERT_NE(run(env_ + LQ_BINARY_DIR "/bin/lq-store demo").find("wrote the demo store"), std::string::npos);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string store() const { return (dir_ / "data" / AppGroupSuiteName / "LQToday.sqlite").string(); }
  // Starts dbus-monitor on the notices' interface; its output goes to a file.
  void startMonitor() {
    monitorLog_ = dir_ / "monitor.log";
    // The parent polls the log for at most 50 rounds of 100 ms, about five seconds, and then goes
    // on even without NameAcquired.
    monitor_ = ::fork();
    if (monitor_ == 0) {
      // Redirected before exec, because dbus-monitor inherits the open stdout.
      std::freopen(monitorLog_.c_str(), "w", stdout);
      const std::string rule = "type='signal',interface='" + NotificationBusNames::standard().interface + "'";
      ::execlp("dbus-monitor", "dbus-monitor", "--session", rule.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // dbus-monitor prints its own NameAcquired signal once it listens.
    for (int i = 0; i < 50 && readFile(monitorLog_).find("NameAcquired") == std::string::npos; ++i)
      std::this_thread::sleep_for(100ms);
  }
  // Needs startMonitor first: monitor_ starts at -1, which kill takes as every process the caller
  // may signal.
  std::string stopMonitor() {
    // Leaves time for a signal already sent to reach the log before the monitor is stopped.
    std::this_thread::sleep_for(300ms);
    ::kill(monitor_, SIGTERM);
    ::waitpid(monitor_, nullptr, 0);
    return readFile(monitorLog_);
  }
  // Gives an empty string for a file that does not exist yet, so startMonitor may poll before the
  // child has created the log.
  static std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string widget(const std::string& script) {
    // The temporary stream closes at the end of this statement, so the script is on disk before
    // the widget reads it.
    std::ofstream(dir_ / "road.txt") << script;
    return run(env_ + LQ_BINARY_DIR "/bin/lq-widget --script " + (dir_ / "road.txt").string());
  }

  std::filesystem::path dir_;
  std::string env_;
  std::filesystem::path monitorLog_;
  pid_t monitor_ = -1;
};

TEST_F(EndToEndTest, TwelvePlusThreeToAKnownPayeeIsSavedAndAnnounced) {
  const std::string before = run("sqlite3 " + store() + " 'SELECT count(*) FROM Transaction_record;'");
  startMonitor();
  std::string out = widget("open\ntype 12+3\nkey Tab\nkey Tab\nkey Tab\ntype Shell\nkey Return\nwait\n");
  std::string monitored = stopMonitor();
  // Since run folds in stderr, this also demands that the widget printed no error.
  EXPECT_EQ(out, "");

  // The old count is subtracted inside the query, cut at its newline: with 16 rows before and 17
  // now, sqlite3 prints 1.
  EXPECT_EQ(run("sqlite3 " + store() + " 'SELECT count(*) - " + before.substr(0, before.find('\n')) +
                " FROM Transaction_record;'"),
            "1\n");
  // The amount evaluated on leaving; the payee's last category filled the empty category.
  EXPECT_EQ(run("sqlite3 " + store() +
                " \"SELECT r.amount, r.type, c.name, cp.name, p.name FROM Transaction_record r"
                " JOIN Transaction_category c ON c.uuid = r.category JOIN Transaction_category cp ON cp.uuid = c.parent"
                " JOIN Transaction_payee p ON p.uuid = r.payee ORDER BY r.id DESC LIMIT 1;\""),
            "15|0|Fuel|Transport|Shell\n");
  EXPECT_NE(monitored.find("member=Post"), std::string::npos) << monitored;
  EXPECT_NE(monitored.find("string \"LQ Completed Transaction Widget\""), std::string::npos) << monitored;
  EXPECT_NE(monitored.find(std::string("string \"") + WidgetBundleIdentifier + "\""), std::string::npos);
}

TEST_F(EndToEndTest, TheCloudFlagFollowsTheMainApplication) {
  const std::string script = "open\ntype 1\nkey Return\nwait\ndump\n";
  // This run has to precede the fork below, while no listener started by the test is on the bus.
  EXPECT_NE(widget(script).find("\"cloudUpdatesDisabled\":false"), std::string::npos);

  pid_t mainApp = ::fork();
  if (mainApp == 0) {
    std::freopen("/dev/null", "w", stderr);
    ::execl(LQ_BINARY_DIR "/bin/lq-store", "lq-store", "listen", "--as-main-app", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // The second run must wait until the bus lists the name, or the widget could start before the
  // listener is there.
  for (int i = 0; i < 50 && run("dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                "org.freedesktop.DBus.ListNames")
                                    .find(MainAppBundleIdentifier) == std::string::npos;
       ++i)
    std::this_thread::sleep_for(100ms);
  EXPECT_NE(widget(script).find("\"cloudUpdatesDisabled\":true"), std::string::npos);
  ::kill(mainApp, SIGTERM);
  ::waitpid(mainApp, nullptr, 0);
}

}  // namespace
}  // namespace lq
