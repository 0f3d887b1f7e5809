// The form's texts from the core kit's table (English, German, a missing key) and their styling.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/ui/Buttons.h"
#include "tests/support/WidgetTestSupport.h"

namespace lq {
namespace {

using test::WidgetTest;

// Starts the widget and compares the texts its controls show with the strings expected for each
// locale, then checks placeholder fonts and colours and the segment images. The last test swaps
// the core kit's table for a small one compiled on the spot, which tells a text that was looked up
// from a key shown as it stands. Locale and resource directory are process-wide settings, so each
// is put in place before startWidget, and the controls are read only after it.
struct Texts {
  const char* locale;
  const char* amount;
  const char* from;
  const char* cleared;
  const char* note;
  const char* transfer;
  const char* done;
  const char* extraOptions;
  const char* newTransaction;
};
// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Texts& c, std::ostream* out) { *out << c.locale; }

class WidgetLabelsTest : public WidgetTest, public ::testing::WithParamInterface<Texts> {};

TEST_P(WidgetLabelsTest, TextsComeFromTheCoreKitsTableForTheLocale) {
  const Texts& t = GetParam();
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale(t.locale), status);
  startWidget();
  // Returns a copy of the attributed string. The dereference needs a field that has a placeholder.
  auto placeholder = [&](const char* name) { return *control<TextField>(name)->cell()->placeholderAttributedString(); };
  EXPECT_EQ(placeholder("sourceAmountTextField").string, t.amount);
  EXPECT_EQ(placeholder("destinationAmountTextField").string, t.amount);
  EXPECT_EQ(placeholder("notesTextField").string, t.note);
  EXPECT_EQ(control<TextField>("fromAccountLabel")->stringValue(), t.from);
  EXPECT_EQ(control<Button>("clearedCheckBoxButton")->title(), t.cleared);
  // This segment carries an image, so its wording is checked through the image's accessibility
  // description.
  EXPECT_EQ(control<SegmentedControl>("segmentControl")->imageForSegment(2)->accessibilityDescription, t.transfer);
  EXPECT_EQ(control<Button>("doneButton")->title(), t.done);
  EXPECT_EQ(control<Button>("dateNotesButton")->title(), t.extraOptions);
  EXPECT_EQ(control<Button>("addNewTransactionButton")->title(), t.newTransaction);
}

// The strings fill Texts by position, so a field added there needs its text at the same place in
// both lists. The locale becomes part of the test's name, where gtest takes only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Locales, WidgetLabelsTest,
                         ::testing::Values(Texts{"en_US", "Amount", "From", "Cleared", "Tap here to add a note\u2026",
                                                 "Transfer", "Done", "Extra options", "New Transaction\u2026"},
                                           Texts{"de_DE", "Betrag", "Von", "Abgeglichen",
                                                 "Hier tippen, um eine Notiz hinzuzufügen\u2026", "Umbuchung", "Fertig",
                                                 "Weitere Optionen", "Neue Buchung\u2026"}),
                         [](const auto& info) { return std::string(info.param.locale); });

TEST_F(WidgetTest, PlaceholderStylesTextColourAndTemplateImage) {
  startWidget();
  for (const char* name : {"sourceAmountTextField", "destinationAmountTextField"}) {
    const auto& p = *control<TextField>(name)->cell()->placeholderAttributedString();
    EXPECT_EQ(p.foregroundColor, Color::lightGrayColor()) << name;
    EXPECT_EQ(p.font->requestedName, "HelveticaNeue-Light") << name;
    EXPECT_EQ(p.font->pointSize, 23) << name;
  }
  for (const char* name :
       {"descriptionComboBox", "categoryComboBox", "payeeComboBox", "tagComboBox", "notesTextField"}) {
    const auto& p = *control<TextField>(name)->cell()->placeholderAttributedString();
    EXPECT_EQ(p.foregroundColor, Color::lightGrayColor()) << name;
    EXPECT_EQ(p.font->requestedName, "HelveticaNeue") << name;
    EXPECT_EQ(p.font->pointSize, 13) << name;
    // Typed text is black where the placeholder is light grey, so the two stay distinguishable.
    EXPECT_EQ(control<TextField>(name)->textColor(), Color::blackColor()) << name;
  }
  auto* segments = control<SegmentedControl>("segmentControl");
  EXPECT_FALSE(segments->imageForSegment(0)->isTemplate);
  EXPECT_FALSE(segments->imageForSegment(1)->isTemplate);
  EXPECT_TRUE(segments->imageForSegment(2)->isTemplate);
}

TEST_F(WidgetTest, AKeyMissingFromTheTableShowsTheKeyItself) {
  // A resource root of our own whose core kit table holds marked texts and lacks "Extra options".
  const auto root = directory() / "resources";
  // The whole tree is copied so that the widget still finds its other resources; only the core
  // kit's table is replaced below.
  std::filesystem::copy(LQ_BINARY_DIR "/share/lqtoday", root, std::filesystem::copy_options::recursive);
  const auto tables = root / "bundles" / CoreKitBundleIdentifier / "l10n" / "Localizable";
  // Emptying the directory leaves root as the only bundle, so no table for a particular locale can
  // supply a missing key.
  std::filesystem::remove_all(tables);
  std::filesystem::create_directories(tables);
  // The brackets mark a looked-up text: "[Done]" can only come from this table, while a plain
  // "Done" would be the key itself.
  std::ofstream(directory() / "root.txt") << "root {\n  \"Done\" { \"[Done]\" }\n  \"Cancel\" { \"[Cancel]\" }\n}\n";
  const std::string command = "genrb -q -e UTF-8 -s " + directory().string() + " -d " + tables.string() + " root.txt";
  ASSERT_EQ(std::system(command.c_str()), 0);
  ::setenv("LQ_RESOURCE_DIR", root.c_str(), 1);

  startWidget();
  EXPECT_EQ(control<Button>("doneButton")->title(), "[Done]");
  EXPECT_EQ(control<Button>("cancelButton")->title(), "[Cancel]");
  // Neither this key nor the next is in the table, and the keys are the English texts, so the
  // fallback still reads as a proper label.
  EXPECT_EQ(control<Button>("dateNotesButton")->title(), "Extra options");
  EXPECT_EQ(control<Button>("addNewTransactionButton")->title(), "New Transaction\u2026");
}

}  // namespace
}  // namespace lq
