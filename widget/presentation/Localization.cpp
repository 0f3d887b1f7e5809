// Implements the form's labels, placeholders, titles and text styling from the core kit's localization table.
#include <string>
#include <string_view>

#include "lq/Identifiers.h"
#include "platform/text/Bundle.h"
#include "platform/ui/Style.h"
#include "widget/controller/TodayViewController.h"
#include "widget/entry/LQMacAddComboBox.h"
#include "widget/presentation/Localized.h"

namespace lq {

// The bundle is looked up by identifier at each call and nothing is cached here. Without the
// bundle the key itself is returned, so labels still read sensibly, because the keys used below
// are the English texts.
std::string LQLocalizedString(std::string_view key) {
  auto bundle = Bundle::bundleWithIdentifier(CoreKitBundleIdentifier);
  if (!bundle) return std::string(key);
  return bundle->localizedString(key, "", "");
}

// Looks the text up first, then puts the argument in, so a translation decides where it stands:
// "Saved: %1" with "Lunch" gives "Saved: Lunch". Only the first "%1" is replaced, and a "%1"
// inside the argument stays as it is. A text without the marker comes back unchanged.
std::string LQLocalizedString(std::string_view key, std::string_view argument) {
  std::string text = LQLocalizedString(key);
  if (std::size_t at = text.find("%1"); at != std::string::npos) text.replace(at, 2, argument);
  return text;
}

namespace {

std::string localized(std::string_view key) { return LQLocalizedString(key); }

struct PlaceholderStyle {
  Color color;
  Font font;
  // Looks the key up at each call, so one style serves several placeholders.
  AttributedString with(std::string_view key) const { return AttributedString{localized(key), color, font}; }
};

}  // namespace

// Writes straight through the outlets without checking them, so they must be connected before this
// runs.
void TodayViewController::localizeUI() {
  // 1. The two placeholder styles.
  const PlaceholderStyle amountStyle{Color::lightGrayColor(), Font::fontWithName_size("HelveticaNeue-Light", 23)};
  const PlaceholderStyle fieldStyle{Color::lightGrayColor(), Font::fontWithName_size("HelveticaNeue", 13)};

  // 2. Placeholders, labels and the check box's title.
  sourceAmountTextField->cell()->setPlaceholderAttributedString(amountStyle.with("Amount"));
  destinationAmountTextField->cell()->setPlaceholderAttributedString(amountStyle.with("Amount"));
  fromAccountLabel->setStringValue(localized("From"));
  toAccountLabel->setStringValue(localized("To"));
  clearedCheckBoxButton->setTitle(localized("Cleared"));
  descriptionComboBox->cell()->setPlaceholderAttributedString(fieldStyle.with("Description"));
  categoryComboBox->cell()->setPlaceholderAttributedString(fieldStyle.with("Category"));
  payeeComboBox->cell()->setPlaceholderAttributedString(fieldStyle.with("Payee"));
  tagComboBox->cell()->setPlaceholderAttributedString(fieldStyle.with("Tag"));
  // The ellipsis is one character, U+2026, and part of the key: three dots would be another key
  // and miss its translation.
  notesTextField->cell()->setPlaceholderAttributedString(fieldStyle.with("Tap here to add a note\u2026"));

  // 3. Typed text is black.
  for (Control* field : std::initializer_list<Control*>{descriptionComboBox, categoryComboBox, payeeComboBox,
                                                        tagComboBox, notesTextField}) {
    field->setTextColor(Color::blackColor());
  }

  // 4. Segment images: described for accessibility; only Transfer's is a template.
  segmentControl->setImageAccessibilityDescription_forSegment(localized("Expense"), 0);
  segmentControl->setImageAccessibilityDescription_forSegment(localized("Income"), 1);
  segmentControl->setImageAccessibilityDescription_forSegment(localized("Transfer"), 2);
  // A template image is drawn from its alpha channel in the system's tint, so Transfer's image
  // loses its own colours while the other two keep theirs.
  segmentControl->setImageTemplate_forSegment(true, 2);

  // 5. Button titles.
  cancelButton->setTitle(localized("Cancel"));
  doneButton->setTitle(localized("Done"));
  dateNotesButton->setTitle(localized("Extra options"));
  addNewTransactionButton->setTitle(localized("New Transaction\u2026"));
}

}  // namespace lq
