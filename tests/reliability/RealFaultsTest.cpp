// Faults as they happen to a person's store, with no injected I/O errors: the
// main application swapping the file, damaged pages, and a second widget
// process saving the same new names. Every program runs as its own process
// (lq-widget, lq-store, sqlite3) on a private session bus.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "lq/Identifiers.h"
#include "tests/objectstore/StoreTestSupport.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/ShellRun.h"

namespace lq {
namespace {

using test::runShell;

const std::string Widget = LQ_BINARY_DIR "/bin/lq-widget --script ";

class RealFaultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test::makeTemporaryDirectory();
    env_ = test::isolatedEnvironment(dir_);
    ASSERT_NE(runShell(env_ + LQ_BINARY_DIR "/bin/lq-store demo").find("wrote the demo store"), std::string::npos);
  }
  void TearDown() override {
    runShell("umount " + (dir_ / "data").string() + " 2>/dev/null");  // the full-disk test's tmpfs, if left
    std::filesystem::remove_all(dir_);
  }

  std::string store() const { return (dir_ / "data" / AppGroupSuiteName / "LQToday.sqlite").string(); }
  std::string sqlite(const std::string& statement, const std::string& file = {}) const {
    std::string out = runShell("sqlite3 -batch " + (file.empty() ? store() : file) + " \"" + statement + "\"");
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Runs `commands` (sh, in the test's directory) inside a private session bus.
  std::string onOwnBus(const std::string& commands) const {
    std::ofstream(dir_ / "run.sh") << "export " << env_ << "\ncd " << dir_.string() << "\n" << commands << "\n";
    return runShell("dbus-run-session -- sh " + (dir_ / "run.sh").string());
  }
  // Shell lines that feed `lines` to the widget reading the fifo on fd 3, and
  // wait until it has run them.
  static std::string feed(const std::string& lines, const std::string& mark) {
    return "printf '" + lines + "echo " + mark + "\\n' >&3\nfor i in $(seq 100); do grep -qx '" + mark +
           "' out && break; sleep 0.1; done\n";
  }
  static std::string startWidget() { return "mkfifo in\n" + Widget + "- < in > out 2> err &\nwidget=$!\nexec 3> in\n"; }
  static std::string stopWidget() { return "exec 3>&-\nwait $widget\necho widget=$?\n"; }

  std::filesystem::path dir_;
  std::string env_;
};

// The main application replaces the file (a copy made with VACUUM INTO, changed,
// renamed over the path) while the widget holds its connection: after a save
// and while the form is open. The new file stays intact and keeps its change,
// and the entry typed before the swap lands in it once, when the form is
// opened again, never in the file that was replaced.
TEST_F(RealFaultsTest, AFileSwappedUnderTheWidgetStaysIntactAndGetsTheEntry) {
  const std::string swap = "sqlite3 " + store() + " \"VACUUM INTO '" + store() + ".new'\"\nsqlite3 " + store() +
                           ".new \"UPDATE Account SET name = name || ' (swapped)' WHERE id = 1; "
                           "DELETE FROM Transaction_record WHERE id % 2 = 0; VACUUM;\"\nmv " +
                           store() + ".new " + store() + "\n";
  std::string out =
      onOwnBus(startWidget() +
               feed("open\\ntype 5\\nfocus descriptionComboBox\\npaste Before swap\\nkey Return\\nwait\\n", "saved") +
               // Swapped while idle after a save: the old connection's log must not pair with the new file.
               "stat -c %s " + store() + "-wal > idle-log-size\n" + swap + "sqlite3 " + store() +
               " 'PRAGMA integrity_check' > idle-check\n" +
               feed("open\\ntype 6\\nfocus descriptionComboBox\\npaste Typed while swapped\\n", "typed") +
               // Swapped again while the form is open.
               swap + feed("click doneButton\\nwait\\nopen\\nclick doneButton\\nwait\\n", "done") + stopWidget());
  EXPECT_NE(out.find("widget="), std::string::npos) << out;
  EXPECT_EQ(runShell("cat " + (dir_ / "idle-log-size").string()), "0\n") << "frames left in the log while idle";
  EXPECT_EQ(runShell("cat " + (dir_ / "idle-check").string()), "ok\n");
  EXPECT_EQ(sqlite("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(sqlite("SELECT name LIKE '% (swapped) (swapped)' FROM Account WHERE id = 1"), "1");
  EXPECT_EQ(sqlite("SELECT count(*) FROM Transaction_record r JOIN Transaction_description d ON d.uuid = "
                   "r.description WHERE d.name = 'Typed while swapped'"),
            "1")
      << runShell("cat " + (dir_ / "err").string());
  EXPECT_EQ(sqlite("SELECT count(*) FROM Transaction_description WHERE name = 'Before swap'"), "1");
}

// A damaged page, zeroed on disk after a save: a save whose reads meet the
// damage is refused, says so, and leaves the file byte for byte; a save that
// never meets it is written and read back, and the file holds no damage the
// integrity check did not find before. The widget never makes damage worse.
TEST_F(RealFaultsTest, DamageIsNeverMadeWorse) {
  const std::string pristine = (dir_ / "pristine.sqlite").string();
  ASSERT_EQ(sqlite("PRAGMA wal_checkpoint(TRUNCATE)"), "0|0|0");
  std::filesystem::copy_file(store(), pristine);
  const int pages = std::stoi(sqlite("PRAGMA page_count"));
  const int pageSize = std::stoi(sqlite("PRAGMA page_size"));
  auto lines = [](const std::string& text) {
    std::set<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line != "ok") found.insert(line);
    return found;
  };
  int refused = 0, saved = 0;
  for (int page : {2, 3, pages / 2, pages - 1, pages}) {
    SCOPED_TRACE("page " + std::to_string(page));
    std::filesystem::copy_file(pristine, store(), std::filesystem::copy_options::overwrite_existing);
    std::ofstream(dir_ / "save.txt")
        << "open\ntype 8\nfocus descriptionComboBox\npaste Before damage\nkey Return\nwait\n";
    onOwnBus(Widget + "save.txt\n");
    ASSERT_EQ(sqlite("SELECT count(*) FROM Transaction_description WHERE name = 'Before damage'"), "1");
    runShell("dd if=/dev/zero of=" + store() + " bs=" + std::to_string(pageSize) + " seek=" + std::to_string(page - 1) +
             " count=1 conv=notrunc");
    const std::string damagedCheck = sqlite("PRAGMA integrity_check");
    const std::string before = runShell("sha256sum < " + store());
    std::ofstream(dir_ / "save.txt")
        << "open\ntype 9\nfocus descriptionComboBox\npaste After damage\nkey Return\nwait\n";
    std::string out = onOwnBus(Widget + "save.txt\n");
    if (out.find("damaged") != std::string::npos) {
      ++refused;
      EXPECT_EQ(runShell("sha256sum < " + store()), before) << out;
      continue;
    }
    ++saved;
    EXPECT_EQ(sqlite("SELECT count(*) FROM Transaction_description WHERE name = 'After damage'"), "1") << out;
    const auto damageBefore = lines(damagedCheck);
    for (const std::string& line : lines(sqlite("PRAGMA integrity_check")))
      EXPECT_TRUE(damageBefore.count(line)) << "new damage: " << line << "\n" << out;
  }
  EXPECT_GT(refused, 0);
  test::reportFigure("damage", "5 pages zeroed: " + std::to_string(refused) +
                                   " saves refused as damaged (file unchanged), " + std::to_string(saved) +
                                   " saved without meeting the damage (no new damage)");
}

// The same damage where no file time can show it: on an ext4 with one-second
// timestamps (128-byte inodes), the table the insert goes into is zeroed on
// the block device while the file system is unmounted (device, inode, size
// and times all stay), or through the file in the same second as the
// widget's own save. Every later save meets it, is refused as damaged and
// kept, and leaves the file byte for byte: nothing records the damaged file
// as sound, so a second process refuses it too.
TEST_F(RealFaultsTest, DamageNoFileTimeShowsIsFoundByEverySave) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system image";
  if (runShell("for t in mkfs.ext4 debugfs losetup; do command -v $t >/dev/null || echo missing; done") != "")
    GTEST_SKIP() << "e2fsprogs or losetup is missing";
  const std::filesystem::path mount = dir_ / "data";
  const std::string image = (dir_ / "ext4.img").string(), demo = (dir_ / "demo").string();
  const std::string pristine = (dir_ / "pristine.sqlite").string();
  ASSERT_EQ(sqlite("PRAGMA wal_checkpoint(TRUNCATE)"), "0|0|0");
  runShell("mv " + mount.string() + " " + demo + " && mkdir " + mount.string() + " && truncate -s 16M " + image +
           " && mkfs.ext4 -q -F -b 4096 -I 128 " + image);
  const std::string mountImage = "mount -o loop " + image + " " + mount.string() + " && echo mounted";
  if (runShell(mountImage).find("mounted") == std::string::npos) {
    runShell("rmdir " + mount.string() + " && mv " + demo + " " + mount.string());
    GTEST_SKIP() << "cannot mount a loop device here";
  }
  runShell("cp -a " + demo + "/. " + mount.string() + " && cp " + store() + " " + pristine);
  // The table's root, a leaf in the demo store: every insert into it reads it.
  const std::string block =
      std::to_string(std::stoi(sqlite("SELECT rootpage FROM sqlite_master WHERE name = 'Transaction_record'")) - 1);
  ASSERT_EQ(sqlite("PRAGMA page_size"), "4096");  // one page, one block of the file system
  const std::string inImage = "/" + std::string(AppGroupSuiteName) + "/LQToday.sqlite";
  const std::string zeroThroughTheFile =
      "dd if=/dev/zero of=" + store() + " bs=4096 seek=" + block + " count=1 conv=notrunc 2>/dev/null\n";
  const std::string zeroOnTheDevice = "umount " + mount.string() + "\nblock=$(debugfs -R 'bmap " + inImage + " " +
                                      block + "' " + image + " 2>/dev/null)\ndd if=/dev/zero of=" + image +
                                      " bs=4096 seek=$block count=1 conv=notrunc 2>/dev/null\n" + mountImage + "\n";
  const struct {
    const char* name;
    std::string damage;
  } cases[] = {{"zeroed on the block device", zeroOnTheDevice},
               {"zeroed in the second of the save", zeroThroughTheFile}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    runShell("cp " + pristine + " " + store() + " && rm -rf " + (dir_ / "state").string());
    std::ofstream(dir_ / "save.txt")
        << "open\ntype 8\nfocus descriptionComboBox\npaste Before damage\nkey Return\nwait\n";
    std::string out = onOwnBus("stat -c '%i %s %Y' " + store() + " > before\n" + Widget + "save.txt\n" + c.damage +
                               "stat -c '%i %s %Y' " + store() + " > after\n");
    ASSERT_EQ(sqlite("SELECT count(*) FROM Transaction_description WHERE name = 'Before damage'"), "1") << out;
    ASSERT_NE(sqlite("PRAGMA integrity_check"), "ok") << "the page was not zeroed\n" << out;
    const std::string damaged = runShell("sha256sum < " + store());
    std::ofstream(dir_ / "save.txt")
        << "open\ntype 9\nfocus descriptionComboBox\npaste After damage\nkey Return\nwait\n";
    for (int run = 0; run < 2; ++run) {
      out = onOwnBus(Widget + "save.txt\necho widget=$?\n");
      EXPECT_NE(out.find("the store is damaged"), std::string::npos) << "run " << run << ": " << out;
      EXPECT_NE(out.find("widget=3"), std::string::npos) << out;
      EXPECT_EQ(runShell("sha256sum < " + store()), damaged) << "run " << run;
    }
    // The second run brought the first's kept entry back into its form and kept it again.
    EXPECT_EQ(runShell("grep -l 'After damage' " + (dir_ / "state").string() + "/*/outbox/* | wc -l"), "1\n");
    test::reportFigure(
        "damage unseen by file times",
        std::string(c.name) + ": inode, size, seconds before the damage " +
            runShell("cat " + (dir_ / "before").string() + " " + (dir_ / "after").string() + " | tr '\\n' ' '") +
            "(after); both saves refused");
  }
  runShell("umount " + mount.string());
}

// Another process holds the write lock past the busy timeout: the save is
// refused, said on standard error with exit status 3, and the entry is kept in
// the outbox; a later widget process brings it back at its first opening and
// saves it once the lock is gone.
TEST_F(RealFaultsTest, ARefusedSaveIsToldAndOutlivesTheProcess) {
  std::ofstream(dir_ / "refused.txt") << "open\ntype 4\nfocus descriptionComboBox\npaste Kept for later\nkey Return\n";
  std::string out = onOwnBus("(echo 'BEGIN IMMEDIATE;'; sleep 8; echo 'COMMIT;') | sqlite3 " + store() +
                             " &\nsleep 0.5\n" + Widget + "refused.txt\necho widget=$?\nwait\n");
  EXPECT_NE(out.find("Not saved: the store is busy"), std::string::npos) << out;
  EXPECT_NE(out.find("widget=3"), std::string::npos) << out;
  EXPECT_EQ(sqlite("SELECT count(*) FROM Transaction_description WHERE name = 'Kept for later'"), "0");
  EXPECT_EQ(runShell("ls " + (dir_ / "state").string() + "/*/outbox | wc -l"), "1\n");

  std::ofstream(dir_ / "later.txt") << "open\nclick doneButton\nwait\n";
  out = onOwnBus(Widget + "later.txt\necho widget=$?\n");
  EXPECT_NE(out.find("widget=0"), std::string::npos) << out;
  EXPECT_EQ(sqlite("SELECT count(*) FROM Transaction_record r JOIN Transaction_description d ON d.uuid = "
                   "r.description WHERE d.name = 'Kept for later' AND CAST(r.amount AS TEXT) = '4'"),
            "1");
  EXPECT_EQ(runShell("ls " + (dir_ / "state").string() + "/*/outbox | wc -l"), "0\n");
}

// A store the user cannot write (a 0444 file in a 0555 directory, the widget
// run as "nobody") opens for reading: the form works, and a save is refused
// as read-only, said, and kept; the file is left as it was.
TEST_F(RealFaultsTest, AReadOnlyStoreIsReadAndEverySaveIsRefusedAsReadOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the widget as another user";
  if (runShell("command -v setpriv").empty()) GTEST_SKIP() << "setpriv is missing";
  const std::filesystem::path directory = std::filesystem::path(store()).parent_path();
  ASSERT_EQ(sqlite("PRAGMA wal_checkpoint(TRUNCATE)"), "0|0|0");
  runShell("rm -f " + store() + "-wal " + store() + "-shm; chmod 0755 " + dir_.string() + " " +
           (dir_ / "data").string() + "; mkdir -p " + (dir_ / "state").string() + " && chown 65534:65534 " +
           (dir_ / "state").string() + "; chmod 0444 " + store() + "; chmod 0555 " + directory.string());
  const std::string before = runShell("sha256sum < " + store());
  std::ofstream(dir_ / "readonly.txt") << "open\ntype 2\nfocus descriptionComboBox\npaste Not for this user\nkey "
                                          "Return\nwait\n";
  std::string out = runShell("(cd " + dir_.string() +
                             " && setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=" + dir_.string() + " " +
                             env_ + "dbus-run-session -- " + Widget + "readonly.txt 2>&1; echo widget=$?)");
  runShell("chmod 0755 " + directory.string() + "; chmod 0644 " + store());
  EXPECT_NE(out.find("Not saved: the store is read-only"), std::string::npos) << out;
  EXPECT_NE(out.find("widget=3"), std::string::npos) << out;
  EXPECT_EQ(runShell("sha256sum < " + store()), before);
  EXPECT_EQ(runShell("ls " + (dir_ / "state").string() + "/*/outbox | wc -l"), "1\n");
}

// The disk is full (a small tmpfs, filled up after the form opened): the save
// is refused as "the disk is full", said, and kept; with space again, the next
// process saves it.
TEST_F(RealFaultsTest, AFullDiskRefusesTheSaveAndTheEntryWaitsForSpace) {
  const std::filesystem::path mount = dir_ / "data";
  const std::string moved = (dir_ / "demo").string();
  runShell("mv " + mount.string() + " " + moved + " && mkdir " + mount.string());
  if (runShell("mount -t tmpfs -o size=2m tmpfs " + mount.string() + " && echo mounted").find("mounted") ==
      std::string::npos) {
    runShell("rmdir " + mount.string() + " && mv " + moved + " " + mount.string());
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  runShell("cp -a " + moved + "/. " + mount.string());
  std::string out = onOwnBus(startWidget() + feed("open\n", "opened") + "dd if=/dev/zero of=" + mount.string() +
                             "/filler bs=4k 2>/dev/null\n" +
                             feed("type 8\nfocus descriptionComboBox\npaste No room\nkey Return\nwait\n", "saved") +
                             stopWidget() + "cat err\n");
  EXPECT_NE(out.find("Not saved: the disk is full"), std::string::npos) << out;
  EXPECT_NE(out.find("widget=3"), std::string::npos) << out;
  runShell("rm -f " + mount.string() + "/filler");
  EXPECT_EQ(sqlite("PRAGMA integrity_check"), "ok");
  EXPECT_EQ(sqlite("SELECT count(*) FROM Transaction_description WHERE name = 'No room'"), "0");

  std::ofstream(dir_ / "later.txt") << "open\nclick doneButton\nwait\n";
  out = onOwnBus(Widget + "later.txt\necho widget=$?\n");
  EXPECT_NE(out.find("widget=0"), std::string::npos) << out;
  EXPECT_EQ(sqlite("SELECT count(*) FROM Transaction_description WHERE name = 'No room'"), "1");
  runShell("umount " + mount.string());
}

// Two widget processes save the same new description, category and payee at
// the same moment: each name ends up as one record, used by both saves. A
// third process holds the write lock for a moment, so both widgets have looked
// the names up, and found none, before either can write.
TEST_F(RealFaultsTest, TwoProcessesCreatingTheSameNamesMakeOneRecordEach) {
  constexpr int Rounds = 4;
  // Each widget says how it ended: the one that found the other's names must say "Saved" too.
  const std::string race = "(echo 'BEGIN IMMEDIATE;'; sleep 1; echo 'COMMIT;') | sqlite3 " + store() +
                           " &\nsleep 0.2\n(" + Widget + "race.txt; echo widget=$?) &\n(" + Widget +
                           "race.txt; echo widget=$?) &\nwait\n";
  for (int round = 0; round < Rounds; ++round) {
    const std::string name = "Race " + std::to_string(round);
    std::ofstream(dir_ / "race.txt") << "open\ntype 3\nfocus descriptionComboBox\npaste " << name
                                     << " lunch\nfocus categoryComboBox\npaste " << name
                                     << " food\nfocus payeeComboBox\npaste " << name << " shop\nkey Return\nwait\n";
    const std::string out = onOwnBus(race);
    std::size_t saved = 0;
    for (auto at = out.find("widget=0"); at != std::string::npos; at = out.find("widget=0", at + 1)) ++saved;
    EXPECT_EQ(saved, 2u) << name << ": " << out;
  }
  for (int round = 0; round < Rounds; ++round) {
    const std::string name = "Race " + std::to_string(round);
    SCOPED_TRACE(name);
    EXPECT_EQ(sqlite("SELECT count(*) FROM Transaction_description WHERE name = '" + name + " lunch'"), "1");
    EXPECT_EQ(sqlite("SELECT count(*) FROM Transaction_category WHERE name = '" + name + " food'"), "1");
    EXPECT_EQ(sqlite("SELECT count(*) FROM Transaction_payee WHERE name = '" + name + " shop'"), "1");
    EXPECT_EQ(sqlite("SELECT count(*) FROM Transaction_record r JOIN Transaction_description d ON d.uuid = "
                     "r.description WHERE d.name = '" +
                     name + " lunch'"),
              "2");
  }
  EXPECT_EQ(sqlite("PRAGMA foreign_key_check"), "");
}

}  // namespace
}  // namespace lq
