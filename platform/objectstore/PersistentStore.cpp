// Implements opening, creating and writing the SQLite store file.
//
// [SECTION] File helpers
// [SECTION] Opening
// [SECTION] Values and columns
// [SECTION] Reading
// [SECTION] Writing
#include "platform/objectstore/PersistentStore.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/objectstore/StoreInternals.h"

namespace lq {

namespace {

using detail::ColumnKind;

// [SECTION] File helpers

bool exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// What SQLite's answer to a failed statement means for whoever tells the person.
SaveProblem problemOfCode(int extendedCode) {
  switch (extendedCode & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return SaveProblem::Damaged;
    case SQLITE_FULL:
      return SaveProblem::Full;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return SaveProblem::Busy;
    case SQLITE_READONLY:
      return SaveProblem::ReadOnly;
    default:
      return SaveProblem::Other;
  }
}

// Whether the connection's file is in WAL mode.
bool inLogMode(sqlite3* db) {
  sqlite3_stmt* mode = nullptr;
  const bool logged = sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &mode, nullptr) == SQLITE_OK &&
                      sqlite3_step(mode) == SQLITE_ROW && sqlite3_column_type(mode, 0) == SQLITE_TEXT &&
                      std::string_view(reinterpret_cast<const char*>(sqlite3_column_text(mode, 0))) == "wal";
  sqlite3_finalize(mode);
  return logged;
}

std::optional<std::int64_t> singleInteger(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) return std::nullopt;
  std::optional<std::int64_t> result;
  if (sqlite3_step(statement) == SQLITE_ROW) result = sqlite3_column_int64(statement, 0);
  sqlite3_finalize(statement);
  return result;
}

// Called from inside SQLite's C code: no exception may leave it.
void foldFunction(sqlite3_context* context, int, sqlite3_value** arguments) noexcept {
  if (sqlite3_value_type(arguments[0]) != SQLITE_TEXT) {
    sqlite3_result_null(context);
    return;
  }
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(arguments[0]));
  if (text == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  try {
    auto folded =
        detail::foldedString(std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(arguments[0]))));
    sqlite3_result_text(context, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
  } catch (...) {
    sqlite3_result_error_nomem(context);
  }
}

// The entity's stored columns (attributes, then to-ones) with their kinds.
std::vector<std::pair<std::string, ColumnKind>> storedColumns(const EntityDescription& entity) {
  std::vector<std::pair<std::string, ColumnKind>> columns;
  for (const auto& a : entity.attributes) columns.emplace_back(a.name, ColumnKind{a.type, {}});
  for (const auto& r : entity.relationships)
    if (!r.toMany) columns.emplace_back(r.name, ColumnKind{AttributeType::String, r.destination});
  return columns;
}

// What every connection to the store sets before its first read.
bool configureConnection(sqlite3* db) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, PersistentStore::kBusyTimeoutMilliseconds);
  if (!exec(db, "PRAGMA foreign_keys = ON")) return false;
  // Every page a statement reads is checked as it is read, so that damage on
  // a write's path fails that write before it changes anything.
  if (!exec(db, "PRAGMA cell_size_check = ON")) return false;
  // Without it, finding a name ignoring case would fail, and a merge would
  // miss and duplicate the name: no connection goes on without it.
  return sqlite3_create_function_v2(db, "lq_fold", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, foldFunction,
                                    nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Whether the file holds every count column of the schema and exactly the
// triggers that keep them. The triggers and indexes are read in one statement:
// a statement apiece was seven prepared at every opening.
bool countsInPlace(sqlite3* db, const Schema& schema) {
  const auto& counted = schema.countedRelationships();
  if (counted.empty()) return true;
  std::map<std::string, std::string, std::less<>> triggers;
  std::set<std::string, std::less<>> indexes;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT type, name, sql FROM sqlite_master WHERE type IN ('trigger', 'index')", -1,
                         &statement, nullptr) != SQLITE_OK)
    return false;
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
    auto text = [&](int column) {
      const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      return value != nullptr ? std::string(value, static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                              : std::string();
    };
    // An index without text (one SQLite makes for a UNIQUE column) is listed too: only its name counts.
    if (text(0) == "index") {
      indexes.insert(text(1));
    } else if (sqlite3_column_type(statement, 2) == SQLITE_TEXT) {
      triggers.emplace(text(1), text(2));
    }
  }
  sqlite3_finalize(statement);
  if (rc != SQLITE_DONE) return false;
  for (const auto& relationship : counted) {
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", -1, &statement, nullptr) !=
        SQLITE_OK)
      return false;
    sqlite3_bind_text(statement, 1, relationship.entity.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 2, relationship.countColumn.c_str(), -1, SQLITE_TRANSIENT);
    bool column = sqlite3_step(statement) == SQLITE_ROW;
    sqlite3_finalize(statement);
    if (!column) return false;
    for (const auto& trigger : relationship.triggers) {
      auto found = triggers.find(trigger.name);
      if (found == triggers.end() || found->second != trigger.sql) return false;
    }
    for (const auto& [name, sql] : relationship.indexes)
      if (!indexes.contains(name)) return false;
  }
  return true;
}

// The file as a read-only URI, percent-encoded so that no byte of the path is
// taken for URI syntax. `immutable` also skips locking and the write-ahead log.
std::string readOnlyURI(const std::filesystem::path& path, bool immutable) {
  std::error_code error;
  auto absolute = std::filesystem::absolute(path, error);
  std::string uri = "file://";
  for (unsigned char c : (error ? path : absolute).string()) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
                 c == '.' || c == '_' || c == '~';
    if (plain) {
      uri += static_cast<char>(c);
    } else {
      static const char* digits = "0123456789ABCDEF";
      uri += {'%', digits[c >> 4], digits[c & 15]};
    }
  }
  return uri + (immutable ? "?immutable=1" : "?mode=ro");
}

// True when the file alone holds every committed change: no write-ahead log,
// or an empty one.
bool noLoggedChanges(const std::filesystem::path& path) {
  struct stat info {};
  std::string log = path.string() + "-wal";
  if (::stat(log.c_str(), &info) != 0) return errno == ENOENT;
  return info.st_size == 0;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> identityOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::pair<std::uint64_t, std::uint64_t>(info.st_dev, info.st_ino);
}

// The path with its directory's symbolic links resolved, as the kernel names
// an open file; the name itself as given when the directory cannot be resolved.
std::string canonicalName(const std::string& name) {
  const std::filesystem::path path(name);
  char resolved[PATH_MAX];
  if (::realpath(path.parent_path().c_str(), resolved) == nullptr) return name;
  return (std::filesystem::path(resolved) / path.filename()).string();
}

using FileIdentities = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// For each of `names`, the device and inode of every file this process has
// open under it, whether still at that path or since removed from it: one
// look through /proc/self/fd for them all (it is on every write's way).
std::vector<FileIdentities> openFilesNamed(const std::vector<std::string>& names) {
  std::vector<FileIdentities> found(names.size());
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return found;
  const int dirFd = ::dirfd(dir);
  char target[PATH_MAX];
  while (const dirent* entry = ::readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const ssize_t length = ::readlinkat(dirFd, entry->d_name, target, sizeof target);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) continue;
    std::string_view link(target, static_cast<std::size_t>(length));
    constexpr std::string_view removed = " (deleted)";
    if (link.ends_with(removed)) link.remove_suffix(removed.size());
    const auto named = std::find(names.begin(), names.end(), link);
    if (named == names.end()) continue;
    struct stat info {};
    if (::fstatat(dirFd, entry->d_name, &info, 0) == 0)
      found[static_cast<std::size_t>(named - names.begin())].emplace_back(info.st_dev, info.st_ino);
  }
  ::closedir(dir);
  return found;
}

// Whether this user can write the store: the file itself, and the directory
// where the write-ahead log and its index are made when they are missing.
bool writableByThisUser(const std::filesystem::path& path) {
  if (::access(path.c_str(), W_OK) != 0) return false;
  if (::access(path.parent_path().c_str(), W_OK) == 0) return true;
  for (const char* suffix : {"-wal", "-shm"})
    if (::access((path.string() + suffix).c_str(), W_OK) != 0) return false;
  return true;
}

// A kept statement goes back unbound and reset after each use, so it holds no
// read transaction open and no values of one call leak into the next.
class ResetOnExit {
 public:
  explicit ResetOnExit(sqlite3_stmt* statement) : statement_(statement) {}
  ~ResetOnExit() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  sqlite3_stmt* statement_;
};

class Transaction {
 public:
  explicit Transaction(sqlite3* db) : db_(db) {}
  ~Transaction() {
    if (open_) exec(db_, "ROLLBACK");
  }
  bool begin() { return open_ = exec(db_, "BEGIN IMMEDIATE"); }
  bool commit() {
    if (!exec(db_, "COMMIT")) return false;
    open_ = false;
    return true;
  }

 private:
  sqlite3* db_;
  bool open_ = false;
};

}  // namespace

// [SECTION] Opening

namespace {

std::atomic<std::uint64_t> storesMade{0};

}  // namespace

PersistentStore::PersistentStore(std::filesystem::path path, Schema schema)
    : path_(std::move(path)), schema_(std::move(schema)), connectionNumber_(++storesMade) {}

PersistentStore::~PersistentStore() {
  // First, so that no check reads the file or reports damage during the rest.
  watch_.reset();
  for (auto& [sql, statement] : statements_) sqlite3_finalize(statement);
  if (readBack_) sqlite3_close_v2(readBack_);
  if (!db_) return;
  // The log at the path may now belong to another file, or this connection's
  // log may no longer stand at the path: closing must neither checkpoint one
  // into the other nor remove it.
  if (!holdsFileAtPathLocked() || !logFilesAtPathLocked(false))
    sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_close_v2(db_);
}

bool PersistentStore::holdsFileAtPathLocked() const { return fileIdentity_ && identityOf(path_) == fileIdentity_; }

bool PersistentStore::logFilesAtPathLocked(bool mustBeOpen) const {
  // A file in WAL mode when it was opened stays so while this connection is
  // open: leaving WAL mode takes the only connection to the file.
  if (!db_ || readOnly_ || (!durableAtCheckpoint_ && !inLogMode(db_))) return true;
  const char* database = sqlite3_db_filename(db_, "main");
  if (database == nullptr || *database == '\0') return true;
  const std::vector<std::string> names{canonicalName(sqlite3_filename_wal(database)),
                                       canonicalName(std::string(database) + "-shm")};
  const std::vector<FileIdentities> held = openFilesNamed(names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (held[i].empty()) {
      if (mustBeOpen) return false;
      continue;
    }
    const auto atPath = identityOf(names[i]);
    for (const auto& identity : held[i])
      if (identity != atPath) return false;
  }
  return true;
}

void PersistentStore::noteErrorLocked() {
  const int code = sqlite3_extended_errcode(db_) & 0xff;
  if (code != SQLITE_CORRUPT && code != SQLITE_NOTADB) return;
  damaged_ = true;
}

bool PersistentStore::isDamaged() const {
  std::lock_guard lock(mutex_);
  return damaged_ || (watch_ && watch_->foundDamage());
}

void PersistentStore::setDamageHandler(std::function<void()> handler) {
  std::lock_guard lock(damageHandlerMutex_);
  damageHandler_ = std::move(handler);
}

int PersistentStore::completedChecks() const {
  std::lock_guard lock(mutex_);
  return watch_ ? watch_->completedChecks() : 0;
}

void PersistentStore::startWatchLocked() {
  if (!checking_.background || readOnly_ || damaged_ || watch_) return;
  // In rollback-journal mode a reader keeps every writer from committing, so
  // the whole-file check there would hold up the main application too.
  if (!inLogMode(db_)) return;
  watch_ = std::make_unique<detail::DamageWatch>(readOnlyURI(path_, false), checking_, [this] {
    std::lock_guard lock(damageHandlerMutex_);
    if (damageHandler_) damageHandler_();
  });
}

void PersistentStore::setMergeKeys(std::unordered_map<std::string, MergeKey> keys) {
  std::lock_guard lock(mutex_);
  mergeKeys_ = std::move(keys);
}

sqlite3_stmt* PersistentStore::preparedLocked(const std::string& sql) {
  if (auto it = statements_.find(sql); it != statements_.end()) return it->second;
  // The SQL comes from the schema and the shape of a predicate, so few texts
  // recur; a bound keeps odd shapes (long IN lists) from piling up.
  constexpr std::size_t kMostStatements = 128;
  if (statements_.size() >= kMostStatements) {
    for (auto& [text, statement] : statements_) sqlite3_finalize(statement);
    statements_.clear();
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                         nullptr) != SQLITE_OK ||
      !statement)
    return nullptr;
  statements_.emplace(sql, statement);
  return statement;
}

namespace {

// SQLite counts every allocation under a global mutex for sqlite3_status,
// which nothing here reads: some 6,500 lock and unlock pairs in one entry.
// It can only be turned off before the library initialises, so it is asked
// for before the process's first store; should another connection have come
// first, SQLite refuses it and keeps counting, which costs only the time.
void configureSqliteOnce() {
  static std::once_flag once;
  std::call_once(once, [] { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); });
}

}  // namespace

std::shared_ptr<PersistentStore> PersistentStore::open(const std::filesystem::path& path, Schema schema,
                                                       IntegrityChecking checking) {
  configureSqliteOnce();
  std::shared_ptr<PersistentStore> store(new PersistentStore(path, std::move(schema)));
  store->checking_ = checking;
  store->openFile();
  if (store->db_) {
    std::lock_guard lock(store->mutex_);
    store->startWatchLocked();
  }
  return store;
}

std::shared_ptr<PersistentStore> PersistentStore::openReadOnly(const std::filesystem::path& path, Schema schema) {
  configureSqliteOnce();
  std::shared_ptr<PersistentStore> store(new PersistentStore(path, std::move(schema)));
  store->openFileReadOnly();
  return store;
}

void PersistentStore::openFile() {
  if (!schema_.isValid()) {
    problem_ = "the data model description is invalid";
    return;
  }
  if (path_.empty()) {
    problem_ = "no store path";
    return;
  }
  bool created = false;
  std::error_code error;
  if (!std::filesystem::exists(path_, error)) {
    if (!detail::createPrivateDirectories(path_.parent_path())) {
      problem_ = "cannot create the directory " + path_.parent_path().string() + ": " + std::strerror(errno);
      return;
    }
    int fd = ::open(path_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      created = true;
    } else if (errno != EEXIST) {
      problem_ = "cannot create " + path_.string() + ": " + std::strerror(errno);
      return;
    }
  } else if (std::filesystem::is_regular_file(path_, error) && std::filesystem::file_size(path_, error) == 0) {
    created = true;  // an empty file holds no database yet, so nothing can depend on its journal mode
  } else if (!writableByThisUser(path_)) {
    // Read as it is, and every save refused with that reason, rather than
    // failing later with SQLite's "attempt to write a readonly database".
    readOnly_ = true;
    return openFileReadOnly();
  }

  auto identityBefore = identityOf(path_);
  sqlite3* db = nullptr;
  // No SQLITE_OPEN_CREATE: a file that vanished in between is not silently recreated here.
  // No mutex of SQLite's own: every use of the connection holds mutex_.
  int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  // Declared before any Transaction so that a rollback runs before the close.
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> connection(db, sqlite3_close_v2);
  if (rc != SQLITE_OK) {
    problem_ = std::string("cannot open the store: ") + (db ? sqlite3_errmsg(db) : "out of memory");
    return;
  }
  auto unusable = [&](std::string why, SaveProblem kind = SaveProblem::Unusable) {
    problem_ = std::move(why);
    unusableKind_ = kind;
  };
  if (!configureConnection(db)) return unusable("cannot configure the connection");
  // The first real read: a file that is no database or is damaged fails here.
  auto version = singleInteger(db, "PRAGMA user_version");
  auto tables = singleInteger(db, "SELECT count(*) FROM sqlite_master");
  if (!version || !tables)
    return unusable(std::string("the store file cannot be read: ") + sqlite3_errmsg(db),
                    problemOfCode(sqlite3_extended_errcode(db)));

  if (*version == 0 && *tables == 0) {
    if (created && !exec(db, "PRAGMA journal_mode = WAL")) return unusable("cannot set the journal mode");
    Transaction transaction(db);
    if (!transaction.begin()) return unusable(std::string("cannot initialise the store: ") + sqlite3_errmsg(db));
    // Another process may have initialised it while we waited for the write lock.
    version = singleInteger(db, "PRAGMA user_version");
    tables = singleInteger(db, "SELECT count(*) FROM sqlite_master");
    if (version && *version == 0 && tables && *tables == 0) {
      for (const auto& statement : schema_.creationStatements())
        if (!exec(db, statement.c_str()))
          return unusable(std::string("cannot create the schema: ") + sqlite3_errmsg(db));
      auto setVersion = "PRAGMA user_version = " + std::to_string(schema_.version);
      if (!exec(db, setVersion.c_str())) return unusable("cannot record the schema version");
    }
    if (!transaction.commit()) return unusable(std::string("cannot initialise the store: ") + sqlite3_errmsg(db));
    version = singleInteger(db, "PRAGMA user_version");
  }
  if (!version || *version != schema_.version)
    return unusable("the store file has schema version " + std::to_string(version.value_or(-1)) + ", expected " +
                        std::to_string(schema_.version),
                    version ? SaveProblem::SchemaChanged : SaveProblem::Unusable);
  // In WAL mode every commit is followed at once by a checkpoint, which syncs
  // the log before it copies it and the file before it empties the log: the
  // commit's own sync of the log would be a third one. A rollback journal has
  // no checkpoint and keeps the full syncs.
  if (inLogMode(db)) {
    if (!exec(db, "PRAGMA synchronous = NORMAL")) return unusable("cannot configure the connection");
    durableAtCheckpoint_ = true;
  }
  // Same file before the open and after the first reads: this connection holds it.
  if (identityBefore && identityBefore == identityOf(path_)) fileIdentity_ = identityBefore;
  db_ = connection.release();
  std::lock_guard lock(mutex_);
  // Taken before the look, as a reload takes it: a change of the schema after
  // it moves the version, and the next reload looks again.
  const std::optional<std::int64_t> schemaVersion = schemaVersionLocked();
  keepCountsLocked();
  countsCheckedAtSchemaVersion_ = keepsCounts_ ? schemaVersion : std::nullopt;
}

namespace {

// A read-only connection of the store's own settings, or nothing.
sqlite3* openReader(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(readOnlyURI(path, false).c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK &&
      configureConnection(db))
    return db;
  sqlite3_close_v2(db);
  return nullptr;
}

}  // namespace

sqlite3* PersistentStore::readBackConnectionLocked() {
  if (readBack_) return readBack_;
  if ((readBack_ = openReader(path_))) return readBack_;
  // Without a connection of its own the write's own reads back, its cached
  // pages given up first so that they come from the file.
  sqlite3_db_release_memory(db_);
  return db_;
}

void PersistentStore::prepareReadBack() {
  {
    std::lock_guard lock(mutex_);
    if (!db_ || readOnly_ || damaged_ || readBack_) return;
  }
  // Opened, and its schema read (naming a table does; the statement reads no
  // row), without the lock, so that the store serves the form meanwhile.
  sqlite3* reader = openReader(path_);
  if (!reader) return;
  exec(reader, "SELECT 1 FROM sqlite_master LIMIT 0");
  std::lock_guard lock(mutex_);
  // Kept only while the file at the path is the one this store holds, so that
  // it reads what this store writes.
  if (readBack_ || !holdsFileAtPathLocked()) {
    sqlite3_close_v2(reader);
    return;
  }
  readBack_ = reader;
}

void PersistentStore::keepCountsLocked() {
  keepsCounts_ = countsInPlace(db_, schema_);
  if (keepsCounts_ || schema_.countedRelationships().empty() || readOnly_ || damaged_) return;
  // A write like any other: never into a damaged file, nor into one that no
  // longer stands at the path.
  Transaction transaction(db_);
  // The same checks as every write, with the write lock held.
  if (!transaction.begin() || !holdsFileAtPathLocked() || !logFilesAtPathLocked(true) ||
      singleInteger(db_, "PRAGMA user_version") != schema_.version)
    return;
  // Another process may have added them while this one waited for the lock.
  if (countsInPlace(db_, schema_)) {
    keepsCounts_ = transaction.commit();
    return;
  }
  for (const auto& counted : schema_.countedRelationships()) {
    const std::string table = quotedIdentifier(counted.entity);
    sqlite3_stmt* statement = nullptr;
    bool hasColumn = false;
    if (sqlite3_prepare_v2(db_, "SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", -1, &statement, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_text(statement, 1, counted.entity.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(statement, 2, counted.countColumn.c_str(), -1, SQLITE_TRANSIENT);
      hasColumn = sqlite3_step(statement) == SQLITE_ROW;
    }
    sqlite3_finalize(statement);
    if (!hasColumn && !exec(db_, ("ALTER TABLE " + table + " ADD COLUMN " + counted.columnDefinition()).c_str()))
      return noteErrorLocked();
    for (const auto& trigger : counted.triggers)
      if (!exec(db_, ("DROP TRIGGER IF EXISTS " + quotedIdentifier(trigger.name)).c_str())) return noteErrorLocked();
    if (!exec(db_, counted.recountStatement().c_str())) return noteErrorLocked();
    for (const auto& trigger : counted.triggers)
      if (!exec(db_, trigger.sql.c_str())) return noteErrorLocked();
    for (const auto& [name, sql] : counted.indexes) {
      const std::string ifMissing = "CREATE INDEX IF NOT EXISTS" + sql.substr(std::string_view("CREATE INDEX").size());
      if (!exec(db_, ifMissing.c_str())) return noteErrorLocked();
    }
  }
  if (!transaction.commit()) return noteErrorLocked();
  keepsCounts_ = true;
  if (holdsFileAtPathLocked()) sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
}

void PersistentStore::openFileReadOnly() {
  if (!schema_.isValid()) {
    problem_ = "the data model description is invalid";
    return;
  }
  auto identityBefore = identityOf(path_);
  if (!identityBefore) {
    problem_ = "cannot open " + path_.string() + ": " + std::strerror(errno);
    return;
  }
  auto unusable = [&](std::string why, SaveProblem kind = SaveProblem::Unusable) {
    problem_ = std::move(why);
    unusableKind_ = kind;
  };
  for (bool immutable : {false, true}) {
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(readOnlyURI(path_, immutable).c_str(), &db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
    std::unique_ptr<sqlite3, int (*)(sqlite3*)> connection(db, sqlite3_close_v2);
    if (rc != SQLITE_OK)
      return unusable(std::string("cannot open the store: ") + (db ? sqlite3_errmsg(db) : "out of memory"));
    if (!configureConnection(db)) return unusable("cannot configure the connection");
    auto version = singleInteger(db, "PRAGMA user_version");
    auto tables = singleInteger(db, "SELECT count(*) FROM sqlite_master");
    if (!version || !tables) {
      // A WAL file read through mode=ro still needs its -shm index; where that
      // cannot be created, the file is complete by itself only without logged changes.
      int code = sqlite3_extended_errcode(db) & 0xFF;
      if (!immutable && (code == SQLITE_READONLY || code == SQLITE_CANTOPEN)) {
        if (noLoggedChanges(path_)) continue;
        return unusable("its write-ahead log " + path_.string() +
                        "-wal holds changes that can only be read through a " + path_.filename().string() +
                        "-shm index, which this user can neither create nor open there");
      }
      return unusable(std::string("the store file cannot be read: ") + sqlite3_errmsg(db),
                      problemOfCode(sqlite3_extended_errcode(db)));
    }
    if (*version == 0 && *tables == 0) return unusable("the file holds no store: it is an empty database");
    if (*version != schema_.version)
      return unusable("the store file has schema version " + std::to_string(*version) + ", expected " +
                          std::to_string(schema_.version),
                      SaveProblem::SchemaChanged);
    if (identityBefore == identityOf(path_)) fileIdentity_ = identityBefore;
    keepsCounts_ = countsInPlace(db, schema_);
    immutable_ = immutable;
    db_ = connection.release();
    return;
  }
}

bool PersistentStore::reload() {
  std::lock_guard lock(mutex_);
  if (!db_ || !fileIdentity_ || identityOf(path_) != fileIdentity_) return false;
  if (!logFilesAtPathLocked(false)) return false;
  // A store that became writable is opened anew, so that saves can reach it.
  if (readOnly_ && writableByThisUser(path_)) return false;
  if (singleInteger(db_, "PRAGMA user_version") != schema_.version) return false;
  rowCache_.clear();
  // Another writer may have rebuilt a table without the triggers. Only a
  // change of the schema can take them away, and every such change, by any
  // connection, moves the schema's version in the file's header: while it
  // stands where the last look found everything in place, nothing is looked
  // at again (that look prepares a statement for each trigger).
  const std::optional<std::int64_t> schemaVersion = schemaVersionLocked();
  if (keepsCounts_ && schemaVersion && schemaVersion == countsCheckedAtSchemaVersion_) return true;
  if (readOnly_)
    keepsCounts_ = countsInPlace(db_, schema_);
  else
    keepCountsLocked();
  countsCheckedAtSchemaVersion_ = keepsCounts_ ? schemaVersion : std::nullopt;
  return true;
}

std::optional<std::int64_t> PersistentStore::schemaVersionLocked() {
  sqlite3_stmt* statement = preparedLocked("PRAGMA schema_version");
  if (!statement) return std::nullopt;
  ResetOnExit reset(statement);
  if (sqlite3_step(statement) != SQLITE_ROW) return std::nullopt;
  return sqlite3_column_int64(statement, 0);
}

std::optional<StoreContentVersion> PersistentStore::contentVersion() {
  std::lock_guard lock(mutex_);
  if (!db_ || immutable_) return std::nullopt;
  StoreContentVersion version;
  version.connection = connectionNumber_;
  // Kept prepared like every statement of the connection; it reads no page,
  // only the log's index (or the file's change counter), at its own read
  // transaction, which ends with the reset.
  sqlite3_stmt* statement = preparedLocked("PRAGMA data_version");
  if (!statement) return std::nullopt;
  ResetOnExit reset(statement);
  if (sqlite3_step(statement) != SQLITE_ROW) return std::nullopt;
  version.otherCommits = sqlite3_column_int64(statement, 0);
  version.ownChanges = sqlite3_total_changes64(db_);
  struct stat info {};
  if (::stat(path_.c_str(), &info) != 0) return std::nullopt;
  version.device = info.st_dev;
  version.inode = info.st_ino;
  version.size = info.st_size;
  version.modifiedNanoseconds = std::int64_t{info.st_mtim.tv_sec} * 1000000000 + info.st_mtim.tv_nsec;
  version.changedNanoseconds = std::int64_t{info.st_ctim.tv_sec} * 1000000000 + info.st_ctim.tv_nsec;
  return version;
}

namespace detail {

// [SECTION] Values and columns

void bindValue(sqlite3_stmt* statement, int index, const RecordValue& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          sqlite3_bind_null(statement, index);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          sqlite3_bind_int64(statement, index, v);
        } else if constexpr (std::is_same_v<T, bool>) {
          sqlite3_bind_int(statement, index, v ? 1 : 0);
        } else if constexpr (std::is_same_v<T, std::string>) {
          sqlite3_bind_text(statement, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        } else if constexpr (std::is_same_v<T, Decimal>) {
          auto text = v.toString();
          sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        } else if constexpr (std::is_same_v<T, Date>) {
          auto text = dateToStoreText(v);
          sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        } else {
          static_assert(std::is_same_v<T, ObjectID>);
          if (v.isNull())
            sqlite3_bind_null(statement, index);
          else
            sqlite3_bind_text(statement, index, v.key().data(), static_cast<int>(v.key().size()), SQLITE_TRANSIENT);
        }
      },
      value);
}

// Shared helpers

void applyValues(ValueDictionary& base, const ValueDictionary& changes) {
  for (const auto& [key, value] : changes) {
    if (isNone(value))
      base.erase(key);
    else
      base.insert_or_assign(key, value);
  }
}

void mergeLayer(ChangeLayer& lower, const ChangeLayer& upper) {
  for (const auto& id : upper.deleted) {
    auto it = lower.changed.find(id);
    bool insertedBelow = it != lower.changed.end() && it->second.inserted;
    if (it != lower.changed.end()) lower.changed.erase(it);
    if (!insertedBelow) lower.deleted.insert(id);
  }
  for (const auto& [id, record] : upper.changed) {
    auto it = lower.changed.find(id);
    if (record.inserted || it == lower.changed.end()) {
      lower.changed.insert_or_assign(id, record);
      continue;
    }
    for (const auto& [key, value] : record.values) it->second.values.insert_or_assign(key, value);
  }
  for (const auto& [id, values] : upper.expected) {
    ValueDictionary& expected = lower.expected[id];
    for (const auto& [key, value] : values) expected.try_emplace(key, value);
  }
  lower.unreferenced.insert(upper.unreferenced.begin(), upper.unreferenced.end());
}

bool valueFitsColumn(const RecordValue& value, const ColumnKind& kind) {
  if (isNone(value)) return true;
  if (!kind.toOneDestination.empty()) {
    auto* id = std::get_if<ObjectID>(&value);
    return id && !id->isNull() && id->entityName() == kind.toOneDestination;
  }
  switch (kind.type) {
    case AttributeType::Integer:
      return std::holds_alternative<std::int64_t>(value);
    case AttributeType::Boolean:
      return std::holds_alternative<bool>(value);
    case AttributeType::String:
      return std::holds_alternative<std::string>(value);
    case AttributeType::Decimal:
      return std::holds_alternative<Decimal>(value);
    case AttributeType::Date: {
      // A date without a four-digit year has no text the file's readers take.
      auto* date = std::get_if<Date>(&value);
      return date && isStorableDate(*date);
    }
  }
  return false;
}

std::string foldedString(std::string_view text) {
  auto unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  unicode.foldCase(U_FOLD_CASE_DEFAULT);
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

// [SECTION] Reading

bool StoreAccess::query(PersistentStore& store, const std::string& sql, const std::vector<RecordValue>& parameters,
                        const RowHandler& onRow) {
  std::lock_guard lock(store.mutex_);
  if (!store.db_) return false;
  sqlite3_stmt* statement = store.preparedLocked(sql);
  if (!statement) return false;
  ResetOnExit reset(statement);
  for (std::size_t i = 0; i < parameters.size(); ++i) bindValue(statement, static_cast<int>(i + 1), parameters[i]);
  int rc;
  while ((rc = sqlite3_step(statement)) == SQLITE_ROW) onRow(statement);
  if (rc != SQLITE_DONE) store.noteErrorLocked();
  return rc == SQLITE_DONE;
}

RecordValue StoreAccess::readColumn(sqlite3_stmt* statement, int index, const ColumnKind& kind) {
  if (sqlite3_column_type(statement, index) == SQLITE_NULL) return {};
  auto text = [&] {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
    return std::string(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(statement, index)));
  };
  if (!kind.toOneDestination.empty()) return ObjectID(kind.toOneDestination, text());
  switch (kind.type) {
    case AttributeType::Integer:
      return std::int64_t{sqlite3_column_int64(statement, index)};
    case AttributeType::Boolean:
      return sqlite3_column_int64(statement, index) != 0;
    case AttributeType::String:
      return text();
    case AttributeType::Decimal:
      if (auto d = Decimal::fromString(text())) return *d;
      return {};
    case AttributeType::Date:
      if (auto d = dateFromStoreText(text())) return *d;
      return {};
  }
  return {};
}

std::optional<ValueDictionary> StoreAccess::fileValues(PersistentStore& store, const ObjectID& id) {
  const EntityDescription* entity = store.schema_.entity(id.entityName());
  if (!entity || id.isNull()) return std::nullopt;
  {
    std::lock_guard lock(store.mutex_);
    auto it = store.rowCache_.find(id);
    if (it != store.rowCache_.end()) return it->second;
  }
  auto columns = storedColumns(*entity);
  std::string sql = "SELECT ";
  for (std::size_t i = 0; i < columns.size(); ++i) sql += (i ? ", " : "") + quotedIdentifier(columns[i].first);
  if (columns.empty()) sql += "\"uuid\"";
  sql += " FROM " + quotedIdentifier(entity->name) + " WHERE \"uuid\" = ?";
  std::optional<ValueDictionary> found;
  bool ok = query(store, sql, {RecordValue(id.key())}, [&](sqlite3_stmt* statement) {
    ValueDictionary values;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      auto value = readColumn(statement, static_cast<int>(i), columns[i].second);
      if (!isNone(value)) values.emplace(columns[i].first, std::move(value));
    }
    found = std::move(values);
  });
  if (!ok || !found) return std::nullopt;
  rememberFileValues(store, id, *found);
  return found;
}

void StoreAccess::rememberFileValues(PersistentStore& store, const ObjectID& id, const ValueDictionary& values) {
  std::lock_guard lock(store.mutex_);
  store.rowCache_.insert_or_assign(id, values);
}

// [SECTION] Writing

namespace {

SaveResult refused(SaveProblem kind, std::string problem) { return {false, std::move(problem), kind}; }

}  // namespace

// One write of a change layer, made with the store's mutex held: the guards
// and conditions checked inside the write transaction, the statements, and
// what the connection remembers of the rows afterwards.
class StoreWrite {
 public:
  StoreWrite(PersistentStore& store, const ChangeLayer& changes) : store_(store), db_(store.db_), changes_(changes) {}

  SaveResult run() {
    if (!db_) return refused(store_.unusableKind_, "the store is unusable: " + store_.problem_);
    if (store_.damaged_ || (store_.watch_ && store_.watch_->foundDamage())) return damaged();
    if (store_.readOnly_)
      return refused(SaveProblem::ReadOnly, "the store is read-only for this user; nothing was written");

    Transaction transaction(db_);
    if (!transaction.begin()) return failure("cannot start writing");
    // From here on nobody else can write: what the write relies on is checked now.
    if (auto refusal = unmetGuard()) return *refusal;
    if (auto refusal = unmetExpectedValues()) return *refusal;
    decideMerges();
    if (auto problem = insertAndUpdateRows()) return *problem;
    // After the updates, so that a reference this write moves away no longer counts.
    if (auto refusal = unmetUnreferenced()) return *refusal;
    if (auto problem = deleteRows()) return *problem;
    if (!transaction.commit()) return failure("cannot commit");
    // Copied, not moved: the read-back below still tells merged records apart.
    store_.merged_.insert(mergedNow_.begin(), mergedNow_.end());
    // Moved between the check and the commit: the records went into a file
    // that is no longer the store, so the save did not reach it.
    if (!store_.holdsFileAtPathLocked()) return replaced();
    // The rows are in the file from here on, whatever the disk says of them.
    rememberWrittenRows();
    if (auto problem = undurable()) return *problem;
    // Nothing is promised that the file does not give back.
    if (auto problem = unreadBack()) return *problem;
    return {true, {}, SaveProblem::None};
  }

 private:
  static SaveResult damaged() {
    return refused(SaveProblem::Damaged, "the store is damaged; nothing is written to it");
  }
  static SaveResult replaced() {
    return refused(SaveProblem::Replaced, "the store file was replaced at its path; nothing was written to it");
  }
  static SaveResult unconfirmed() {
    return refused(SaveProblem::Unconfirmed,
                   "the write was committed but the disk did not confirm it: it may not survive a power loss");
  }
  static SaveResult changed(const std::string& what) {
    return refused(SaveProblem::Changed, what + " was changed since; nothing was written");
  }
  SaveResult failure(const char* what) {
    store_.noteErrorLocked();
    if (store_.damaged_) return damaged();
    return refused(problemOfCode(sqlite3_extended_errcode(db_)), std::string(what) + ": " + sqlite3_errmsg(db_));
  }

  // The store as it is at the moment of writing: still the file at the path,
  // with the log files this connection uses, in the schema this process writes.
  std::optional<SaveResult> unmetGuard() {
    if (!store_.holdsFileAtPathLocked()) return replaced();
    if (!store_.logFilesAtPathLocked(true))
      return refused(SaveProblem::Replaced,
                     "the store's write-ahead log was removed or replaced at its path; nothing was written");
    sqlite3_stmt* version = store_.preparedLocked("PRAGMA user_version");
    if (!version) return failure("cannot read the schema version");
    ResetOnExit reset(version);
    if (sqlite3_step(version) != SQLITE_ROW) return failure("cannot read the schema version");
    const std::int64_t found = sqlite3_column_int64(version, 0);
    if (found != store_.schema_.version)
      return refused(SaveProblem::SchemaChanged, "the store file now has schema version " + std::to_string(found) +
                                                     ", expected " + std::to_string(store_.schema_.version) +
                                                     "; nothing was written");
    return std::nullopt;
  }

  // The layer's own conditions: expected values, and records nothing else uses.
  std::optional<SaveResult> unmetExpectedValues() {
    for (const auto& [id, values] : changes_.expected) {
      const EntityDescription* entity = store_.schema_.entity(id.entityName());
      if (!entity) return changed("an unknown record");
      auto columns = storedColumns(*entity);
      std::string sql = "SELECT \"uuid\"";
      for (const auto& column : columns) sql += ", " + quotedIdentifier(column.first);
      sql += " FROM " + quotedIdentifier(entity->name) + " WHERE \"uuid\" = ?";
      sqlite3_stmt* statement = store_.preparedLocked(sql);
      if (!statement) return failure("cannot read a record");
      ResetOnExit reset(statement);
      bindValue(statement, 1, RecordValue(id.key()));
      const int rc = sqlite3_step(statement);
      if (rc == SQLITE_DONE)
        return refused(SaveProblem::Gone,
                       "a " + entity->name + " record this save relies on no longer exists; nothing was written");
      if (rc != SQLITE_ROW) return failure("cannot read a record");
      for (std::size_t i = 0; i < columns.size(); ++i) {
        auto it = values.find(columns[i].first);
        if (it == values.end()) continue;
        if (StoreAccess::readColumn(statement, static_cast<int>(i + 1), columns[i].second) != redirected(it->second))
          return changed("a " + entity->name + " record this save relies on");
      }
    }
    return std::nullopt;
  }

  std::optional<SaveResult> unmetUnreferenced() {
    for (const ObjectID& id : changes_.unreferenced) {
      for (const EntityDescription& entity : store_.schema_.entities) {
        for (const RelationshipDescription& relationship : entity.relationships) {
          if (relationship.toMany || relationship.destination != id.entityName()) continue;
          const std::string sql = "SELECT \"uuid\" FROM " + quotedIdentifier(entity.name) + " WHERE " +
                                  quotedIdentifier(relationship.name) + " = ?";
          sqlite3_stmt* statement = store_.preparedLocked(sql);
          if (!statement) return failure("cannot read a record");
          ResetOnExit reset(statement);
          bindValue(statement, 1, RecordValue(id.key()));
          int rc;
          while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            const auto* key = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            if (key == nullptr || !changes_.deleted.count(ObjectID(entity.name, key)))
              return changed("a " + id.entityName() + " record this save deletes is used by another record, which");
          }
          if (rc != SQLITE_DONE) return failure("cannot read a record");
        }
      }
    }
    return std::nullopt;
  }

  // Identifiers merged into records already in the file (by this write or an
  // earlier one) stand for those records in every value written or compared.
  RecordValue redirected(const RecordValue& value) const {
    if (const auto* id = std::get_if<ObjectID>(&value)) {
      if (auto it = mergedNow_.find(*id); it != mergedNow_.end()) return it->second;
      if (auto it = store_.merged_.find(*id); it != store_.merged_.end()) return it->second;
    }
    return value;
  }

  std::optional<std::string> existingEqual(const EntityDescription& entity, const MergeKey& key,
                                           const ValueDictionary& values) {
    std::string sql = "SELECT \"uuid\" FROM " + quotedIdentifier(entity.name) + " WHERE 1";
    std::vector<RecordValue> parameters;
    for (const std::string& column : key.columns) {
      sql += " AND " + quotedIdentifier(column) + " IS ?";
      auto it = values.find(column);
      parameters.push_back(it == values.end() ? RecordValue{} : redirected(it->second));
    }
    if (!key.foldedColumn.empty()) {
      sql += " AND lq_fold(" + quotedIdentifier(key.foldedColumn) + ") = lq_fold(?)";
      auto it = values.find(key.foldedColumn);
      parameters.push_back(it == values.end() ? RecordValue{} : it->second);
    }
    sql += " ORDER BY \"id\" LIMIT 1";
    sqlite3_stmt* statement = store_.preparedLocked(sql);
    if (!statement) return std::nullopt;
    ResetOnExit reset(statement);
    for (std::size_t i = 0; i < parameters.size(); ++i) bindValue(statement, static_cast<int>(i + 1), parameters[i]);
    if (sqlite3_step(statement) != SQLITE_ROW) return std::nullopt;
    const auto* existing = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    if (existing == nullptr) return std::nullopt;
    return std::string(existing);
  }

  // Merges are decided before any row is written, so every reference, in
  // whichever order the records were made, points to the record kept.
  void decideMerges() {
    for (const auto& entry : changes_.changed)
      if (entry.second.inserted) inserts_.push_back(&entry);
    std::sort(inserts_.begin(), inserts_.end(),
              [](auto* a, auto* b) { return a->second.sequence < b->second.sequence; });
    for (const auto* entry : inserts_) {
      auto key = store_.mergeKeys_.find(entry->first.entityName());
      const EntityDescription* entity = store_.schema_.entity(entry->first.entityName());
      if (key == store_.mergeKeys_.end() || !entity) continue;
      if (auto existing = existingEqual(*entity, key->second, entry->second.values))
        mergedNow_.insert_or_assign(entry->first, ObjectID(entity->name, *existing));
    }
  }

  bool runStatement(const std::string& sql, const std::vector<RecordValue>& parameters) {
    sqlite3_stmt* statement = store_.preparedLocked(sql);
    if (!statement) return false;
    ResetOnExit reset(statement);
    for (std::size_t i = 0; i < parameters.size(); ++i) bindValue(statement, static_cast<int>(i + 1), parameters[i]);
    return sqlite3_step(statement) == SQLITE_DONE;
  }

  std::optional<SaveResult> deleteRows() {
    for (const auto& id : changes_.deleted) {
      const EntityDescription* entity = store_.schema_.entity(id.entityName());
      if (!entity) continue;
      if (!runStatement("DELETE FROM " + quotedIdentifier(entity->name) + " WHERE \"uuid\" = ?",
                        {RecordValue(id.key())}))
        return failure("cannot delete a record");
    }
    return std::nullopt;
  }

  std::optional<SaveResult> insertAndUpdateRows() {
    for (const auto* entry : inserts_) {
      const EntityDescription* entity = store_.schema_.entity(entry->first.entityName());
      if (!entity) return refused(SaveProblem::Other, "unknown entity " + entry->first.entityName());
      if (mergedNow_.count(entry->first)) continue;
      std::string names = "\"uuid\"", marks = "?";
      std::vector<RecordValue> parameters{RecordValue(entry->first.key())};
      for (const auto& [column, kind] : storedColumns(*entity)) {
        names += ", " + quotedIdentifier(column);
        marks += ", ?";
        auto it = entry->second.values.find(column);
        parameters.push_back(it == entry->second.values.end() ? RecordValue{} : redirected(it->second));
      }
      std::string sql = "INSERT INTO " + quotedIdentifier(entity->name);
      sql += " (";
      sql += names;
      sql += ") VALUES (";
      sql += marks;
      sql += ")";
      if (!runStatement(sql, parameters)) return failure("cannot insert a record");
    }
    for (const auto& [id, record] : changes_.changed) {
      if (record.inserted || record.values.empty()) continue;
      const EntityDescription* entity = store_.schema_.entity(id.entityName());
      if (!entity) return refused(SaveProblem::Other, "unknown entity " + id.entityName());
      std::string assignments;
      std::vector<RecordValue> parameters;
      for (const auto& [column, value] : record.values) {
        const RelationshipDescription* r = entity->relationship(column);
        if (!entity->attribute(column) && !(r && !r->toMany)) continue;
        assignments += (assignments.empty() ? "" : ", ") + quotedIdentifier(column) + " = ?";
        parameters.push_back(redirected(value));
      }
      if (assignments.empty()) continue;
      parameters.emplace_back(id.key());
      // A row another process deleted meanwhile updates nothing; a new row that
      // still refers to it fails the foreign key check at commit instead.
      if (!runStatement("UPDATE " + quotedIdentifier(entity->name) + " SET " + assignments + " WHERE \"uuid\" = ?",
                        parameters))
        return failure("cannot update a record");
    }
    return std::nullopt;
  }

  // Empties the log into the file at once, so that it holds nothing a file
  // moved over the path could be paired with, and answers a problem unless the
  // commit is durable. A checkpoint that completed synced the log before
  // copying it and the file before emptying the log. One that could not (a
  // reader of the main application still uses the frames, or a write failed)
  // leaves this commit's frames to be synced here. A sync that failed ends the
  // attempt: the kernel may have dropped the pages it could not write, and a
  // second sync would answer success without them.
  std::optional<SaveResult> undurable() {
    const int checkpoint = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    // At full syncs the commit synced itself.
    if (!store_.durableAtCheckpoint_ || checkpoint == SQLITE_OK) return std::nullopt;
    if (checkpoint == SQLITE_IOERR_FSYNC || checkpoint == SQLITE_IOERR_DIR_FSYNC) return unconfirmed();
    sqlite3_file* log = nullptr;
    if (sqlite3_file_control(db_, "main", SQLITE_FCNTL_JOURNAL_POINTER, &log) != SQLITE_OK || log == nullptr ||
        log->pMethods == nullptr || log->pMethods->xSync(log, SQLITE_SYNC_NORMAL) != SQLITE_OK)
      return unconfirmed();
    return std::nullopt;
  }

  // Reads every record the write inserted or updated back from the file by its
  // identifier (through the index that finds it), and every record it deleted
  // as gone, on a connection of its own whose cached pages the commit made
  // stale, so the pages come from the file. What does not read back as
  // written was not saved, and the file is taken as damaged.
  std::optional<SaveResult> unreadBack() {
    sqlite3* reader = store_.readBackConnectionLocked();
    auto lost = [&] {
      store_.damaged_ = true;
      return refused(SaveProblem::Damaged,
                     "what was written does not read back from the file as written: the store is damaged");
    };
    for (const auto& [id, record] : changes_.changed) {
      const EntityDescription* entity = store_.schema_.entity(id.entityName());
      if (!entity) continue;
      if (record.inserted) {
        // Never written: the record kept in its place is what every reference of the write points to.
        if (auto merged = mergedNow_.find(id); merged != mergedNow_.end()) {
          std::optional<bool> there = present(reader, *entity, merged->second);
          if (!there || !*there) return lost();
          continue;
        }
      }
      auto columns = storedColumns(*entity);
      std::string sql = "SELECT \"uuid\"";
      for (const auto& column : columns) sql += ", " + quotedIdentifier(column.first);
      sql += " FROM " + quotedIdentifier(entity->name) + " WHERE \"uuid\" = ?";
      sqlite3_stmt* statement = nullptr;
      if (sqlite3_prepare_v2(reader, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return lost();
      std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
      bindValue(statement, 1, RecordValue(id.key()));
      if (sqlite3_step(statement) != SQLITE_ROW) return lost();
      for (std::size_t i = 0; i < columns.size(); ++i) {
        auto it = record.values.find(columns[i].first);
        if (!record.inserted && it == record.values.end()) continue;
        const RecordValue written = it == record.values.end() ? RecordValue{} : redirected(it->second);
        if (StoreAccess::readColumn(statement, static_cast<int>(i + 1), columns[i].second) != written) return lost();
      }
    }
    for (const ObjectID& id : changes_.deleted) {
      const EntityDescription* entity = store_.schema_.entity(id.entityName());
      if (!entity) continue;
      std::optional<bool> there = present(reader, *entity, id);
      if (!there || *there) return lost();
    }
    return std::nullopt;
  }

  // Whether the file holds the record, or nothing when it cannot be read.
  static std::optional<bool> present(sqlite3* reader, const EntityDescription& entity, const ObjectID& id) {
    const std::string sql = "SELECT 1 FROM " + quotedIdentifier(entity.name) + " WHERE \"uuid\" = ?";
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(reader, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) return std::nullopt;
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owned(statement, sqlite3_finalize);
    bindValue(statement, 1, RecordValue(id.key()));
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::nullopt;
  }

  void rememberWrittenRows() {
    // Deletions cascade or clear references in other rows: forget every cached row then.
    if (!changes_.deleted.empty()) store_.rowCache_.clear();
    for (const auto& [id, record] : changes_.changed) {
      if (record.inserted && store_.merged_.count(id)) continue;  // never written
      ValueDictionary written;
      for (const auto& [key, value] : record.values) written.insert_or_assign(key, redirected(value));
      if (record.inserted) {
        ValueDictionary values;
        applyValues(values, written);
        store_.rowCache_.insert_or_assign(id, std::move(values));
      } else if (auto it = store_.rowCache_.find(id); it != store_.rowCache_.end()) {
        applyValues(it->second, written);
      }
    }
  }

  PersistentStore& store_;
  sqlite3* db_;
  const ChangeLayer& changes_;
  std::vector<const std::pair<const ObjectID, PendingRecord>*> inserts_;
  std::unordered_map<ObjectID, ObjectID, ObjectIDHash> mergedNow_;
};

SaveResult StoreAccess::write(PersistentStore& store, const ChangeLayer& changes) {
  std::lock_guard lock(store.mutex_);
  // The background check gives way for the length of the write.
  struct Pause {
    detail::DamageWatch* watch;
    explicit Pause(detail::DamageWatch* w) : watch(w) {
      if (watch) watch->pause();
    }
    ~Pause() {
      if (watch) watch->resume();
    }
    Pause(const Pause&) = delete;
    Pause& operator=(const Pause&) = delete;
  } pause(store.watch_.get());
  return StoreWrite(store, changes).run();
}

}  // namespace detail

}  // namespace lq
