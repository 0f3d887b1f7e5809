// A keystroke in a suggestion box holding a long list (the text change, the
// inline completion and the candidate refresh), against a bare ICU prefix
// scan of the same list for the same text.
#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <algorithm>

#include "bench/BenchSupport.h"
#include "bench/ListBaseline.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace lq::bench {
namespace {

// Every description name in the store, as a combo box would hold it (sorted).
std::vector<std::string> allDescriptions(const BenchStore& store, const icu::Collator& collator) {
  std::vector<std::string> names;
  RawConnection connection(store.file());
  Statement select(connection.db(), "SELECT name FROM Transaction_description WHERE name <> ''");
  if (!select.ok()) return names;
  while (sqlite3_step(select.get()) == SQLITE_ROW) names.push_back(columnText(select.get(), 0));
  collationSort(collator, names);
  return names;
}

// The entries whose first units equal the typed text ignoring case: the least
// a "begins with" over the list can cost with ICU.
std::vector<std::string> prefixScan(const std::vector<std::string>& entries, std::u16string_view typed) {
  std::vector<std::string> passing;
  UChar head[64];
  const auto wanted = static_cast<int32_t>(std::min<std::size_t>(typed.size(), std::size(head)));
  for (const std::string& entry : entries) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    u_strFromUTF8(head, wanted, &length, entry.data(), static_cast<int32_t>(entry.size()), &status);
    if (length < wanted) continue;
    status = U_ZERO_ERROR;
    if (u_strCaseCompare(head, wanted, reinterpret_cast<const UChar*>(typed.data()), wanted, U_FOLD_CASE_DEFAULT,
                         &status) == 0)
      passing.push_back(entry);
  }
  return passing;
}

// What a person types: the first letters of entries spread over the list, and a
// text that matches nothing (the longest scans).
std::vector<std::string> wordsToType(const std::vector<std::string>& entries) {
  std::vector<std::string> words;
  for (std::size_t i = 7; i < entries.size(); i += entries.size() / 24 + 1) {
    std::string word;
    for (char c : entries[i]) {
      if (static_cast<unsigned char>(c) >= 0x80) break;
      word.push_back(c);
      if (word.size() == 4) break;
    }
    if (!word.empty()) words.push_back(word);
  }
  words.emplace_back("Qxzv");
  return words;
}

void keystroke(benchmark::State& state, const BenchStore& store) {
  auto collator = makeListCollator();
  WidgetSession session(store, store.file());
  if (!collator || !session.started()) return state.SkipWithError(("cannot start: " + session.error()).c_str());
  ExtensionHost& host = session.host();
  if (!host.click("addNewTransactionButton").ok()) return state.SkipWithError("cannot open the form");

  const std::vector<std::string> entries = allDescriptions(store, *collator);
  auto* box = dynamic_cast<ComboBox*>(host.window().viewWithIdentifier("descriptionComboBox"));
  if (!box || entries.empty()) return state.SkipWithError("no description box or no descriptions");
  box->removeAllItems();
  box->addItemsWithObjectValues(entries);
  const std::vector<std::string> words = wordsToType(entries);

  std::vector<double> ours, baseline;
  std::size_t word = 0, letter = 0;
  for (auto _ : state) {
    if (letter == 0 && !host.focus("descriptionComboBox").ok())  // selects the old text: typing replaces it
      return state.SkipWithError("cannot focus the description");
    const std::string& text = words[word];
    auto start = Clock::now();
    Outcome typed = host.type(text.substr(letter, 1));
    double elapsed = millisecondsSince(start);
    ours.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000);
    if (!typed.ok()) return state.SkipWithError(typed.error.c_str());

    std::u16string typedSoFar(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(letter) + 1);
    start = Clock::now();
    auto passing = prefixScan(entries, typedSoFar);
    baseline.push_back(millisecondsSince(start));
    benchmark::DoNotOptimize(passing);

    if (++letter == text.size()) {
      letter = 0;
      word = (word + 1) % words.size();
      host.focus("payeeComboBox");
    }
  }
  reportPair(state, ours, baseline, true);
  state.counters["entries"] = static_cast<double>(entries.size());
}

}  // namespace
}  // namespace lq::bench

int main(int argc, char** argv) {
  using namespace lq::bench;
  prepareProcess();
  auto stores = availableStores();
  // The largest store: its 50,000 descriptions at N = 100.
  if (!stores.empty()) {
    const BenchStore store =
        *std::max_element(stores.begin(), stores.end(), [](const auto& a, const auto& b) { return a.scale < b.scale; });
    registerOnStore("keystroke", store, iterations(400), keystroke);
  }
  return runBenchmarks(argc, argv);
}
