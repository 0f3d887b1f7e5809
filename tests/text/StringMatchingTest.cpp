// Case-insensitive equality, the suggestion filter, the localized order and
// the sub-category composition.
#include "platform/text/StringMatching.h"
#include "platform/text/Utf16.h"
#include "tests/text/LocaleGuard.h"

#include <gtest/gtest.h>
#include <unicode/coll.h>
#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include <algorithm>
#include <memory>
#include <random>

namespace lq {
namespace {

using test::LocaleGuard;

TEST(StringMatching, EqualityIgnoresCaseOnly) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool equal;
  };
  const Case cases[] = {
      {u"Groceries", u"GROCERIES", true},
      {u"gro", u"GRO", true},
      {u"grocery", u"Groceri", false},
      {u"Caf\u00E9", u"CAF\u00C9", true},
      {u"Caf\u00E9", u"Cafe", false},  // accents count
      // Composed and decomposed forms are the same text.
      {u"Caf\u00E9", u"cafe\u0301", true},
      {u"\u00C9", u"e\u0301", true},
      {u"Stra\u00DFe", u"STRASSE", true},
      {u"\u03A3\u039F\u03A6", u"\u03C3\u03BF\u03C6", true},
      {u"", u"", true},
      {u"a", u"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equalsIgnoringCase(std::u16string_view(c.a), std::u16string_view(c.b)), c.equal)
        << toUtf8(c.a) << " / " << toUtf8(c.b);
  }
  // A cut through a surrogate pair is compared, not rejected.
  EXPECT_FALSE(equalsIgnoringCase(std::u16string_view(u"\U0001F600").substr(0, 1), std::u16string_view(u"a")));
  EXPECT_TRUE(equalsIgnoringCase(std::string_view("Gas"), std::string_view("gAS")));
}

TEST(StringMatching, BeginsWithIgnoresCaseAndDiacritics) {
  struct Case {
    const char* text;
    const char* prefix;
    bool begins;
  };
  const Case cases[] = {
      {"Groceries", "gr", true},
      {"GRILL", "gr", true},
      {"Gas", "gr", false},
      {"Caf\u00E9", "cafe", true},
      {"Cafe\u0301 Noir", "CAF\u00C9 n", true},
      {"cafe", "CAF\u00C9", true},
      {"Stra\u00DFe", "strass", true},
      {"\u00D8re", "o", false},  // not decomposable: a letter of its own
      {"Groceries", "", true},
      {"", "", true},
      {"x", "xy", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(beginsWithIgnoringCaseAndDiacritics(c.text, c.prefix), c.begins) << c.text << " / " << c.prefix;
  }
  EXPECT_EQ(entriesBeginningWith({"Gas", "Groceries", "GRILL"}, "gr"),
            (std::vector<std::string>{"Groceries", "GRILL"}));
  EXPECT_EQ(entriesBeginningWith({"Caf\u00E9", "Cab"}, "cafe"), (std::vector<std::string>{"Caf\u00E9"}));
  EXPECT_TRUE(entriesBeginningWith({}, "a").empty());
}

// The filter answers ASCII entries without ICU; its answers must be those of
// folding every entry, for lists that mix ASCII and other text.
TEST(StringMatching, FilterOfMixedListsEqualsFoldingEveryEntry) {
  const std::vector<std::string> entries = {
      "Gas",
      "GROCERIES",
      "gr",
      "",
      "Strasse",
      "STRASSE",
      "Stra\u00DFe",
      "ss",
      "s",
      "Caf\u00E9",
      "Cafe\u0301 Noir",
      "cafe",
      "CAFE",
      "Istanbul",
      "istanbul",
      "\u0130zmir",
      "\u0131rmak",
      "Irmak",
      "kilo",
      "\u212Alvin",
      "Kelvin",
      "\u00D8re",
      "Ore",
      "o\u0308l",
      "\u00D6l",
      "Ol",
      "x\ty",
      "Grocery\u00A0Store",
      "1 Euro",
      "\u20AC 1",
      // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): two literals, so the hex escape keeps off "ba".
      "\xFF"
      "bad",
  };
  const char* prefixes[] = {"",
                            "g",
                            "GR",
                            "gro",
                            "s",
                            "ss",
                            "\u00DF",
                            "stra\u00DF",
                            "strasse",
                            "caf\u00E9",
                            "CAFE",
                            "cafe\u0301",
                            "e\u0301",
                            "i",
                            "I",
                            "\u0130",
                            "\u0131",
                            "\u212A",
                            "k",
                            "ol",
                            "\u00F6",
                            "o",
                            "\u00F8",
                            "x\t",
                            "1",
                            "\u20AC",
                            "Qxzv",
                            "\xFF",
                            "GROCERIES plus"};
  auto reference = [&](std::string_view prefix) {
    const std::u16string folded = foldedForSearch(toUtf16(prefix));
    std::vector<std::string> passing;
    for (const std::string& entry : entries)
      if (foldedForSearch(toUtf16(entry)).starts_with(folded)) passing.push_back(entry);
    return passing;
  };
  for (const char* locale : {"en_US", "tr_TR"}) {
    LocaleGuard guard(locale);
    for (const char* prefix : prefixes)
      EXPECT_EQ(entriesBeginningWith(entries, prefix), reference(prefix)) << locale << " / " << prefix;
  }
  // Spot checks that the reference itself means what the filter promises.
  EXPECT_EQ(entriesBeginningWith(entries, "stra\u00DF"),
            (std::vector<std::string>{"Strasse", "STRASSE", "Stra\u00DFe"}));
  EXPECT_EQ(entriesBeginningWith(entries, "\u00DF"), (std::vector<std::string>{"ss"}));
  EXPECT_EQ(entriesBeginningWith(entries, "\u212A"), (std::vector<std::string>{"kilo", "\u212Alvin", "Kelvin"}));
}

TEST(StringMatching, LocalizedOrderIgnoresCaseAndIsDeterministic) {
  LocaleGuard locale("en_US");
  const std::vector<std::string> expected = {"\u00C4pfel", "Apple",        "Apple",  "apple",
                                             "banana",     "Banana Split", "cherry", "\u00C9clair"};
  std::vector<std::string> names = expected;
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(names.begin(), names.end(), random);
    sortLocalizedCaseInsensitive(names);
    EXPECT_EQ(names, expected);
  }
  EXPECT_TRUE(std::is_lt(localizedCaseInsensitiveCompare("apple", "Banana")));
  EXPECT_TRUE(std::is_lt(localizedCaseInsensitiveCompare("Apple", "apple"))) << "tie broken by code points";
  EXPECT_TRUE(std::is_eq(localizedCaseInsensitiveCompare("apple", "apple")));
  EXPECT_TRUE(std::is_lt(localizedCaseInsensitiveCompare("Groceries - Food", "Gym")))
      << "a composed entry sorts by its whole text";
}

TEST(StringMatching, LocalizedOrderFollowsTheLocale) {
  std::vector<std::string> names = {"Zebra", "\u00D6l", "Ost"};
  {
    LocaleGuard locale("en_US");
    sortLocalizedCaseInsensitive(names);
    EXPECT_EQ(names, (std::vector<std::string>{"\u00D6l", "Ost", "Zebra"}));
  }
  // C and POSIX locales (a fresh machine's usual default) sort as the root locale, not by code point.
  for (const char* posix : {"en_US_POSIX", "C"}) {
    LocaleGuard locale(posix);
    std::vector<std::string> fruit = {"cherry", "Banana", "apple"};
    sortLocalizedCaseInsensitive(fruit);
    EXPECT_EQ(fruit, (std::vector<std::string>{"apple", "Banana", "cherry"})) << posix;
  }
  {
    LocaleGuard locale("sv_SE");
    sortLocalizedCaseInsensitive(names);
    EXPECT_EQ(names, (std::vector<std::string>{"Ost", "Zebra", "\u00D6l"}));
    EXPECT_TRUE(std::is_gt(localizedCaseInsensitiveCompare("\u00D6l", "Zebra")));
  }
}

TEST(StringMatching, LongListSortsConsistentlyWithTheComparison) {
  LocaleGuard locale("de_DE");
  const char* stems[] = {"Miete", "m\u00FCsli", "MUSIK", "Muse",         "\u00C4rger",
                         "apfel", "Zins",       "zoo",   "\u0661\u0662", "\xFF"};
  std::vector<std::string> names;
  names.reserve(50000);
  std::mt19937 random(11);
  for (int i = 0; i < 50000; ++i)
    names.push_back(std::string(stems[random() % std::size(stems)]) + std::to_string(random() % 500));
  sortLocalizedCaseInsensitive(names);
  for (std::size_t i = 1; i < names.size(); ++i) {
    ASSERT_TRUE(std::is_lteq(localizedCaseInsensitiveCompare(names[i - 1], names[i])))
        << names[i - 1] << " / " << names[i];
  }
}

// ASCII names are sorted by ranks taken from the collator where the locale
// allows it, and merged with the others; the order must be the collator's own, also where
// letters combine (Danish "aa", Czech "ch"), "I" is not "i" (Turkish),
// accents count backwards (Canadian French), punctuation and controls meet, or
// the locale asks for numbers by value, punctuation ignored or case counted.
TEST(StringMatching, AsciiListsSortAsTheCollatorOrdersThem) {
  {
    // What the ranks take for granted of the root order, which no locale's
    // tailoring shows: no contraction of ASCII characters, no ASCII expansion.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> root(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    ASSERT_TRUE(U_SUCCESS(status));
    icu::UnicodeSet contractions, expansions;
    ucol_getContractionsAndExpansions(static_cast<icu::RuleBasedCollator*>(root.get())->toUCollator(),
                                      contractions.toUSet(), expansions.toUSet(), true, &status);
    ASSERT_TRUE(U_SUCCESS(status));
    EXPECT_FALSE(expansions.containsSome(0, 0x7F));
    for (icu::UnicodeSetIterator it(contractions); it.next();) {
      const icu::UnicodeString text = it.isString() ? it.getString() : icu::UnicodeString(it.getCodepoint());
      bool allAscii = true;
      for (int32_t i = 0; i < text.length(); ++i) allAscii = allAscii && text.charAt(i) < 0x80;
      EXPECT_FALSE(allAscii);
    }
  }

  std::vector<std::string> names = {"",       "a",  "A",  "aa", "Aa", "ab", "a b", "a-b",  "a\tb",
                                    "a\001b", "b",  "ch", "CH", "ci", "cz", "h",   "i",    "I",
                                    "dz",     "ll", "lz", "ng", "1",  "10", "9",   "\x7F", "Groceries - Food",
                                    "Gym",    "_x", "x_"};
  // Names that are not ASCII are sorted apart and merged in.
  for (const char* other : {"\u00C4pfel", "Caf\u00E9", "\u03A9mega", "\xFF", "Ch\u00E9", "aa\u0301", "\u0130"})
    names.emplace_back(other);
  std::mt19937 random(5);
  for (int i = 0; i < 3000; ++i) {
    std::string name;
    for (std::size_t length = random() % 6; length > 0; --length) name += static_cast<char>(random() % 128);
    names.push_back(std::move(name));
  }
  for (const char* locale : {"en_US", "de_DE", "da_DK", "cs_CZ", "tr_TR", "fr_CA", "ja_JP", "C", "cy_GB", "hu_HU",
                             "en_US@colNumeric=yes", "en_US@colAlternate=shifted", "de_DE@colCaseLevel=yes"}) {
    LocaleGuard guard(locale);
    std::vector<std::string> sorted = names;
    std::shuffle(sorted.begin(), sorted.end(), random);
    sortLocalizedCaseInsensitive(sorted);
    for (std::size_t i = 1; i < sorted.size(); ++i) {
      ASSERT_TRUE(std::is_lt(localizedCaseInsensitiveCompare(sorted[i - 1], sorted[i])) || sorted[i - 1] == sorted[i])
          << locale << ": \"" << sorted[i - 1] << "\" / \"" << sorted[i] << "\"";
    }
  }
}

TEST(StringMatching, Composition) {
  EXPECT_EQ(childAndParentName("Groceries", "Food"), "Groceries - Food");
  EXPECT_EQ(stringWithFormat("%@ - %@", {"%@", "100%"}), "%@ - 100%") << "arguments are never read as formats";
  EXPECT_EQ(stringWithFormat("%@ - %@", {"only"}), "only - ");
  EXPECT_EQ(stringWithFormat("50%% of %@%", {"it"}), "50% of it%");
}

}  // namespace
}  // namespace lq
