// The road of one transaction through the lq-widget program on a demo store:
// the row read back with sqlite3 and the notice seen by dbus-monitor.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "lq/Identifiers.h"
#include "platform/system/DistributedNotificationCenter.h"
#include "tests/objectstore/StoreTestSupport.h"
#include "tests/support/ShellRun.h"

namespace lq {
namespace {

using test::runShell;

// Each test runs the programs on a session bus of its own (dbus-run-session),
// so that parallel tests owning names or posting notices cannot interfere.
class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::makeTemporaryDirectory();
    env_ = test::isolatedEnvironment(dir_);
    ASSERT_NE(runShell(env_ + LQ_BINARY_DIR "/bin/lq-store demo").find("wrote the demo store"), std::string::npos);
    std::ofstream(dir_ / "road.txt")
        << "open\ntype 12+3\nkey Tab\nkey Tab\nkey Tab\ntype Shell\nkey Return\nwait\ndump\n";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string sqlite(const std::string& statement) const {
    return runShell("sqlite3 -batch " + (dir_ / "data" / AppGroupSuiteName / "LQToday.sqlite").string() + " \"" +
                    statement + "\"");
  }
  // Runs `commands` (sh) inside a private session bus, with the store's environment.
  std::string onOwnBus(const std::string& commands) const {
    std::ofstream(dir_ / "run.sh") << "export " << env_ << "\n" << commands << "\n";
    return runShell("dbus-run-session -- sh " + (dir_ / "run.sh").string());
  }
  std::string path(const char* name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
  std::string env_;
};

const std::string Widget = LQ_BINARY_DIR "/bin/lq-widget --script ";
const std::string Store = LQ_BINARY_DIR "/bin/lq-store ";
// Waits until the bus lists `name` (at most 5 s).
std::string waitForName(const std::string& name) {
  return "for i in $(seq 50); do dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
         "org.freedesktop.DBus.ListNames | grep -q '\"" +
         name + "\"' && break; sleep 0.1; done\n";
}

// Waits until the bus no longer lists `name` (at most 5 s).
std::string waitForNameGone(const std::string& name) {
  return "for i in $(seq 50); do dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
         "org.freedesktop.DBus.ListNames | grep -q '\"" +
         name + "\"' || break; sleep 0.1; done\n";
}
// Waits until `file` holds the line `line` (at most 10 s).
std::string waitForLine(const std::string& file, const std::string& line) {
  return "for i in $(seq 100); do grep -qx '" + line + "' " + file + " && break; sleep 0.1; done\n";
}

TEST_F(EndToEndTest, TwelvePlusThreeToAKnownPayeeIsSavedAndAnnounced) {
  const std::string before = sqlite("SELECT count(*) FROM Transaction_record;");
  const std::string rule = "type='signal',interface='" + NotificationBusNames::standard().interface + "'";
  std::string out = onOwnBus("dbus-monitor --session \"" + rule + "\" > " + path("monitor.log") + " &\n" +
                             "monitor=$!\n" + "for i in $(seq 50); do grep -q NameAcquired " + path("monitor.log") +
                             " 2>/dev/null && break; sleep 0.1; done\n" + Widget + path("road.txt") + " > " +
                             path("dump.json") + "\necho widget=$?\nsleep 0.5\nkill $monitor\n");
  EXPECT_NE(out.find("widget=0\n"), std::string::npos) << out;

  EXPECT_EQ(sqlite("SELECT count(*) - " + before.substr(0, before.find('\n')) + " FROM Transaction_record;"), "1\n");
  // The amount was evaluated on leaving; the payee's last category filled the empty category.
  EXPECT_EQ(sqlite("SELECT r.amount, r.type, c.name, cp.name, p.name FROM Transaction_record r"
                   " JOIN Transaction_category c ON c.uuid = r.category"
                   " JOIN Transaction_category cp ON cp.uuid = c.parent"
                   " JOIN Transaction_payee p ON p.uuid = r.payee ORDER BY r.id DESC LIMIT 1;"),
            "15|0|Fuel|Transport|Shell\n");
  std::string monitored = runShell("cat " + path("monitor.log"));
  EXPECT_NE(monitored.find("member=Post"), std::string::npos) << monitored;
  EXPECT_NE(monitored.find("string \"LQ Completed Transaction Widget\""), std::string::npos) << monitored;
  EXPECT_NE(monitored.find(std::string("string \"") + WidgetBundleIdentifier + "\""), std::string::npos);
}

TEST_F(EndToEndTest, TheCloudFlagFollowsTheMainApplicationAtEachDone) {
  // One widget process saves three times: alone, while the main application runs, and after it
  // has quit. Each Done sets the flag afresh, so the third turns the updates on again.
  const std::string before = sqlite("SELECT count(*) FROM Transaction_record;");
  auto saveThenMark = [](const std::string& mark) {
    return "cat road.txt >&3\necho 'echo " + mark + "' >&3\n" + waitForLine("out", mark);
  };
  std::string out = onOwnBus(
      "cd " + dir_.string() + "\nmkfifo in\n" + Widget + "- < in > out &\nwidget=$!\nexec 3> in\n" +
      saveThenMark("alone") + Store + "listen --as-main-app > /dev/null &\nlistener=$!\n" +
      waitForName(MainAppBundleIdentifier) + saveThenMark("beside") + "kill $listener\nwait $listener\n" +
      waitForNameGone(MainAppBundleIdentifier) + saveThenMark("after") + "exec 3>&-\nwait $widget\necho widget=$?\n");
  EXPECT_NE(out.find("widget=0\n"), std::string::npos) << out;

  std::vector<bool> flags;
  std::ifstream dumps(dir_ / "out");
  for (std::string line; std::getline(dumps, line);) {
    if (line.starts_with("{")) flags.push_back(nlohmann::json::parse(line).at("controller").at("cloudUpdatesDisabled"));
  }
  EXPECT_EQ(flags, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(sqlite("SELECT count(*) - " + before.substr(0, before.find('\n')) + " FROM Transaction_record;"), "3\n");
}

// Each accepted press saves once, and only what the person saw; a script that
// ends without `wait` still saves; a click elsewhere lets Return save again.
TEST_F(EndToEndTest, EachScriptSavesWhatThePersonSawOnce) {
  struct Case {
    const char* name;
    const char* script;
    int rows;
  };
  const Case cases[] = {
      {"keys on the collapsed widget after Done",
       "open\ntype 5\nkey Tab\ntype Coffee\nkey Return\nwait\nkey Return\nwait\nkey Tab\nkey Return\nwait\n"
       "key Right\n",
       1},
      {"keys on the collapsed widget after Cancel",
       "open\ntype 5\nkey Tab\ntype Coffee\nclick cancelButton\nkey Return\nkey Right\nkey Return\n", 0},
      {"no wait at the end", "open\ntype 7\nkey Tab\ntype Tea\nkey Return\n", 1},
      {"a click elsewhere closes the list",
       "open\ntype 5\nopen-list descriptionComboBox\nkey Return\nclick dateNotesButton\nkey Return\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = sqlite("SELECT count(*) FROM Transaction_record;");
    std::ofstream(path("case.txt")) << c.script << "dump\n";
    std::string out = onOwnBus(Widget + path("case.txt") + "\necho widget=$?\n");
    EXPECT_NE(out.find("widget=0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\"viewMode\":0"), std::string::npos) << "collapsed, not laid out for income: " << out;
    EXPECT_EQ(sqlite("SELECT count(*) - " + before.substr(0, before.find('\n')) + " FROM Transaction_record;"),
              std::to_string(c.rows) + "\n");
  }
}

// Each date is picked by a script, saved with Done and read back from the
// file: years a 64-bit count of nanoseconds cannot hold (before 1677-09-21,
// after 2262-04-11) are saved as picked, not wrapped into other centuries.
TEST_F(EndToEndTest, EveryDateThePickerOffersIsSavedAsPicked) {
  struct Case {
    const char* picked;
    const char* stored;
  };
  const Case cases[] = {
      {"0001-01-01", "0001-01-01T00:00:00.000000Z"},
      {"1600-02-29T12:00", "1600-02-29T12:00:00.000000Z"},
      {"1677-09-20T23:59:59.999", "1677-09-20T23:59:59.999000Z"},
      {"1970-01-01", "1970-01-01T00:00:00.000000Z"},
      {"2000-02-29T08:30:15.25", "2000-02-29T08:30:15.250000Z"},
      {"2262-04-12T00:00:00.5Z", "2262-04-12T00:00:00.500000Z"},
      {"2300-01-01", "2300-01-01T00:00:00.000000Z"},
      {"9999-12-31T23:59:59.999", "9999-12-31T23:59:59.999000Z"},
  };
  std::ofstream script(dir_ / "dates.txt");
  std::string expected;
  for (const Case& c : cases) {
    script << "open\ntype 1\nclick dateNotesButton\ndate datePicker " << c.picked << "\nclick doneButton\nwait\n";
    expected += std::string(c.stored) + "\n";
  }
  script.close();
  std::string out = onOwnBus(Widget + path("dates.txt") + "\necho widget=$?");
  ASSERT_NE(out.find("widget=0\n"), std::string::npos) << out;
  EXPECT_EQ(sqlite("SELECT date FROM (SELECT id, date FROM Transaction_record ORDER BY id DESC LIMIT " +
                   std::to_string(std::size(cases)) + ") ORDER BY id;"),
            expected);
  // The main application's reader, lq-store, lists them by date with the same texts.
  std::string listed = runShell(env_ + Store + "list transactions --json");
  EXPECT_LT(listed.find(cases[0].stored), listed.find(cases[1].stored)) << listed;
  EXPECT_LT(listed.find("2024-"), listed.find(cases[7].stored)) << listed;
  for (const Case& c : cases) EXPECT_NE(listed.find(c.stored), std::string::npos) << c.stored;
}

}  // namespace
}  // namespace lq
