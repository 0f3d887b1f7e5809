// Tests of the guard against damage: pages checked as a write reads them, the
// write read back from the file before it counts as saved, and the whole-file
// check in the background of a resident widget. Real files, damaged with dd as
// a disk or another program would.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "corekit/LQCoreKit.h"
#include "corekit/LQStoreSchema.h"
#include "platform/objectstore/IntegrityCheck.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/ObjectContext.h"
#include "tests/objectstore/StoreTestSupport.h"

namespace lq {
namespace {

namespace A = LQAttribute;
namespace E = LQEntity;
using test::sqlite3Run;

class IntegrityCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MainQueue::shared().adoptCurrentThread();
    dir_ = test::makeTemporaryDirectory();
    path_ = dir_ / "LQToday.sqlite";
    // Enough payees for pages that an opening never reads.
    ASSERT_TRUE(save(open({}), 400));
    ASSERT_EQ(sqlite3Run(path_, "PRAGMA wal_checkpoint(TRUNCATE)"), "0|0|0");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::shared_ptr<ObjectContext> open(IntegrityChecking checking) {
    return ObjectContext::makeMainQueueContext(PersistentStore::open(path_, LQStoreSchema(), checking));
  }
  static IntegrityChecking watching() {
    IntegrityChecking checking;
    checking.background = true;
    checking.interval = std::chrono::milliseconds(0);
    checking.poll = std::chrono::milliseconds(20);
    return checking;
  }

  static SaveResult save(const std::shared_ptr<ObjectContext>& context, int payees = 1) {
    for (int i = 0; i < payees; ++i) {
      auto payee = context->insertNewObjectForEntityForName(E::Payee);
      payee->setValue_forKey(std::string("Payee with a name long enough to fill pages ") + std::to_string(i), A::name);
    }
    return context->save();
  }

  // Zeroes the pages the query names (one page number a row).
  void zeroPages(const std::string& query) { damagePages(query, 0, {}); }
  // Writes `bytes` at `offset` into each page the query names; a whole page of zeros when `bytes` is empty.
  void damagePages(const std::string& query, std::size_t offset, std::string bytes) {
    const std::size_t pageSize = std::stoul(sqlite3Run(path_, "PRAGMA page_size"));
    if (bytes.empty()) bytes.assign(pageSize, '\0');
    const std::string pages = sqlite3Run(path_, query);
    ASSERT_FALSE(pages.empty()) << query;
    std::fstream file(path_, std::ios::binary | std::ios::in | std::ios::out);
    std::size_t from = 0;
    while (from < pages.size()) {
      std::size_t end = pages.find('\n', from);
      if (end == std::string::npos) end = pages.size();
      const std::size_t page = std::stoul(pages.substr(from, end - from));
      file.seekp(static_cast<std::streamoff>((page - 1) * pageSize + offset));
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      from = end + 1;
    }
    file.close();
    ASSERT_TRUE(file) << "cannot damage " << path_;
    ASSERT_NE(sqlite3Run(path_, "PRAGMA integrity_check(1)"), "ok");
  }

  // Waits for the background check to have run `count` whole checks, or to
  // have found damage. Its thread runs at the lowest priority, so on a machine
  // busy with other tests it may wait long for its turn: the bound is wide.
  static bool waitForWatch(const PersistentStore& store, int count) {
    for (int i = 0; i < 6000; ++i) {
      if (store.completedChecks() >= count || store.isDamaged()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::filesystem::path dir_, path_;
};

// Damage on the write's own path fails the write as it reads the page: the
// write is refused as damage, the file is left byte for byte, the changes stay
// in the context, and the connection writes nothing more.
TEST_F(IntegrityCheckTest, DamageOnTheWritesPathRefusesItAndLeavesTheFile) {
  // The table's last leaf, where a new payee row goes.
  const char* lastLeaf =
      "SELECT pageno FROM dbstat WHERE name = 'Transaction_payee' AND pagetype = 'leaf' ORDER BY path DESC LIMIT 1";
  const struct {
    const char* pages;
    std::size_t offset;
    std::string bytes;  // a whole page of zeros when empty
  } damages[] = {
      {lastLeaf, 0, {}},
      // Every leaf of the index that finds a payee by its identifier.
      {"SELECT pageno FROM dbstat WHERE name = (SELECT name FROM sqlite_master WHERE type = 'index' AND "
       "tbl_name = 'Transaction_payee' AND sql IS NULL) AND pagetype = 'leaf'",
       0,
       {}},
      // The leaf's first cell pointed into the page's own header (the pointers
      // start after its 8 bytes). An append reads only the last cell: only the
      // check of every cell as the page is read finds this.
      {lastLeaf, 8, std::string("\x00\x04", 2)},
  };
  for (const auto& damage : damages) {
    SCOPED_TRACE(std::string(damage.pages) + " at " + std::to_string(damage.offset));
    ASSERT_EQ(sqlite3Run(path_, "PRAGMA integrity_check(1)"), "ok");
    const std::string intact = test::fileBytes(path_);
    damagePages(damage.pages, damage.offset, damage.bytes);
    const std::string before = test::fileBytes(path_);
    auto context = open({});
    SaveResult refused = save(context);
    EXPECT_FALSE(refused.succeeded);
    EXPECT_EQ(refused.kind, SaveProblem::Damaged) << refused.problem;
    EXPECT_TRUE(context->hasChanges());
    EXPECT_TRUE(context->persistentStore()->isDamaged());
    // Not even a write elsewhere in the file goes through now.
    context->rollback();
    context->insertNewObjectForEntityForName(E::Tag)->setValue_forKey(std::string("trip"), A::name);
    EXPECT_EQ(context->save().kind, SaveProblem::Damaged);
    context.reset();
    EXPECT_EQ(test::fileBytes(path_), before);
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << intact;
  }
}

// Damage the write never reads is found by the whole-file check that a
// resident widget runs in the background: it is told, and later writes are refused.
TEST_F(IntegrityCheckTest, TheBackgroundCheckFindsDamageElsewhereAndStopsLaterWrites) {
  std::atomic<int> told{0};
  auto context = open(watching());
  context->persistentStore()->setDamageHandler([&] { ++told; });
  ASSERT_TRUE(waitForWatch(*context->persistentStore(), 1));
  EXPECT_FALSE(context->persistentStore()->isDamaged());
  ASSERT_TRUE(save(context));  // the check gives way to the write and goes on after it

  // A page no write of the widget reads is zeroed, and another program changes the file.
  zeroPages("SELECT pageno FROM dbstat WHERE name = 'Transaction_payee' AND pagetype = 'leaf' LIMIT 1 OFFSET 3");
  sqlite3Run(path_, "UPDATE Transaction_payee SET name = name || '.' WHERE id = 1; PRAGMA wal_checkpoint(TRUNCATE);");
  const std::string before = test::fileBytes(path_);
  ASSERT_TRUE(waitForWatch(*context->persistentStore(), 1000));
  EXPECT_TRUE(context->persistentStore()->isDamaged());
  // Told once the watch has let go of the file, just after it found the damage.
  for (int i = 0; i < 6000 && told.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(told.load(), 1);
  SaveResult refused = save(context);
  EXPECT_EQ(refused.kind, SaveProblem::Damaged) << refused.problem;
  context.reset();
  EXPECT_EQ(test::fileBytes(path_), before);
}

// A one-shot run never waits for the whole-file check: a store opened without
// the background check runs none, and saves at once.
TEST_F(IntegrityCheckTest, WithoutTheBackgroundCheckNoWholeFileCheckRuns) {
  auto context = open({});
  ASSERT_TRUE(save(context));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(context->persistentStore()->completedChecks(), 0);
}

// A read of the file that gives back other bytes than were written, below
// SQLite: the write committed, but what it wrote does not read back, so it is
// not reported saved.
class ZeroingVfs {
 public:
  static void install() {
    static bool installed = [] {
      base_ = sqlite3_vfs_find(nullptr);
      vfs_ = *base_;
      vfs_.zName = "zeroing";
      vfs_.szOsFile = base_->szOsFile + static_cast<int>(sizeof(File) - sizeof(sqlite3_file));
      vfs_.xOpen = open;
      return sqlite3_vfs_register(&vfs_, 1) == SQLITE_OK;
    }();
    ASSERT_TRUE(installed);
  }
  static void uninstall() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(base_, 1);
  }
  // While armed, every page after the first that a read-only connection reads comes back zeroed.
  static std::atomic<bool> armed;

 private:
  struct File {
    sqlite3_file base;  // our methods
    bool readOnly;
    sqlite3_file real[1];  // the base VFS's file, sized by szOsFile
  };
  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    auto* ours = reinterpret_cast<File*>(file);
    ours->readOnly = (flags & SQLITE_OPEN_READONLY) != 0 && (flags & SQLITE_OPEN_MAIN_DB) != 0;
    int rc = base_->xOpen(base_, name, ours->real, flags, outFlags);
    if (rc != SQLITE_OK) {
      ours->base.pMethods = nullptr;
      return rc;
    }
    methods_ = *ours->real->pMethods;
    methods_.xClose = [](sqlite3_file* f) {
      auto* real = reinterpret_cast<File*>(f)->real;
      return real->pMethods->xClose(real);
    };
    methods_.xRead = read;
    methods_.xWrite = [](sqlite3_file* f, const void* data, int amount, sqlite3_int64 offset) {
      auto* real = reinterpret_cast<File*>(f)->real;
      return real->pMethods->xWrite(real, data, amount, offset);
    };
    forwardRest();
    ours->base.pMethods = &methods_;
    return SQLITE_OK;
  }
  static int read(sqlite3_file* f, void* data, int amount, sqlite3_int64 offset) {
    auto* ours = reinterpret_cast<File*>(f);
    int rc = ours->real->pMethods->xRead(ours->real, data, amount, offset);
    if (rc == SQLITE_OK && armed && ours->readOnly && offset >= 4096) std::memset(data, 0, static_cast<size_t>(amount));
    return rc;
  }
  static void forwardRest();
  static sqlite3_vfs* base_;
  static sqlite3_vfs vfs_;
  static sqlite3_io_methods methods_;
};
std::atomic<bool> ZeroingVfs::armed{false};
sqlite3_vfs* ZeroingVfs::base_ = nullptr;
sqlite3_vfs ZeroingVfs::vfs_{};
sqlite3_io_methods ZeroingVfs::methods_{};

void ZeroingVfs::forwardRest() {
  methods_.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
    auto* real = reinterpret_cast<File*>(f)->real;
    return real->pMethods->xTruncate(real, size);
  };
  methods_.xSync = [](sqlite3_file* f, int flags) {
    auto* real = reinterpret_cast<File*>(f)->real;
    return real->pMethods->xSync(real, flags);
  };
  methods_.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
    auto* real = reinterpret_cast<File*>(f)->real;
    return real->pMethods->xFileSize(real, size);
  };
  methods_.xLock = [](sqlite3_file* f, int lock) {
    auto* real = reinterpret_cast<File*>(f)->real;
    return real->pMethods->xLock(real, lock);
  };
  methods_.xUnlock = [](sqlite3_file* f, int lock) {
    auto* real = reinterpret_cast<File*>(f)->real;
    return real->pMethods->xUnlock(real, lock);
  };
  methods_.xCheckReservedLock = [](sqlite3_file* f, int* out) {
    auto* real = reinterpret_cast<File*>(f)->real;
    return real->pMethods->xCheckReservedLock(real, out);
  };
  methods_.xFileControl = [](sqlite3_file* f, int op, void* arg) {
    auto* real = reinterpret_cast<File*>(f)->real;
    return real->pMethods->xFileControl(real, op, arg);
  };
  methods_.xSectorSize = [](sqlite3_file* f) {
    auto* real = reinterpret_cast<File*>(f)->real;
    return real->pMethods->xSectorSize(real);
  };
  methods_.xDeviceCharacteristics = [](sqlite3_file* f) {
    auto* real = reinterpret_cast<File*>(f)->real;
    return real->pMethods->xDeviceCharacteristics(real);
  };
  methods_.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    auto* real = reinterpret_cast<File*>(f)->real;
    return real->pMethods->xShmMap(real, page, size, extend, out);
  };
  methods_.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
    auto* real = reinterpret_cast<File*>(f)->real;
    return real->pMethods->xShmLock(real, offset, n, flags);
  };
  methods_.xShmBarrier = [](sqlite3_file* f) {
    auto* real = reinterpret_cast<File*>(f)->real;
    real->pMethods->xShmBarrier(real);
  };
  methods_.xShmUnmap = [](sqlite3_file* f, int deleteFlag) {
    auto* real = reinterpret_cast<File*>(f)->real;
    return real->pMethods->xShmUnmap(real, deleteFlag);
  };
  methods_.xFetch = [](sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
    *out = nullptr;  // no mapped pages: every read goes through xRead
    (void)f, (void)offset, (void)amount;
    return SQLITE_OK;
  };
  methods_.xUnfetch = [](sqlite3_file* f, sqlite3_int64 offset, void* page) {
    (void)f, (void)offset, (void)page;
    return SQLITE_OK;
  };
}

// Also when the connection it reads back through was made, its schema read,
// before the first save (as a one-line entry does while it starts): the pages
// the save reads back still come from the file.
TEST_F(IntegrityCheckTest, AWriteThatDoesNotReadBackIsNotReportedSaved) {
  ZeroingVfs::install();
  for (bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "read-back connection prepared" : "read-back connection made by the first save");
    auto context = open({});
    if (prepared)
      context->persistentStore()->prepareReadBack();
    else
      ASSERT_TRUE(save(context));  // unarmed: the read-back passes
    ZeroingVfs::armed = true;
    SaveResult saved = save(context);
    ZeroingVfs::armed = false;
    EXPECT_FALSE(saved.succeeded);
    EXPECT_EQ(saved.kind, SaveProblem::Damaged) << saved.problem;
    EXPECT_TRUE(context->persistentStore()->isDamaged());
    context.reset();
  }
  ZeroingVfs::uninstall();
}

}  // namespace
}  // namespace lq
