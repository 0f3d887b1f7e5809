// A keystroke in a suggestion box holding a long list (the text change, the
// inline completion and the candidate refresh), against a bare ICU prefix
// scan of the same list for the same text. Three lists: every description of
// the largest store (ASCII), and 200,000 made-up German and Greek names, whose
// entries and typed words are not ASCII.
#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <algorithm>

#include "bench/BenchSupport.h"
#include "bench/ListBaseline.h"
#include "platform/text/Utf16.h"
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

// The text split into characters (code points), as a person types it.
std::vector<std::string> characters(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = 1;
    while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) ++length;
    out.push_back(text.substr(i, length));
    i += length;
  }
  return out;
}

// What a person types: the first letters of entries spread over the list, and a
// text that matches nothing (the longest scans).
std::vector<std::vector<std::string>> wordsToType(const std::vector<std::string>& entries, const std::string& none) {
  std::vector<std::vector<std::string>> words;
  for (std::size_t i = 7; i < entries.size(); i += entries.size() / 24 + 1) {
    auto letters = characters(entries[i]);
    if (letters.size() > 4) letters.resize(4);
    if (!letters.empty()) words.push_back(letters);
  }
  words.push_back(characters(none));
  return words;
}

// 200,000 names (2,000 in a smoke run) from syllables of a language, the same
// at every run: two or three capitalised words, as descriptions and payees are
// written.
std::vector<std::string> madeUpNames(const std::vector<std::string>& syllables,
                                     const std::vector<std::string>& capitals, const icu::Collator& collator) {
  std::vector<std::string> names;
  std::uint32_t seed = 12345;
  auto next = [&](std::size_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::size_t>(seed >> 8) % bound;
  };
  for (std::size_t i = 0, count = listLength(200000); i < count; ++i) {
    std::string name;
    const std::size_t wordsInName = 2 + next(2);
    for (std::size_t w = 0; w < wordsInName; ++w) {
      if (w) name += ' ';
      name += capitals[next(capitals.size())];
      for (std::size_t k = 1 + next(3); k > 0; --k) name += syllables[next(syllables.size())];
    }
    names.push_back(std::move(name));
  }
  collationSort(collator, names);
  return names;
}

std::vector<std::string> germanNames(const icu::Collator& collator) {
  return madeUpNames(
      {"ber", "stra\u00DFe", "m\u00FC", "hl",     "b\u00E4", "cke", "rei",     "gr\u00FC", "n",   "k\u00F6",
       "ch",  "ei",          "fl",      "\u00F6", "sch",     "au",  "h\u00E4", "us",       "ger", "t"},
      {"\u00C4", "\u00D6", "\u00DC", "B", "M", "Sch", "Gr", "St", "K", "W"}, collator);
}

std::vector<std::string> greekNames(const icu::Collator& collator) {
  return madeUpNames(
      {"\u03BB\u03B1", "\u03BA\u03BF", "\u03C0\u03B5", "\u03C1\u03AF", "\u03BD\u03B7", "\u03C3\u03C4\u03BF",
       "\u03BC\u03AC", "\u03B8\u03B5", "\u03C7\u03C1", "\u03CE", "\u03C1\u03BF\u03C2", "\u03B3\u03B9"},
      {"\u0391", "\u0386", "\u0392", "\u0394", "\u0395", "\u0388", "\u039A", "\u039B", "\u039C", "\u03A0", "\u03A3",
       "\u03A9", "\u038F"},
      collator);
}

void keystrokeIn(benchmark::State& state, const BenchStore& store, const std::vector<std::string>& entries,
                 const std::string& none) {
  WidgetSession session(store, store.file());
  if (!session.started()) return state.SkipWithError(("cannot start: " + session.error()).c_str());
  ExtensionHost& host = session.host();
  if (!host.click("addNewTransactionButton").ok()) return state.SkipWithError("cannot open the form");

  auto* box = dynamic_cast<ComboBox*>(host.window().viewWithIdentifier("descriptionComboBox"));
  if (!box || entries.empty()) return state.SkipWithError("no description box or no descriptions");
  box->removeAllItems();
  box->addItemsWithObjectValues(entries);
  const auto words = wordsToType(entries, none);

  std::vector<double> ours, baseline;
  std::size_t word = 0, letter = 0;
  for (auto _ : state) {
    if (letter == 0 && !host.focus("descriptionComboBox").ok())  // selects the old text: typing replaces it
      return state.SkipWithError("cannot focus the description");
    const auto& text = words[word];
    auto start = Clock::now();
    Outcome typed = host.type(text[letter]);
    double elapsed = millisecondsSince(start);
    ours.push_back(elapsed);
    state.SetIterationTime(elapsed / 1000);
    if (!typed.ok()) return state.SkipWithError(typed.error.c_str());

    std::string typedSoFar;
    for (std::size_t i = 0; i <= letter; ++i) typedSoFar += text[i];
    const std::u16string typedUnits = toUtf16(typedSoFar);
    start = Clock::now();
    auto passing = prefixScan(entries, typedUnits);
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

void keystroke(benchmark::State& state, const BenchStore& store) {
  auto collator = makeListCollator();
  if (!collator) return state.SkipWithError("no collator");
  keystrokeIn(state, store, allDescriptions(store, *collator), "Qxzv");
}

void keystrokeGerman(benchmark::State& state, const BenchStore& store) {
  auto collator = makeListCollator();
  if (!collator) return state.SkipWithError("no collator");
  keystrokeIn(state, store, germanNames(*collator), "\u00DCxq\u00DF");
}

void keystrokeGreek(benchmark::State& state, const BenchStore& store) {
  auto collator = makeListCollator();
  if (!collator) return state.SkipWithError("no collator");
  keystrokeIn(state, store, greekNames(*collator), "\u03A9\u03C8\u03BE\u03B6");
}

}  // namespace
}  // namespace lq::bench

int main(int argc, char** argv) {
  using namespace lq::bench;
  // The largest store: its 50,000 descriptions at N = 100.
  return runOnLargestStore(argc, argv,
                           {{"keystroke", 400, keystroke},
                            {"keystroke_german", 400, keystrokeGerman},
                            {"keystroke_greek", 400, keystrokeGreek}});
}
