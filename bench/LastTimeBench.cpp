// As last time's look-up, as the widget makes it when a description (or a
// payee, or a transfer's description) is committed: the owner's newest
// transaction of that name and type, through the core kit on the widget's own
// context, against the same question asked of SQLite in one prepared
// statement with bound parameters.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "bench/BenchSupport.h"
#include "corekit/LQDataCloudController.h"
#include "corekit/LQMetadataController.h"

namespace lq::bench {
namespace {

struct Name {
  std::string name;
  std::optional<std::string> owner;
  std::int64_t type = 0;
};

enum class Looked { ByDescription, ByPayee, ByTransferDescription };

// Names spread over the store, each with an owner and a type it is used for.
std::vector<Name> namesInUse(const BenchStore& store, Looked looked) {
  std::vector<Name> names;
  RawConnection connection(store.file());
  const char* sql = looked == Looked::ByPayee
                        ? "SELECT name, ownerName, 0 FROM Transaction_payee WHERE name <> '' ORDER BY id"
                    : looked == Looked::ByDescription
                        ? "SELECT name, ownerName, type FROM Transaction_description WHERE name <> '' AND type < 2 "
                          "AND transaction_count > 0 ORDER BY id"
                        : "SELECT name, ownerName, type FROM Transaction_description WHERE name <> '' AND type = 2 "
                          "AND transaction_count > 0 ORDER BY id";
  Statement select(connection.db(), sql);
  if (!select.ok()) return names;
  while (sqlite3_step(select.get()) == SQLITE_ROW) {
    Name n{columnText(select.get(), 0), {}, sqlite3_column_int64(select.get(), 2)};
    if (sqlite3_column_type(select.get(), 1) != SQLITE_NULL) n.owner = columnText(select.get(), 1);
    names.push_back(std::move(n));
  }
  // A few hundred, evenly over the store: the look-up, not the cache of one page, is timed.
  std::vector<Name> spread;
  for (std::size_t i = 0; i < names.size(); i += names.size() / 400 + 1) spread.push_back(names[i]);
  return spread;
}

// The question the core kit asks, written by hand.
const char* baselineSql(bool payees) {
  return payees ? "SELECT r.uuid, r.amount, r.account, r.category, r.payee, r.tag FROM Transaction_record r "
                  "JOIN Transaction_payee n ON n.uuid = r.payee JOIN Account a ON a.uuid = r.account "
                  "WHERE n.name = ?1 AND n.ownerName IS ?2 AND a.ownerName IS ?2 AND r.type = ?3 "
                  "ORDER BY r.date DESC, r.id LIMIT 1"
                : "SELECT r.uuid, r.amount, r.account, r.category, r.payee, r.tag FROM Transaction_record r "
                  "JOIN Transaction_description n ON n.uuid = r.description JOIN Account a ON a.uuid = r.account "
                  "WHERE n.name = ?1 AND n.ownerName IS ?2 AND n.type = ?3 AND a.ownerName IS ?2 AND r.type = ?3 "
                  "ORDER BY r.date DESC, r.id LIMIT 1";
}

void lookUp(benchmark::State& state, const BenchStore& store, Looked looked) {
  const bool payees = looked == Looked::ByPayee;
  WidgetSession session(store, store.file());
  if (!session.started()) return state.SkipWithError(("cannot start: " + session.error()).c_str());
  const std::vector<Name> names = namesInUse(store, looked);
  if (names.empty()) return state.SkipWithError("no names in use");
  RawConnection connection(store.file());
  Statement statement(connection.db(), baselineSql(payees));
  if (!statement.ok()) return state.SkipWithError("cannot prepare the baseline");
  LQMetadataController metadata(nullptr, LQDataCloudController::sharedManager().managedObjectContext());

  std::vector<double> ours, baseline;
  std::size_t next = 0, misses = 0;
  for (auto _ : state) {
    const Name& n = names[next++ % names.size()];
    auto start = Clock::now();
    metadata.setOwnerName(n.owner);
    auto found = metadata.lastTransactionNamed(n.name, payees, n.type);
    double elapsed = millisecondsSince(start);
    ours.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000);
    if (!found) ++misses;

    start = Clock::now();
    sqlite3_reset(statement.get());
    sqlite3_bind_text(statement.get(), 1, n.name.c_str(), static_cast<int>(n.name.size()), SQLITE_TRANSIENT);
    if (n.owner)
      sqlite3_bind_text(statement.get(), 2, n.owner->c_str(), static_cast<int>(n.owner->size()), SQLITE_TRANSIENT);
    else
      sqlite3_bind_null(statement.get(), 2);
    sqlite3_bind_int64(statement.get(), 3, n.type);
    int row = sqlite3_step(statement.get());
    std::string uuid = row == SQLITE_ROW ? columnText(statement.get(), 0) : std::string();
    baseline.push_back(millisecondsSince(start));
    benchmark::DoNotOptimize(uuid);
    // Both must answer the same: a look-up that finds nothing costs less.
    if (found && found->objectID().key() != uuid) return state.SkipWithError("the look-ups disagree");
  }
  reportPair(state, ours, baseline, true);
  state.counters["misses"] = static_cast<double>(misses);
  state.counters["entries"] = static_cast<double>(names.size());  // the names looked up in turn
}

void byDescription(benchmark::State& state, const BenchStore& store) { lookUp(state, store, Looked::ByDescription); }
void byPayee(benchmark::State& state, const BenchStore& store) { lookUp(state, store, Looked::ByPayee); }
void byTransferDescription(benchmark::State& state, const BenchStore& store) {
  lookUp(state, store, Looked::ByTransferDescription);
}

}  // namespace
}  // namespace lq::bench

int main(int argc, char** argv) {
  using namespace lq::bench;
  return runOnLargestStore(argc, argv,
                           {{"last_time", 800, byDescription},
                            {"last_time_payee", 800, byPayee},
                            {"last_time_transfer", 800, byTransferDescription}});
}
