// Opening the form: "New Transaction…" on the collapsed widget (store reload,
// accounts restored, account pop-ups, the expense layout with its four lists),
// against the same five queries on a fresh raw connection and a bare ICU sort;
// on the generated stores and on one with 200,000 distinct descriptions.
#include <benchmark/benchmark.h>

#include <iostream>

#include "bench/BenchSupport.h"
#include "bench/ListBaseline.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace lq::bench {
namespace {

const std::vector<std::string>* itemsOf(ExtensionHost& host, std::string_view name) {
  auto* box = dynamic_cast<ComboBox*>(host.window().viewWithIdentifier(name));
  return box ? &box->objectValues() : nullptr;
}

// The widget must show what the baseline read, or the two do different work.
std::string differences(ExtensionHost& host, const FormLists& lists) {
  const std::pair<const char*, const std::vector<std::string>*> expected[] = {
      {"descriptionComboBox", &lists.descriptions},
      {"categoryComboBox", &lists.categories},
      {"payeeComboBox", &lists.payees},
      {"tagComboBox", &lists.tags}};
  std::string problems;
  for (const auto& [name, names] : expected) {
    const auto* items = itemsOf(host, name);
    if (!items || *items != *names)
      problems += std::string(name) + " holds " + std::to_string(items ? items->size() : 0) +
                  " entries, the baseline " + std::to_string(names->size()) + "; ";
  }
  return problems;
}

void openForm(benchmark::State& state, const BenchStore& store) {
  auto collator = makeListCollator();
  WidgetSession session(store, store.file());
  if (!collator || !session.started()) return state.SkipWithError(("cannot start: " + session.error()).c_str());
  ExtensionHost& host = session.host();

  auto lists = readFormListsRaw(store.file(), *collator);
  if (!lists) return state.SkipWithError("the baseline cannot read the store");
  if (!host.click("addNewTransactionButton").ok()) return state.SkipWithError("cannot open the form");
  if (auto problems = differences(host, *lists); !problems.empty()) return state.SkipWithError(problems.c_str());
  host.click("cancelButton");

  std::vector<double> ours, baseline;
  bool oursFirst = true;
  auto runBaseline = [&] {
    auto start = Clock::now();
    auto raw = readFormListsRaw(store.file(), *collator);
    baseline.push_back(millisecondsSince(start));
    benchmark::DoNotOptimize(raw);
    return raw.has_value();
  };
  for (auto _ : state) {
    // Alternating which side goes first keeps either from inheriting the other's warm caches.
    if (!oursFirst && !runBaseline()) return state.SkipWithError("the baseline failed");
    auto start = Clock::now();
    Outcome opened = host.click("addNewTransactionButton");
    double elapsed = millisecondsSince(start);
    ours.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000);
    host.click("cancelButton");
    if (!opened.ok()) return state.SkipWithError("an opening failed");
    if (oursFirst && !runBaseline()) return state.SkipWithError("the baseline failed");
    oursFirst = !oursFirst;
  }
  reportPair(state, ours, baseline);
  state.counters["descriptions"] = static_cast<double>(lists->descriptions.size());
  state.counters["payees"] = static_cast<double>(lists->payees.size());
}

}  // namespace
}  // namespace lq::bench

int main(int argc, char** argv) {
  using namespace lq::bench;
  prepareProcess();
  for (const BenchStore& store : availableStores()) {
    const int usual = store.scale >= 100 ? 25 : store.scale >= 10 ? 80 : 300;
    registerOnStore("open_form", store, iterations(usual), openForm);
  }
  // A person with years of history: 200,000 distinct descriptions in use.
  if (auto many = storeWithManyDescriptions(listLength(200000)))
    registerOnStore("open_form", *many, iterations(10), openForm);
  return runBenchmarks(argc, argv);
}
