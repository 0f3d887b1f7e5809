// lq-widget add and undo as a person runs them from a shell, on a demo store
// inside a private session bus: each line's row read back with sqlite3 (or
// the refusal, with nothing made), the completion notices counted by
// dbus-monitor, a save refused while another program holds the store's
// write lock, and the last entry taken back.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "lq/Identifiers.h"
#include "platform/system/DistributedNotificationCenter.h"
#include "tests/support/ShellRun.h"
#include "tests/support/TemporaryHome.h"

namespace lq {
namespace {

using test::runShell;

const std::string Widget = LQ_BINARY_DIR "/bin/lq-widget";
const std::string Store = LQ_BINARY_DIR "/bin/lq-store";

// The newest transaction as a person would check it: amount, type, day
// (today, yesterday, N days ago, or the date), description/owner,
// payee/owner, category - parent, tag, notes, pending, account, and a
// transfer's amount received and account.
const char* const NewestRow =
    "SELECT r.amount, r.type, CASE WHEN date(r.date) = date('now') THEN 'today' "
    "WHEN date(r.date) = date('now', '-1 day') THEN 'yesterday' "
    "WHEN date(r.date) > date('now', '-30 days') "
    "THEN CAST(julianday(date('now')) - julianday(date(r.date)) AS INTEGER) || ' days ago' ELSE date(r.date) END, "
    "coalesce(d.name || '/' || d.ownerName, ''), coalesce(p.name || '/' || p.ownerName, ''), "
    "coalesce(c.name || coalesce(' - ' || cp.name, ''), ''), coalesce(t.name, ''), coalesce(r.notes, ''), r.pending, "
    "a.name, coalesce(r.destination_amount, ''), coalesce(b.name, '') "
    "FROM Transaction_record r JOIN Account a ON a.uuid = r.account LEFT JOIN Account b ON b.uuid = "
    "r.destination_account LEFT JOIN Transaction_description d ON d.uuid = r.description "
    "LEFT JOIN Transaction_payee p ON p.uuid = r.payee LEFT JOIN Transaction_category c ON c.uuid = r.category "
    "LEFT JOIN Transaction_category cp ON cp.uuid = c.parent LEFT JOIN Transaction_tag t ON t.uuid = r.tag "
    "ORDER BY r.id DESC LIMIT 1;";

// Every kind of record, counted, and what each payee last taught: a refusal changes none of it.
const char* const Census =
    "SELECT (SELECT count(*) FROM Transaction_record), (SELECT count(*) FROM Transaction_description), "
    "(SELECT count(*) FROM Transaction_payee), (SELECT count(*) FROM Transaction_category), "
    "(SELECT count(*) FROM Transaction_tag), (SELECT group_concat(uuid || coalesce(last_used_category, '-')) "
    "FROM Transaction_payee);";

std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

// The demo store (Checking, Savings, US Card and Dollar Cash are Alice's,
// Household and Sterling Bob's) with tags and the cleared box shown.
class AddCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env_ = test::isolatedEnvironment(dir_.path()) + "TZ=UTC ";
    ASSERT_NE(runShell(env_ + Store + " demo").find("wrote the demo store"), std::string::npos);
    for (const char* key : {"tagsEnabledToUse", "pendingStatusShouldBeDisplayed"})
      runShell(env_ + Store + " defaults set " + key + " true");
  }

  std::filesystem::path store() const { return dir_.path() / "data" / AppGroupSuiteName / "LQToday.sqlite"; }
  std::string sqlite(const std::string& statement) const {
    return runShell("sqlite3 -batch " + store().string() + " \"" + statement + "\"");
  }
  // Runs `commands` (sh, in the test's folder, $W the widget, $S the store, $L lq-store)
  // inside a private session bus whose completion notices dbus-monitor writes
  // to monitor.log.
  std::string onOwnBus(const std::string& commands) const {
    const std::string rule = "type='signal',interface='" + NotificationBusNames::standard().interface + "'";
    std::ofstream(dir_.path() / "run.sh")
        << "export " << env_ << "\ncd " << dir_.path().string() << "\nW=" << Widget << "\nS=" << store().string()
        << "\nL=" << Store << "\ndbus-monitor --session \"" << rule << "\" > monitor.log &\nmonitor=$!\n"
        << "for i in $(seq 50); do grep -q NameAcquired monitor.log 2>/dev/null && break; sleep 0.1; done\n"
        << commands << "\nsleep 0.5\nkill $monitor\n";
    return runShell("dbus-run-session -- sh " + (dir_.path() / "run.sh").string());
  }
  int notices() const {
    std::string log = fileText(dir_.path() / "monitor.log");
    int count = 0;
    for (std::size_t at = log.find("string \"LQ Completed Transaction Widget\""); at != std::string::npos;
         at = log.find("string \"LQ Completed Transaction Widget\"", at + 1))
      ++count;
    return count;
  }
  std::string file(const std::string& name) const { return fileText(dir_.path() / name); }

  test::TemporaryDirectory dir_{"lq-add"};
  std::string env_;
};

// Each line as the shell passes it, entered by the form's rules: the row the
// store has afterwards, or the refusal and nothing made, and one completion
// notice for each save.
TEST_F(AddCommandTest, EachLineIsEnteredByTheFormsRules) {
  struct Case {
    const char* line;  // shell words after "add"
    int status;
    const char* said;         // standard output of a save, else the first line of standard error
    const char* row = "";     // the newest row after a save (NewestRow)
    const char* before = "";  // shell commands run first
    const char* locale = "C.UTF-8";
  };
  const Case cases[] = {
      {"12.50 Lunch @SuperMart yesterday", 0, "Saved: 12.50 EUR \u00b7 Lunch \u00b7 Checking",
       "12.5|0|yesterday|Lunch/Alice|SuperMart/Alice|Groceries - Food|Personal||0|Checking||"},
      // A name typed in full but for case is that name, though others begin with it.
      {"4 lunch", 0, "Saved: 4.00 EUR \u00b7 Lunch \u00b7 Checking", "4|0|today|Lunch/Alice|||Personal||0|Checking||"},
      // An income; the one payee that begins so, and its category.
      {"+5 Salary @acme", 0, "Saved: 5.00 EUR \u00b7 Salary \u00b7 Checking",
       "5|1|today|Salary/Alice|ACME Corp/Alice|Salary|Personal||0|Checking||"},
      // A transfer across currencies, converted as the form converts it.
      {"100 Checking '>' Sterling", 0, "Saved: 100.00 EUR Checking \u2192 85.47 GBP Sterling",
       "100|2|today||||||0|Checking|85.47|Sterling"},
      {"'10+5*2=' Train @City -3", 0, "Saved: 20.00 EUR \u00b7 Train ticket \u00b7 Checking",
       "20|0|3 days ago|Train ticket/Alice|City Transit/Alice||Personal||0|Checking||"},
      // A name no entry begins is made as typed; the account by the one name it begins.
      {"7 Cafe --account dollar", 0, "Saved: 7.00 USD \u00b7 Cafe \u00b7 Dollar Cash",
       "7|0|today|Cafe/Alice|||Personal||0|Dollar Cash||"},
      // Bob's account: Bob's lists, Bob's payee and its category, Bob's tag.
      {"--account Household 4 Gro @super '#ho'", 0, "Saved: 4.00 EUR \u00b7 Groceries \u00b7 Household",
       "4|0|today|Groceries/Bob|SuperMart/Bob|Groceries - Food|Home||0|Household||"},
      {"3 Coffee @\"Corner Shop\" --notes 'for two' --pending", 0, "Saved: 3.00 EUR \u00b7 Coffee \u00b7 Checking",
       "3|0|today|Coffee/Alice|Corner Shop/Alice||Personal|for two|1|Checking||"},
      {"--category Fuel 60 Diesel 2024-05-31", 0, "Saved: 60.00 EUR \u00b7 Diesel \u00b7 Checking",
       "60|0|2024-05-31|Diesel/Alice||Fuel - Transport|Personal||0|Checking||"},
      {"12,5 Mittag", 0, "Gespeichert: 12,50 EUR \u00b7 Mittag \u00b7 Checking",
       "12.5|0|today|Mittag/Alice|||Personal||0|Checking||", "", "de_DE.UTF-8"},
      // Refused, with nothing made: several names begin so, no account is named so, ...
      {"3 Lu", 2, "lq-widget add: Not saved: the description \"Lu\" matches Lumber, Lunch and Lunchbox"},
      {"3 Coffee @S", 2, "lq-widget add: Not saved: the payee \"S\" matches Shell and SuperMart"},
      {"3 Coffee --account S", 2, "lq-widget add: Not saved: the account \"S\" matches Savings and Sterling"},
      {"3 Coffee --account X", 2,
       "lq-widget add: Not saved: no account is named \"X\"; the accounts are Checking, Savings, US Card, Dollar "
       "Cash, Household and Sterling"},
      // In German, lists and counts by German rules; a name is shown as typed, "%2" in it too.
      {"3 Lu", 2,
       "lq-widget add: Nicht gespeichert: die Beschreibung \u201eLu\u201c passt auf Lumber, Lunch und Lunchbox", "", "",
       "de_DE.UTF-8"},
      {"3 Coffee --account 'X%2'", 2,
       "lq-widget add: Nicht gespeichert: kein Konto hei\u00dft \u201eX%2\u201c; die Konten sind Checking, Savings, "
       "US Card, Dollar Cash, Household und Sterling",
       "", "", "de_DE.UTF-8"},
      // A long list names the first eight and counts the rest.
      {"3 Coffee @Kiosk", 2,
       "lq-widget add: Not saved: the payee \"Kiosk\" matches Kiosk 01, Kiosk 02, Kiosk 03, Kiosk 04, Kiosk 05, "
       "Kiosk 06, Kiosk 07, Kiosk 08 and 3 more",
       "",
       "for i in 01 02 03 04 05 06 07 08 09 10 11; do sqlite3 $S \"INSERT INTO Transaction_payee (uuid, name, "
       "ownerName) VALUES ('k$i', 'Kiosk $i', 'Alice');\"; done"},
      {"3 Coffee @Kiosk", 2,
       "lq-widget add: Nicht gespeichert: der Empf\u00e4nger \u201eKiosk\u201c passt auf Kiosk 01, Kiosk 02, Kiosk 03, "
       "Kiosk 04, Kiosk 05, Kiosk 06, Kiosk 07, Kiosk 08 und 3 weitere",
       "", "", "de_DE.UTF-8"},
      // ... the form takes no such amount, cannot value it, refuses the accounts or the date.
      {"12a Coffee", 2, "lq-widget add: Not saved: not an amount: \"12a\""},
      {"12+ Coffee", 2, "lq-widget add: Not saved: The amount is not a number"},
      {"12a Coffee", 2, "lq-widget add: Nicht gespeichert: kein Betrag: \u201e12a\u201c", "", "", "de_DE.UTF-8"},
      {"5 Checking '>' check", 2, "lq-widget add: Not saved: Choose two different accounts"},
      {"5 Coffee 32", 2, "lq-widget add: Not saved: Not a date: 32"},
      {"5 --frobnicate", 64, "lq-widget add: unknown option '--frobnicate'"},
      {"5 --frobnicate", 64, "lq-widget add: unbekannte Option '--frobnicate'", "", "", "de_DE.UTF-8"},
      // Where the shared defaults hide the tag and the cleared box, neither is taken, nor a default tag saved.
      {"5 Coffee '#Work'", 2,
       "lq-widget add: Not saved: this form has no tags (the shared default tagsEnabledToUse is off)", "",
       "$L defaults set tagsEnabledToUse false; $L defaults set pendingStatusShouldBeDisplayed false"},
      {"5 Coffee --cleared", 2,
       "lq-widget add: Not saved: this form does not show the cleared state (the shared default "
       "pendingStatusShouldBeDisplayed is off)"},
      {"6 Coffee", 0, "Saved: 6.00 EUR \u00b7 Coffee \u00b7 Checking", "6|0|today|Coffee/Alice|||||0|Checking||"},
      // Names that differ in case only (the main application wrote the second): the one typed exactly, else neither.
      {"5 Fuel @shell", 0, "Saved: 5.00 EUR \u00b7 Fuel \u00b7 Checking",
       "5|0|today|Fuel/Alice|shell/Alice||||0|Checking||",
       "sqlite3 $S \"INSERT INTO Transaction_payee (uuid, name, ownerName) VALUES ('x', 'shell', 'Alice');\""},
      {"5 Fuel @SHELL", 2, "lq-widget add: Not saved: the payee \"SHELL\" matches Shell and shell"},
  };
  // Two more descriptions of Alice's that begin as "Lunch" does.
  std::ostringstream script;
  script << "$W add 1 Lumber >/dev/null\n$W add 1 Lunchbox >/dev/null\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    script << c.before << "\nsqlite3 -batch $S \"" << Census << "\" > census-before." << i << "\nLC_ALL=" << c.locale
           << " $W add " << c.line << " > out." << i << " 2> err." << i << "; echo $? > status." << i
           << "\nsqlite3 -batch $S \"" << NewestRow << "\" > row." << i << "\nsqlite3 -batch $S \"" << Census
           << "\" > census-after." << i << "\n";
  }
  std::string out = onOwnBus(script.str());
  int saves = 2;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string n = std::to_string(i);
    SCOPED_TRACE(c.line);
    EXPECT_EQ(file("status." + n), std::to_string(c.status) + "\n") << file("err." + n) << out;
    if (c.status == 0) {
      ++saves;
      EXPECT_EQ(file("out." + n), std::string(c.said) + "\n");
      EXPECT_EQ(file("row." + n), std::string(c.row) + "\n");
    } else {
      EXPECT_EQ(firstLine(file("err." + n)), c.said);
      EXPECT_EQ(file("out." + n), "");
      EXPECT_EQ(file("census-after." + n), file("census-before." + n)) << "a refused line made something";
    }
  }
  EXPECT_EQ(notices(), saves) << "one completion notice for each save, none for a refusal";
}

// The entry the last add saved is taken back once, within the status line's
// ten seconds (on the clock since boot, in the same boot), under its checks:
// a change the main application made since keeps it. Each line runs after an
// add of its own that makes a payee and a description.
TEST_F(AddCommandTest, UndoTakesBackTheLastEntryAddedOnceWithinTenSeconds) {
  struct Case {
    const char* name;
    const char* before;  // shell commands between the add and the undo; $F is the record
    int status;
    const char* said;  // standard output when undone, else standard error
    bool undone;
    const char* add = "3.50 Coffee @'Corner Shop'";
    // Asked after the undo instead of comparing every record with before or after the add.
    const char* query = nullptr;
    const char* answer = nullptr;
    const char* locale = "C.UTF-8";  // the undo's
  };
  const Case cases[] = {
      {"right away", "", 0, "Undone: 3.50 EUR \u00b7 Coffee \u00b7 Checking", true},
      {"a second time", "$W undo >/dev/null", 2, "lq-widget undo: Not undone: lq-widget add saved nothing to take back",
       true},
      {"a second time, in German", "$W undo >/dev/null", 2,
       "lq-widget undo: Nicht r\u00fcckg\u00e4ngig gemacht: lq-widget add hat nichts gespeichert, das sich "
       "zur\u00fccknehmen lie\u00dfe",
       true, "3.50 Coffee @'Corner Shop'", nullptr, nullptr, "de_DE.UTF-8"},
      {"after a line refused", "$W add 3 Tea @S 2>/dev/null", 0, "Undone: 3.50 EUR \u00b7 Coffee \u00b7 Checking",
       true},
      {"ten seconds later",
       "t=$(sed -E 's/.*\"savedSinceBoot\":([0-9]+).*/\\1/' $F); "
       "sed -i -E \"s/\\\"savedSinceBoot\\\":[0-9]+/\\\"savedSinceBoot\\\":$((t - 10000000))/\" $F",
       2, "lq-widget undo: Not undone: the ten seconds to take it back ran out", false},
      {"after a restart", "sed -i -E 's/\"boot\":\"[^\"]*\"/\"boot\":\"another\"/' $F", 2,
       "lq-widget undo: Not undone: the ten seconds to take it back ran out", false},
      {"changed since",
       "sqlite3 $S \"UPDATE Transaction_record SET notes = 'checked' WHERE id = (SELECT max(id) FROM "
       "Transaction_record);\"",
       2, "lq-widget undo: Not undone: it was changed in the main application since", false},
      {"a record that is no record", "echo '{}' > $F", 2,
       "lq-widget undo: Not undone: the record of the last entry added could not be read", false},
      // The payee's last category, which the save changed, is put back.
      {"a payee's category taught", "", 0, "Undone: 3.50 EUR \u00b7 Coffee \u00b7 Checking", true,
       "3.50 Coffee @Shell --category Groceries"},
      // A payee the save made and someone renamed since is someone's now: it stays.
      {"a made payee renamed", "sqlite3 $S \"UPDATE Transaction_payee SET name = 'Kiosk Sued' WHERE name = 'Kiosk';\"",
       0, "Undone: 3.50 EUR \u00b7 Coffee \u00b7 Checking", true, "3.50 Coffee @Kiosk",
       "SELECT count(*) FROM Transaction_payee WHERE name = 'Kiosk Sued';", "1"},
  };
  std::ostringstream script;
  script << "F=state/" << AppGroupSuiteName << "/last-add.json\n";
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    script << "sqlite3 -batch $S \"" << Census << "\" > census-before." << i << "\n$W add " << cases[i].add
           << " > added." << i << "\nstat -c %a $F > mode." << i << "\nsqlite3 -batch $S \"" << Census
           << "\" > census-added." << i << "\n"
           << cases[i].before << "\nLC_ALL=" << cases[i].locale << " $W undo > out." << i << " 2> err." << i
           << "; echo $? > status." << i << "\nsqlite3 -batch $S \"" << Census << "\" > census-after." << i << "\n";
    if (cases[i].query != nullptr) script << "sqlite3 -batch $S \"" << cases[i].query << "\" > answer." << i << "\n";
  }
  std::string out = onOwnBus(script.str());
  int notices = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::string n = std::to_string(i);
    SCOPED_TRACE(c.name);
    ASSERT_EQ(file("added." + n), "Saved: 3.50 EUR \u00b7 Coffee \u00b7 Checking\n") << out;
    EXPECT_EQ(file("mode." + n), "600\n") << "the record is private";
    EXPECT_EQ(file("status." + n), std::to_string(c.status) + "\n") << file("err." + n);
    EXPECT_EQ(file(c.status == 0 ? "out." + n : "err." + n), std::string(c.said) + "\n");
    // Undone: the row and what the save made or changed are as before it; else all stays.
    if (c.query != nullptr)
      EXPECT_EQ(file("answer." + n), std::string(c.answer) + "\n");
    else
      EXPECT_EQ(file("census-after." + n), file(c.undone ? "census-before." + n : "census-added." + n));
    notices += c.undone ? 2 : 1;
  }
  EXPECT_EQ(this->notices(), notices) << "each save and each take-back is announced";
}

// A save refused while another program holds the store's write lock past the
// busy timeout: the entry is kept in the outbox, said on standard error with
// exit status 3, the save before it is no longer the one to take back, the
// next add leaves the kept entry alone, and the next opening of the form
// brings it back to be saved.
TEST_F(AddCommandTest, ASaveTheStoreRefusesIsKeptForTheNextOpening) {
  const std::string outbox = "state/" + std::string(AppGroupSuiteName) + "/outbox";
  std::string out = onOwnBus(
      "$W add 1 First > first.out\n"
      "mkfifo lock\nsqlite3 $S < lock > held.txt &\nholder=$!\nexec 4> lock\n"
      "echo \"BEGIN IMMEDIATE; SELECT 'held';\" >&4\n"
      "for i in $(seq 100); do grep -q held held.txt && break; sleep 0.05; done\n"
      "$W add 42 Lockshop > busy.out 2> busy.err; echo $? > busy.status\n"
      "stat -c %a " +
      outbox + "/*.entry > outbox.mode\necho 'COMMIT;' >&4\nexec 4>&-\nwait $holder\n" +
      "$W undo > undo.out 2> undo.err; echo $? > undo.status\n"
      "$W add 5 Coffee > again.out 2> again.err; echo $? > again.status\n"
      "printf 'open\\nkey Return\\nwait\\ndump\\n' | $W --script - > restored.out 2> restored.err; "
      "echo $? > restored.status\n");
  ASSERT_EQ(file("first.out"), "Saved: 1.00 EUR \u00b7 First \u00b7 Checking\n") << out;
  EXPECT_EQ(file("busy.status"), "3\n") << file("busy.err");
  EXPECT_EQ(file("busy.out"), "");
  EXPECT_EQ(file("busy.err"),
            "lq-widget add: Not saved: the store is busy; your entry is kept and comes back when you open the form\n");
  EXPECT_EQ(file("outbox.mode"), "600\n") << "one kept entry, private";
  EXPECT_EQ(file("undo.status"), "2\n");
  EXPECT_EQ(file("undo.err"), "lq-widget undo: Not undone: lq-widget add saved nothing to take back\n");
  EXPECT_EQ(file("again.status"), "2\n");
  EXPECT_EQ(file("again.err"),
            "lq-widget add: Not saved: an entry that was not saved before waits in the form (42 \u00b7 Lockshop); "
            "open the widget to save it or throw it away, then add again\n");
  EXPECT_EQ(file("restored.status"), "0\n") << file("restored.err");
  nlohmann::json dump = nlohmann::json::parse(file("restored.out"), nullptr, false);
  ASSERT_TRUE(dump.is_object()) << file("restored.out");
  EXPECT_EQ(dump["status"]["text"], "Saved: 42.00 EUR \u00b7 Lockshop \u00b7 Checking");
  EXPECT_EQ(sqlite("SELECT count(*) FROM Transaction_record r JOIN Transaction_description d ON d.uuid = "
                   "r.description WHERE d.name IN ('Lockshop', 'Coffee');"),
            "1\n");
  EXPECT_EQ(notices(), 2) << "the first save and the restored one; the refused save posted nothing";
}

// A transfer's arrow left unquoted is the shell's: it sends the output into
// a new file named after the second account and hands over an expense
// described by the first. That is refused, never saved as an expense.
TEST_F(AddCommandTest, AnArrowTheShellTookIsRefused) {
  std::string out = onOwnBus(
      "$W add 100 Checking > Savings 2> err.txt; echo $? > status.txt\n"
      "$W add 100 Rent > notes.txt 2>> err.txt; echo $? >> status.txt\n");
  EXPECT_EQ(file("status.txt"), "2\n0\n") << out;
  EXPECT_EQ(file("err.txt"),
            "lq-widget add: Not saved: the shell sent the output into a new file \"Savings\" (remove it): for a "
            "transfer, quote its arrow: Checking '>' Savings\n");
  EXPECT_EQ(file("notes.txt"), "Saved: 100.00 EUR \u00b7 Rent \u00b7 Checking\n")
      << "a file of another name is no arrow";
  EXPECT_EQ(notices(), 1);
}

}  // namespace
}  // namespace lq
