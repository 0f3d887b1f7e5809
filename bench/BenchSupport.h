// What every benchmark program shares: the generated stores, the widget started
// on one of them in the headless host, raw SQLite connections for the
// baselines, and per-sample statistics reported as counters.
//
// Each figure times "ours" and its baseline alternately in the same loop, so
// that both meet the same load of a machine shared with other work; the
// reported numbers are medians (and the 99th percentile where asked) of the
// single samples, and the ratio is ours over the baseline.
#pragma once

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/common/ExtensionHost.h"

namespace lq::bench {

// ---- Stores --------------------------------------------------------------------

// One generated store: <LQ_BENCH_STORES>/N<scale>/data/<suite>/LQToday.sqlite,
// with its own configuration directory for the shared defaults.
struct BenchStore {
  int scale = 0;
  std::filesystem::path root;  // <LQ_BENCH_STORES>/N<scale>
  std::string label;           // the name in figures; empty: "N<scale>"
  std::string name() const { return label.empty() ? "N" + std::to_string(scale) : label; }
  std::filesystem::path dataHome() const { return root / "data"; }
  std::filesystem::path configHome() const { return root / "config"; }
  std::filesystem::path file() const;
};

// The stores of the scales in LQ_BENCH_SCALES (default "1 10 100") that exist
// under LQ_BENCH_STORES (default build/bench-stores next to the program's
// directory). Missing ones are left out with a note on standard error.
std::vector<BenchStore> availableStores();
// The largest of them, or nothing when there is none.
std::optional<BenchStore> largestStore();

// The store of N = 1 with `count` more distinct expense descriptions of the
// first account's owner, each used by a transaction of its own:
// <LQ_BENCH_STORES>/D<count>, made once from N1 (again when N1 was made
// again). Nothing, with a note on standard error, when N1 is missing or the
// store cannot be made.
std::optional<BenchStore> storeWithManyDescriptions(std::size_t count);

// A copy of the store's file (with its WAL) in a scratch directory, for
// benchmarks that write; removed with the object.
class ScratchStore {
 public:
  explicit ScratchStore(const BenchStore& store);
  ~ScratchStore();
  ScratchStore(const ScratchStore&) = delete;
  ScratchStore& operator=(const ScratchStore&) = delete;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path directory_;
  std::filesystem::path file_;
};

// ---- The widget ----------------------------------------------------------------

// The real widget started in the headless host on `storeFile`, as the panel
// starts it: English locale, tags shown, the store reached through the shared
// store manager. Gestures go through host().
class WidgetSession {
 public:
  WidgetSession(const BenchStore& store, const std::filesystem::path& storeFile);
  ~WidgetSession();
  WidgetSession(const WidgetSession&) = delete;
  WidgetSession& operator=(const WidgetSession&) = delete;

  bool started() const { return host_ != nullptr; }
  const std::string& error() const { return error_; }
  ExtensionHost& host() { return *host_; }

 private:
  std::string error_;
  std::unique_ptr<ExtensionHost> host_;
};

// ---- Raw SQLite ----------------------------------------------------------------

// A connection opened as the store opens its own: read-write, the busy
// timeout, foreign keys on.
class RawConnection {
 public:
  explicit RawConnection(const std::filesystem::path& file);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  sqlite3* db() const { return db_; }
  bool ok() const { return db_ != nullptr; }
  bool exec(const char* sql) const;

 private:
  sqlite3* db_ = nullptr;
};

// A prepared statement, finalized with the object.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return statement_; }
  bool ok() const { return statement_ != nullptr; }

 private:
  sqlite3_stmt* statement_ = nullptr;
};

std::string columnText(sqlite3_stmt* statement, int index);

// ---- Samples -------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

inline double millisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The value below which `fraction` of the samples lie (nearest rank).
double percentile(std::vector<double> samples, double fraction);

// Sets the counters ours_ms, base_ms, ratio (medians), and, when asked,
// ours_p99_ms and base_p99_ms.
void reportPair(benchmark::State& state, const std::vector<double>& ours, const std::vector<double>& baseline,
                bool withP99 = false);

// A smoke run (LQ_BENCH_SMOKE set, as the test suite's bench_smoke sets it):
// every benchmark once on small data, only to show that each still runs.
bool smokeRun();

// The iterations a benchmark runs: `usual`, or LQ_BENCH_ITERATIONS when set
// (a few iterations under callgrind); one in a smoke run.
int iterations(int usual);

// The length of a list a program makes up or adds to a store: `usual`, or
// 2,000 in a smoke run.
std::size_t listLength(std::size_t usual);

// Registers `body` on `store` as "<name>/N<scale>": `iterations` iterations,
// timed by hand (SetIterationTime), reported in milliseconds.
void registerOnStore(const std::string& name, const BenchStore& store, int iterations,
                     void (*body)(benchmark::State&, const BenchStore&));

// One benchmark of a program that runs on the largest store alone.
struct OnLargestStore {
  const char* name;
  int iterations;
  void (*body)(benchmark::State&, const BenchStore&);
};

// A whole main for such a program: prepares the process, registers each
// benchmark on the largest store (none when there is no store) and runs them.
int runOnLargestStore(int argc, char** argv, std::initializer_list<OnLargestStore> benchmarks);

// Runs the registered benchmarks with the command line's options; main's exit
// code. A failed benchmark shows as an error in the results; a smoke run also
// fails with it, and when no benchmark ran.
int runBenchmarks(int argc, char** argv);

// Starts the process's main queue on this thread, the English locale and the
// widget's classes; call once before any session.
void prepareProcess();

}  // namespace lq::bench
