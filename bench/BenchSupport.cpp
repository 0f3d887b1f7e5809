// Implements the benchmarks' shared parts: finding the stores, starting the widget, raw connections, statistics.
#include "bench/BenchSupport.h"

#include <stdlib.h>
#include <unicode/locid.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "corekit/LQDataCloudController.h"
#include "lq/Identifiers.h"
#include "platform/base/Dispatch.h"
#include "platform/system/UserDefaultsWriter.h"
#include "platform/ui/ClassRegistry.h"
#include "widget/controller/WidgetClasses.h"

namespace lq::bench {

namespace {

// Resolves the running binary through /proc, so the result does not depend on where the command
// was started; only when the link cannot be read does the working directory stand in.
std::filesystem::path programDirectory() {
  std::error_code error;
  auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::current_path() : self.parent_path();
}

std::filesystem::path storesRoot() {
  // A variable set to an empty string counts as unset.
  if (const char* dir = ::getenv("LQ_BENCH_STORES"); dir != nullptr && *dir != '\0') return dir;
  return programDirectory().parent_path() / "bench-stores";
}

}  // namespace

// ---- Stores ----------------------------------------------------------------------

std::filesystem::path BenchStore::file() const { return dataHome() / AppGroupSuiteName / "LQToday.sqlite"; }

std::vector<BenchStore> availableStores() {
  const char* scales = ::getenv("LQ_BENCH_SCALES");
  std::istringstream words(scales != nullptr && *scales != '\0' ? scales : "1 10 100");
  std::vector<BenchStore> stores;
  int scale = 0;
  // Reading stops at the first word that is not a number: "1 x 100" gives only the store of scale
  // 1. The order is kept and repeated scales stay repeated.
  while (words >> scale) {
    BenchStore store{scale, storesRoot() / ("N" + std::to_string(scale)), {}};
    if (std::filesystem::exists(store.file()))
      stores.push_back(store);
    else
      std::cerr << "bench: no store for N = " << scale << " at " << store.file() << " (bench/run makes them)\n";
  }
  return stores;
}

std::optional<BenchStore> largestStore() {
  auto stores = availableStores();
  if (stores.empty()) return std::nullopt;
  // Compares scales instead of taking the last entry, because LQ_BENCH_SCALES may list them in any
  // order.
  return *std::max_element(stores.begin(), stores.end(),
                           [](const auto& a, const auto& b) { return a.scale < b.scale; });
}

namespace {

// A file that cannot be opened reads as empty text, which storeWithManyDescriptions relies on when
// no made-from file exists yet.
std::string fileText(const std::filesystem::path& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A deterministic identifier in the store's form, from a number.
std::string benchUuid(std::uint32_t kind, std::size_t number) {
  char text[64];
  // Both numbers are written in hexadecimal: kind 0xdecade00 with number 10 gives
  // decade00-0000-4000-8000-00000000000a.
  std::snprintf(text, sizeof text, "%08x-0000-4000-8000-%012zx", kind, number);
  return text;
}

// Adds the descriptions and their transactions to the file, in one transaction.
bool addManyDescriptions(const std::filesystem::path& file, std::size_t count) {
  // Declared before the statements, so it is destroyed after them. A return that leaves the
  // transaction open closes the connection, and SQLite then rolls the inserts back.
  RawConnection connection(file);
  if (!connection.ok()) return false;
  sqlite3* db = connection.db();
  std::string owner, account;
  {
    // The inner block finalizes this query before the write begins, so its read does not stay open
    // until the checkpoint. A store without an account cannot be extended.
    Statement first(db, "SELECT ownerName, uuid FROM Account ORDER BY sort_id LIMIT 1");
    if (!first.ok() || sqlite3_step(first.get()) != SQLITE_ROW) return false;
    owner = columnText(first.get(), 0);
    account = columnText(first.get(), 1);
  }
  // Names as people write them, a few not ASCII, each made distinct by its number.
  const char* words[] = {"Shopping", "Dinner",  "Ticket",  "Repair", "Subscription", "Fee",
                         "Refund",   "Bonus",   "Deposit", "Rent",   "Supplies",     "Transfer",
                         "Present",  "Service", "Lesson",  "Fuel",   "Caf\u00E9",    "B\u00E4ckerei"};
  // IMMEDIATE takes the write lock now, so a busy file fails here and not halfway through the
  // inserts.
  if (!connection.exec("BEGIN IMMEDIATE")) return false;
  Statement description(db, "INSERT INTO Transaction_description (uuid, name, type, ownerName) VALUES (?1, ?2, 0, ?3)");
  Statement record(db,
                   "INSERT INTO Transaction_record (uuid, amount, date, type, pending, account, description)"
                   " VALUES (?1, '12.5', '2024-03-01T09:00:00.000000Z', 0, 0, ?2, ?3)");
  if (!description.ok() || !record.ok()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string descriptionId = benchUuid(0xdecade00u, i), recordId = benchUuid(0xbeefed00u, i);
    // The words repeat after 18 entries but the number does not: i = 0 gives "Shopping at 100000"
    // and i = 18 gives "Shopping at 100018".
    const std::string name = std::string(words[i % std::size(words)]) + " at " + std::to_string(100000 + i);
    // SQLITE_TRANSIENT makes SQLite copy the text, so the strings need not outlive this pass of
    // the loop.
    sqlite3_bind_text(description.get(), 1, descriptionId.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(description.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(description.get(), 3, owner.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(record.get(), 1, recordId.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(record.get(), 2, account.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(record.get(), 3, descriptionId.c_str(), -1, SQLITE_TRANSIENT);
    // The description goes in first because the record refers to its uuid and this connection
    // enforces foreign keys. If it fails, the record is not tried.
    if (sqlite3_step(description.get()) != SQLITE_DONE || sqlite3_step(record.get()) != SQLITE_DONE) {
      connection.exec("ROLLBACK");
      return false;
    }
    // SQLite refuses new bindings on a statement that has been stepped and not reset.
    sqlite3_reset(description.get());
    sqlite3_reset(record.get());
  }
  // The checkpoint runs only after a successful commit; it moves the WAL's pages into the database
  // file and cuts the WAL to zero length.
  return connection.exec("COMMIT") && connection.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

}  // namespace

std::optional<BenchStore> storeWithManyDescriptions(std::size_t count) {
  const BenchStore base{1, storesRoot() / "N1", {}};
  if (!std::filesystem::exists(base.file())) {
    std::cerr << "bench: no store for N = 1 at " << base.file() << ", so none with " << count
              << " descriptions (bench/run makes it)\n";
    return std::nullopt;
  }
  const std::string name = "D" + std::to_string(count);
  BenchStore store{1, storesRoot() / name, name};
  // Serves as the store's stamp: N1's own made-from text plus the count. When N1's text changes,
  // the comparison below fails and the store is built again.
  const std::string madeFrom = fileText(base.root / "made-from") + " + " + std::to_string(count) + " descriptions\n";
  if (std::filesystem::exists(store.file()) && fileText(store.root / "made-from") == madeFrom) return store;

  std::cerr << "bench: making the store with " << count << " descriptions (once)\n";
  std::error_code error;
  // The store is built under a sibling name and renamed when complete, so an interrupted run
  // leaves only a ".partial" directory, which the next run removes.
  const std::filesystem::path partial = store.root.string() + ".partial";
  std::filesystem::remove_all(store.root, error);
  std::filesystem::remove_all(partial, error);
  std::filesystem::copy(base.root, partial, std::filesystem::copy_options::recursive, error);
  // Rooted in the partial directory, so file() names the copy and N1 itself is not written.
  BenchStore made{1, partial, name};
  if (error || !addManyDescriptions(made.file(), count)) {
    std::cerr << "bench: cannot make " << store.root << "\n";
    return std::nullopt;
  }
  // Replaces the stamp copied from N1. The temporary stream is closed at the end of this
  // statement, before the rename.
  std::ofstream(partial / "made-from") << madeFrom;
  std::filesystem::rename(partial, store.root, error);
  if (error) return std::nullopt;
  return store;
}

ScratchStore::ScratchStore(const BenchStore& store) {
  // mkdtemp replaces the X's in place, so the pattern must be a writable string. If it fails, both
  // paths stay empty.
  std::string pattern = (std::filesystem::temp_directory_path() / "lq-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return;
  directory_ = pattern;
  file_ = directory_ / "LQToday.sqlite";
  // A checkpointed copy: the WAL of a store nobody writes is empty or absent.
  std::filesystem::copy_file(store.file(), file_);
  // SQLite finds these files by the database's full name plus the suffix, as in
  // LQToday.sqlite-wal, so the suffix is appended and does not replace the extension.
  for (const char* suffix : {"-wal", "-shm"}) {
    auto side = store.file().string() + suffix;
    if (std::filesystem::exists(side)) std::filesystem::copy_file(side, file_.string() + suffix);
  }
}

ScratchStore::~ScratchStore() {
  std::error_code error;
  if (!directory_.empty()) std::filesystem::remove_all(directory_, error);
}

// ---- The widget ------------------------------------------------------------------

void prepareProcess() {
  MainQueue::shared().adoptCurrentThread();
  // ICU functions do nothing when handed a status that already holds a failure, so it has to start
  // at U_ZERO_ERROR.
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  registerWidgetClasses(ClassRegistry::shared());
}

// The directories come from the store even when storeFile is a scratch copy elsewhere. They are
// set before the defaults are written and the host starts. If a step fails, host_ stays null and
// started() is false.
WidgetSession::WidgetSession(const BenchStore& store, const std::filesystem::path& storeFile) {
  ::setenv("XDG_DATA_HOME", store.dataHome().c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", store.configHome().c_str(), 1);
  ::setenv("XDG_STATE_HOME", (store.configHome().parent_path() / "state").c_str(), 1);
  // The form with all four lists.
  if (auto written = writeDefaultsBool(AppGroupSuiteName, "tagsEnabledToUse", true); !written.ok) {
    error_ = written.message;
    return;
  }
  // Must precede the start of the host, which reaches its data through this shared manager.
  LQDataCloudController::sharedManager().setStorePath(storeFile);
  host_ = ExtensionHost::start(HostOptions{}, ClassRegistry::shared(), error_);
}

WidgetSession::~WidgetSession() {
  // The order matters: the host goes first, then the main queue gets up to 30 seconds to finish
  // what is still queued, and only then is the store path cleared.
  host_.reset();
  MainQueue::shared().runUntilIdle(std::chrono::seconds(30));
  // Drops the shared context, and with it the connection to the file.
  LQDataCloudController::sharedManager().setStorePath(std::filesystem::path());
}

// ---- Raw SQLite ------------------------------------------------------------------

RawConnection::RawConnection(const std::filesystem::path& file) {
  // Without SQLITE_OPEN_CREATE a missing file is an error and no empty database appears. A failed
  // open can still hand back a handle, which has to be closed.
  if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    return;
  }
  sqlite3_busy_timeout(db_, 5000);
  // SQLite keeps this setting per connection, so each new one has to ask for it.
  exec("PRAGMA foreign_keys = ON");
}

RawConnection::~RawConnection() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

bool RawConnection::exec(const char* sql) const {
  return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

Statement::Statement(sqlite3* db, const char* sql) {
  if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement_);
    statement_ = nullptr;
  }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

std::string columnText(sqlite3_stmt* statement, int index) {
  // The text is fetched before its length, so that the byte count belongs to the UTF-8 form. NULL
  // becomes an empty string; a caller that must tell them apart checks the column type, as
  // namesInUse does.
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, index));
  return bytes ? std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(statement, index))) : std::string();
}

// ---- Samples ---------------------------------------------------------------------

double percentile(std::vector<double> samples, double fraction) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // Half of 5 samples is 2.5, rounded up to rank 3, which is index 2. For an even count the median
  // is the lower middle sample, not a mean.
  auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(samples.size())));
  // The clamp keeps a fraction of 0 from giving rank 0, whose index would wrap around.
  return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

bool smokeRun() {
  const char* text = ::getenv("LQ_BENCH_SMOKE");
  // Only unset, empty and "0" mean no; other text, even "no", turns the smoke run on.
  return text != nullptr && *text != '\0' && std::string_view(text) != "0";
}

int iterations(int usual) {
  if (smokeRun()) return 1;
  const char* text = ::getenv("LQ_BENCH_ITERATIONS");
  // Text that is not a number reads as 0 and, like a negative value, falls back to the usual
  // count.
  int value = text != nullptr ? std::atoi(text) : 0;
  return value > 0 ? value : usual;
}

// Only ever shortens: 200,000 becomes 2,000, while 500 stays 500.
std::size_t listLength(std::size_t usual) { return smokeRun() ? std::min<std::size_t>(usual, 2000) : usual; }

void reportPair(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& baseline,
                bool withP99) {
  const double oursMedian = percentile(ours, 0.5), baseMedian = percentile(baseline, 0.5);
  state.counters["ours_ms"] = oursMedian;
  state.counters["base_ms"] = baseMedian;
  // A baseline median of 0 reports a ratio of 0 to avoid the division; 3 ms against 2 ms gives
  // 1.5.
  state.counters["ratio"] = baseMedian > 0 ? oursMedian / baseMedian : 0;
  if (withP99) {
    state.counters["ours_p99_ms"] = percentile(ours, 0.99);
    state.counters["base_p99_ms"] = percentile(baseline, 0.99);
  }
  state.counters["samples"] = static_cast<double>(ours.size());
}

namespace {

// The benchmarks that reported an error (SkipWithError) in this process.
int failedBenchmarks = 0;

}  // namespace

void registerOnStore(const std::string& name, const BenchStore& store, int iterations,
                     void (*body)(benchmark::State&, const BenchStore&)) {
  // The lambda holds its own copy of the store, because it runs later from runBenchmarks, when the
  // caller's object may be gone.
  benchmark::RegisterBenchmark((name + "/" + store.name()).c_str(),
                               [store, body](benchmark::State& state) {
                                 body(state, store);
                                 if (state.error_occurred()) ++failedBenchmarks;
                               })
      ->Iterations(iterations)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

int runOnLargestStore(int argc, char** argv, std::initializer_list<OnLargestStore> benchmarks) {
  prepareProcess();
  // Without a store nothing is registered, which runBenchmarks treats as a failure only in a smoke
  // run.
  if (auto largest = largestStore())
    for (const OnLargestStore& benchmark : benchmarks)
      registerOnStore(benchmark.name, *largest, iterations(benchmark.iterations), benchmark.body);
  return runBenchmarks(argc, argv);
}

int runBenchmarks(int argc, char** argv) {
  // Initialize removes the options it knows from argv, so whatever is left afterwards is reported
  // as unrecognized.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::size_t ran = benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // An ordinary run exits with 0 even when a benchmark reported an error; the checks below apply
  // to smoke runs.
  if (!smokeRun()) return 0;
  if (ran == 0) {
    std::cerr << "bench: no benchmark ran\n";
    return 1;
  }
  if (failedBenchmarks > 0) {
    std::cerr << "bench: " << failedBenchmarks << " of " << ran << " benchmarks failed\n";
    return 1;
  }
  return 0;
}

}  // namespace lq::bench
