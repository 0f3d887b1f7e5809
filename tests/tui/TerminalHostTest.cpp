// The terminal host end to end: the widget runs in a real terminal (a tmux
// pane of 60 by 30 cells) on a demo store, keys go in as a person types them,
// and the screen read back is compared with golden text files. The session
// bus is the private one the tests run in; a second program holding the
// store's write lock is the sqlite3 shell.
//
// [SECTION] Running programs and reading screens
// [SECTION] A terminal of our own
// [SECTION] The fixture
// [SECTION] Screens, keys and clicks
// [SECTION] A refused save and quitting
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lq/Identifiers.h"
#include "platform/system/DistributedNotificationCenter.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TemporaryHome.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path BinDir = fs::path(LQ_BINARY_DIR) / "bin";
const fs::path GoldenDir = fs::path(LQ_TEST_SOURCE_DIR) / "tui" / "golden";

// [SECTION] Running programs and reading screens

struct RunResult {
  int status = -1;
  std::string output;
};

// Runs a program (no shell) and collects its standard output.
RunResult run(const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe(out) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  RunResult result;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
    result.output.append(buffer, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The screen as compared with golden files: the date picker's digits masked
// (the form is dated when it opens), trailing blanks and blank lines dropped.
std::string normalized(const std::string& screen) {
  static const std::regex date(R"(\d{4}-\d{2}-\d{2})");
  static const std::regex time(R"(YYYY-MM-DD \d{2}:\d{2})");
  std::string text = std::regex_replace(std::regex_replace(screen, date, "YYYY-MM-DD"), time, "YYYY-MM-DD hh:mm");
  std::istringstream lines(text);
  std::string out;
  std::string pendingBlank;
  for (std::string line; std::getline(lines, line);) {
    line.erase(line.find_last_not_of(' ') + 1);
    if (line.empty()) {
      pendingBlank += "\n";
      continue;
    }
    out += pendingBlank + line + "\n";
    pendingBlank.clear();
  }
  return out;
}

// [SECTION] A terminal of our own

// A tmux server of our own with one pane running `command`.
class Terminal {
 public:
  explicit Terminal(const std::vector<std::string>& command, const fs::path& scratch) {
    socket_ = "lq-tui-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial());
    config_ = scratch / (socket_ + ".conf");
    std::ofstream(config_) << "set -g status off\n";
    statusFile_ = scratch / (socket_ + ".status");
    std::vector<std::string> start = {
        "new-session", "-d", "-x", "60", "-y", "30", "sh", "-c", "\"$@\"; echo $? > '" + statusFile_.string() + "'",
        "sh"};
    start.insert(start.end(), command.begin(), command.end());
    tmux(start);
  }
  ~Terminal() { close(); }
  // Closes the terminal, as a person closing its window does: the program gets SIGHUP.
  void close() {
    if (!closed_) tmux({"kill-server"});
    closed_ = true;
  }

  // Named keys as tmux knows them: Enter, Tab, BTab, Escape, Left, F4, M-Down, M-1, C-c...
  void keys(const std::vector<std::string>& names) {
    for (const auto& name : names) {
      tmux({"send-keys", name});
      settle();
    }
  }
  void type(const std::string& text) {
    tmux({"send-keys", "-l", "--", text});
    settle();
  }
  // A click of the primary button at a cell (0-based), as the terminal
  // reports it: a press and a release in the classic mouse encoding.
  void click(int row, int column) {
    auto report = [&](char button) {
      return std::string("\x1b[M") + button + static_cast<char>(33 + column) + static_cast<char>(33 + row);
    };
    tmux({"send-keys", "-l", report(' ')});
    tmux({"send-keys", "-l", report('#')});
    settle();
  }
  std::string screen() { return tmux({"capture-pane", "-p"}).output; }
  // Waits until the screen satisfies `test`; answers the last screen read.
  std::string waitFor(const std::function<bool(const std::string&)>& test, std::chrono::milliseconds timeout = 10s) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string shown = screen();
    while (!test(shown) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(50ms);
      shown = screen();
    }
    return shown;
  }
  std::string waitForText(const std::string& text) {
    return waitFor([&](const std::string& shown) { return shown.find(text) != std::string::npos; });
  }
  // The program's exit status once it has ended, or nothing while it runs.
  // A shell around the program writes it down: tmux may not reap its panes'
  // processes when signals are masked by the session that started it.
  std::optional<int> exitStatus() const {
    std::ifstream in(statusFile_);
    int status = -1;
    if (!(in >> status)) return std::nullopt;
    return status;
  }
  void resize(int columns, int rows) {
    tmux({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)});
  }

 private:
  static int& serial() {
    static int value = 0;
    return value;
  }
  RunResult tmux(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"tmux", "-L", socket_, "-f", config_.string()});
    return run(arguments);
  }
  // Keys sent in one burst could read as one sequence (Escape then a key is
  // Alt and the key); a person types slower than the terminal's Escape delay.
  static void settle() { std::this_thread::sleep_for(80ms); }

  std::string socket_;
  fs::path config_;
  fs::path statusFile_;
  bool closed_ = false;
};

// [SECTION] The fixture

class TerminalHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.emplace("lq-tui");
    scratch_ = home_->root();
    ASSERT_FALSE(scratch_.empty());
    store_ = scratch_ / "data" / lq::AppGroupSuiteName / "LQToday.sqlite";
    fs::create_directories(store_.parent_path());
    RunResult demo = run({(BinDir / "lq-store").string(), "--store", store_.string(), "demo"});
    ASSERT_EQ(demo.status, 0) << demo.output;
  }
  void TearDown() override { home_.reset(); }

  // `lang` may name a locale this machine lacks: the terminal then falls back
  // to C.UTF-8 while the texts follow the language. `mode` empty: lq-widget
  // picks the host, and nothing names a display.
  std::unique_ptr<Terminal> startWidget(const std::string& lang = "C.UTF-8", const std::string& mode = "--tui") {
    std::vector<std::string> command = {
        "env", "-u", "LC_ALL", "-u", "LC_CTYPE", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u", "QT_QPA_PLATFORM",
        "LANG=" + lang, "TZ=UTC", "XDG_DATA_HOME=" + (scratch_ / "data").string(),
        "XDG_CONFIG_HOME=" + (scratch_ / "config").string(), "XDG_STATE_HOME=" + (scratch_ / "state").string(),
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one entry, the build directory spliced in.
        "LQ_RESOURCE_DIR=" LQ_BINARY_DIR "/share/lqtoday"};
    if (const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
      command.push_back(std::string("DBUS_SESSION_BUS_ADDRESS=") + bus);
    command.push_back((BinDir / "lq-widget").string());
    if (!mode.empty()) command.push_back(mode);
    auto terminal = std::make_unique<Terminal>(command, scratch_);
    terminal->waitForText(lang.starts_with("de") ? "Neue Buchung…" : "New Transaction…");
    return terminal;
  }

  // Waits for the screen to match the golden file (LQ_UPDATE_GOLDEN=1 rewrites it instead).
  static void expectScreen(Terminal& terminal, const std::string& name) {
    fs::path file = GoldenDir / (name + ".txt");
    if (std::getenv("LQ_UPDATE_GOLDEN") != nullptr) {
      std::this_thread::sleep_for(500ms);
      std::ofstream(file) << normalized(terminal.screen());
      return;
    }
    std::ifstream in(file);
    std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(golden.empty()) << "missing golden screen " << file;
    std::string shown = terminal.waitFor([&](const std::string& screen) { return normalized(screen) == golden; });
    EXPECT_EQ(normalized(shown), golden) << "screen differs from " << file;
  }

  std::optional<lq::test::TemporaryHome> home_;
  fs::path scratch_;
  fs::path store_;
};

// [SECTION] Screens, keys and clicks

TEST_F(TerminalHostTest, EachModeLooksAsItsGoldenScreen) {
  auto terminal = startWidget();
  expectScreen(*terminal, "collapsed");

  terminal->keys({"Enter"});  // the collapsed widget's one button has the keys
  expectScreen(*terminal, "expense");

  // Right in the amount field moves along the type segments.
  terminal->keys({"Right", "Right"});
  expectScreen(*terminal, "transfer");

  terminal->keys({"Left", "Left", "Tab", "F4"});
  expectScreen(*terminal, "description-list");
}

// A description committed with no amount: the status line offers the last
// transaction of it and the hints name Ctrl-L, in a field too; Ctrl-L fills
// the form and Return saves it.
TEST_F(TerminalHostTest, AsLastTimeIsOfferedInTheHintsAndTakenByCtrlL) {
  auto terminal = startWidget();
  terminal->keys({"Enter"});
  terminal->waitForText("< Cancel >");
  terminal->keys({"Tab"});
  terminal->type("Weekly shopping");
  terminal->keys({"Tab"});
  expectScreen(*terminal, "as-last-time");
  terminal->keys({"C-l"});
  EXPECT_NE(terminal->waitForText("[91.12").find("[SuperMart"), std::string::npos);
  terminal->keys({"Enter"});
  terminal->waitForText("Saved: 91.12 EUR");
  RunResult saved =
      run({"sqlite3", "-batch", store_.string(), "SELECT amount FROM Transaction_record ORDER BY id DESC LIMIT 1"});
  EXPECT_EQ(saved.output, "91.12\n");
}

TEST_F(TerminalHostTest, RoadOfOneTransactionReachesTheStoreAndTheBus) {
  std::vector<lq::DistributedNotification> notices;
  auto observer = lq::DistributedNotificationObserver::observe(
      [&](const lq::DistributedNotification& notice) { notices.push_back(notice); }, "LQ Completed Transaction Widget");
  ASSERT_NE(observer, nullptr) << "no session bus";

  auto terminal = startWidget();
  terminal->keys({"Enter"});
  terminal->waitForText("< Cancel >");
  terminal->type("12+3");
  terminal->keys({"Tab"});
  terminal->waitForText("[15");
  terminal->keys({"Tab", "Tab"});
  terminal->type("Shell");
  terminal->keys({"Enter"});
  terminal->waitForText("New Transaction…");
  // The collapsed widget edits nothing: Right does nothing, Return opens a
  // fresh form, and after Cancel Return opens one again instead of saving.
  terminal->keys({"Right", "Enter"});
  EXPECT_NE(terminal->waitForText("< Cancel >").find("[Amount"), std::string::npos);
  terminal->type("7");
  terminal->keys({"Escape"});
  terminal->waitForText("New Transaction…");
  terminal->keys({"Enter"});
  terminal->waitForText("< Cancel >");

  observer->waitFor(10s);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].object, lq::WidgetBundleIdentifier);

  RunResult listed =
      run({(BinDir / "lq-store").string(), "--store", store_.string(), "list", "transactions", "--json"});
  ASSERT_EQ(listed.status, 0) << listed.output;
  int found = 0;
  int cancelled = 0;
  for (const auto& row : nlohmann::json::parse(listed.output)) {
    const auto& payee = row["payee"];
    if (row["amount"] == "15" && payee.is_object() && payee["name"] == "Shell") ++found;
    if (row["amount"] == "7") ++cancelled;
  }
  EXPECT_EQ(found, 1) << listed.output;
  EXPECT_EQ(cancelled, 0) << listed.output;
}

TEST_F(TerminalHostTest, AClickElsewhereClosesTheListSoReturnSavesAgain) {
  auto terminal = startWidget();
  terminal->keys({"Enter"});
  terminal->waitForText("< Cancel >");
  terminal->type("5");
  terminal->keys({"Tab", "F4"});
  terminal->waitForText("┌");
  terminal->keys({"Enter"});  // swallowed while the list is open

  terminal->click(0, 1);  // the title line: nothing there
  terminal->waitFor([](const std::string& shown) { return shown.find("┌") == std::string::npos; });
  terminal->keys({"Enter"});
  EXPECT_NE(terminal->waitForText("New Transaction…").find("New Transaction…"), std::string::npos);
}

TEST_F(TerminalHostTest, KeyboardReachesButtonsAndPopUps) {
  auto terminal = startWidget();
  terminal->keys({"Enter"});
  terminal->waitForText("< Cancel >");
  // Shift-Tab from the amount field leaves the fields for the account pop-up; Return opens its menu.
  terminal->keys({"BTab", "Enter"});
  std::string menu = terminal->waitForText("┌");
  EXPECT_NE(menu.find("▸"), std::string::npos) << menu;
  terminal->keys({"Escape"});
  terminal->waitFor([](const std::string& shown) { return shown.find("┌") == std::string::npos; });

  // Backwards from the pop-up: the segments, then round to Done (disabled, so
  // skipped), Cancel and Extra options, which Space presses.
  terminal->keys({"BTab", "BTab", "BTab", " "});
  std::string panel = terminal->waitFor(
      [](const std::string& shown) { return normalized(shown).find("[YYYY-MM-DD") != std::string::npos; });
  EXPECT_NE(normalized(panel).find("[YYYY-MM-DD hh:mm]"), std::string::npos) << panel;

  // Escape on the open form presses Cancel.
  terminal->keys({"Escape"});
  terminal->waitForText("New Transaction…");
  EXPECT_EQ(terminal->screen().find("Cancel"), std::string::npos);
}

// The last line of the screen: the key hints, the status, or the chips' hints.
std::string lastLine(const std::string& screen) {
  std::string text = normalized(screen);
  text.pop_back();
  std::string line = text.substr(text.rfind('\n') + 1);
  return line.substr(std::min(line.size(), line.find_first_not_of(' ')));
}

TEST_F(TerminalHostTest, CandidateRowShowsOnFirstFocusAndFollowsInlineCompletion) {
  auto terminal = startWidget();
  terminal->keys({"Enter"});
  terminal->waitForText("< Cancel >");
  // The empty description offers every entry as soon as it has the focus.
  terminal->keys({"Tab"});
  std::string first = terminal->waitForText("[1 Lunch] [2 Monthly rent]");
  EXPECT_NE(first.find("[1 Lunch] [2 Monthly rent] [3 Train ticket]"), std::string::npos) << first;
  // Typing completes inline; the chips follow what was typed, not the entries before it.
  terminal->keys({"Tab", "Tab"});
  terminal->type("S");
  std::string completed = terminal->waitFor([](const std::string& shown) {
    return shown.find("[Shell") != std::string::npos && shown.find("[1 Shell] [2 SuperMart]") != std::string::npos;
  });
  EXPECT_NE(completed.find("[1 Shell] [2 SuperMart]"), std::string::npos) << completed;
  EXPECT_EQ(completed.find("[3 "), std::string::npos) << completed;
  EXPECT_NE(lastLine(completed).find("Alt-1…9 choose"), std::string::npos) << completed;
  terminal->type("u");
  std::string narrowed =
      terminal->waitFor([](const std::string& shown) { return shown.find("[2 ") == std::string::npos; });
  EXPECT_NE(narrowed.find("[1 SuperMart]"), std::string::npos) << narrowed;
  terminal->keys({"BSpace", "BSpace"});
  terminal->waitForText("[2 SuperMart]");
  terminal->keys({"M-2"});
  std::string chosen = terminal->waitFor([](const std::string& shown) {
    return shown.find("[2 ") == std::string::npos && shown.find("[SuperMart") != std::string::npos;
  });
  EXPECT_NE(chosen.find("[SuperMart "), std::string::npos) << chosen;
}

// The hint line names the keys that apply where the focus is.
TEST_F(TerminalHostTest, HintsFollowTheFocus) {
  auto terminal = startWidget();
  struct Step {
    std::vector<std::string> keys;
    std::string hint;
  };
  const std::vector<Step> steps = {
      {{}, "Return new transaction · q quit"},
      {{"Enter"}, "Return done · Tab next · Esc cancel"},  // the amount field
      {{"BTab"}, "Space menu · Tab next · Esc cancel"},    // the account pop-up
      {{"BTab"}, "←→ choose · Tab next · Esc cancel"},     // the type segments
      {{"BTab"}, "Space press · Tab next · Esc cancel"},   // Cancel (Done is disabled)
      {{"Tab", "Tab", "Tab"}, "Return done · Tab next · Esc cancel"},
      // Chips show; too long for " · ", the hints close up.
      {{"Tab"}, "Return done  Alt-1…9 choose  Tab next  F4 list  Esc cancel"},
      {{"F4"}, "↑↓ choose · Return take · Esc close"},
  };
  for (const Step& step : steps) {
    terminal->keys(step.keys);
    std::string shown = terminal->waitFor([&](const std::string& screen) { return lastLine(screen) == step.hint; });
    EXPECT_EQ(lastLine(shown), step.hint) << shown;
  }
}

TEST_F(TerminalHostTest, ExtraOptionsHandsTheFocusToTheNotesField) {
  auto terminal = startWidget();
  terminal->keys({"Enter"});
  terminal->waitForText("< Cancel >");
  terminal->keys({"BTab", "BTab", "BTab", "BTab", " "});  // pop-up, segments, Cancel, Extra options
  terminal->waitForText("Tap here to add a note");
  terminal->type("for Anna");
  EXPECT_NE(terminal->waitForText("[for Anna").find("[for Anna"), std::string::npos);
}

// Typed dates: the text collects in place of the date, Return or Tab applies
// it, a text that names no day is refused and kept, Escape drops it.
TEST_F(TerminalHostTest, DatePickerTakesTypedShortcuts) {
  auto terminal = startWidget();
  terminal->keys({"Enter"});
  terminal->waitForText("< Cancel >");
  terminal->keys({"BTab", "BTab", "BTab", "BTab", " "});
  terminal->waitForText("Tap here to add a note");
  terminal->keys({"BTab"});  // from the notes back to the date picker
  terminal->waitForText("←→ part");

  auto day = [](std::chrono::sys_days date) {
    std::chrono::year_month_day ymd(date);
    char text[16];
    std::snprintf(text, sizeof text, "[%04d-%02u-%02u ", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return std::string(text);
  };
  auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  std::chrono::year_month_day now(today);
  struct Case {
    std::string typed;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"3", day(std::chrono::sys_days(now.year() / now.month() / 3))},
      {"t", day(today)},
      {"y", day(today - std::chrono::days(1))},
      {"+2", day(today + std::chrono::days(2))},
      {"-1", day(today - std::chrono::days(1))},
  };
  for (const Case& c : cases) {
    terminal->type(c.typed);
    terminal->waitForText("[" + c.typed + " ");
    terminal->keys({"Enter"});
    std::string shown = terminal->waitForText(c.shown);
    EXPECT_NE(shown.find(c.shown), std::string::npos) << c.typed << "\n" << shown;
  }

  terminal->type("99");
  terminal->keys({"Tab"});
  std::string refused = terminal->waitForText("Not a date: 99");
  EXPECT_EQ(lastLine(refused), "Not a date: 99") << refused;
  EXPECT_NE(refused.find("[99 "), std::string::npos) << refused;  // kept to be mended, the focus stays
  terminal->keys({"Escape"});                                     // drops the text, not the form
  std::string dropped = terminal->waitForText("←→ part");
  EXPECT_NE(dropped.find(cases.back().shown), std::string::npos) << dropped;
  EXPECT_NE(dropped.find("< Cancel >"), std::string::npos) << dropped;
}

TEST_F(TerminalHostTest, AccountMenuShowsCurrencyAndOwner) {
  auto terminal = startWidget();
  terminal->keys({"Enter"});
  terminal->waitForText("< Cancel >");
  terminal->keys({"BTab", "Enter"});
  std::string menu = terminal->waitForText("┌");
  EXPECT_NE(menu.find("Checking     EUR · Alice"), std::string::npos) << menu;
  EXPECT_NE(menu.find("Sterling     GBP · Bob"), std::string::npos) << menu;
  EXPECT_NE(menu.find("<Checking "), std::string::npos) << menu;  // the pop-up's title is the name alone
}

// Below the size the form needs it scrolls to keep the focused control in
// view; narrow, labels are cut rather than run into their neighbours; too
// small for one line of the form, the screen says so.
TEST_F(TerminalHostTest, SmallTerminalsScrollToTheFocus) {
  auto terminal = startWidget();
  terminal->resize(40, 15);
  terminal->keys({"Enter"});
  std::string opened = terminal->waitForText("[Amount");
  EXPECT_EQ(opened.find("< Cancel >"), std::string::npos) << opened;  // out of view until it has the focus
  terminal->keys({"BTab", "BTab", "BTab"});                           // to Cancel, below the screen's last form line
  expectScreen(*terminal, "cancel-40x15");
  terminal->keys({" "});
  terminal->waitForText("New Transaction…");

  terminal->resize(20, 10);
  terminal->keys({"Enter"});
  terminal->waitForText("[Amount");
  terminal->keys({"Right", "Right"});
  expectScreen(*terminal, "transfer-20x10");
  // The description is the last line shown: its list opens upwards, where there is room.
  terminal->keys({"Tab", "F4"});
  std::string list = terminal->waitForText("│ Savings transfer");
  EXPECT_LT(list.find("│ Savings transfer"), list.find("[Description")) << list;

  terminal->resize(12, 10);
  EXPECT_NE(normalized(terminal->waitForText("too small")).find("The terminal\nis too small\nto show the\nwidget."),
            std::string::npos);
}

// With a German language whose glibc locale is missing, the screen keeps its
// accents, box lines and arrows, and the host's own texts are German too.
TEST_F(TerminalHostTest, GermanWithoutItsLocaleInstalled) {
  auto terminal = startWidget("de_DE.UTF-8");
  terminal->keys({"Enter"});
  expectScreen(*terminal, "expense-de");
}

std::string repeated(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST_F(TerminalHostTest, RedrawsOnResizeAndQuitsOnQWhenCollapsed) {
  auto terminal = startWidget();
  terminal->resize(40, 20);
  // The rule under the title spans the widget's width, which follows the terminal's.
  std::string narrow = terminal->waitForText("\n" + repeated("─", 40) + "\n");
  EXPECT_NE(narrow.find(repeated("─", 40) + "\n"), std::string::npos) << narrow;
  EXPECT_NE(narrow.find("New Transaction…"), std::string::npos) << narrow;

  // On the open form q is a keystroke for the field; on the collapsed widget it quits.
  terminal->keys({"Enter"});
  terminal->waitForText("< Cancel >");
  terminal->keys({"q"});
  EXPECT_FALSE(terminal->exitStatus().has_value());
  terminal->keys({"Escape"});
  terminal->waitForText("New Transaction…");
  terminal->keys({"q"});
  terminal->waitFor([&](const std::string&) { return terminal->exitStatus().has_value(); });
  EXPECT_EQ(terminal->exitStatus(), std::optional<int>(0));
}

// [SECTION] A refused save and quitting

// Another program holding the store's write lock until it reads "COMMIT;"; it
// says "locked" once it holds it.
std::unique_ptr<lq::test::ChildProcess> holdWriteLock(const std::filesystem::path& store) {
  auto holder = std::make_unique<lq::test::ChildProcess>(
      std::vector<std::string>{"sqlite3", store.string()},
      lq::test::ChildOptions{{}, lq::test::ChildStream::Pipe, lq::test::ChildStream::Null});
  holder->writeLine("BEGIN IMMEDIATE;");
  holder->writeLine("SELECT 'locked';");
  return holder;
}

// A save refused because another program holds the write lock past the
// widget's busy timeout (5 s) is told in place of the key hints, over as many
// free lines as it needs, cut with "…" where there are too few, until the next
// opening brings the entry back.
TEST_F(TerminalHostTest, ARefusedSaveIsShownUntilTheFormOpensAgain) {
  auto lock = holdWriteLock(store_);
  lq::test::ChildProcess& holder = *lock;
  ASSERT_EQ(holder.readLine(30s), std::optional<std::string>("locked"));

  auto terminal = startWidget();
  terminal->keys({"Enter"});
  terminal->waitForText("< Cancel >");
  terminal->type("42");
  terminal->keys({"Tab", "Tab", "Tab"});
  terminal->type("Lockshop");
  terminal->keys({"Enter"});
  terminal->waitFor([](const std::string& shown) { return shown.find("Not saved") != std::string::npos; }, 60s);
  expectScreen(*terminal, "not-saved");
  terminal->resize(40, 6);
  expectScreen(*terminal, "not-saved-small");
  terminal->resize(60, 30);
  terminal->waitForText(repeated("─", 60));

  ASSERT_TRUE(holder.writeLine("COMMIT;"));
  holder.closeInput();
  ASSERT_EQ(holder.wait(30s), std::optional<int>(0));
  terminal->keys({"Enter"});
  std::string reopened = terminal->waitForText("< Cancel >");
  EXPECT_EQ(reopened.find("Not saved"), std::string::npos) << reopened;
  EXPECT_NE(reopened.find("[42 "), std::string::npos) << reopened;
  EXPECT_NE(reopened.find("[Lockshop "), std::string::npos) << reopened;
}

// Damage in a page that neither the opening nor a save reads (an index of the
// accounts' currencies, zeroed on disk): only the whole-file check a resident
// widget runs in the background can find it. It is told on the status line, in
// place of the hints, at every opening; the next save is refused, kept for a
// later opening, and writes nothing.
TEST_F(TerminalHostTest, DamageTheBackgroundCheckFindsIsToldAndStopsTheNextSave) {
#if defined(__SANITIZE_THREAD__)
  // Under the thread sanitizer the lowest-priority check was once not done
  // within a minute beside other tests; the check itself and its refusal are
  // covered there by the object store's tests, this one only adds the terminal.
  GTEST_SKIP() << "timing of the lowest-priority check under the thread sanitizer";
#endif
  ASSERT_EQ(run({"sqlite3", store_.string(), "PRAGMA wal_checkpoint(TRUNCATE)"}).output, "0|0|0\n");
  RunResult page =
      run({"sqlite3", store_.string(), "SELECT rootpage - 1 FROM sqlite_master WHERE name = 'Account_currency'"});
  const std::string seek = page.output.substr(0, page.output.find('\n'));
  ASSERT_EQ(run({"dd", "if=/dev/zero", "of=" + store_.string(), "bs=4096", "seek=" + seek, "count=1", "conv=notrunc",
                 "status=none"})
                .status,
            0);
  auto digest = [this] { return run({"sha256sum", store_.string()}).output; };
  const std::string damaged = digest();

  auto terminal = startWidget();
  terminal->keys({"Enter"});
  terminal->waitForText("< Cancel >");
  terminal->type("31");
  // The check's thread runs at the lowest priority: on a busy machine it may wait long for its turn.
  auto damageTold = [](const std::string& shown) { return shown.find("The store is damaged") != std::string::npos; };
  std::string told = terminal->waitFor(damageTold, 60s);
  EXPECT_NE(told.find("The store is damaged"), std::string::npos) << told;
  EXPECT_NE(told.find("[31"), std::string::npos) << "the entry stays in the form\n" << told;
  terminal->keys({"Enter"});
  std::string refused = terminal->waitForText("Not saved");
  EXPECT_NE(refused.find("damaged"), std::string::npos) << refused;
  EXPECT_EQ(digest(), damaged);
  terminal->keys({"Enter"});
  std::string reopened = terminal->waitForText("The store is damaged");
  EXPECT_NE(reopened.find("The store is damaged"), std::string::npos) << reopened;
  EXPECT_NE(reopened.find("[31"), std::string::npos) << "kept for the next opening\n" << reopened;
}

// The status line stands above the hints: what was saved with Ctrl-Z to take
// it back, then the undo's result; after Escape, Ctrl-Z brings the entry back.
TEST_F(TerminalHostTest, StatusLineOffersUndoAndRestoreOnCtrlZ) {
  auto count = [this] {
    RunResult listed =
        run({(BinDir / "lq-store").string(), "--store", store_.string(), "list", "transactions", "--json"});
    return nlohmann::json::parse(listed.output).size();
  };
  const std::size_t before = count();
  auto terminal = startWidget();
  terminal->keys({"Enter"});
  EXPECT_NE(terminal->waitForText("Enter an amount").find("EUR]"), std::string::npos)
      << "the account's currency beside the amount";
  terminal->type("18.9");
  terminal->keys({"Tab"});
  terminal->type("Lunch");
  terminal->keys({"Enter"});
  std::string saved = terminal->waitForText("Saved: 18.90 EUR · Lunch · Checking");
  EXPECT_NE(saved.find("Ctrl-Z undo"), std::string::npos) << saved;
  EXPECT_EQ(count(), before + 1);

  // In the new form's amount field Ctrl-Z takes back the typing, not the save;
  // on a control it is the offer, first in the hints, kept at 30 columns.
  terminal->keys({"Enter"});
  terminal->type("55");
  terminal->waitForText("[55");
  terminal->keys({"C-z"});
  terminal->waitForText("[Amount");
  EXPECT_EQ(count(), before + 1);
  terminal->keys({"BTab"});
  terminal->resize(30, 20);
  expectScreen(*terminal, "undo-30x20");
  terminal->keys({"C-z"});
  terminal->waitForText("Undone: 18.90 EUR");
  EXPECT_EQ(count(), before);
  terminal->resize(60, 30);
  terminal->keys({"Escape"});

  terminal->keys({"Enter"});
  terminal->waitForText("< Cancel >");
  terminal->type("7");
  terminal->keys({"Escape"});
  EXPECT_NE(terminal->waitForText("Entry discarded: 7.00 EUR").find("Ctrl-Z restore"), std::string::npos);
  terminal->keys({"C-z"});
  EXPECT_NE(terminal->waitForText("< Cancel >").find("[7"), std::string::npos);
}

// With no store yet the widget starts on an empty one: the account pop-up and
// the status line say there are no accounts and how to get some.
TEST_F(TerminalHostTest, AStoreWithoutAccountsSaysHowToGetSome) {
  fs::remove_all(store_.parent_path());
  auto terminal = startWidget();
  terminal->keys({"Enter"});
  std::string shown = terminal->waitForText("<No accounts yet");
  EXPECT_NE(normalized(terminal->waitForText("lq-store demo")).find("No accounts yet: add them in the main"),
            std::string::npos)
      << shown;
}

// A terminal closed while a save waits for the store's lock: the widget lets
// the save finish before it ends, so the entry is in the store once and kept
// nowhere else.
TEST_F(TerminalHostTest, ClosingTheTerminalDuringASaveLetsItFinish) {
  auto lock = holdWriteLock(store_);
  lq::test::ChildProcess& holder = *lock;
  ASSERT_EQ(holder.readLine(30s), std::optional<std::string>("locked"));
  auto terminal = startWidget();
  terminal->keys({"Enter"});
  terminal->waitForText("< Cancel >");
  terminal->type("31");
  terminal->keys({"Tab"});
  terminal->type("Hung up");
  terminal->keys({"Enter"});
  terminal->waitForText("New Transaction…");  // accepted: the save now waits for the lock
  terminal->close();
  ASSERT_TRUE(holder.writeLine("COMMIT;"));
  holder.closeInput();
  ASSERT_EQ(holder.wait(30s), std::optional<int>(0));

  auto saved = [this] {
    RunResult listed = run({"sqlite3", "-batch", store_.string(),
                            "SELECT count(*) FROM Transaction_record r JOIN Transaction_description d ON "
                            "d.uuid = r.description WHERE d.name = 'Hung up'"});
    return listed.output;
  };
  // The widget ends on its own once the save is done; until then the row is not there.
  for (auto deadline = std::chrono::steady_clock::now() + 20s;
       saved() != "1\n" && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(saved(), "1\n");
  // The kept entry goes just after the commit is read back, so a moment after the row shows.
  const fs::path outbox = scratch_ / "state" / lq::AppGroupSuiteName / "outbox";
  auto keptEntries = [&] {
    std::vector<fs::path> kept;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(outbox, error))
      if (!item.path().filename().string().starts_with(".")) kept.push_back(item.path());
    return kept;
  };
  for (auto deadline = std::chrono::steady_clock::now() + 20s;
       !keptEntries().empty() && std::chrono::steady_clock::now() < deadline;)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(keptEntries(), std::vector<fs::path>{});
}

// With no mode, on a terminal where no window opens, lq-widget hands over to
// the terminal program as --tui does.
TEST_F(TerminalHostTest, WithNoModeTheTerminalHostStartsAndCtrlCQuitsFromTheOpenForm) {
  auto terminal = startWidget("C.UTF-8", "");
  terminal->keys({"Enter"});
  terminal->waitForText("< Cancel >");
  terminal->keys({"C-c"});
  terminal->waitFor([&](const std::string&) { return terminal->exitStatus().has_value(); });
  EXPECT_EQ(terminal->exitStatus(), std::optional<int>(0));
}

}  // namespace
