// The outbox as real processes meet it: kept-entry files that are no entry,
// files owned by a running widget, an entry shown in the form through a crash,
// the files' modes and syncs, and a state directory that cannot take an entry
// (read-only, or full together with the store).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lq/Identifiers.h"
#include "tests/reliability/WidgetProcess.h"
#include "widget/store/Outbox.h"

namespace lq::test {
namespace {

using namespace std::chrono_literals;

class OutboxTest : public WidgetProcessTest {
 protected:
  OutboxTest() : WidgetProcessTest("lq-outbox") {}
  std::filesystem::path outbox() const { return *Outbox::directory(); }
  long long saved(const std::string& description) const {
    return std::stoll(
        sqlite("SELECT count(*) FROM Transaction_record r JOIN Transaction_description d ON d.uuid = "
               "r.description WHERE d.name = '" +
               description + "'"));
  }
  // Entry files in the outbox (set-aside and temporary ones start with a dot).
  std::vector<std::filesystem::path> entries() const {
    std::vector<std::filesystem::path> found;
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(outbox(), error))
      if (!item.path().filename().string().starts_with(".")) found.push_back(item.path());
    return found;
  }
  // An entry as the outbox writes it, with no account chosen.
  static std::string entryText(const std::string& description, const std::string& type = "0") {
    return R"({"transaction":"lq-object:Transaction_record/6f1d2c1e-0000-4000-8000-)" + std::string("00000000000") +
           std::to_string(description.size() % 10) +
           R"(","sourceAmountValue":"3","destinationAmountValue":"","descriptionValue":")" + description +
           R"(","categoryValue":"","payeeValue":"","tagValue":"","transaction_notes":null,)"
           R"("transaction_date":"2026-05-01T10:00:00.000000Z","transactionDatePicked":false,)"
           R"("pendingTransaction":false,"type":)" +
           type + R"(,"sourceAccount":null,"destinationAccount":null})";
  }
  void writeEntry(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(outbox());
    std::ofstream(outbox() / name) << text;
  }
};

// A kept-entry file is input: whatever it holds, the widget opens, the file is
// set aside byte for byte (never taken, never deleted), the person hears once
// where it is, and the next opening says nothing of it.
TEST_F(OutboxTest, AKeptEntryFileThatIsNoEntryIsSetAsideAndToldOnce) {
  const std::string whole = entryText("Whole");
  const std::pair<const char*, std::string> cases[] = {
      {"a type that is text", entryText("Typed", "\"1\"")},
      {"a type the form has not", entryText("Typed", "7")},
      {"an amount that is a number", std::string(whole).replace(whole.find("\"3\""), 3, "3")},
      {"cut short", whole.substr(0, whole.size() / 2)},
      {"no JSON", "garbage\n"},
      {"empty", ""},
  };
  for (const auto& [what, text] : cases) {
    SCOPED_TRACE(what);
    std::filesystem::remove_all(outbox());
    writeEntry("bad.entry", text);
    WidgetRun run = widget("open\ndump\n");
    EXPECT_EQ(run.status, 3) << run.errors;  // said on standard error, as an entry that did not reach the store
    const std::filesystem::path aside = outbox() / ".bad.entry.unreadable";
    EXPECT_NE(run.errors.find("set aside as " + aside.string()), std::string::npos) << run.errors;
    EXPECT_EQ(run.form("sourceAmountValue"), "");
    EXPECT_EQ(fileText(aside), text);
    EXPECT_TRUE(entries().empty());
    WidgetRun again = widget("open\ndump\n");
    EXPECT_EQ(again.status, 0) << again.errors;
    EXPECT_EQ(again.errors.find("set aside"), std::string::npos) << again.errors;
  }
  // The same file whole comes back in the form.
  writeEntry("good.entry", whole);
  WidgetRun run = widget("open\ndump\n");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_EQ(run.form("descriptionValue"), "Whole");
}

// The entry's file is created private (0600, its directories 0700). It is
// synced, with its folder, once its save failed and before the person is told
// that it is kept: until then a process that ends leaves it in the page cache.
// The same entry saved again from the form replaces that durable file: the
// new version is synced before it takes the name. A widget that takes over the
// entry syncs it too.
TEST_F(OutboxTest, AKeptEntryIsPrivateAndSyncedBeforeThePersonIsToldItIsKept) {
  if (runShell("command -v strace").empty()) GTEST_SKIP() << "strace is missing";
  sqlite("CREATE TRIGGER refuse BEFORE INSERT ON Transaction_record BEGIN SELECT RAISE(ABORT, 'full'); END;");
  const std::filesystem::path trace = home_.root() / "trace";
  WidgetRun run = widget(
      "open\ntype 4\nfocus descriptionComboBox\ntype Kept\nclick doneButton\nwait\nopen\nclick doneButton\nwait\n",
      underStrace({"-f", "-y", "-qq", "-s", "200", "-o", trace.string(), "-e", "trace=fsync,rename,write"}));
  EXPECT_EQ(run.status, 3) << run.errors;
  ASSERT_EQ(entries().size(), 1u);
  const std::filesystem::path entry = entries().front();
  auto mode = [](const std::filesystem::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  };
  EXPECT_EQ(mode(entry), 0600u);
  for (const auto& directory : {outbox(), outbox().parent_path(), outbox().parent_path().parent_path()})
    EXPECT_EQ(mode(directory), 0700u) << directory;

  // rename("…/outbox/.x.tmp", "…/outbox/y.entry"), fsync(5</…/outbox/y.entry>)
  // and fsync(6</…/outbox>), then "Not saved: …; your entry is kept …" on
  // standard error; for each of the two presses.
  const std::string log = fileText(trace);
  // Whether `path` was synced in [from, to).
  auto synced = [&](const std::filesystem::path& path, std::size_t from, std::size_t to) {
    const std::string named = "<" + path.string() + ">)";
    for (std::size_t at = log.find("fsync(", from); at < to; at = log.find("fsync(", at + 1)) {
      const std::size_t open = log.find('<', at);
      if (open != std::string::npos && log.compare(open, named.size(), named) == 0) return true;
    }
    return false;
  };
  std::size_t told = 0;
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    const std::size_t rename = log.find("rename(\"" + outbox().string() + "/.", told);
    ASSERT_NE(rename, std::string::npos) << log;
    const std::size_t previous = told;
    told = log.find("write(2<", rename);
    ASSERT_NE(told, std::string::npos) << log;
    EXPECT_NE(log.find("your entry is kept", told), std::string::npos) << log;
    EXPECT_TRUE(synced(entry, rename, told)) << log;
    EXPECT_TRUE(synced(outbox(), rename, told)) << log;
    if (press == 2) {
      // The temporary file that took the durable entry's name: synced before the rename.
      const std::size_t from = log.find('"', rename) + 1;
      EXPECT_TRUE(synced(log.substr(from, log.find('"', from) - from), previous, rename)) << log;
    }
  }

  // A widget that takes over an entry its ended owner left makes it durable:
  // that owner may have been killed before its save failed or succeeded.
  const std::filesystem::path claimTrace = home_.root() / "claim-trace";
  WidgetRun claim = widget("open\n", underStrace({"-f", "-y", "-qq", "-o", claimTrace.string(), "-e", "trace=fsync"}));
  EXPECT_EQ(claim.status, 0) << claim.errors;
  const std::string claimLog = fileText(claimTrace);
  EXPECT_NE(claimLog.find("<" + entry.string() + ">)"), std::string::npos) << claimLog;
  EXPECT_NE(claimLog.find("<" + outbox().string() + ">)"), std::string::npos) << claimLog;
}

// A temporary entry file that a killed process left before naming it is
// removed by the next widget that looks; one being written now (fresh, or
// locked by its writer) is left alone.
TEST_F(OutboxTest, ATemporaryFileLeftByAKilledWriterIsRemoved) {
  writeEntry(".abandoned.tmp", entryText("Half"));
  writeEntry(".fresh.tmp", entryText("Half"));
  writeEntry(".held.tmp", entryText("Half"));
  runShell("touch -d '10 minutes ago' " + (outbox() / ".abandoned.tmp").string() + " " +
           (outbox() / ".held.tmp").string());
  // No fork: the lock holder is the process the test ends.
  ChildProcess holder({"flock", "--no-fork", (outbox() / ".held.tmp").string(), "sleep", "30"});
  for (int i = 0;
       i < 100 && runShell("flock -n " + (outbox() / ".held.tmp").string() + " true && echo free") == "free\n"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  WidgetRun run = widget("open\n");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_FALSE(std::filesystem::exists(outbox() / ".abandoned.tmp"));
  EXPECT_TRUE(std::filesystem::exists(outbox() / ".fresh.tmp"));
  EXPECT_TRUE(std::filesystem::exists(outbox() / ".held.tmp"));
}

// A kept entry belongs to the process that holds it, not to whatever process
// now has the number its name may carry; it stays in the outbox while the form
// shows it, through a crash, until Cancel throws it away.
TEST_F(OutboxTest, AnEntryIsThePersonsUntilSavedOrThrownAwayAndOnlyItsHoldersMeanwhile) {
  // Named as an earlier version named an entry claimed by process 1, which runs.
  writeEntry("left.entry.1", entryText("Left over"));

  auto holder = start();
  holder->write("open\ndump\n");
  std::optional<std::string> line = holder->readLine(60s);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(nlohmann::json::parse(*line, nullptr, false)["controller"].value("descriptionValue", ""), "Left over");

  // While the first widget shows it, another one neither shows it nor takes it.
  WidgetRun other = widget("open\ndump\n");
  EXPECT_EQ(other.form("descriptionValue"), "") << other.errors;
  EXPECT_EQ(entries().size(), 1u);

  // A crash before Done loses nothing.
  holder->kill(SIGKILL);
  EXPECT_EQ(entries().size(), 1u);
  const std::filesystem::path left = entries().front();
  const std::filesystem::path trace = home_.root() / "trace";
  const bool traced = !runShell("command -v strace").empty();
  WidgetRun after = widget("open\ndump\nclick cancelButton\nrestore\ndump\n",
                           traced ? underStrace({"-f", "-y", "-qq", "-o", trace.string(), "-e", "trace=unlink,fsync"})
                                  : std::vector<std::string>{});
  ASSERT_GE(after.out.size(), 2u) << after.errors;
  EXPECT_EQ(nlohmann::json::parse(after.out[0], nullptr, false)["controller"].value("descriptionValue", ""),
            "Left over");
  // Cancel throws it away: Restore still brings it back while the process lives.
  EXPECT_EQ(after.form("descriptionValue"), "Left over");
  EXPECT_TRUE(entries().empty());
  // For good: the removal is synced, so a power loss does not bring it back.
  if (traced) {
    const std::string log = fileText(trace);
    const std::size_t removed = log.find("unlink(\"" + left.string() + "\")");
    ASSERT_NE(removed, std::string::npos) << log;
    EXPECT_NE(log.find("<" + outbox().string() + ">)", removed), std::string::npos) << log;
  }
}

// A mount of its own for the state directory (and the store): real EROFS and ENOSPC, even for root.
class OutboxMountTest : public OutboxTest {
 protected:
  bool mount(const std::filesystem::path& at, const std::string& options) {
    std::filesystem::create_directories(at);
    if (runShell("mount -t tmpfs -o " + options + " tmpfs " + at.string() + " && echo mounted").find("mounted") ==
        std::string::npos)
      return false;
    mounts_.push_back(at);
    return true;
  }
  void TearDown() override {
    for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it) runShell("umount " + it->string());
  }
  std::vector<std::filesystem::path> mounts_;
};

// A read-only state directory: the person hears that the entry could not be
// kept, the form stays open with it until the store has it, then closes.
TEST_F(OutboxMountTest, AnEntryThatCannotBeKeptStaysInTheFormUntilSaved) {
  if (!mount(home_.root() / "state", "ro,size=1m")) GTEST_SKIP() << "cannot mount a tmpfs here";
  WidgetRun run = widget("open\ntype 6\nfocus descriptionComboBox\ntype Unkept\nclick doneButton\ndump\nwait\ndump\n");
  EXPECT_EQ(run.status, 0) << run.errors;
  EXPECT_NE(run.errors.find("Your entry could not be kept: its folder is read-only"), std::string::npos) << run.errors;
  ASSERT_GE(run.out.size(), 2u);
  // Open with the entry right after Done; closed once it is saved.
  EXPECT_EQ(nlohmann::json::parse(run.out[0], nullptr, false)["controller"].value("descriptionValue", ""), "Unkept");
  EXPECT_EQ(run.viewMode(), 0);
  EXPECT_EQ(run.dump()["status"].value("text", "").rfind("Saved: ", 0), 0u) << run.dump()["status"];
  EXPECT_EQ(saved("Unkept"), 1);
}

// The store and the state directory on one full disk: the refusal does not
// claim the entry was kept; the form keeps it, and once there is room again
// the same process saves it, once.
TEST_F(OutboxMountTest, AFullDiskForStoreAndEntryKeepsTheEntryInTheForm) {
  const std::filesystem::path disk = home_.root() / "disk";
  std::filesystem::rename(home_.root() / "data", home_.root() / "demo");
  if (!mount(disk, "size=2m")) GTEST_SKIP() << "cannot mount a tmpfs here";
  runShell("cp -a " + (home_.root() / "demo").string() + " " + (disk / "data").string());
  ScopedEnvironment data("XDG_DATA_HOME", (disk / "data").string());
  ScopedEnvironment state("XDG_STATE_HOME", (disk / "state").string());
  auto child = start();
  child->write("open\necho opened\n");
  ASSERT_EQ(child->readLine(60s).value_or(""), "opened");
  runShell("dd if=/dev/zero of=" + (disk / "filler").string() + " bs=4k 2>/dev/null");
  child->write("type 8\nfocus descriptionComboBox\ntype No room\nclick doneButton\nwait\ndump\n");
  auto line = child->readLine(60s);
  ASSERT_TRUE(line.has_value());
  auto dump = nlohmann::json::parse(*line, nullptr, false);
  EXPECT_EQ(dump["controller"].value("descriptionValue", ""), "No room");
  EXPECT_NE(dump["controller"].value("viewMode", 0), 0);
  EXPECT_EQ(dump["status"].value("text", ""),
            "Not saved: the disk is full; your entry could not be kept either and stays in the form");

  std::filesystem::remove(disk / "filler");
  child->write("click doneButton\nwait\ndump\n");
  WidgetRun run = finish(*child);
  EXPECT_EQ(run.viewMode(), 0) << run.errors;
  EXPECT_EQ(std::stoll(runShell("sqlite3 -batch " + (disk / "data" / AppGroupSuiteName / "LQToday.sqlite").string() +
                                " \"SELECT count(*) FROM Transaction_description WHERE name = 'No room'\"")),
            1);
  EXPECT_TRUE(entries().empty());
}

}  // namespace
}  // namespace lq::test
