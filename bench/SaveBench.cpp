// The save: Done on a filled expense form until the road says "Saved", which
// it says once the write is durable and read back (the child save, the main
// context's save, the checkpoint, the read-back), against the same rows
// committed as the sqlite3 program commits them: BEGIN IMMEDIATE / INSERT /
// UPDATE / COMMIT at its default syncs, on a connection kept open on a copy of
// the store of its own, which SQLite checkpoints now and then by itself. Each
// side writes its own copy, so neither pays for the other's log. Further
// figures: the same commit followed by what the widget's store adds for its
// file rules (synchronous = NORMAL, the log checkpointed and truncated after
// every commit, docs/store.md), on a third copy; the commit on a fresh
// connection; Done until idle (the completion notice posted too).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "platform/objectstore/RecordValue.h"

namespace lq::bench {
namespace {

// Records of the first account's owner that the form names: an expense
// description in use, a top-level expense category, a payee and a tag.
struct Names {
  std::string accountKey, owner;
  std::string description, descriptionKey;
  std::string category, categoryKey;
  std::string payee, payeeKey;
  std::string tagKey;  // the owner's default tag, which the form preselects
};

std::optional<Names> namesFrom(sqlite3* db) {
  Names n;
  auto one = [&](const char* sql, std::initializer_list<std::string*> into, const std::string* owner) {
    Statement statement(db, sql);
    if (!statement.ok()) return false;
    if (owner) sqlite3_bind_text(statement.get(), 1, owner->data(), static_cast<int>(owner->size()), SQLITE_STATIC);
    if (sqlite3_step(statement.get()) != SQLITE_ROW) return false;
    int column = 0;
    for (std::string* target : into) *target = columnText(statement.get(), column++);
    return true;
  };
  if (!one("SELECT uuid, ownerName FROM Account ORDER BY sort_id LIMIT 1", {&n.accountKey, &n.owner}, nullptr))
    return std::nullopt;
  bool ok = one("SELECT name, uuid FROM Transaction_description d WHERE type = 0 AND ownerName = ?1 AND EXISTS"
                " (SELECT 1 FROM Transaction_record r WHERE r.description = d.uuid) ORDER BY id DESC LIMIT 1",
                {&n.description, &n.descriptionKey}, &n.owner) &&
            one("SELECT name, uuid FROM Transaction_category WHERE type = 0 AND ownerName = ?1 AND parent IS NULL"
                " AND name <> 'Balancing transaction' ORDER BY id DESC LIMIT 1",
                {&n.category, &n.categoryKey}, &n.owner) &&
            one("SELECT name, uuid FROM Transaction_payee WHERE ownerName = ?1 ORDER BY id DESC LIMIT 1",
                {&n.payee, &n.payeeKey}, &n.owner);
  if (!ok) return std::nullopt;
  one("SELECT uuid FROM Transaction_tag WHERE ownerName = ?1 AND is_default = 1 LIMIT 1", {&n.tagKey}, &n.owner);
  return n;
}

std::int64_t transactionCount(sqlite3* db) {
  Statement count(db, "SELECT count(*) FROM Transaction_record");
  return count.ok() && sqlite3_step(count.get()) == SQLITE_ROW ? sqlite3_column_int64(count.get(), 0) : -1;
}

// The raw writer: statements prepared once on a connection kept open. With
// `emptiesTheLog`, it writes as the widget's store does: no sync at the commit,
// the log checkpointed and truncated after it.
class RawSave {
 public:
  RawSave(const std::filesystem::path& file, const Names& names, bool emptiesTheLog = false)
      : connection_(file),
        emptiesTheLog_(emptiesTheLog && connection_.exec("PRAGMA synchronous = NORMAL")),
        names_(names),
        insert_(connection_.db(),
                "INSERT INTO Transaction_record (uuid, amount, destination_amount, date, type, pending, notes,"
                " account, destination_account, category, description, payee, tag)"
                " VALUES (?1, ?2, NULL, ?3, 0, 0, NULL, ?4, NULL, ?5, ?6, ?7, ?8)"),
        update_(connection_.db(), "UPDATE Transaction_payee SET last_used_category = ?1 WHERE uuid = ?2") {}

  bool ok() const { return insert_.ok() && update_.ok(); }
  bool emptiesTheLog() const { return emptiesTheLog_; }

  bool write() {
    if (!connection_.exec("BEGIN IMMEDIATE")) return false;
    const std::string key = newRecordKey();
    const std::string date = dateToStoreText(currentDate());
    sqlite3_stmt* insert = insert_.get();
    sqlite3_reset(insert);
    text(insert, 1, key);
    text(insert, 2, "12.5");
    text(insert, 3, date);
    text(insert, 4, names_.accountKey);
    text(insert, 5, names_.categoryKey);
    text(insert, 6, names_.descriptionKey);
    text(insert, 7, names_.payeeKey);
    if (names_.tagKey.empty())
      sqlite3_bind_null(insert, 8);
    else
      text(insert, 8, names_.tagKey);
    sqlite3_stmt* update = update_.get();
    sqlite3_reset(update);
    text(update, 1, names_.categoryKey);
    text(update, 2, names_.payeeKey);
    if (sqlite3_step(insert) != SQLITE_DONE || sqlite3_step(update) != SQLITE_DONE) {
      connection_.exec("ROLLBACK");
      return false;
    }
    if (!connection_.exec("COMMIT")) return false;
    return !emptiesTheLog_ || connection_.exec("PRAGMA wal_checkpoint(TRUNCATE)");
  }

 private:
  static void text(sqlite3_stmt* statement, int index, const std::string& value) {
    sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
  }
  RawConnection connection_;
  bool emptiesTheLog_;
  const Names& names_;
  Statement insert_, update_;
};

void save(benchmark::State& state, const BenchStore& store) {
  ScratchStore scratch(store), rawCopy(store), ruleCopy(store);
  if (scratch.file().empty() || rawCopy.file().empty() || ruleCopy.file().empty())
    return state.SkipWithError("cannot copy the store");
  RawConnection reader(scratch.file()), rawReader(rawCopy.file()), ruleReader(ruleCopy.file());
  auto names = namesFrom(reader.db());
  if (!names) return state.SkipWithError("the store lacks the records the form names");
  RawSave raw(rawCopy.file(), *names);
  RawSave rule(ruleCopy.file(), *names, true);
  WidgetSession session(store, scratch.file());
  if (!raw.ok() || !rule.ok() || !rule.emptiesTheLog() || !session.started())
    return state.SkipWithError(("cannot start: " + session.error()).c_str());
  ExtensionHost& host = session.host();
  const std::int64_t before = transactionCount(reader.db());
  // When the road said "Saved": the write durable and read back.
  std::optional<Clock::time_point> savedAt;
  host.status().setListener([&savedAt](const WidgetStatus& status) {
    if (status.kind == WidgetStatus::Kind::Saved) savedAt = Clock::now();
  });
  struct StopListening {
    ExtensionHost& host;
    ~StopListening() { host.status().setListener(nullptr); }
  } stopListening{host};

  auto fill = [&]() -> Outcome {
    const std::pair<const char*, const std::string*> fields[] = {{"descriptionComboBox", &names->description},
                                                                 {"categoryComboBox", &names->category},
                                                                 {"payeeComboBox", &names->payee}};
    Outcome outcome = host.click("addNewTransactionButton");
    if (outcome.ok()) outcome = host.paste("12.5");  // the form opens with the focus in the amount
    for (const auto& [field, text] : fields) {
      if (outcome.ok()) outcome = host.focus(field);
      if (outcome.ok()) outcome = host.paste(*text);
    }
    return outcome;
  };

  std::vector<double> ours, toIdle, baseline, withRule, fresh;
  for (auto _ : state) {
    if (Outcome filled = fill(); !filled.ok()) return state.SkipWithError(filled.error.c_str());
    savedAt.reset();
    auto start = Clock::now();
    Outcome done = host.click("doneButton");
    bool idle = host.waitUntilIdle();
    toIdle.push_back(millisecondsSince(start));
    if (!done.ok() || !idle || !savedAt) return state.SkipWithError("Done failed or did not say Saved");
    const double elapsed = std::chrono::duration<double, std::milli>(*savedAt - start).count();
    ours.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000);

    start = Clock::now();
    bool written = raw.write();
    baseline.push_back(millisecondsSince(start));
    if (!written) return state.SkipWithError("the raw write failed");

    start = Clock::now();
    written = rule.write();
    withRule.push_back(millisecondsSince(start));
    if (!written) return state.SkipWithError("the raw write with the checkpoint failed");

    // The widget writes through the connection it opened with the form, whose
    // page cache starts empty; this writer starts as cold.
    start = Clock::now();
    RawSave cold(rawCopy.file(), *names);
    written = cold.ok() && cold.write();
    fresh.push_back(millisecondsSince(start));
    if (!written) return state.SkipWithError("the raw write on a fresh connection failed");
  }
  // Every side wrote one transaction per iteration, or the figures compare different work.
  const auto iterations = static_cast<std::int64_t>(ours.size());
  if (transactionCount(reader.db()) != before + iterations ||
      transactionCount(rawReader.db()) != before + 2 * iterations ||
      transactionCount(ruleReader.db()) != before + iterations)
    return state.SkipWithError("not every Done or raw write saved its transaction");
  reportPair(state, ours, baseline);
  state.counters["rule_ms"] = percentile(withRule, 0.5);
  state.counters["fresh_ms"] = percentile(fresh, 0.5);
  state.counters["idle_ms"] = percentile(toIdle, 0.5);
}

}  // namespace
}  // namespace lq::bench

int main(int argc, char** argv) {
  using namespace lq::bench;
  prepareProcess();
  for (const BenchStore& store : availableStores()) registerOnStore("save", store, iterations(60), save);
  return runBenchmarks(argc, argv);
}
