// Kill mid-save: child processes run the headless widget host and save tagged
// transactions while the test kills them with SIGKILL at random moments of
// their saving. Every tagged transaction is then in the file once, whole, or
// not at all, and the file passes the integrity check.
#include <algorithm>
#include <random>
#include <string>
#include <thread>

#include "tests/reliability/ReliabilityWidget.h"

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

}  // namespace
}  // namespace lq::test
