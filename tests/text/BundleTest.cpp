// Bundles by identifier, Info.json, and the core kit's localization table.
#include "lq/Identifiers.h"
#include "platform/text/Bundle.h"
#include "tests/text/LocaleGuard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace lq {
namespace {

using test::LocaleGuard;

// Every key the widget and the save look up, with its German text.
struct Translation {
  const char* key;
  const char* german;
};
constexpr Translation CoreKitTable[] = {
    {"Amount", "Betrag"},
    {"From", "Von"},
    {"To", "Nach"},
    {"Cleared", "Abgeglichen"},
    {"Description", "Beschreibung"},
    {"Category", "Kategorie"},
    {"Payee", "Empf\u00E4nger"},
    {"Tag", "Schlagwort"},
    {"Tap here to add a note\u2026", "Hier tippen, um eine Notiz hinzuzuf\u00FCgen\u2026"},
    {"Expense", "Ausgabe"},
    {"Income", "Einnahme"},
    {"Transfer", "Umbuchung"},
    {"Cancel", "Abbrechen"},
    {"Done", "Fertig"},
    {"Extra options", "Weitere Optionen"},
    {"New Transaction\u2026", "Neue Buchung\u2026"},
    {"Balancing transaction", "Ausgleichsbuchung"},
};

// A failed lookup is recorded without ending the test, because EXPECT_TRUE lets the function go on
// and still return a Bundle. The argument of value_or is evaluated on every call, so
// bundleAtPath("/") has to yield something even when the identifier was found.
Bundle coreKit() {
  std::optional<Bundle> bundle = Bundle::bundleWithIdentifier(CoreKitBundleIdentifier);
  EXPECT_TRUE(bundle.has_value()) << "the build puts the core kit's bundle under share/lqtoday";
  return bundle.value_or(*Bundle::bundleAtPath("/"));
}

TEST(Bundle, CoreKitTableInEnglishAndGerman) {
  Bundle bundle = coreKit();
  // French and Japanese stand for languages other than English and German: they must end at the
  // English text, which is equal to the key.
  for (const char* english : {"en_US", "en", "fr_FR", "ja_JP"}) {
    LocaleGuard locale(english);
    for (const Translation& t : CoreKitTable) {
      // A default value that differs from the key proves the table has the key.
      EXPECT_EQ(bundle.localizedString(t.key, "(absent)", ""), t.key) << english;
    }
  }
  // The region must not matter: de_AT and plain de give the same text as de_DE. An empty default
  // is enough here, since a missing key would come back as itself and no German text equals its
  // key.
  for (const char* german : {"de_DE", "de_AT", "de"}) {
    LocaleGuard locale(german);
    for (const Translation& t : CoreKitTable) EXPECT_EQ(bundle.localizedString(t.key, "", ""), t.german) << german;
  }
}

TEST(Bundle, MissingKeysAndTablesFallBackToTheKey) {
  Bundle bundle = coreKit();
  LocaleGuard locale("de_DE");
  // With an empty default the key itself comes back; a default that is not empty wins over it, as
  // the next line shows.
  EXPECT_EQ(bundle.localizedString("Not in the table", "", ""), "Not in the table");
  EXPECT_EQ(bundle.localizedString("Not in the table", "Given", ""), "Given");
  EXPECT_EQ(bundle.localizedString("Amount", "", "NoSuchTable"), "Amount");
  // Naming "Localizable" gives the same text that an empty table name gives in the German test
  // above.
  EXPECT_EQ(bundle.localizedString("Amount", "", "Localizable"), "Betrag");
  // A table name is not followed as a path. Had it reached the German table, the result would be
  // "Betrag".
  EXPECT_EQ(bundle.localizedString("Amount", "", "../Localizable"), "Amount");
  EXPECT_EQ(bundle.localizedString("", "", ""), "");
  // The explicit length 8 keeps the NUL and the "x" after it. Cut at the NUL, the key would be
  // "Amount" and be found as "Betrag".
  EXPECT_EQ(bundle.localizedString(std::string_view("Amount\0x", 8), "", ""), std::string("Amount\0x", 8));
  EXPECT_EQ(bundle.localizedString("Amount/..", "", ""), "Amount/..");
}

TEST(Bundle, InfoValues) {
  Bundle bundle = coreKit();
  EXPECT_EQ(bundle.infoString("BundleIdentifier"), CoreKitBundleIdentifier);
  EXPECT_EQ(bundle.infoString("DevelopmentRegion"), "en");
  EXPECT_TRUE(bundle.infoValue("Localizations").has_value());
  // The key exists, as the line before shows, but infoString answers for strings only.
  EXPECT_EQ(bundle.infoString("Localizations"), std::nullopt) << "not a string";
  EXPECT_EQ(bundle.infoValue("NoSuchKey"), std::nullopt);
}

TEST(Bundle, IdentifiersThatAreNoDirectoryName) {
  for (const char* identifier : {"", ".", "..", "../bundles", "a/b", "org.example.NoSuchBundle"}) {
    EXPECT_FALSE(Bundle::bundleWithIdentifier(identifier).has_value()) << identifier;
  }
}

TEST(Bundle, EnvironmentRootComesFirstAndBadInfoReadsEmpty) {
  std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "lq-bundle-test";
  std::filesystem::path directory = root / "bundles" / CoreKitBundleIdentifier;
  std::filesystem::create_directories(directory);
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // bundle is looked up.
  std::ofstream(directory / "Info.json") << "{ \"BundleName\": ";  // cut short
  ASSERT_EQ(setenv("LQ_RESOURCE_DIR", root.c_str(), 1), 0);
  std::optional<Bundle> bundle = Bundle::bundleWithIdentifier(CoreKitBundleIdentifier);
  // Unset before the assertion below, which may leave the test early; otherwise later tests would
  // search this root too.
  unsetenv("LQ_RESOURCE_DIR");
  ASSERT_TRUE(bundle.has_value());
  EXPECT_EQ(bundle->bundlePath(), directory.lexically_normal());
  EXPECT_EQ(bundle->infoValue("BundleName"), std::nullopt);
  LocaleGuard locale("de_DE");
  // The core kit's German text must not leak in from the other directory with the same identifier.
  EXPECT_EQ(bundle->localizedString("Amount", "", ""), "Amount") << "this bundle has no table";
  std::filesystem::remove_all(root);
}

TEST(Bundle, KeysAreEncodedForIcu) {
  // U+2026 is the three bytes E2 80 A6 in UTF-8, and each is written as a percent escape; spaces
  // stay as they are.
  EXPECT_EQ(Bundle::encodedKey("New Transaction\u2026"), "New Transaction%E2%80%A6");
  // The percent sign is escaped as well, so a key that already holds "%2F" cannot collide with the
  // encoding of a slash.
  EXPECT_EQ(Bundle::encodedKey("100% / \"x\""), "100%25 %2F %22x%22");
  EXPECT_EQ(Bundle::encodedKey("Extra options"), "Extra options");
}

}  // namespace
}  // namespace lq
