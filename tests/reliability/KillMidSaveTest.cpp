// Kill mid-save: child processes run the headless widget host and save tagged
// transactions while the test kills them with SIGKILL at random moments of
// their saving. Every tagged transaction is then in the file once, whole, or
// not at all, and the file passes the integrity check.
//
// Exactly once: a process is ended (SIGKILL, SIGTERM, SIGHUP) at a random
// moment of one save, or at a chosen system call of it (strace delivers the
// signal as the call starts), and a new process opens the form and presses
// Return, as a person would after a restart. An entry Done accepted is then in
// the file exactly once, and no kept entry is left behind.
#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>

#include "tests/reliability/ReliabilityWidget.h"
#include "tests/support/ShellRun.h"
#include "widget/store/Outbox.h"

namespace lq::test {
namespace {

using namespace std::chrono_literals;

constexpr int SavesPerChild = 3;

class KillMidSaveTest : public ReliabilityWidgetTest {
 protected:
  // The lines that save SavesPerChild tagged transactions, then a marker.
  static std::string savingScript(int child) {
    std::string script;
    for (int k = 0; k < SavesPerChild; ++k) {
      std::string tag = "kill-" + std::to_string(child) + "-" + std::to_string(k);
      script += "open\nfocus sourceAmountTextField\ntype " + std::to_string(k + 1) + ".5\n";
      script += "focus descriptionComboBox\ntype " + tag;
      script += "\nfocus categoryComboBox\ntype c-" + tag + "\n";
      script += "click doneButton\nwait\necho saved " + tag + "\n";
    }
    return script + "echo finished\n";
  }
  // Starts a widget process and waits until it is ready for the script.
  static std::unique_ptr<Child> startWidgetProcess() {
    auto child = std::make_unique<Child>(std::vector<std::string>{LQ_BINARY_DIR "/bin/lq-widget", "--script", "-"});
    child->write("echo ready\n");
    auto line = child->readLine(30s);
    EXPECT_EQ(line.value_or("<nothing>"), "ready");
    return child;
  }
};

TEST_F(KillMidSaveTest, EveryTransactionIsInTheFileOnceOrNotAtAll) {
  StoreInspector file(storeFile());
  ASSERT_EQ(file.integrity(), "ok");

  // One undisturbed child measures how long the saving takes.
  auto started = std::chrono::steady_clock::now();
  {
    auto child = startWidgetProcess();
    started = std::chrono::steady_clock::now();
    child->write(savingScript(0));
    EXPECT_EQ(child->readLine(60s).value_or(""), "saved kill-0-0");
    EXPECT_EQ(child->readLine(60s).value_or(""), "saved kill-0-1");
    EXPECT_EQ(child->readLine(60s).value_or(""), "saved kill-0-2");
    EXPECT_EQ(child->readLine(60s).value_or(""), "finished");
    child->closeInput();
    EXPECT_EQ(child->wait(10s), 0);
  }
  const auto saving = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  for (int k = 0; k < SavesPerChild; ++k) ASSERT_TRUE(tagInFile(file, "kill-0-" + std::to_string(k)).once());

  const int kills = 200 * reliabilityScale();
  std::mt19937 random(20240531);
  std::uniform_int_distribution<long long> moment(0, saving.count());
  int present = 0, absent = 0, partial = 0, integrityFailures = 0, reportedButMissing = 0;
  for (int i = 1; i <= kills; ++i) {
    auto child = startWidgetProcess();
    child->write(savingScript(i));
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    child->kill(SIGKILL);
    // What the child reported saved before it died must be in the file.
    std::vector<std::string> reported;
    while (auto line = child->readLine(0ms)) reported.push_back(*line);

    if (file.integrity() != "ok") ++integrityFailures;
    for (int k = 0; k < SavesPerChild; ++k) {
      std::string tag = "kill-" + std::to_string(i) + "-" + std::to_string(k);
      TagInFile t = tagInFile(file, tag);
      EXPECT_TRUE(t.whole()) << tag << ": " << t.descriptions << "/" << t.categories << "/" << t.transactions;
      if (!t.whole()) ++partial;
      t.once() ? ++present : ++absent;
      if (std::find(reported.begin(), reported.end(), "saved " + tag) != reported.end() && !t.once())
        ++reportedButMissing;
    }
  }
  EXPECT_EQ(integrityFailures, 0);
  EXPECT_EQ(partial, 0);
  EXPECT_EQ(reportedButMissing, 0);
  // The kills must have landed inside the saving, not all before or after it.
  EXPECT_GT(present, 0);
  EXPECT_GT(absent, 0);
  reportFigure("kill mid-save", "kills " + std::to_string(kills) + ", transactions present " + std::to_string(present) +
                                    ", absent " + std::to_string(absent) + ", partial or duplicated " +
                                    std::to_string(partial) + ", saved-and-reported but missing " +
                                    std::to_string(reportedButMissing) + ", integrity failures " +
                                    std::to_string(integrityFailures));
}

// What a round of ending and restarting left.
struct ExactlyOnceTally {
  int rounds = 0, accepted = 0, duplicates = 0, lost = 0, leftInOutbox = 0, partial = 0;
  // SIGTERM and SIGHUP: accepted entries not yet in the file when the process had exited.
  int notSavedAtExit = 0, unexpectedExits = 0;
  std::string text() const {
    return "rounds " + std::to_string(rounds) + ", accepted " + std::to_string(accepted) + ", duplicates " +
           std::to_string(duplicates) + ", lost " + std::to_string(lost) + ", left in the outbox " +
           std::to_string(leftInOutbox) + ", partial " + std::to_string(partial) + ", not saved at exit " +
           std::to_string(notSavedAtExit) + ", unexpected exits " + std::to_string(unexpectedExits);
  }
};

class ExactlyOnceTest : public ReliabilityWidgetTest {
 protected:
  static std::string oneEntry(const std::string& tag) {
    return "open\nfocus sourceAmountTextField\ntype 2.5\nfocus descriptionComboBox\ntype " + tag +
           "\nfocus categoryComboBox\ntype c-" + tag + "\nclick doneButton\necho accepted\nwait\necho saved\n";
  }
  static std::vector<std::string> widget(std::vector<std::string> prefix = {}) {
    prefix.insert(prefix.end(), {LQ_BINARY_DIR "/bin/lq-widget", "--script", "-"});
    return prefix;
  }
  // Kept-entry files in the outbox (set-aside and temporary ones start with a dot).
  static int outboxEntries() {
    int count = 0;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(*Outbox::directory(), error))
      if (!item.path().filename().string().starts_with(".")) ++count;
    return count;
  }
  // A new process opens the form and presses Return: a kept entry comes back and is saved.
  static void restart() {
    Child child(widget());
    child.write("open\nkey Return\nwait\n");
    child.closeInput();
    EXPECT_EQ(child.wait(60s), 0);
  }
  // Reads the child's lines until its output ends; whether it said "accepted".
  static bool readUntilEnd(Child& child, bool accepted = false) {
    while (auto line = child.readLine(60s)) accepted = accepted || *line == "accepted";
    return accepted;
  }
  void judge(const std::string& tag, bool accepted, ExactlyOnceTally& tally) {
    StoreInspector file(storeFile());
    ++tally.rounds;
    restart();
    TagInFile t = tagInFile(file, tag);
    if (!t.whole()) ++tally.partial;
    if (t.transactions > 1) ++tally.duplicates;
    if (accepted) ++tally.accepted;
    if (accepted && t.transactions == 0) ++tally.lost;
    if (outboxEntries() != 0) ++tally.leftInOutbox;
    EXPECT_TRUE(t.whole() && t.transactions <= 1 && (!accepted || t.transactions == 1))
        << tag << (accepted ? " (accepted): " : ": ") << t.descriptions << "/" << t.categories << "/" << t.transactions;
  }
  // SIGTERM and SIGHUP let the save on its way finish: the entry is in the file before any restart.
  void expectSavedAtExit(const std::string& tag, bool accepted, std::optional<int> status, int signal,
                         ExactlyOnceTally& tally) {
    if (status != 128 + signal) ++tally.unexpectedExits;
    EXPECT_EQ(status, 128 + signal) << tag;
    StoreInspector file(storeFile());
    if (accepted && tagInFile(file, tag).transactions != 1) ++tally.notSavedAtExit;
  }
  static void expectNone(const ExactlyOnceTally& tally) {
    EXPECT_EQ(tally.duplicates, 0);
    EXPECT_EQ(tally.lost, 0);
    EXPECT_EQ(tally.leftInOutbox, 0);
    EXPECT_EQ(tally.partial, 0);
    EXPECT_EQ(tally.notSavedAtExit, 0);
    EXPECT_EQ(tally.unexpectedExits, 0);
  }
};

TEST_F(ExactlyOnceTest, AnEntryEndedAtARandomMomentOfItsSaveReachesTheFileOnce) {
  // One undisturbed save measures the moments to choose from.
  std::chrono::microseconds saving{};
  {
    Child child(widget());
    child.write(oneEntry("calibration"));
    ASSERT_EQ(child.readLine(60s).value_or(""), "accepted");
    auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(child.readLine(60s).value_or(""), "saved");
    saving = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    child.closeInput();
    ASSERT_EQ(child.wait(10s), 0);
  }
  std::mt19937 random(20261217);
  // A little past the measured save, so that some signals come after it.
  std::uniform_int_distribution<long long> moment(0, saving.count() * 5 / 4);
  std::map<int, ExactlyOnceTally> tallies;
  const int scale = reliabilityScale();
  const int share = kSanitized ? 4 : 1;
  for (auto [signal, rounds] :
       {std::pair{SIGKILL, 40 * scale / share}, {SIGTERM, 25 * scale / share}, {SIGHUP, 15 * scale / share}}) {
    ExactlyOnceTally& tally = tallies[signal];
    for (int i = 0; i < rounds; ++i) {
      const std::string tag = "once-" + std::to_string(signal) + "-" + std::to_string(i);
      Child child(widget());
      child.write(oneEntry(tag));
      // Done has accepted the entry; the signal comes while the create and the save run.
      ASSERT_EQ(child.readLine(60s).value_or(""), "accepted") << tag;
      std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
      if (signal == SIGKILL) {
        child.kill(SIGKILL);
      } else {
        child.signal(signal);
        readUntilEnd(child);
        expectSavedAtExit(tag, true, child.wait(30s), signal, tally);
      }
      judge(tag, true, tally);
    }
    expectNone(tally);
  }
  reportFigure("exactly once, random moments", "SIGKILL " + tallies[SIGKILL].text() + "; SIGTERM " +
                                                   tallies[SIGTERM].text() + "; SIGHUP " + tallies[SIGHUP].text() +
                                                   " (save measured at " + std::to_string(saving.count()) + " us)");
}

// Each write, sync, rename, lock and removal the process makes (from its start,
// so the save's own are among them) ends it in turn, k = 1, 2, ... until a run
// saves undisturbed.
TEST_F(ExactlyOnceTest, AnEntryEndedAtEachSystemCallOfItsSaveReachesTheFileOnce) {
  if (runShell("command -v strace").empty()) GTEST_SKIP() << "strace is missing";
  const int scale = reliabilityScale();
  struct Step {
    const char* call;
    const char* signal;  // as strace names it
  };
  const Step steps[] = {{"flock", "KILL"},  {"fsync", "KILL"},  {"fdatasync", "KILL"},
                        {"rename", "KILL"}, {"unlink", "KILL"}, {"pwrite64", "KILL"},
                        {"fsync", "TERM"},  {"unlink", "TERM"}, {"fdatasync", "HUP"}};
  ExactlyOnceTally kill, term;
  std::string points;
  // The threads' order varies from run to run: a longer run sweeps again.
  for (int pass = 0; pass < scale; ++pass) {
    for (const Step& step : steps) {
      const std::string call = step.call, name = call + "/" + step.signal;
      const int signal = name.ends_with("KILL") ? SIGKILL : name.ends_with("TERM") ? SIGTERM : SIGHUP;
      // Under a sanitizer the many writes are taken one in four.
      const int stride = kSanitized && call == "pwrite64" ? 4 : 1;
      // A save makes well under this many of any one call; a run that never
      // ends undisturbed is a fault, not a reason to sweep for ever.
      const int enough = 400;
      int k = 1;
      for (;; k += stride) {
        ASSERT_LT(k, enough) << name << ": no run saved undisturbed";
        const std::string tag =
            "step-" + std::to_string(pass) + "-" + call + "-" + step.signal + "-" + std::to_string(k);
        const std::string inject = "inject=" + call + ":signal=" + step.signal + ":when=" + std::to_string(k);
        Child child(widget(underStrace({"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e", inject})));
        child.write(oneEntry(tag));
        child.closeInput();
        bool accepted = readUntilEnd(child);
        std::optional<int> status = child.wait(60s);
        // Fewer such calls than k: the save ran undisturbed, and the step is done.
        if (status == 0) {
          StoreInspector file(storeFile());
          EXPECT_TRUE(tagInFile(file, tag).once()) << tag;
          break;
        }
        ExactlyOnceTally& tally = signal == SIGKILL ? kill : term;
        if (signal != SIGKILL) expectSavedAtExit(tag, accepted, status, signal, tally);
        judge(tag, accepted, tally);
      }
      if (pass == 0) points += (points.empty() ? "" : ", ") + name + " " + std::to_string(k - stride);
    }
  }
  expectNone(kill);
  expectNone(term);
  reportFigure("exactly once, each system call",
               "SIGKILL " + kill.text() + "; SIGTERM and SIGHUP " + term.text() + "; points per call: " + points);
}

}  // namespace
}  // namespace lq::test
