// lq-widget as a process: a script fed line by line through a pipe, answers
// read back between lines, and a bad line stopping the run with its number.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "lq/Identifiers.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ShellRun.h"
#include "tests/support/TemporaryHome.h"

namespace {

// A running lq-widget with its standard input, output and error as pipes.
class WidgetProcess {
 public:
  WidgetProcess()
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): the build directory is spliced into the program's path.
      : process_({LQ_BINARY_DIR "/tests/lq-widget-test", "--controller", "TestWidgetController", "--script", "-"},
                 {{"LQ_RESOURCE_DIR=" LQ_BINARY_DIR "/share/lqtoday"},
                  lq::test::ChildStream::Pipe,
                  lq::test::ChildStream::Pipe}) {
    EXPECT_TRUE(process_.started());
  }

  void send(const std::string& line) { process_.writeLine(line); }
  // The next line, "" at the end of output.
  std::string readLine() { return process_.readLine(Patience).value_or(""); }
  std::string readError() { return process_.readErrorLine(Patience).value_or(""); }
  // Closes the script and waits for the exit code; -1 when it did not end in time.
  int finish() {
    process_.closeInput();
    return process_.wait(Patience).value_or(-1);
  }

 private:
  static constexpr std::chrono::seconds Patience{30};
  lq::test::ChildProcess process_;
};

TEST(LqWidgetScript, RoundTripThroughAPipe) {
  WidgetProcess widget;
  // Each answer arrives before the next line is written: the script runs as it is read.
  widget.send("echo started");
  ASSERT_EQ(widget.readLine(), "started");

  widget.send("open");
  widget.send("type 12a");
  widget.send("key Tab");
  widget.send("type gr");
  widget.send("dump");
  nlohmann::json state = nlohmann::json::parse(widget.readLine());
  EXPECT_EQ(state["controller"]["viewMode"], 1);
  EXPECT_EQ(state["controller"]["sourceAmountValue"], "12a") << "the test controller keeps whatever is typed";
  EXPECT_EQ(state["focus"], "descriptionComboBox") << "Tab skips the hidden destination amount";
  EXPECT_EQ(state["fieldEditor"]["string"], "gr");
  EXPECT_EQ(state["controls"]["mainView"]["hidden"], false);
  EXPECT_EQ(state["controls"]["sourceAmountTextField"]["text"], "12a");
  EXPECT_EQ(state["constraints"].size(), 36u);
  // The widget's own combo box offers the candidate row; the test controller fills no list, so it is empty.
  EXPECT_EQ(state["candidates"]["candidates"], nlohmann::json::array());
  EXPECT_EQ(state["candidates"]["selectedRange"], nlohmann::json::array({2, 0}));

  widget.send("click cancelButton");
  widget.send("dump");
  state = nlohmann::json::parse(widget.readLine());
  EXPECT_EQ(state["controller"]["viewMode"], 0);
  EXPECT_EQ(state["controls"]["mainView"]["hidden"], true);
  EXPECT_EQ(widget.finish(), 0);
}

TEST(LqWidgetScript, ABadLineStopsTheScriptWithItsNumber) {
  struct Case {
    const char* line;
    const char* message;
  };
  const Case cases[] = {
      {"frobnicate", "script:2: unknown command 'frobnicate'"},
      {"click doneButton", "script:2: 'doneButton' is not shown"},
      {"type 5", "script:2: no field is being edited"},
      {"key Tab Spacebar", "script:2: unknown key 'Spacebar'"},
      {"type \"unterminated", "script:2: unterminated quoted text"},
      // A date that is not on the calendar is refused, not moved to the next one that is.
      {"date datePicker 2024-02-30", "script:2: there is no day 2024-02-30 in the calendar"},
      {"date datePicker 2023-02-29T10:00", "script:2: there is no day 2023-02-29 in the calendar"},
      {"date datePicker 1900-02-29", "script:2: there is no day 1900-02-29 in the calendar"},
      {"date datePicker 2024-04-31", "script:2: there is no day 2024-04-31 in the calendar"},
      {"date datePicker 2024-13-01", "script:2: there is no day 2024-13-01 in the calendar"},
      {"date datePicker 0000-01-01", "script:2: the date picker offers the years 0001 to 9999, not 0000"},
      {"date datePicker 2024-05-31T24:00", "script:2: there is no such time of day in '2024-05-31T24:00'"},
      {"date datePicker 2016-12-31T23:59:60Z", "script:2: there is no such time of day in '2016-12-31T23:59:60Z'"},
      {"date datePicker 12024-05-31", "script:2: expected a date such as 2024-05-31T17:45, not '12024-05-31'"},
      {"date datePicker 2024-5-31", "script:2: expected a date such as 2024-05-31T17:45, not '2024-5-31'"},
      {"date datePicker 2024-05-31T17:45:00.2500",
       "script:2: expected a date such as 2024-05-31T17:45, not '2024-05-31T17:45:00.2500'"},
  };
  for (const Case& c : cases) {
    WidgetProcess widget;
    widget.send("# a comment counts as a line");
    widget.send(c.line);
    widget.send("echo never");
    EXPECT_EQ(widget.finish(), 2) << c.line;
    EXPECT_EQ(widget.readError(), c.message);
    EXPECT_EQ(widget.readLine(), "") << "nothing after the bad line runs";
  }
}

}  // namespace

// lq-widget picks a host from its options and what the machine offers; when it
// cannot start the one asked for it says why and exits 1.
TEST(LqWidgetCommand, SaysWhyAHostCannotStart) {
  struct Case {
    std::string command;
    std::string message;
    int status;
  };
  const std::string widget = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " LQ_BINARY_DIR "/bin/lq-widget";
  const Case cases[] = {
      {widget + " --gui", "lq-widget: no display can be opened", 1},
      {widget + " </dev/null >/dev/null", "lq-widget: no display and no terminal: give --script or --dump", 64},
      {widget + " --tui --dump", "lq-widget: --gui and --tui do not go with --script or --dump", 64},
      {widget + " --dump --script /dev/null", "lq-widget: --script and --dump do not go together", 64},
      {widget + " --tui --gui", "lq-widget: --gui and --tui do not go together", 64},
      {widget + " --gui --tui", "lq-widget: --gui and --tui do not go together", 64},
      {widget + " --show --tui", "lq-widget: --show and --tui do not go together", 64},
      {widget + " --dump --show", "lq-widget: --show does not go with --script or --dump", 64},
  };
  for (const Case& c : cases) {
    std::string output = lq::test::runShell("(" + c.command + ") 2>&1; echo \"exit $?\"");
    EXPECT_NE(output.find(c.message), std::string::npos) << c.command << "\n" << output;
    EXPECT_NE(output.find("exit " + std::to_string(c.status)), std::string::npos) << c.command << "\n" << output;
  }
}

// A one-shot run pays for every library it loads. A script (a whole entry
// that saves, then a dump), --dump and --help load no toolkit, terminal, font
// or image library, neither linked nor opened on the way: the terminal and
// desktop hosts are programs of their own, and fonts open their library only
// when a host draws. The dynamic linker's own record says what was loaded.
TEST(LqWidgetCommand, OneShotRunsLoadNoToolkitTerminalOrFontLibrary) {
  lq::test::TemporaryDirectory dir("lq-libraries");
  const std::string env = lq::test::isolatedEnvironment(dir.path());
  ASSERT_NE(lq::test::runShell(env + LQ_BINARY_DIR "/bin/lq-store demo").find("wrote the demo store"),
            std::string::npos);
  std::ofstream(dir.path() / "entry.script") << "open\ntype 12.5\nfocus descriptionComboBox\ntype Lunch\n"
                                                "click doneButton\nwait\ndump\n";
  const std::string runs[] = {"--script " + (dir.path() / "entry.script").string(), "--dump", "--help"};
  for (std::size_t i = 0; i < std::size(runs); ++i) {
    SCOPED_TRACE(runs[i]);
    const std::filesystem::path record = dir.path() / ("loaded-" + std::to_string(i));
    std::filesystem::create_directory(record);
    std::string output =
        lq::test::runShell("LD_DEBUG=files LD_DEBUG_OUTPUT=" + (record / "ld").string() + " " + env +
                           LQ_BINARY_DIR "/bin/lq-widget " + runs[i] + " >/dev/null; echo \"exit $?\"");
    EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
    std::string loaded;
    for (const auto& file : std::filesystem::directory_iterator(record)) {
      std::ifstream in(file.path());
      loaded.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_NE(loaded.find("file=libc.so"), std::string::npos) << "the record names what was loaded\n" << loaded;
    for (const char* library : {"libQt", "libncurses", "libtinfo", "libfontconfig", "libfreetype", "libpng"})
      EXPECT_EQ(loaded.find(std::string("file=") + library), std::string::npos) << library << " was loaded";
  }
}

// Once installed, the host programs live in <prefix>/libexec/lqtoday and the
// resources in <prefix>/share/lqtoday; a program there finds them with no
// LQ_RESOURCE_DIR, and a bundle only the installation holds is found there.
TEST(LqWidgetCommand, AProgramUnderLibexecFindsTheResourcesOfItsInstallation) {
  namespace fs = std::filesystem;
  lq::test::TemporaryDirectory prefix("lq-installed");
  const fs::path program = prefix.path() / "libexec" / "lqtoday" / "lq-widget";
  fs::create_directories(program.parent_path());
  std::error_code linked;
  fs::create_hard_link(LQ_BINARY_DIR "/bin/lq-widget", program, linked);
  if (linked) fs::copy_file(LQ_BINARY_DIR "/bin/lq-widget", program);
  const fs::path bundles = prefix.path() / "share" / "lqtoday" / "bundles";
  fs::create_directories(bundles);
  fs::copy(LQ_BINARY_DIR "/share/lqtoday/bundles/" + std::string(lq::WidgetBundleIdentifier),
           bundles / "org.example.installed", fs::copy_options::recursive);

  std::string output =
      lq::test::runShell("env -u LQ_RESOURCE_DIR XDG_DATA_HOME=" + (prefix.path() / "data").string() +
                         " XDG_CONFIG_HOME=" + (prefix.path() / "config").string() +
                         " XDG_STATE_HOME=" + (prefix.path() / "state").string() + " " + program.string() +
                         " --bundle org.example.installed --dump; echo \"exit $?\"");
  EXPECT_NE(output.find("\"viewMode\""), std::string::npos) << output;
  EXPECT_NE(output.find("exit 0"), std::string::npos) << output;
}

// Every command of the script language (the table of docs/script.md) is one
// the interpreter knows and one `lq-widget --help` names.
TEST(LqWidgetCommand, HelpNamesEveryScriptCommand) {
  std::ifstream doc(LQ_TEST_SOURCE_DIR "/../docs/script.md");
  ASSERT_TRUE(doc.good());
  std::vector<std::string> commands;
  bool inTable = false;
  for (std::string line; std::getline(doc, line);) {
    if (line.starts_with("| Command |")) inTable = true;
    if (!inTable) continue;
    if (!line.starts_with("|")) break;
    // A row: "| `open` | ...", "| `key KEY...` | ...".
    if (!line.starts_with("| `")) continue;
    std::string name = line.substr(3, line.find_first_of(" `", 3) - 3);
    if (std::find(commands.begin(), commands.end(), name) == commands.end()) commands.push_back(name);
  }
  ASSERT_GE(commands.size(), 20u) << "the table of docs/script.md was not found";
  std::string help = lq::test::runShell(LQ_BINARY_DIR "/bin/lq-widget --help");
  std::string helpWords = help;
  std::replace(helpWords.begin(), helpWords.end(), '\n', ' ');
  for (const std::string& name : commands) {
    EXPECT_TRUE(helpWords.find(" " + name + ",") != std::string::npos ||
                helpWords.find(" " + name + ".") != std::string::npos)
        << name << " is missing from --help:\n"
        << help;
    std::string ran = lq::test::runShell("echo '" + name +
                                         "' | env LQ_RESOURCE_DIR=" LQ_BINARY_DIR "/share/lqtoday " LQ_BINARY_DIR
                                         "/tests/lq-widget-test --controller TestWidgetController --script - 2>&1");
    EXPECT_EQ(ran.find("unknown command"), std::string::npos) << name << ": " << ran;
  }
}

// SIGTERM and SIGHUP (a logout, a closed terminal) end the script host and the
// desktop host as their Quit does: the process exits by itself, with 128 + the
// signal, after letting queued saves finish (tests/reliability measures that).
TEST(LqWidgetCommand, EveryHostEndsOnTermAndHupAsOnQuit) {
  lq::test::TemporaryHome home("lq-signals");
  struct Host {
    std::vector<std::string> command;
    std::vector<std::string> environment;
  };
  std::vector<Host> hosts = {{{LQ_BINARY_DIR "/bin/lq-widget", "--script", "-"}, {}}};
  if (std::filesystem::exists(LQ_BINARY_DIR "/bin/lq-widget-desktop"))
    // No session bus: a desktop widget that another test runs on the shared
    // bus owns the widget's name, and this one would show that one and end.
    hosts.push_back({{LQ_BINARY_DIR "/bin/lq-widget-desktop", "--gui"},
                     {"QT_QPA_PLATFORM=offscreen", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/lq-no-bus"}});
  for (const Host& host : hosts) {
    for (int signal : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(host.command.front() + " " + std::to_string(signal));
      std::vector<std::string> environment = host.environment;
      environment.emplace_back("LQ_RESOURCE_DIR=" LQ_BINARY_DIR "/share/lqtoday");
      // Standard input stays open: the script host waits for its next line.
      lq::test::ChildProcess child(host.command,
                                   {environment, lq::test::ChildStream::Pipe, lq::test::ChildStream::Null});
      ASSERT_TRUE(child.started());
      // Sent once the process catches the signal (its handler is installed), never before.
      const std::string status = "/proc/" + std::to_string(child.pid()) + "/status";
      auto catches = [&] {
        std::ifstream in(status);
        for (std::string line; std::getline(in, line);)
          if (line.starts_with("SigCgt:")) return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) != 0;
        return false;
      };
      for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
           !catches() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_EQ(::kill(child.pid(), signal), 0);
      // Collected here rather than by wait(), which counts an exit of 128 + n as the signal n.
      int waited = 0;
      pid_t ended = 0;
      for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
           (ended = ::waitpid(child.pid(), &waited, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ASSERT_EQ(ended, child.pid()) << "still running 30 s after the signal";
      EXPECT_TRUE(WIFEXITED(waited)) << "ended by the signal itself";
      EXPECT_EQ(WIFEXITED(waited) ? WEXITSTATUS(waited) : -1, 128 + signal);
    }
  }
}
