// Implements the fault-injecting SQLite VFS: a wrapper over the default VFS
// whose files forward every method and consult the armed fault first.
#include "tests/reliability/FaultyVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace lq::test {

namespace {

// Faults are injected into real SQLite file I/O by a VFS whose open puts a thin wrapper in front
// of each real file. Reads, writes, syncs and truncates first ask consult, which counts them
// against one process-wide Fault and either lets them through or answers an error in their place;
// the other file methods are forwarded untouched. The mutex guards the rest of Fault, since SQLite
// may call from several threads while a test arms or disarms. install has to run before a
// connection is opened, or that connection's files bypass the wrapper.
struct Fault {
  std::mutex mutex;
  bool armed = false;
  FileOperation kind = FileOperation::Write;
  int nth = 0;
  bool always = false;
  bool diskFull = false;
  // Counts operations of the armed kind, failed ones included. It is separate from reads, which
  // moves only while a hook is set.
  int counted = 0;
  int failures = 0;
  std::function<void(int)> readHook;
  int reads = 0;
};

Fault& fault() {
  static Fault f;
  return f;
}

// Per thread, so exempting one thread leaves the operations of the others counted.
thread_local bool exemptThread = false;

sqlite3_vfs* realVfs = nullptr;
sqlite3_vfs wrapperVfs;

// The wrapper's file: our methods first, the real file's storage right after.
// A file of a read-only connection (its database, and the log and journal
// that belong to it) stays outside the experiment: such a connection is the
// store's background check, whose reads must not shift the counts.
struct FaultyFile {
  // Must stay the first member: SQLite passes a sqlite3_file pointer, which is cast back to
  // FaultyFile.
  sqlite3_file base;
  sqlite3_file* real;
  bool readOnlyConnection;
};

// diskFull changes the answer for writes alone; a failed sync gives SQLITE_IOERR_FSYNC whether or
// not it is set.
int errorFor(FileOperation kind, bool diskFull) {
  switch (kind) {
    case FileOperation::Write:
      return diskFull ? SQLITE_FULL : SQLITE_IOERR_WRITE;
    case FileOperation::Sync:
      return SQLITE_IOERR_FSYNC;
    case FileOperation::Truncate:
      return SQLITE_IOERR_TRUNCATE;
    case FileOperation::Read:
      return SQLITE_IOERR_READ;
  }
  return SQLITE_IOERR;
}

// SQLITE_OK to go on, or the error the operation answers instead.
int consult(sqlite3_file* file, FileOperation kind) {
  if (exemptThread || reinterpret_cast<FaultyFile*>(file)->readOnlyConnection) return SQLITE_OK;
  Fault& f = fault();
  std::unique_lock lock(f.mutex);
  if (kind == FileOperation::Read && f.readHook) {
    int count = ++f.reads;
    // The hook runs from a copy with the mutex released, so it can call arm, disarm or setReadHook
    // without deadlock, and replacing the hook meanwhile does not destroy the one running.
    auto hook = f.readHook;
    lock.unlock();
    hook(count);
    lock.lock();
  }
  // Tested after the hook has returned, so a fault the hook arms can already strike this same
  // read.
  if (!f.armed || f.kind != kind) return SQLITE_OK;
  int n = ++f.counted;
  // With nth 3, operations 1 and 2 pass and 3 fails; 4 passes again unless always is set, when 4
  // and later fail too. An nth beyond the last operation fails nothing, which is how IoFaultTest
  // finds the end of a save.
  if (n == f.nth || (f.always && n > f.nth)) {
    ++f.failures;
    return errorFor(kind, f.diskFull);
  }
  return SQLITE_OK;
}

sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<FaultyFile*>(file)->real; }

int xClose(sqlite3_file* file) { return real(file)->pMethods->xClose(real(file)); }
int xRead(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  if (int rc = consult(file, FileOperation::Read); rc != SQLITE_OK) return rc;
  return real(file)->pMethods->xRead(real(file), buffer, amount, offset);
}
// An injected failure returns before the real write, so not even part of the buffer reaches the
// file.
int xWrite(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  if (int rc = consult(file, FileOperation::Write); rc != SQLITE_OK) return rc;
  return real(file)->pMethods->xWrite(real(file), buffer, amount, offset);
}
int xTruncate(sqlite3_file* file, sqlite3_int64 size) {
  if (int rc = consult(file, FileOperation::Truncate); rc != SQLITE_OK) return rc;
  return real(file)->pMethods->xTruncate(real(file), size);
}
int xSync(sqlite3_file* file, int flags) {
  if (int rc = consult(file, FileOperation::Sync); rc != SQLITE_OK) return rc;
  return real(file)->pMethods->xSync(real(file), flags);
}
int xFileSize(sqlite3_file* file, sqlite3_int64* size) { return real(file)->pMethods->xFileSize(real(file), size); }
int xLock(sqlite3_file* file, int level) { return real(file)->pMethods->xLock(real(file), level); }
int xUnlock(sqlite3_file* file, int level) { return real(file)->pMethods->xUnlock(real(file), level); }
int xCheckReservedLock(sqlite3_file* file, int* out) {
  return real(file)->pMethods->xCheckReservedLock(real(file), out);
}
int xFileControl(sqlite3_file* file, int op, void* arg) {
  return real(file)->pMethods->xFileControl(real(file), op, arg);
}
int xSectorSize(sqlite3_file* file) { return real(file)->pMethods->xSectorSize(real(file)); }
int xDeviceCharacteristics(sqlite3_file* file) { return real(file)->pMethods->xDeviceCharacteristics(real(file)); }
int xShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** out) {
  return real(file)->pMethods->xShmMap(real(file), page, size, extend, out);
}
int xShmLock(sqlite3_file* file, int offset, int n, int flags) {
  return real(file)->pMethods->xShmLock(real(file), offset, n, flags);
}
void xShmBarrier(sqlite3_file* file) { real(file)->pMethods->xShmBarrier(real(file)); }
int xShmUnmap(sqlite3_file* file, int deleteFlag) { return real(file)->pMethods->xShmUnmap(real(file), deleteFlag); }
// Pages fetched through memory mapping skip consult: they are not counted as reads and do not run
// the hook.
int xFetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** out) {
  return real(file)->pMethods->xFetch(real(file), offset, amount, out);
}
int xUnfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return real(file)->pMethods->xUnfetch(real(file), offset, page);
}

// The entries are positional and must keep the order of sqlite3_io_methods. Version 3 tells SQLite
// that the shared-memory and fetch methods are present.
const sqlite3_io_methods wrapperMethods = {3,
                                           xClose,
                                           xRead,
                                           xWrite,
                                           xTruncate,
                                           xSync,
                                           xFileSize,
                                           xLock,
                                           xUnlock,
                                           xCheckReservedLock,
                                           xFileControl,
                                           xSectorSize,
                                           xDeviceCharacteristics,
                                           xShmMap,
                                           xShmLock,
                                           xShmBarrier,
                                           xShmUnmap,
                                           xFetch,
                                           xUnfetch};

int xOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
  auto* wrapper = reinterpret_cast<FaultyFile*>(file);
  // The real file sits directly behind the wrapper in the block SQLite allocated, so it needs no
  // allocation or release of its own.
  wrapper->real = reinterpret_cast<sqlite3_file*>(wrapper + 1);
  int rc = realVfs->xOpen(realVfs, name, wrapper->real, flags, outFlags);
  // The log and the journal are opened read-write whatever the connection;
  // they take the mark of their database file, which is our wrapper too.
  wrapper->readOnlyConnection = (flags & SQLITE_OPEN_READONLY) != 0;
  // sqlite3_database_file_object accepts only names SQLite itself passed for a database, log or
  // journal, so unnamed temporary files must not reach it.
  if (name != nullptr && (flags & (SQLITE_OPEN_WAL | SQLITE_OPEN_MAIN_JOURNAL)) != 0) {
    if (sqlite3_file* database = sqlite3_database_file_object(name); database && database->pMethods == &wrapperMethods)
      wrapper->readOnlyConnection = reinterpret_cast<FaultyFile*>(database)->readOnlyConnection;
  }
  // A file the real VFS did not open has no methods, so SQLite will not close it.
  wrapper->base.pMethods = wrapper->real->pMethods ? &wrapperMethods : nullptr;
  return rc;
}

}  // namespace

void FaultyVfs::install() {
  static std::once_flag once;
  // A second run would find the wrapper as the default VFS and make it its own realVfs, so that
  // xOpen would call itself without end.
  std::call_once(once, [] {
    realVfs = sqlite3_vfs_find(nullptr);
    wrapperVfs = *realVfs;
    wrapperVfs.zName = "lq-faulty";
    // SQLite allocates this many bytes per open file; xOpen relies on the room for the real file
    // after FaultyFile.
    wrapperVfs.szOsFile = static_cast<int>(sizeof(FaultyFile)) + realVfs->szOsFile;
    wrapperVfs.pNext = nullptr;
    wrapperVfs.xOpen = xOpen;
    // Everything but xOpen goes straight to the real VFS with its own pointer.
    wrapperVfs.pAppData = realVfs->pAppData;
    sqlite3_vfs_register(&wrapperVfs, 1);
  });
}

void FaultyVfs::arm(FileOperation kind, int nth, bool always, bool diskFull) {
  Fault& f = fault();
  std::lock_guard lock(f.mutex);
  f.armed = true;
  f.kind = kind;
  f.nth = nth;
  f.always = always;
  f.diskFull = diskFull;
  f.counted = 0;
  f.failures = 0;
}

// Leaves the counters as they are, so failuresSinceArm still answers for the finished run until
// the next arm resets them.
int FaultyVfs::disarm() {
  Fault& f = fault();
  std::lock_guard lock(f.mutex);
  f.armed = false;
  return f.counted;
}

int FaultyVfs::failuresSinceArm() {
  Fault& f = fault();
  std::lock_guard lock(f.mutex);
  return f.failures;
}

// An empty function turns the hook off. The call does not wait for a hook already running on
// another thread, so whatever that hook captured must outlive it.
void FaultyVfs::setReadHook(std::function<void(int)> hook) {
  Fault& f = fault();
  std::lock_guard lock(f.mutex);
  f.readHook = std::move(hook);
  f.reads = 0;
}

void FaultyVfs::setThreadExempt(bool exempt) { exemptThread = exempt; }

}  // namespace lq::test
