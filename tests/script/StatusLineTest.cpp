// The status line as lq-widget --script shows it in `dump`, on a demo store:
// what a save wrote, why Done is disabled, Undo of the last save (read back
// with sqlite3, its notice seen by dbus-monitor) and Restore after Cancel.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lq/Identifiers.h"
#include "tests/support/ShellRun.h"
#include "tests/support/TemporaryHome.h"

namespace lq {
namespace {

using test::runShell;

// Ends in a space because each caller appends the script's name, or "-" for standard input. A bare
// name such as undo.txt works because onOwnBus first changes into the test's directory.
const std::string Widget = LQ_BINARY_DIR "/bin/lq-widget --script ";

// The demo store: Checking (EUR) and Savings (EUR) are Alice's, Sterling (GBP) is Bob's.
class StatusLineTest : public ::testing::Test {
 protected:
  // Every test gets its own directory and its own demo store, so rows saved by one test cannot
  // shift another's counts.
  void SetUp() override {
    dir_ = test::makeTemporaryDirectory();
    env_ = test::isolatedEnvironment(dir_);
    // env_ goes straight in front of a program's path, so it has to end in a separator. A fatal
    // failure here also keeps the test body from running without a store.
    ASSERT_NE(runShell(env_ + LQ_BINARY_DIR "/bin/lq-store demo").find("wrote the demo store"), std::string::npos);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // The statement lands inside double quotes on a shell command line, so it may contain single
  // quotes but no double quotes, dollar signs or backquotes. The answer keeps its final newline,
  // which is why callers compare with "1\n".
  std::string sqlite(const std::string& statement) const {
    return runShell("sqlite3 -batch " + (dir_ / "data" / AppGroupSuiteName / "LQToday.sqlite").string() + " \"" +
                    statement + "\"");
  }
  // Runs `commands` (sh) in the store's environment inside a private session bus.
  std::string onOwnBus(const std::string& commands, const std::string& locale = "C.UTF-8") const {
    // The same assignments that prefix single commands become exports here, so everything in
    // `commands` inherits them, and LC_ALL overrides the other locale settings. The stream is a
    // temporary: it is flushed and closed at the end of this statement, before the shell below
    // reads the file.
    std::ofstream(dir_ / "run.sh") << "export " << env_ << "LC_ALL=" << locale << "\ncd " << dir_.string() << "\n"
                                   << commands << "\n";
    // Standard error is merged in, so script errors can be searched for in the answer, unless
    // `commands` redirect them elsewhere.
    return runShell("dbus-run-session -- sh " + (dir_ / "run.sh").string() + " 2>&1");
  }
  // Runs `script`; answers its dumps' status objects (and the whole output in `out`).
  std::vector<nlohmann::json> statuses(const std::string& script, std::string* out = nullptr,
                                       const std::string& locale = "C.UTF-8") const {
    std::ofstream(dir_ / "script.txt") << script;
    // The exit status is printed as text because only output comes back from the shell; tests look
    // for "widget=0" or "widget=2".
    std::string shown = onOwnBus(Widget + "script.txt\necho widget=$?", locale);
    if (out != nullptr) *out = shown;
    std::vector<nlohmann::json> found;
    std::istringstream lines(shown);
    // Only lines opening with a brace count as dumps; echoes and error messages are skipped. Each
    // element is the whole dump, so callers pick "status", "controller" or "controls" themselves.
    for (std::string line; std::getline(lines, line);)
      if (line.starts_with("{")) found.push_back(nlohmann::json::parse(line));
    return found;
  }
  // The rows of every kind of record, to compare before and after.
  std::string census() const {
    // Row counts alone would miss a payee whose last category was changed, so each payee's uuid
    // and category are joined in as well. The coalesce matters: joining with NULL gives NULL, and
    // group_concat would then drop that payee.
    return sqlite(
        "SELECT (SELECT count(*) FROM Transaction_record), (SELECT count(*) FROM Transaction_description), "
        "(SELECT count(*) FROM Transaction_payee), (SELECT count(*) FROM Transaction_category), "
        "(SELECT count(*) FROM Transaction_tag), (SELECT group_concat(uuid || coalesce(last_used_category, '-')) "
        "FROM Transaction_payee);");
  }

  std::filesystem::path dir_;
  std::string env_;
};

const char* const LunchFromChecking = "open\ntype 18.9\nkey Tab\ntype Lunch\nkey Return\nwait\ndump\n";
// The demo's "Weekly shopping", last on 2024-03-09 from Checking.
const char* const AsLastTimeOffered = "open\nkey Tab\ntype Weekly shopping\nkey Tab\ndump\n";

TEST_F(StatusLineTest, SaysWhatWasSavedAndWhyDoneIsDisabled) {
  struct Case {
    const char* name;
    const char* script;
    const char* locale;
    const char* text;
    nlohmann::json offer;
  };
  const Case cases[] = {
      {"an expense", LunchFromChecking, "C.UTF-8", "Saved: 18.90 EUR \u00b7 Lunch \u00b7 Checking", "undo"},
      {"a transfer with conversion",
       "open\nsegment segmentControl 2\npopup toAccountPopUpButton Sterling\ntype 100\nkey Tab\nclick doneButton\n"
       "wait\ndump\n",
       "C.UTF-8", "Saved: 100.00 EUR Checking \u2192 85.47 GBP Sterling", "undo"},
      {"in German", "open\ntype 18,9\nkey Tab\ntype Lunch\nkey Return\nwait\ndump\n", "de_DE.UTF-8",
       "Gespeichert: 18,90 EUR \u00b7 Lunch \u00b7 Checking", "undo"},
      {"the offer runs out", "open\ntype 4\nkey Return\nwait\nelapse 11\ndump\n", "C.UTF-8",
       "Saved: 4.00 EUR \u00b7 Checking", nullptr},
      {"no amount", "open\ndump\n", "C.UTF-8", "Enter an amount", nullptr},
      {"an amount an exact decimal cannot hold", "open\ntype 1234567890123456789012345678901234567\ndump\n", "C.UTF-8",
       "The amount is not a number", nullptr},
      {"a press refused as no number (German reads 18.9 as misplaced grouping)",
       "open\ntype 18.9\nkey Return\nwait\ndump\n", "de_DE.UTF-8", "Der Betrag ist keine Zahl", nullptr},
      {"one account on both sides",
       "open\nsegment segmentControl 2\ntype 5\npopup toAccountPopUpButton Checking\ndump\n", "C.UTF-8",
       "Choose two different accounts", nullptr},
      {"the amount received missing",
       "open\nsegment segmentControl 2\npopup toAccountPopUpButton Sterling\ntype 5\ndump\n", "C.UTF-8",
       "Enter the amount received", nullptr},
      {"typing clears the reason", "open\ntype 5\ndump\n", "C.UTF-8", "", nullptr},
      {"a new form after a save says what it lacks", "open\ntype 4\nkey Return\nwait\nopen\ndump\n", "C.UTF-8",
       "Enter an amount", "undo"},
      {"an undo in that form is told over its reason", "open\ntype 4\nkey Return\nwait\nopen\nundo\nwait\ndump\n",
       "C.UTF-8", "Undone: 4.00 EUR \u00b7 Checking", nullptr},
      {"and the next reason over the undo", "open\ntype 4\nkey Return\nwait\nopen\nundo\nwait\ntype 5+\ndump\n",
       "C.UTF-8", "The amount is not a number", nullptr},
      {"a description committed with no amount", AsLastTimeOffered, "C.UTF-8",
       "As last time: 91.12 EUR \u00b7 Checking \u00b7 Groceries - Food \u00b7 SuperMart \u00b7 Personal", nullptr},
      {"in German", AsLastTimeOffered, "de_DE.UTF-8",
       "Wie letztes Mal: 91,12 EUR \u00b7 Checking \u00b7 Groceries - Food \u00b7 SuperMart \u00b7 Personal", nullptr},
      {"a transfer's description committed with no amount",
       "open\nsegment segmentControl 2\nfocus descriptionComboBox\ntype Savings transfer\nkey Tab\ndump\n", "C.UTF-8",
       "As last time: 500.00 EUR \u00b7 Checking \u2192 Savings", nullptr},
      {"beside the Undo of the save before",
       "open\ntype 4\nkey Return\nwait\nopen\nkey Tab\ntype Weekly shopping\nkey Tab\ndump\n", "C.UTF-8",
       "As last time: 91.12 EUR \u00b7 Checking \u00b7 Groceries - Food \u00b7 SuperMart \u00b7 Personal", "undo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    std::vector<nlohmann::json> dumps = statuses(c.script, &out, c.locale);
    ASSERT_FALSE(dumps.empty()) << out;
    const nlohmann::json& status = dumps.back()["status"];
    EXPECT_EQ(status["text"], c.text) << out;
    EXPECT_EQ(status["offer"], c.offer);
    EXPECT_NE(out.find("widget=0"), std::string::npos) << out;
  }
}

// An amount the calculator cannot value (an expression cut short, a
// division by zero) disables Done and says why while it stands; Return then
// saves nothing and keeps the form; a valuable amount enables Done again.
TEST_F(StatusLineTest, AnAmountTheCalculatorCannotValueIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    const char* script;  // dumps: typed, after Return, mended
    const char* locale;
    const char* reason;
  };
  const Case cases[] = {
      {"the amount", "open\ntype 12+\ndump\nkey Return\nwait\ndump\ntype 3\ndump\n", "C.UTF-8",
       "The amount is not a number"},
      {"the amount, in German", "open\ntype 12+\ndump\nkey Return\nwait\ndump\ntype 3\ndump\n", "de_DE.UTF-8",
       "Der Betrag ist keine Zahl"},
      {"the amount received",
       "open\nsegment segmentControl 2\npopup toAccountPopUpButton Sterling\nfocus destinationAmountTextField\n"
       "type 7/0\nfocus sourceAmountTextField\ntype 5\ndump\nkey Return\nwait\ndump\n"
       "focus destinationAmountTextField\ntype 7\ndump\n",
       "C.UTF-8", "The amount received is not a number"},
  };
  const std::string before = census();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    std::vector<nlohmann::json> dumps = statuses(c.script, &out, c.locale);
    ASSERT_EQ(dumps.size(), 3u) << out;
    for (std::size_t i : {0u, 1u}) {
      EXPECT_EQ(dumps[i]["status"]["text"], std::string(c.reason)) << "dump " << i;
      EXPECT_EQ(dumps[i]["controls"]["doneButton"]["enabled"], false) << "dump " << i;
    }
    EXPECT_NE(dumps[1]["controller"]["viewMode"], 0) << "the form stays open";
    EXPECT_EQ(dumps[2]["status"]["text"], "");
    EXPECT_EQ(dumps[2]["controls"]["doneButton"]["enabled"], true);
    EXPECT_NE(out.find("widget=0"), std::string::npos) << out;
  }
  EXPECT_EQ(census(), before) << "nothing saved";
}

TEST_F(StatusLineTest, TheExpenseFormShowsTheAccountsCurrencyBesideTheAmount) {
  std::vector<nlohmann::json> dumps =
      statuses("open\ndump\npopup singleAccountPopUpButton \"US Card\"\ndump\nsegment segmentControl 2\ndump\n");
  ASSERT_EQ(dumps.size(), 3u);
  // The extra parentheses keep the macro from splitting its arguments at the comma inside the
  // braces. The nested pair builds an object with one key, not an array.
  EXPECT_EQ(dumps[0]["status"]["annotations"], (nlohmann::json{{"sourceAmountTextField", "EUR"}}));
  EXPECT_EQ(dumps[1]["status"]["annotations"], (nlohmann::json{{"sourceAmountTextField", "USD"}}));
  EXPECT_EQ(dumps[2]["status"]["annotations"], nlohmann::json::object()) << "a transfer labels both currencies itself";
}

// Undo deletes what the save made (the transaction, a new description, payee,
// tag and category) and keeps what was there, in one write, and the main
// application hears of it as of the save.
TEST_F(StatusLineTest, UndoTakesBackExactlyTheSaveAndAnnouncesIt) {
  // The script below types into the tag field, so tags are switched on first.
  runShell(env_ + LQ_BINARY_DIR "/bin/lq-store defaults set tagsEnabledToUse true");
  const std::string before = census();
  std::ofstream(dir_ / "undo.txt")
      << "open\ntype 3.5\nfocus descriptionComboBox\ntype Brand new thing\n"
         "focus categoryComboBox\ntype Snacks\nfocus payeeComboBox\ntype Corner shop\n"
         "focus tagComboBox\ntype treat\nfocus sourceAmountTextField\nclick doneButton\nwait\n"
         "echo saved\nundo\nwait\ndump\n";
  // The monitor must be connected before the widget saves, or the first notice would be missed;
  // the loop waits for its NameAcquired line, at most 50 times 0.1 s. The half second before the
  // kill gives the last notice time to reach the log.
  std::string out = onOwnBus(
      "dbus-monitor --session \"type='signal'\" > monitor.log &\nmonitor=$!\n"
      "for i in $(seq 50); do grep -q NameAcquired monitor.log 2>/dev/null && break; sleep 0.1; "
      "done\n" +
      Widget + "undo.txt > out.txt\necho widget=$?\nsleep 0.5\nkill $monitor\n");
  EXPECT_NE(out.find("widget=0"), std::string::npos) << out;
  std::string shown = runShell("cat " + (dir_ / "out.txt").string());
  ASSERT_NE(shown.find("saved\n"), std::string::npos) << shown;
  // Skips the six characters of "saved" and its newline. The rest must be exactly one dump,
  // because the parser throws on anything after it.
  nlohmann::json last = nlohmann::json::parse(shown.substr(shown.find("saved\n") + 6));
  EXPECT_EQ(last["status"]["text"], "Undone: 3.50 EUR \u00b7 Brand new thing \u00b7 Checking");
  EXPECT_EQ(last["status"]["offer"], nullptr);
  EXPECT_EQ(census(), before);

  std::string monitored =
      runShell("grep -c 'string \"LQ Completed Transaction Widget\"' " + (dir_ / "monitor.log").string());
  EXPECT_EQ(monitored, "2\n") << "one notice for the save, one for the undo";
}

// A transaction the main application changed after the save is not taken
// back, and the person is told; an offer that ran out cannot be used.
TEST_F(StatusLineTest, UndoRefusesAChangedTransactionAndAnExpiredOffer) {
  const std::string before = sqlite("SELECT count(*) FROM Transaction_record;");
  // The widget has to stay alive while sqlite3 edits its row, so the script comes through a named
  // pipe. The widget starts in the background first, as opening a pipe for writing blocks until
  // there is a reader. Descriptor 3 holds the pipe open between the two printf calls; without it
  // the first would end the script. Closing it lets the widget finish.
  std::string out = onOwnBus("mkfifo in\n" + Widget +
                             "- < in > out.txt 2> err.txt &\nwidget=$!\nexec 3> in\n"
                             "printf 'open\\ntype 9\\nkey Return\\nwait\\necho saved\\n' >&3\n"
                             "for i in $(seq 100); do grep -qx saved out.txt && break; sleep 0.1; done\n"
                             "sqlite3 data/" +
                             std::string(AppGroupSuiteName) +
                             "/LQToday.sqlite \"UPDATE Transaction_record SET notes = 'checked' WHERE amount = '9';\"\n"
                             "printf 'undo\\nwait\\ndump\\n' >&3\nexec 3>&-\nwait $widget\necho widget=$?\n");
  EXPECT_NE(out.find("widget=0"), std::string::npos) << out;
  std::string err = runShell("cat " + (dir_ / "err.txt").string());
  EXPECT_NE(err.find("Not undone: it was changed in the main application since"), std::string::npos) << err;
  // The old count, without its newline, is subtracted in SQL: with 40 rows before and 41 now the
  // answer is 1, so the changed transaction is still there.
  EXPECT_EQ(sqlite("SELECT count(*) - " + before.substr(0, before.find('\n')) + " FROM Transaction_record;"), "1\n");

  // Ten seconds is already too late. The undo is the sixth line, hence "late.txt:6" below, and a
  // failed script line exits with 2.
  std::ofstream(dir_ / "late.txt") << "open\ntype 8\nkey Return\nwait\nelapse 10\nundo\n";
  out = onOwnBus(Widget + "late.txt\necho widget=$?");
  EXPECT_NE(out.find("late.txt:6: the status line offers no Undo"), std::string::npos) << out;
  EXPECT_NE(out.find("widget=2"), std::string::npos) << out;
  // Two more than at the start: the refused 9 and the expired 8 both remain.
  EXPECT_EQ(sqlite("SELECT count(*) - " + before.substr(0, before.find('\n')) + " FROM Transaction_record;"), "2\n");
}

// The main application edits the saved transaction in a transaction it has
// not committed yet when Undo is pressed: the widget sees the row unchanged,
// waits for the lock, finds the edit inside its own write, and takes nothing
// back; the person is told, and the edited row stays.
TEST_F(StatusLineTest, UndoRefusesAnEditCommittedWhileItWaitedForTheLock) {
  const std::string store = "data/" + std::string(AppGroupSuiteName) + "/LQToday.sqlite";
  std::string out =
      onOwnBus("mkfifo in\n" + Widget +
               "- < in > out.txt 2> err.txt &\nwidget=$!\nexec 3> in\n"
               "printf 'open\\ntype 13.57\\nkey Return\\nwait\\necho saved\\n' >&3\n"
               "for i in $(seq 100); do grep -qx saved out.txt && break; sleep 0.1; done\n"
               "printf \"BEGIN IMMEDIATE;\\nUPDATE Transaction_record SET amount = '70.00' WHERE amount = '13.57';\\n"
               "SELECT 'held';\\n.shell sleep 1.5\\nCOMMIT;\\n\" | sqlite3 " +
               store +
               " > held.txt &\nother=$!\n"
               "for i in $(seq 100); do grep -qx held held.txt && break; sleep 0.05; done\n"
               "printf 'undo\\nwait\\n' >&3\nexec 3>&-\nwait $widget\necho widget=$?\nwait $other\n");
  EXPECT_NE(out.find("widget=0"), std::string::npos) << out;
  std::string err = runShell("cat " + (dir_ / "err.txt").string());
  EXPECT_NE(err.find("Not undone: it was changed in the main application since"), std::string::npos) << err;
  EXPECT_EQ(err.find("Undone:"), std::string::npos) << err;
  EXPECT_EQ(sqlite("SELECT count(*) FROM Transaction_record WHERE amount = '70.00';"), "1\n");
}

TEST_F(StatusLineTest, RestoreBringsBackWhatCancelThrewAway) {
  std::string out;
  std::vector<nlohmann::json> dumps = statuses(
      "open\nsegment segmentControl 2\npopup toAccountPopUpButton Savings\ntype 12.5\nkey Tab\n"
      "type Rent share\nclick dateNotesButton\ndate datePicker 2026-03-01T09:30\nfocus notesTextField\n"
      "type for March\nclick cancelButton\ndump\nrestore\ndump\n",
      &out);
  ASSERT_EQ(dumps.size(), 2u) << out;
  // Named as the form showed it: the amount in the account's currency, the accounts of the transfer.
  EXPECT_EQ(dumps[0]["status"]["text"], "Entry discarded: 12.50 EUR \u00b7 Rent share \u00b7 Checking \u2192 Savings");
  EXPECT_EQ(dumps[0]["status"]["offer"], "restore");
  const nlohmann::json& restored = dumps[1]["controller"];
  EXPECT_EQ(restored["viewMode"], 3);
  EXPECT_EQ(restored["sourceAmountValue"], "12.5");
  EXPECT_EQ(restored["descriptionValue"], "Rent share");
  EXPECT_EQ(restored["transaction_notes"], "for March");
  EXPECT_EQ(restored["transaction_date"], "2026-03-01T09:30:00.000000Z");
  EXPECT_EQ(restored["destinationAccountName"], "Savings");
  EXPECT_EQ(dumps[1]["controls"]["notesTextField"]["text"], "for March");
  EXPECT_EQ(dumps[1]["status"]["offer"], nullptr);
  EXPECT_EQ(dumps[1]["status"]["text"], "");

  dumps = statuses("open\ntype 7\nclick cancelButton\ndump\n", &out, "de_DE.UTF-8");
  ASSERT_EQ(dumps.size(), 1u) << out;
  EXPECT_EQ(dumps[0]["status"]["text"], "Eingabe verworfen: 7,00 EUR \u00b7 Checking");

  // An untouched form says nothing; an opening ends the offer, and the new
  // form says what it lacks, its Done disabled.
  dumps = statuses("open\nclick cancelButton\ndump\nopen\ntype 3\nclick cancelButton\nopen\ndump\n", &out);
  ASSERT_EQ(dumps.size(), 2u) << out;
  EXPECT_EQ(dumps[0]["status"]["text"], "");
  EXPECT_EQ(dumps[1]["status"]["offer"], nullptr);
  EXPECT_EQ(dumps[1]["status"]["text"], "Enter an amount");
  EXPECT_EQ(dumps[1]["controls"]["doneButton"]["enabled"], false);
}

// The verb and the key take the offer: the fields still empty filled, and
// saved as such; with nothing offered the verb fails its line.
TEST_F(StatusLineTest, AsLastTimeFillsTheEmptyFieldsAndSavesThem) {
  for (const char* take : {"as-last-time", "key Ctrl-L"}) {
    SCOPED_TRACE(take);
    std::filesystem::remove_all(dir_ / "data");
    std::filesystem::remove_all(dir_ / "state");
    ASSERT_NE(runShell(env_ + LQ_BINARY_DIR "/bin/lq-store demo").find("wrote the demo store"), std::string::npos);
    std::string out;
    std::vector<nlohmann::json> dumps =
        statuses(std::string(AsLastTimeOffered) + take + "\ndump\nkey Return\nwait\n", &out);
    ASSERT_EQ(dumps.size(), 2u) << out;
    EXPECT_EQ(dumps[0]["status"]["lastTime"], true);
    EXPECT_EQ(dumps[0]["status"]["lastTimeLabel"], "As last time");
    EXPECT_EQ(dumps[1]["status"]["lastTime"], false);
    EXPECT_EQ(dumps[1]["controller"]["sourceAmountValue"], "91.12");
    EXPECT_EQ(dumps[1]["controls"]["payeeComboBox"]["text"], "SuperMart");
    EXPECT_EQ(sqlite("SELECT r.amount, c.name, p.name FROM Transaction_record r JOIN Transaction_category c ON "
                     "c.uuid = r.category JOIN Transaction_payee p ON p.uuid = r.payee ORDER BY r.id DESC LIMIT 1;"),
              "91.12|Groceries|SuperMart\n");
  }
  std::string out;
  statuses("open\nas-last-time\n", &out);
  EXPECT_NE(out.find("script.txt:2: the status line offers nothing as last time"), std::string::npos) << out;
  EXPECT_NE(out.find("widget=2"), std::string::npos) << out;
}

// Ctrl-Z has one meaning: in the field being edited it takes back the typing
// there (Ctrl-Y brings it back), and only with no field being edited does it
// take the status line's offer, Undo after a save or Restore after Cancel.
TEST_F(StatusLineTest, CtrlZUndoesTypingInAFieldAndElsewhereTakesTheOffer) {
  const std::string before = sqlite("SELECT count(*) FROM Transaction_record;");
  std::string out;
  std::vector<nlohmann::json> dumps = statuses(
      // A new form after a save: its own state, the Undo still offered.
      "open\ntype 4\nkey Return\nwait\nopen\ndump\n"
      // Typing, then Ctrl-Z and Ctrl-Y in the field: the save stays.
      "type 55\nkey Backspace\ntype 7\nkey Ctrl-Z\ndump\nkey Ctrl-Z Ctrl-Z\ndump\nkey Ctrl-Y\nwait\ndump\n"
      // Collapsed (the form left untouched, so Undo stays): Ctrl-Z is the offer.
      "key Ctrl-Z\nclick cancelButton\nkey Ctrl-Z\nwait\ndump\n"
      // After Cancel the collapsed widget's Ctrl-Z restores.
      "open\ntype 9\nclick cancelButton\nkey Ctrl-Z\ndump\n",
      &out);
  ASSERT_EQ(dumps.size(), 6u) << out;
  EXPECT_EQ(dumps[0]["status"]["text"], "Enter an amount");
  EXPECT_EQ(dumps[0]["status"]["offer"], "undo");
  EXPECT_EQ(dumps[0]["controls"]["doneButton"]["enabled"], false);
  EXPECT_EQ(dumps[1]["fieldEditor"]["string"], "5") << "the typing after the deletion is one step";
  EXPECT_EQ(dumps[2]["fieldEditor"]["string"], "") << "then the deletion, then the first run of typing";
  EXPECT_EQ(dumps[3]["fieldEditor"]["string"], "55");
  EXPECT_EQ(dumps[3]["controller"]["sourceAmountValue"], "55");
  EXPECT_EQ(dumps[3]["status"]["text"], "Saved: 4.00 EUR \u00b7 Checking") << "the save stays while typing is undone";
  EXPECT_EQ(dumps[3]["status"]["offer"], "undo");
  EXPECT_EQ(dumps[4]["status"]["text"], "Undone: 4.00 EUR \u00b7 Checking");
  EXPECT_EQ(dumps[5]["controller"]["sourceAmountValue"], "9");
  EXPECT_EQ(dumps[5]["controller"]["viewMode"], 1);
  EXPECT_NE(out.find("widget=0"), std::string::npos) << out;
  EXPECT_EQ(sqlite("SELECT count(*) - " + before.substr(0, before.find('\n')) + " FROM Transaction_record;"), "0\n");
}

}  // namespace
}  // namespace lq
