// Implements the name comparisons with ICU: canonical case-insensitive
// comparison, search folding, and secondary-strength collation keys.
#include "platform/text/StringMatching.h"

#include "platform/text/Utf16.h"

#include <unicode/coleitr.h>
#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/tblcoll.h>
#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>
#include <unicode/unorm2.h>
#include <unicode/usetiter.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <climits>
#include <iterator>
#include <memory>
#include <numeric>
#include <optional>

namespace lq {

namespace {

icu::UnicodeString alias(std::u16string_view text) {
  return icu::UnicodeString(false, text.data(), static_cast<int32_t>(std::min<std::size_t>(text.size(), INT32_MAX)));
}

std::u16string toStd(const icu::UnicodeString& text) {
  return std::u16string(text.getBuffer(), static_cast<std::size_t>(text.length()));
}

// The ranks of the ASCII characters in a collator's order, for sorting lists
// that are all ASCII without ICU. The order of two ASCII texts is then the
// order of their rank sequences, provided that: no contraction is made of
// ASCII characters alone, no ASCII character expands to several collation
// elements, punctuation is not "shifted" and there is no numeric or case
// level, and characters of different ranks differ in their primary weights
// (so a secondary difference can never be outweighed by a later primary
// one). When any of this does not hold the ranks are not usable. Rank 0 is a
// character the collator ignores entirely.
struct AsciiRanks {
  bool usable = false;
  std::array<std::uint8_t, 128> rank{};
};

AsciiRanks asciiRanksOf(const icu::Collator& collator) {
  AsciiRanks ranks;
  const auto* rules = dynamic_cast<const icu::RuleBasedCollator*>(&collator);
  UErrorCode status = U_ZERO_ERROR;
  if (rules == nullptr || collator.getAttribute(UCOL_ALTERNATE_HANDLING, status) != UCOL_NON_IGNORABLE ||
      collator.getAttribute(UCOL_NUMERIC_COLLATION, status) != UCOL_OFF ||
      collator.getAttribute(UCOL_CASE_LEVEL, status) != UCOL_OFF ||
      collator.getAttribute(UCOL_STRENGTH, status) != UCOL_SECONDARY || U_FAILURE(status))
    return ranks;
  // The root order has neither ASCII contractions nor ASCII expansions (a
  // test holds it to that); a locale can add them only by tailoring.
  std::unique_ptr<icu::UnicodeSet> tailored(collator.getTailoredSet(status));
  if (U_FAILURE(status) || !tailored) return ranks;
  for (icu::UnicodeSetIterator it(*tailored); it.next();) {
    const icu::UnicodeString text = it.isString() ? it.getString() : icu::UnicodeString(it.getCodepoint());
    bool allAscii = true;
    for (int32_t i = 0; i < text.length(); ++i) allAscii = allAscii && text.charAt(i) < 0x80;
    if (!allAscii) continue;
    if (text.length() > 1) return ranks;  // a contraction ("ch", "aa")
    std::unique_ptr<icu::CollationElementIterator> elements(rules->createCollationElementIterator(text));
    int count = 0;
    for (int32_t element; elements && (element = elements->next(status)) != icu::CollationElementIterator::NULLORDER;)
      count += element != 0 && (static_cast<std::uint32_t>(element) & 0xC0) != 0xC0;  // not a continuation
    if (!elements || U_FAILURE(status) || count > 1) return ranks;                    // an expansion
  }

  std::array<char16_t, 128> characters;
  std::iota(characters.begin(), characters.end(), char16_t{0});
  auto compare = [](const icu::Collator& by, char16_t a, char16_t b) {
    UErrorCode error = U_ZERO_ERROR;
    return by.compare(&a, 1, &b, 1, error);
  };
  std::stable_sort(characters.begin(), characters.end(),
                   [&](char16_t a, char16_t b) { return compare(collator, a, b) == UCOL_LESS; });
  std::unique_ptr<icu::Collator> primary(collator.clone());
  if (!primary) return ranks;
  primary->setStrength(icu::Collator::PRIMARY);
  std::uint8_t last = 0;
  for (std::size_t i = 0; i < characters.size(); ++i) {
    const char16_t c = characters[i];
    const char16_t nothing = 0;
    UErrorCode error = U_ZERO_ERROR;
    if (collator.compare(&c, 1, &nothing, 0, error) == UCOL_EQUAL) continue;  // ignored entirely: rank 0
    if (last != 0) {
      const char16_t previous = characters[i - 1];
      if (compare(collator, previous, c) != UCOL_EQUAL) {
        if (compare(*primary, previous, c) == UCOL_EQUAL) return ranks;
        ++last;
      }
    } else {
      last = 1;
    }
    ranks.rank[c] = last;
  }
  ranks.usable = true;
  return ranks;
}

// One collator per thread, rebuilt when the current locale changes; ICU
// collators must not be shared between threads that use them at once.
struct CollatorCache {
  std::string localeName;
  std::unique_ptr<icu::Collator> collator;
  std::optional<AsciiRanks> asciiRanks;  // made when a list is first sorted
};

CollatorCache& currentCollatorCache() {
  thread_local CollatorCache cache;
  const icu::Locale& locale = icu::Locale::getDefault();
  if (cache.collator && cache.localeName == locale.getName()) return cache;
  UErrorCode status = U_ZERO_ERROR;
  // The C and POSIX locales (ICU's en_US_POSIX) collate by code point, which
  // puts every capital before every small letter: people there get the root order.
  const bool posix = std::string_view(locale.getVariant()) == "POSIX" ||
                     std::string_view(locale.getLanguage()) == "c" || std::string_view(locale.getName()) == "C";
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(posix ? icu::Locale::getRoot() : locale, status));
  if (U_FAILURE(status) || !collator) {
    status = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) collator.reset();
  }
  if (collator) collator->setStrength(icu::Collator::SECONDARY);
  cache.localeName = locale.getName();
  cache.collator = std::move(collator);
  cache.asciiRanks.reset();
  return cache;
}

const icu::Collator* currentCollator() { return currentCollatorCache().collator.get(); }

void appendSortKey(const icu::Collator& collator, std::string_view utf8, std::string& keys) {
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(std::min<std::size_t>(utf8.size(), INT32_MAX))));
  uint8_t buffer[256];
  int32_t length = collator.getSortKey(text, buffer, sizeof buffer);
  if (length <= static_cast<int32_t>(sizeof buffer)) {
    keys.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    return;
  }
  const std::size_t start = keys.size();
  keys.resize(start + static_cast<std::size_t>(length));
  collator.getSortKey(text, reinterpret_cast<uint8_t*>(keys.data() + start), length);
}

// ASCII needs no ICU: its full case folding is the ASCII lower case, and
// decomposition and mark removal leave it as it is.
bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isAscii(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// True when the ASCII text, lower-cased, begins with the lower-case ASCII prefix.
bool asciiBeginsWithLower(std::string_view text, std::string_view lowerPrefix) {
  if (text.size() < lowerPrefix.size()) return false;
  for (std::size_t i = 0; i < lowerPrefix.size(); ++i)
    if (asciiLower(text[i]) != lowerPrefix[i]) return false;
  return true;
}

// True when the ASCII text, lower-cased, begins with the UTF-16 prefix.
bool asciiLowerBeginsWith(std::string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (static_cast<char16_t>(static_cast<unsigned char>(asciiLower(text[i]))) != prefix[i]) return false;
  return true;
}

// How many leading UTF-16 units of a folded form are kept side by side with
// the others: four fit one 64-bit word.
constexpr std::size_t HeadUnits = 4;

std::uint64_t packedHead(std::u16string_view form) {
  std::uint64_t head = 0;
  for (std::size_t i = 0; i < std::min(form.size(), HeadUnits); ++i) head |= std::uint64_t{form[i]} << (16 * i);
  return head;
}

// A prefix's first units, compared with the kept heads: a form can begin with
// the prefix only when its head holds as many of them and they agree.
struct HeadProbe {
  explicit HeadProbe(std::u16string_view prefix)
      : head(packedHead(prefix)),
        mask(prefix.size() >= HeadUnits ? ~std::uint64_t{0} : (std::uint64_t{1} << (16 * prefix.size())) - 1),
        length(static_cast<std::uint8_t>(std::min(prefix.size(), HeadUnits))) {}
  template <class Heads>
  bool admits(const Heads& heads, std::size_t index) const {
    return heads.lengths[index] >= length && (heads.units[index] & mask) == head;
  }
  std::uint64_t head, mask;
  std::uint8_t length;
};

std::strong_ordering ordering(int value) {
  if (value < 0) return std::strong_ordering::less;
  if (value > 0) return std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

}  // namespace

// Case-insensitive equality

std::strong_ordering compareIgnoringCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() > INT32_MAX || b.size() > INT32_MAX) return a <=> b;
  UErrorCode status = U_ZERO_ERROR;
  int32_t result = unorm_compare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()),
                                 U_COMPARE_IGNORE_CASE | U_FOLD_CASE_DEFAULT, &status);
  if (U_FAILURE(status)) return a <=> b;
  return ordering(result);
}

bool equalsIgnoringCase(std::u16string_view a, std::u16string_view b) { return std::is_eq(compareIgnoringCase(a, b)); }

bool equalsIgnoringCase(std::string_view a, std::string_view b) { return equalsIgnoringCase(toUtf16(a), toUtf16(b)); }

std::u16string caseFoldedCanonical(std::u16string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return std::u16string(text);
  icu::UnicodeString folded = nfd->normalize(alias(text), status);
  folded.foldCase(U_FOLD_CASE_DEFAULT);
  icu::UnicodeString canonical = nfd->normalize(folded, status);
  if (U_FAILURE(status)) return std::u16string(text);
  return toStd(canonical);
}

std::u16string_view stableCanonicalPrefix(std::u16string_view canonical) {
  // Marks are reordered only among themselves, never across a starter.
  std::size_t end = canonical.size();
  while (end > 0) {
    std::size_t start = end - 1;
    if (U16_IS_TRAIL(canonical[start]) && start > 0 && U16_IS_LEAD(canonical[start - 1])) --start;
    UChar32 c = alias(canonical).char32At(static_cast<int32_t>(start));
    if (u_getCombiningClass(c) == 0) break;
    end = start;
  }
  return canonical.substr(0, end);
}

// Case- and diacritic-insensitive prefix

std::u16string foldedForSearch(std::u16string_view text) {
  icu::UnicodeString folded = alias(text);
  folded.foldCase(U_FOLD_CASE_DEFAULT);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return toStd(folded);
  icu::UnicodeString decomposed = nfd->normalize(folded, status);
  if (U_FAILURE(status)) return toStd(folded);
  std::u16string out;
  out.reserve(static_cast<std::size_t>(decomposed.length()));
  for (int32_t i = 0; i < decomposed.length();) {
    UChar32 c = decomposed.char32At(i);
    int32_t next = decomposed.moveIndex32(i, 1);
    if (u_charType(c) != U_NON_SPACING_MARK) out.append(decomposed.getBuffer() + i, static_cast<std::size_t>(next - i));
    i = next;
  }
  return out;
}

bool beginsWithIgnoringCaseAndDiacritics(std::string_view text, std::string_view prefix) {
  return foldedForSearch(toUtf16(text)).starts_with(foldedForSearch(toUtf16(prefix)));
}

std::vector<std::uint32_t> positionsBeginningWith(const std::vector<std::string>& entries, std::string_view prefix) {
  const std::u16string foldedPrefix = foldedForSearch(toUtf16(prefix));
  // An ASCII entry folds to ASCII, so it can only begin with a folded prefix
  // that is ASCII too ("ß" folds to "ss", the Kelvin sign to "k").
  const bool asciiPrefix = isAscii(std::u16string_view(foldedPrefix));
  const std::string lowerPrefix = asciiPrefix ? std::string(foldedPrefix.begin(), foldedPrefix.end()) : std::string();
  std::vector<std::uint32_t> passing;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    bool begins = isAscii(entry) ? asciiPrefix && asciiBeginsWithLower(entry, lowerPrefix)
                                 : foldedForSearch(toUtf16(entry)).starts_with(foldedPrefix);
    if (begins) passing.push_back(static_cast<std::uint32_t>(i));
  }
  return passing;
}

std::vector<std::string> entriesBeginningWith(const std::vector<std::string>& entries, std::string_view prefix) {
  std::vector<std::string> passing;
  for (std::uint32_t position : positionsBeginningWith(entries, prefix)) passing.push_back(entries[position]);
  return passing;
}

void FoldedEntries::Heads::resize(std::size_t size) {
  units.resize(size);
  lengths.resize(size);
}

void FoldedEntries::Heads::push(std::u16string_view form) {
  units.push_back(packedHead(form));
  lengths.push_back(static_cast<std::uint8_t>(std::min(form.size(), HeadUnits)));
}

void FoldedEntries::Heads::reserve(std::size_t size) {
  units.reserve(size);
  lengths.reserve(size);
}

void FoldedEntries::update(const std::vector<std::string>& entries, std::size_t kept) {
  kept = std::min({kept, form_.size(), entries.size()});
  form_.resize(kept);
  const std::size_t keptForms = static_cast<std::size_t>(
      std::count_if(form_.begin(), form_.end(), [](std::uint32_t form) { return form != Ascii; }));
  folded_.resize(keptForms);
  canonical_.resize(keptForms);
  foldedHeads_.resize(kept);
  canonicalHeads_.resize(kept);
  form_.reserve(entries.size());
  foldedHeads_.reserve(entries.size());
  canonicalHeads_.reserve(entries.size());
  for (std::size_t i = kept; i < entries.size(); ++i) {
    if (isAscii(entries[i])) {
      // Both folded forms of ASCII are its lower case.
      std::uint64_t head = 0;
      const std::size_t length = std::min(entries[i].size(), HeadUnits);
      for (std::size_t k = 0; k < length; ++k)
        head |= std::uint64_t{static_cast<unsigned char>(asciiLower(entries[i][k]))} << (16 * k);
      for (Heads* heads : {&foldedHeads_, &canonicalHeads_}) {
        heads->units.push_back(head);
        heads->lengths.push_back(static_cast<std::uint8_t>(length));
      }
      form_.push_back(Ascii);
      continue;
    }
    const std::u16string utf16 = toUtf16(entries[i]);
    form_.push_back(static_cast<std::uint32_t>(folded_.size()));
    folded_.push_back(foldedForSearch(utf16));
    canonical_.push_back(caseFoldedCanonical(utf16));
    foldedHeads_.push(folded_.back());
    canonicalHeads_.push(canonical_.back());
  }
}

bool FoldedEntries::mayBeginWith(std::size_t index, std::string_view entry, std::u16string_view stable) const {
  if (index >= form_.size()) return true;
  if (form_[index] != Ascii) return canonical_[form_[index]].starts_with(stable);
  // An ASCII entry's folded canonical form is its ASCII lower case.
  return asciiLowerBeginsWith(entry, stable);
}

std::size_t FoldedEntries::nextThatMayBeginWith(const std::vector<std::string>& entries, std::size_t from,
                                                std::u16string_view stable) const {
  if (entries.size() != form_.size()) return std::min(from, entries.size());
  const HeadProbe probe(stable);
  for (std::size_t i = from; i < entries.size(); ++i) {
    if (!probe.admits(canonicalHeads_, i)) continue;
    if (stable.size() <= HeadUnits || mayBeginWith(i, entries[i], stable)) return i;
  }
  return entries.size();
}

std::vector<std::uint32_t> FoldedEntries::positionsBeginningWith(const std::vector<std::string>& entries,
                                                                 std::string_view prefix) const {
  if (entries.size() != form_.size()) return lq::positionsBeginningWith(entries, prefix);
  const std::u16string foldedPrefix = foldedForSearch(toUtf16(prefix));
  const HeadProbe probe(foldedPrefix);
  std::vector<std::uint32_t> passing;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!probe.admits(foldedHeads_, i)) continue;
    // The heads decide alone when the prefix fits in them.
    if (foldedPrefix.size() > HeadUnits && !(form_[i] == Ascii ? asciiLowerBeginsWith(entries[i], foldedPrefix)
                                                               : folded_[form_[i]].starts_with(foldedPrefix)))
      continue;
    passing.push_back(static_cast<std::uint32_t>(i));
  }
  return passing;
}

std::vector<std::string> FoldedEntries::entriesBeginningWith(const std::vector<std::string>& entries,
                                                             std::string_view prefix) const {
  std::vector<std::string> passing;
  for (std::uint32_t position : positionsBeginningWith(entries, prefix)) passing.push_back(entries[position]);
  return passing;
}

// Localized order

std::strong_ordering localizedCaseInsensitiveCompare(std::string_view a, std::string_view b) {
  if (const icu::Collator* collator = currentCollator()) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result = collator->compareUTF8(
        icu::StringPiece(a.data(), static_cast<int32_t>(std::min<std::size_t>(a.size(), INT32_MAX))),
        icu::StringPiece(b.data(), static_cast<int32_t>(std::min<std::size_t>(b.size(), INT32_MAX))), status);
    if (U_SUCCESS(status) && result != UCOL_EQUAL) return ordering(result);
  }
  // UTF-8 byte order is code point order.
  return a <=> b;
}

namespace {

// Sorts by collation key, equal keys by code points (UTF-8 bytes). The keys
// lie side by side in `buffer`, the i-th ending at ends[i]. The names are put
// in their places within the list itself: a long list never stands beside a
// sorted copy of itself.
void sortByKeys(std::vector<std::string>& names, std::string_view buffer, const std::vector<std::size_t>& ends) {
  auto key = [&](std::size_t i) {
    const std::size_t start = i == 0 ? 0 : ends[i - 1];
    return buffer.substr(start, ends[i] - start);
  };
  std::vector<std::size_t> order(names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
    if (int c = key(x).compare(key(y)); c != 0) return c < 0;
    return names[x] < names[y];
  });
  // order[k] is the name that goes to place k: each cycle of that permutation
  // is walked once, holding one name aside.
  std::vector<bool> placed(names.size());
  for (std::size_t start = 0; start < names.size(); ++start) {
    if (placed[start]) continue;
    std::string held = std::move(names[start]);
    for (std::size_t to = start;;) {
      placed[to] = true;
      const std::size_t from = order[to];
      if (from == start) {
        names[to] = std::move(held);
        break;
      }
      names[to] = std::move(names[from]);
      to = from;
    }
  }
}

}  // namespace

void sortLocalizedCaseInsensitive(std::vector<std::string>& names) {
  CollatorCache& cache = currentCollatorCache();
  const icu::Collator* collator = cache.collator.get();
  if (!collator) {
    std::stable_sort(names.begin(), names.end());
    return;
  }
  if (!cache.asciiRanks) cache.asciiRanks = asciiRanksOf(*collator);
  // The keys of a list side by side in one buffer, not one allocation each.
  std::string buffer;
  std::vector<std::size_t> ends;
  auto byIcu = [&](std::vector<std::string>& list) {
    buffer.clear();
    ends.clear();
    ends.reserve(list.size());
    for (const std::string& name : list) {
      appendSortKey(*collator, name, buffer);
      ends.push_back(buffer.size());
    }
    sortByKeys(list, buffer, ends);
  };
  if (!cache.asciiRanks->usable) return byIcu(names);

  // The ASCII names are ranked without ICU, the others keyed by ICU, and the
  // two sorted parts merged by ICU's comparison, which both orders agree with.
  auto byRanks = [&](std::vector<std::string>& list) {
    ends.reserve(list.size());
    for (const std::string& name : list) {
      for (char c : name)
        if (std::uint8_t rank = cache.asciiRanks->rank[static_cast<unsigned char>(c)])
          buffer.push_back(static_cast<char>(rank));
      ends.push_back(buffer.size());
    }
    sortByKeys(list, buffer, ends);
  };
  const auto asciiCount = static_cast<std::size_t>(
      std::count_if(names.begin(), names.end(), [](const std::string& name) { return isAscii(name); }));
  if (asciiCount == names.size()) return byRanks(names);
  std::vector<std::string> ascii, other;
  ascii.reserve(asciiCount);
  other.reserve(names.size() - asciiCount);
  for (std::string& name : names) (isAscii(name) ? ascii : other).push_back(std::move(name));
  names = std::vector<std::string>();  // its room goes before the sorts need theirs
  byRanks(ascii);
  byIcu(other);
  buffer = std::string();
  ends = std::vector<std::size_t>();
  names.reserve(ascii.size() + other.size());
  std::merge(
      std::make_move_iterator(ascii.begin()), std::make_move_iterator(ascii.end()),
      std::make_move_iterator(other.begin()), std::make_move_iterator(other.end()), std::back_inserter(names),
      [](const std::string& a, const std::string& b) { return std::is_lt(localizedCaseInsensitiveCompare(a, b)); });
}

// Composition

std::string stringWithFormat(std::string_view format, std::initializer_list<std::string_view> arguments) {
  std::string out;
  auto next = arguments.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == '@') {
        if (next != arguments.end()) out.append(*next++);
        ++i;
        continue;
      }
      if (format[i + 1] == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
    }
    out.push_back(format[i]);
  }
  return out;
}

std::string childAndParentName(std::string_view child, std::string_view parent) {
  return stringWithFormat(ChildAndParentNameFormat, {child, parent});
}

// [SECTION] Names

bool isBlankName(std::string_view utf8) {
  const auto length = static_cast<std::int32_t>(utf8.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(utf8.data(), i, length, c);
    if (c < 0 || !u_isUWhiteSpace(c)) return false;
  }
  return true;
}

}  // namespace lq
