// The store file: one SQLite database shared with the main application.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/objectstore/IntegrityCheck.h"
#include "platform/objectstore/RecordValue.h"
#include "platform/objectstore/Schema.h"

struct sqlite3;
struct sqlite3_stmt;

namespace lq {

namespace detail {
class StoreAccess;
class StoreWrite;
}  // namespace detail

// Why a save failed, as a kind: the words a person reads are chosen where
// they are shown, never read back out of `problem`.
enum class SaveProblem {
  None,
  Unusable,       // the file could not be opened as a store
  Damaged,        // the file is damaged; nothing is written to it any more
  Replaced,       // the file, or its write-ahead log, is no longer the one opened
  ReadOnly,       // this user cannot write the file
  Full,           // the disk is full
  Busy,           // another writer held the lock past the busy timeout
  Changed,        // a record the save relies on was changed or used meanwhile
  Gone,           // a record the save relies on no longer exists
  SchemaChanged,  // the file now holds another schema version
  Unconfirmed,    // committed, but the disk did not confirm the write: it may not survive a power loss
  Other,
};

// The outcome of a save; on failure `problem` says why in plain words (for
// logs and tests) and `kind` what happened.
struct SaveResult {
  bool succeeded = false;
  std::string problem;
  SaveProblem kind = SaveProblem::None;
  explicit operator bool() const { return succeeded; }
};

// How a record inserted by a find-or-create is recognised as one that another
// writer made meanwhile: equal values in `columns` (NULL equal to NULL), and
// the `foldedColumn`, when set, equal ignoring case.
struct MergeKey {
  std::vector<std::string> columns;
  std::string foldedColumn;
};

// A version of the records in the store file as one store object reads them:
// two equal versions taken from one store mean that no record can differ
// between the two moments they were taken. Taken before a read, it may only
// understate what the read saw, never overstate it: a list read after taking
// it is current while a version taken later equals it.
struct StoreContentVersion {
  std::uint64_t connection = 0;   // the store object (one connection each), numbered in this process
  std::int64_t otherCommits = 0;  // PRAGMA data_version: commits of every other connection, any process
  std::int64_t ownChanges = 0;    // rows this connection inserted, changed or deleted (committed or not)
  // The file at the path: a change below SQLite's locks (a copy over the same inode) shows here.
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0, modifiedNanoseconds = 0, changedNanoseconds = 0;
  friend bool operator==(const StoreContentVersion&, const StoreContentVersion&) = default;
};

// One connection to the store file, safe to use from any thread.
//
// Opening never changes a file it did not create, beyond creating the schema in
// an empty database: a missing file is created (mode 0600, parent directories
// 0700) in WAL mode with the schema; an existing file keeps its journal mode. A
// file that is no database, is corrupt or unreadable, or holds another schema
// version leaves the store unusable: fetches then fail (empty results) and
// saves are refused, and the file is never written.
//
// Every write checks, inside its own write transaction (with the write lock
// held, so nobody can change the answer before it commits), and refuses,
// writing nothing:
// - when the file at the path is no longer the one this connection opened (the
//   main application swapped it), or its write-ahead log and index at the path
//   are not the ones this connection uses (removed by a cleaning tool): a
//   write would land where nobody reads it, or overwrite another's commit;
// - when the file now holds another schema version;
// - when a record the write relies on no longer holds what the change was
//   decided from (ObjectContext::expectValues, expectUnreferenced);
// - when this user cannot write the file: such a store is opened read-only;
// - when the file is damaged: every page a statement reads is checked as it is
//   read, and any statement that meets damage (SQLITE_CORRUPT, SQLITE_NOTADB)
//   fails its write and stops all later writes of the connection; so does
//   damage found by the background whole-file check (`IntegrityChecking`).
// A committed write is checkpointed at once (the write-ahead log truncated),
// so no frames of this connection wait in a log that a file moved over the
// path could be paired with; a connection to a moved file, or whose log was
// removed, closes without touching the log at the path. A write succeeds only
// once it is durable: in WAL mode the checkpoint's syncs make it so (the
// commit itself does not sync), and the log is synced after a checkpoint that
// could not complete; a write whose sync failed stands in the file but is
// reported failed (Unconfirmed).
// After that, every record written is read back from the file by its
// identifier; a write that does not read back is reported failed, and the
// file taken as damaged.
class PersistentStore {
 public:
  static std::shared_ptr<PersistentStore> open(const std::filesystem::path& path, Schema schema,
                                               IntegrityChecking checking = {});
  // Opens an existing store for reading only, for tools that list it: nothing
  // is created or written (saves fail), so a file or directory the user cannot
  // write can still be read. A missing file, an empty database or another
  // schema version leaves the store unusable. A WAL store needs a -shm index
  // beside it, which SQLite cannot create in a read-only directory: when its
  // write-ahead log holds no changes the file alone is complete and is read as
  // immutable; otherwise the store is unusable rather than shown without them.
  static std::shared_ptr<PersistentStore> openReadOnly(const std::filesystem::path& path, Schema schema);
  ~PersistentStore();
  PersistentStore(const PersistentStore&) = delete;
  PersistentStore& operator=(const PersistentStore&) = delete;

  bool isUsable() const { return db_ != nullptr; }
  // True once damage was found; every write is refused from then on.
  bool isDamaged() const;
  // Called, on a thread of the store's, when the background whole-file check
  // finds damage. It must not use this store; post to a queue instead.
  void setDamageHandler(std::function<void()> handler);
  // Whole-file checks that ran to their end on this connection's watch.
  int completedChecks() const;

  // Inserted records of these entities that equal one already in the file (by
  // the key) are not inserted: references to them point to the existing
  // record instead, in this write and later ones. Two processes that both
  // find no "Lunch" and both create one so end up with one record.
  void setMergeKeys(std::unordered_map<std::string, MergeKey> keys);

  // Starts afresh on the connection already open, for a reload that must show
  // what other processes saved: forgets the cached rows and checks the schema
  // version again. Only while the file at the path is still the one this
  // connection opened; false when it was replaced, removed or changed schema,
  // or the store is unusable, and then the caller opens the file anew.
  bool reload();
  // Opens the connection the first save reads back through, with the schema
  // read into it, ahead of that save: a one-shot run does this on another
  // thread while it starts, instead of between Done and "Saved". Nothing for
  // a store that cannot be written.
  void prepareReadBack();
  const std::string& problem() const { return problem_; }  // why it is unusable
  // The version of the file's records as this connection reads them now
  // (StoreContentVersion); it changes when another connection committed,
  // when this one changed rows, and is never equal across two store objects
  // (a reload that opened the file anew). Nothing when the store cannot tell:
  // unusable, read as immutable (other writers then go unseen), or the
  // question failed. A few microseconds: no page is read.
  std::optional<StoreContentVersion> contentVersion();
  // True when the file keeps every count column of the schema by its triggers,
  // so a fetch may read the counts; false leaves fetches probing the rows.
  bool keepsCounts() const { return keepsCounts_.load(std::memory_order_relaxed); }
  const std::filesystem::path& path() const { return path_; }
  const Schema& schema() const { return schema_; }

  // How long a write waits for another process's write to finish.
  static constexpr int kBusyTimeoutMilliseconds = 5000;

 private:
  friend class detail::StoreAccess;
  friend class detail::StoreWrite;
  PersistentStore(std::filesystem::path path, Schema schema);
  void openFile();
  void openFileReadOnly();
  // Adds what a file made before the count columns lacks (the columns, filled,
  // and their triggers), in one write transaction; on any failure the file is
  // left as it was and fetches do without the counts.
  void keepCountsLocked();

  // Set under mutex_ when opening and reloading; read by fetches on any thread.
  std::atomic<bool> keepsCounts_{false};
  // The file's schema version (PRAGMA schema_version) when a reload last found
  // the counts in place; a reload at the same version does not look again.
  std::optional<std::int64_t> countsCheckedAtSchemaVersion_;
  std::optional<std::int64_t> schemaVersionLocked();
  // Starts the background whole-file check, when asked for.
  void startWatchLocked();
  // The connection that reads a write back, opened on first use.
  sqlite3* readBackConnectionLocked();
  sqlite3* readBack_ = nullptr;

  std::filesystem::path path_;
  Schema schema_;
  // This store object's number among those made in this process (contentVersion).
  const std::uint64_t connectionNumber_;
  // Opened read-only as immutable: SQLite then never looks for other writers.
  bool immutable_ = false;
  std::string problem_;
  // What kind of failure every save of an unusable store is.
  SaveProblem unusableKind_ = SaveProblem::Unusable;
  sqlite3* db_ = nullptr;
  // Guarded by mutex_: damage seen, the integrity check done, and the merge keys
  // with the records merged so far (inserted identifier -> existing one).
  bool damaged_ = false;
  // Commits do not sync (WAL mode, synchronous = NORMAL): a write is durable
  // once its checkpoint completed, or once the log was synced after it.
  bool durableAtCheckpoint_ = false;
  // Opened for reading only, since this user cannot write the file (or make
  // its log beside it); every save is refused with that reason.
  bool readOnly_ = false;
  IntegrityChecking checking_;
  // The background whole-file check, when asked for; it gives way to each write.
  std::unique_ptr<detail::DamageWatch> watch_;
  std::mutex damageHandlerMutex_;
  std::function<void()> damageHandler_;
  std::unordered_map<std::string, MergeKey> mergeKeys_;
  std::unordered_map<ObjectID, ObjectID, ObjectIDHash> merged_;
  // Whether the file at the path is still the one opened; false when unknown.
  bool holdsFileAtPathLocked() const;
  // Whether the write-ahead log and its index at the path are the files this
  // process has open for the store (true outside WAL mode). A cleaning tool or
  // a sync client that removed them leaves this connection in files nobody
  // else reads, whose next checkpoint would overwrite what another writer
  // committed into new ones. `mustBeOpen`: inside a write transaction, where
  // the connection has them open, finding none open is a mismatch too.
  bool logFilesAtPathLocked(bool mustBeOpen) const;
  // Marks damage when the connection's last error was SQLITE_CORRUPT or SQLITE_NOTADB.
  void noteErrorLocked();
  // The opened file's device and inode; unset when the file was replaced while
  // being opened, so that the next reload opens it anew.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> fileIdentity_;
  // Serialises every use of the connection, so a write transaction is never
  // interleaved with a read from another thread.
  mutable std::mutex mutex_;
  // Prepared statements by their SQL, kept for the connection's life: the same
  // few look-ups and writes run at every opening and save, and preparing one
  // costs more than running it. Guarded by mutex_, like the connection.
  std::unordered_map<std::string, sqlite3_stmt*> statements_;
  sqlite3_stmt* preparedLocked(const std::string& sql);
  // Rows as last read from or written to the file, by identifier.
  std::unordered_map<ObjectID, ValueDictionary, ObjectIDHash> rowCache_;
};

}  // namespace lq
