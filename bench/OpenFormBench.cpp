// Opening the form: "New Transaction…" on the collapsed widget (store reload,
// accounts restored, account pop-ups, the expense layout with its four lists),
// against the same five queries on a fresh raw connection and a bare ICU sort;
// on the generated stores and on one with 200,000 distinct descriptions.
//
// Three figures: the first opening of a widget just started (every list read
// and sorted), the same resident widget opening the form again with nothing
// changed in the store (the lists kept), and opening it again after another
// program wrote (a raw connection's commit, outside the timed part; the lists
// read again).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>

#include "bench/BenchSupport.h"
#include "bench/ListBaseline.h"
#include "platform/objectstore/RecordValue.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace lq::bench {
namespace {

ComboBox* boxOf(ExtensionHost& host, std::string_view name) {
  return dynamic_cast<ComboBox*>(host.window().viewWithIdentifier(name));
}

const std::vector<std::string>* itemsOf(ExtensionHost& host, std::string_view name) {
  auto* box = boxOf(host, name);
  return box ? &box->objectValues() : nullptr;
}

constexpr const char* boxNames[] = {"descriptionComboBox", "categoryComboBox", "payeeComboBox", "tagComboBox"};

// The widget must show what the baseline read, or the two do different work.
std::string differences(ExtensionHost& host, const FormLists& lists) {
  const std::vector<std::string>* expected[] = {&lists.descriptions, &lists.categories, &lists.payees, &lists.tags};
  std::string problems;
  for (std::size_t i = 0; i < std::size(boxNames); ++i) {
    const auto* items = itemsOf(host, boxNames[i]);
    if (!items || *items != *expected[i])
      problems += std::string(boxNames[i]) + " holds " + std::to_string(items ? items->size() : 0) +
                  " entries, the baseline " + std::to_string(expected[i]->size()) + "; ";
  }
  return problems;
}

// The lists the four boxes hold now, as objects: a box given a list anew holds another one.
std::vector<std::shared_ptr<const std::vector<std::string>>> listObjects(ExtensionHost& host) {
  std::vector<std::shared_ptr<const std::vector<std::string>>> objects;
  for (const char* name : boxNames)
    if (auto* box = boxOf(host, name)) objects.push_back(box->comboCell()->sharedObjectValues());
  return objects;
}

// The raw baseline, timed: a fresh connection, the five queries, the sort.
struct Baseline {
  const std::filesystem::path& file;
  const icu::Collator& collator;
  std::vector<double> samples;
  bool run() {
    auto start = Clock::now();
    auto raw = readFormListsRaw(file, collator);
    samples.push_back(millisecondsSince(start));
    benchmark::DoNotOptimize(raw);
    return raw.has_value();
  }
};

// One timed opening of the form, then Cancel; false when either failed.
bool timedOpening(benchmark::State& state, ExtensionHost& host, std::vector<double>& ours) {
  auto start = Clock::now();
  Outcome opened = host.click("addNewTransactionButton");
  double elapsed = millisecondsSince(start);
  ours.push_back(elapsed);
  state.SetIterationTime(elapsed / 1000);
  return opened.ok() && host.click("cancelButton").ok();
}

// The first opening in a widget just started on the store: every list read and sorted.
void openForm(benchmark::State& state, const BenchStore& store) {
  auto collator = makeListCollator();
  if (!collator) return state.SkipWithError("no collator");
  auto lists = readFormListsRaw(store.file(), *collator);
  if (!lists) return state.SkipWithError("the baseline cannot read the store");

  std::vector<double> ours;
  Baseline baseline{store.file(), *collator, {}};
  bool oursFirst = true;
  for (auto _ : state) {
    // Alternating which side goes first keeps either from inheriting the other's warm caches.
    if (!oursFirst && !baseline.run()) return state.SkipWithError("the baseline failed");
    WidgetSession session(store, store.file());
    if (!session.started()) return state.SkipWithError(("cannot start: " + session.error()).c_str());
    auto start = Clock::now();
    Outcome opened = session.host().click("addNewTransactionButton");
    double elapsed = millisecondsSince(start);
    ours.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000);
    if (!opened.ok()) return state.SkipWithError("an opening failed");
    if (auto problems = differences(session.host(), *lists); !problems.empty())
      return state.SkipWithError(problems.c_str());
    session.host().click("cancelButton");
    if (oursFirst && !baseline.run()) return state.SkipWithError("the baseline failed");
    oursFirst = !oursFirst;
  }
  reportPair(state, ours, baseline.samples);
  state.counters["descriptions"] = static_cast<double>(lists->descriptions.size());
  state.counters["payees"] = static_cast<double>(lists->payees.size());
}

// The resident widget opens the form again, and nothing was written since its last opening.
void openFormAgain(benchmark::State& state, const BenchStore& store) {
  auto collator = makeListCollator();
  WidgetSession session(store, store.file());
  if (!collator || !session.started()) return state.SkipWithError(("cannot start: " + session.error()).c_str());
  ExtensionHost& host = session.host();
  auto lists = readFormListsRaw(store.file(), *collator);
  if (!lists) return state.SkipWithError("the baseline cannot read the store");
  // The opening before the first sample reads the lists; the samples keep them.
  if (!host.click("addNewTransactionButton").ok() || !host.click("cancelButton").ok())
    return state.SkipWithError("cannot open the form");
  const auto kept = listObjects(host);

  std::vector<double> ours;
  Baseline baseline{store.file(), *collator, {}};
  bool oursFirst = true;
  for (auto _ : state) {
    if (!oursFirst && !baseline.run()) return state.SkipWithError("the baseline failed");
    if (!timedOpening(state, host, ours)) return state.SkipWithError("an opening failed");
    if (oursFirst && !baseline.run()) return state.SkipWithError("the baseline failed");
    oursFirst = !oursFirst;
  }
  // The figure is the kept lists' only while they were kept, and equal to what the store holds.
  if (listObjects(host) != kept) return state.SkipWithError("the lists were read again though nothing changed");
  if (!host.click("addNewTransactionButton").ok()) return state.SkipWithError("cannot open the form");
  if (auto problems = differences(host, *lists); !problems.empty()) return state.SkipWithError(problems.c_str());
  reportPair(state, ours, baseline.samples);
  state.counters["descriptions"] = static_cast<double>(lists->descriptions.size());
}

// Another program: a raw connection that adds an expense description of the
// first account's owner with a transaction using it, one commit each time.
class OtherProgram {
 public:
  explicit OtherProgram(const std::filesystem::path& file) : connection_(file) {
    if (!connection_.ok()) return;
    Statement first(connection_.db(), "SELECT ownerName, uuid FROM Account ORDER BY sort_id LIMIT 1");
    if (!first.ok() || sqlite3_step(first.get()) != SQLITE_ROW) return;
    owner_ = columnText(first.get(), 0);
    account_ = columnText(first.get(), 1);
    description_ = std::make_unique<Statement>(
        connection_.db(), "INSERT INTO Transaction_description (uuid, name, type, ownerName) VALUES (?1, ?2, 0, ?3)");
    record_ = std::make_unique<Statement>(
        connection_.db(),
        "INSERT INTO Transaction_record (uuid, amount, date, type, pending, account, description)"
        " VALUES (?1, '4.2', '2024-05-01T09:00:00.000000Z', 0, 0, ?2, ?3)");
  }
  bool ok() const { return description_ && description_->ok() && record_ && record_->ok(); }

  // Commits one more description in use; its name, or nothing on failure.
  std::optional<std::string> write() {
    const std::string name = "Written elsewhere " + std::to_string(++written_);
    const std::string descriptionKey = newRecordKey(), recordKey = newRecordKey();
    if (!connection_.exec("BEGIN IMMEDIATE")) return std::nullopt;
    sqlite3_stmt* d = description_->get();
    sqlite3_stmt* r = record_->get();
    sqlite3_reset(d);
    sqlite3_reset(r);
    sqlite3_bind_text(d, 1, descriptionKey.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(d, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(d, 3, owner_.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(r, 1, recordKey.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(r, 2, account_.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(r, 3, descriptionKey.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(d) != SQLITE_DONE || sqlite3_step(r) != SQLITE_DONE || !connection_.exec("COMMIT")) {
      connection_.exec("ROLLBACK");
      return std::nullopt;
    }
    return name;
  }

 private:
  RawConnection connection_;
  std::string owner_, account_;
  std::unique_ptr<Statement> description_, record_;
  int written_ = 0;
};

// The resident widget opens the form again after another program committed (on a copy of the store).
void openFormAfterOtherWrite(benchmark::State& state, const BenchStore& store) {
  ScratchStore scratch(store);
  auto collator = makeListCollator();
  WidgetSession session(store, scratch.file());
  if (!collator || !session.started()) return state.SkipWithError(("cannot start: " + session.error()).c_str());
  ExtensionHost& host = session.host();
  OtherProgram other(scratch.file());
  if (!other.ok()) return state.SkipWithError("the other program cannot write the store");
  if (!host.click("addNewTransactionButton").ok() || !host.click("cancelButton").ok())
    return state.SkipWithError("cannot open the form");

  std::vector<double> ours;
  Baseline baseline{scratch.file(), *collator, {}};
  bool oursFirst = true;
  auto runBaseline = [&] { return other.write() && baseline.run(); };
  for (auto _ : state) {
    if (!oursFirst && !runBaseline()) return state.SkipWithError("the baseline or its write failed");
    auto name = other.write();
    if (!name) return state.SkipWithError("the other program's write failed");
    auto start = Clock::now();
    Outcome opened = host.click("addNewTransactionButton");
    double elapsed = millisecondsSince(start);
    ours.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000);
    if (!opened.ok()) return state.SkipWithError("an opening failed");
    // The other program's name is in the list: it was read again.
    const auto* descriptions = itemsOf(host, "descriptionComboBox");
    if (!descriptions || std::find(descriptions->begin(), descriptions->end(), *name) == descriptions->end())
      return state.SkipWithError("the other program's description is not in the list");
    if (!host.click("cancelButton").ok()) return state.SkipWithError("cannot cancel");
    if (oursFirst && !runBaseline()) return state.SkipWithError("the baseline or its write failed");
    oursFirst = !oursFirst;
  }
  auto lists = readFormListsRaw(scratch.file(), *collator);
  if (!lists) return state.SkipWithError("the baseline cannot read the store");
  if (!host.click("addNewTransactionButton").ok()) return state.SkipWithError("cannot open the form");
  if (auto problems = differences(host, *lists); !problems.empty()) return state.SkipWithError(problems.c_str());
  reportPair(state, ours, baseline.samples);
  state.counters["descriptions"] = static_cast<double>(lists->descriptions.size());
}

}  // namespace
}  // namespace lq::bench

int main(int argc, char** argv) {
  using namespace lq::bench;
  prepareProcess();
  for (const BenchStore& store : availableStores()) {
    const int usual = store.scale >= 100 ? 25 : store.scale >= 10 ? 80 : 300;
    registerOnStore("open_form", store, iterations(usual), openForm);
    registerOnStore("open_form_again", store, iterations(usual), openFormAgain);
    registerOnStore("open_form_after_write", store, iterations(usual), openFormAfterOtherWrite);
  }
  // A person with years of history: 200,000 distinct descriptions in use.
  if (auto many = storeWithManyDescriptions(listLength(200000))) {
    registerOnStore("open_form", *many, iterations(10), openForm);
    registerOnStore("open_form_again", *many, iterations(10), openFormAgain);
  }
  return runBenchmarks(argc, argv);
}
