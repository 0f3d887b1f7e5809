// The syncs of a save as the kernel sees them (strace): where each one falls
// between the writes it must follow and the steps that rely on it, in a widget
// that stays open and in one whose checkpoint a reader of the main
// application holds up. The order is the argument of docs/performance.md:
// whatever moment the power goes, the commit is durable or its entry kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "tests/reliability/WidgetProcess.h"
#include "widget/store/Outbox.h"

namespace lq::test {
namespace {

// The lines of `strace -f -y` output, searched by the parts a line holds.
class Trace {
 public:
  explicit Trace(const std::filesystem::path& file) {
    std::istringstream text(fileText(file));
    for (std::string line; std::getline(text, line);) lines_.push_back(line);
  }
  std::size_t end() const { return lines_.size(); }
  // The first line in [from, to) that holds every part; `to` when none does.
  std::size_t first(std::initializer_list<std::string_view> parts, std::size_t from, std::size_t to) const {
    for (std::size_t at = from; at < std::min(to, end()); ++at)
      if (holds(at, parts)) return at;
    return to;
  }
  // The last such line; `to` when none does.
  std::size_t last(std::initializer_list<std::string_view> parts, std::size_t from, std::size_t to) const {
    for (std::size_t at = std::min(to, end()); at > from; --at)
      if (holds(at - 1, parts)) return at - 1;
    return to;
  }
  std::size_t count(std::initializer_list<std::string_view> parts, std::size_t from, std::size_t to) const {
    std::size_t found = 0;
    for (std::size_t at = from; at < std::min(to, end()); ++at) found += holds(at, parts) ? 1 : 0;
    return found;
  }
  std::string between(std::size_t from, std::size_t to) const {
    std::string text;
    for (std::size_t at = from; at < std::min(to, end()); ++at) text += lines_[at] + "\n";
    return text;
  }

 private:
  bool holds(std::size_t at, std::initializer_list<std::string_view> parts) const {
    return std::all_of(parts.begin(), parts.end(),
                       [&](std::string_view part) { return lines_[at].find(part) != std::string::npos; });
  }
  std::vector<std::string> lines_;
};

class SaveSyncTest : public WidgetProcessTest {
 protected:
  SaveSyncTest() : WidgetProcessTest("lq-save-sync") {}
  void SetUp() override {
    if (runShell("command -v strace").empty()) GTEST_SKIP() << "strace is missing";
    WidgetProcessTest::SetUp();
  }
  // The script lines of one expense described `description`, saved.
  static std::string entry(const std::string& description) {
    return "open\ntype 4\nfocus descriptionComboBox\ntype " + description + "\nclick doneButton\nwait\n";
  }
  // Runs `script` under strace; its calls that matter to a save land in `trace`.
  WidgetRun traced(const std::string& script, const std::filesystem::path& trace) {
    return widget(script, underStrace({"-f", "-y", "-qq", "-o", trace.string(), "-e",
                                       "trace=fsync,fdatasync,sync_file_range,pwrite64,ftruncate,unlink,write"}));
  }
  // The names the trace gives the store's files: "<path>" as -y prints it.
  std::string file() const { return "<" + store().string() + ">"; }
  std::string log() const { return "<" + store().string() + "-wal>"; }
  std::string outbox() const { return Outbox::directory()->string() + "/"; }
};

// A save in a widget that stays open, as its second save shows it: the log
// synced after the commit's frames and before any is copied into the file (a
// power loss mid-copy finds the log whole), the file synced before the log is
// emptied, the kept entry removed only after both, and "Saved" after that.
// Three syncs in all: the outbox needs none for an entry that was saved.
TEST_F(SaveSyncTest, ASaveIsDurableBeforeItsEntryIsRemovedInThreeSyncs) {
  const std::filesystem::path path = home_.root() / "trace";
  WidgetRun run = traced(entry("First") + "echo first\n" + entry("Second") + "dump\necho second\n", path);
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.dump()["status"].value("text", "").rfind("Saved: ", 0), 0u) << run.dump()["status"];
  const Trace trace(path);
  const std::size_t from = trace.first({"write(1<", "\"first\\n\""}, 0, trace.end());
  const std::size_t told = trace.first({"write(1<", "\"{"}, from, trace.end());
  ASSERT_LT(told, trace.end()) << trace.between(0, trace.end());
  const std::string save = trace.between(from, told);

  const std::size_t lastFrame = trace.last({"pwrite64(", log()}, from, told);
  const std::size_t logSynced = trace.first({"fdatasync(", log()}, lastFrame, told);
  const std::size_t firstCopy = trace.first({"pwrite64(", file()}, from, told);
  const std::size_t lastCopy = trace.last({"pwrite64(", file()}, from, told);
  const std::size_t fileSynced = trace.first({"fdatasync(", file()}, lastCopy, told);
  const std::size_t emptied = trace.first({"ftruncate(", log(), ", 0)"}, from, told);
  const std::size_t removed = trace.first({"unlink(\"" + outbox()}, from, told);
  ASSERT_LT(lastFrame, told) << save;
  ASSERT_LT(firstCopy, told) << save;
  EXPECT_LT(logSynced, firstCopy) << save;
  EXPECT_LT(fileSynced, emptied) << save;
  EXPECT_LT(fileSynced, removed) << save;
  EXPECT_LT(removed, told) << save;
  const std::size_t syncs = trace.count({"fdatasync("}, from, told) + trace.count({"fsync("}, from, told) +
                            trace.count({"sync_file_range("}, from, told);
  EXPECT_LE(syncs, 3u) << save;
  reportFigure("syncs of a save", "in a widget that stays open " + std::to_string(syncs) + " (the log " +
                                      std::to_string(trace.count({"fdatasync(", log()}, from, told)) + ", the file " +
                                      std::to_string(trace.count({"fdatasync(", file()}, from, told)) + ")");
}

// A reader of the main application that began before the save and holds its
// snapshot past the busy timeout keeps the checkpoint from copying the
// commit: the log is then synced after the commit's frames, before the entry
// is removed and "Saved" is said. (About five seconds: the checkpoint waits
// out the busy timeout.)
TEST_F(SaveSyncTest, ACheckpointAReaderHoldsUpLeavesTheLogSyncedBeforeSaved) {
  ChildProcess reader({"sqlite3", "-batch", store().string()}, ChildOptions{{}, ChildStream::Pipe, ChildStream::Null});
  reader.write("BEGIN;\nSELECT count(*) FROM Transaction_record;\n");
  ASSERT_TRUE(reader.readLine(std::chrono::seconds(10)).has_value()) << "the reader did not start";

  const std::filesystem::path path = home_.root() / "trace";
  const auto started = std::chrono::steady_clock::now();
  WidgetRun run = traced(entry("Held up") + "dump\n", path);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  reader.write("COMMIT;\n.quit\n");
  reader.closeInput();
  reader.wait(std::chrono::seconds(10));
  ASSERT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.dump()["status"].value("text", "").rfind("Saved: ", 0), 0u) << run.dump()["status"];

  const Trace trace(path);
  const std::size_t told = trace.first({"write(1<", "\"{"}, 0, trace.end());
  // From the kept entry's write on: the save.
  const std::size_t from = trace.first({"write(", outbox()}, 0, told);
  ASSERT_LT(from, told) << trace.between(0, trace.end());
  const std::string save = trace.between(from, told);
  const std::size_t lastFrame = trace.last({"pwrite64(", log()}, from, told);
  const std::size_t logSynced = trace.first({"fdatasync(", log()}, lastFrame, told);
  const std::size_t removed = trace.first({"unlink(\"" + outbox()}, from, told);
  ASSERT_LT(lastFrame, told) << save;
  // Held up indeed: nothing of the commit went into the file.
  EXPECT_EQ(trace.count({"pwrite64(", file()}, from, told), 0u) << save;
  EXPECT_LT(logSynced, removed) << save;
  EXPECT_LT(removed, told) << save;
  EXPECT_EQ(sqlite("SELECT count(*) FROM Transaction_description WHERE name = 'Held up'"), "1");
  reportFigure("syncs of a save", "behind a reader: syncs of the log after the commit's frames " +
                                      std::to_string(trace.count({"fdatasync(", log()}, lastFrame, told)) +
                                      ", pages copied into the file " +
                                      std::to_string(trace.count({"pwrite64(", file()}, from, told)) +
                                      ", the widget's run " + std::to_string(took.count()) + " ms");
}

}  // namespace
}  // namespace lq::test
