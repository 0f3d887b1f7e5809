// Implements the suggestion combo box: the priming edit on focus, the touch bar
// with its candidate item, the candidate refresh and a tapped candidate.
#include "widget/entry/LQMacAddComboBox.h"

#include "lq/Identifiers.h"
#include "platform/text/StringMatching.h"
#include "platform/text/Utf16.h"
#include "platform/ui/FieldEditor.h"
#include "platform/ui/Window.h"
#include "widget/entry/LQMacComboBoxCell.h"

namespace lq {

// ---- Focus -------------------------------------------------------------------

bool LQMacAddComboBox::becomeFirstResponder() {
  // The base class runs first because the editor looked up next exists only once editing has
  // begun. Its answer is dropped, since this method returns true either way.
  ComboBox::becomeFirstResponder();
  FieldEditor* editor = currentEditor();
  // The editor test comes first, so the window is consulted only when there is an editor. A box
  // that already holds text skips the priming, which would otherwise edit the person's own text.
  if (editor != nullptr && window()->firstResponder() != this && stringValue().empty()) {
    editor->insertText(" ");
    // The text was empty before the insertion, so the space is all there is to delete before the
    // caret.
    editor->deleteToBeginningOfLine(this);
  }
  return true;
}

// ---- Touch bar -----------------------------------------------------------------

std::unique_ptr<TouchBar> LQMacAddComboBox::makeTouchBar() {
  auto bar = std::make_unique<TouchBar>();
  bar->setDelegate(this);
  bar->setDefaultItemIdentifiers(
      {std::string(SuggestionCandidateItemIdentifier), TouchBarItemIdentifierOtherItemsProxy});
  return bar;
}

std::shared_ptr<TouchBarItem> LQMacAddComboBox::touchBar_makeItemForIdentifier(TouchBar&, const std::string&) {
  auto item = std::make_shared<CandidateListTouchBarItem>(std::string(SuggestionCandidateItemIdentifier));
  item->setAllowsTextInputContextCandidates(false);
  item->setCollapsed(false);
  item->setAllowsCollapsing(false);
  item->setDelegate(this);
  // Ownership is shared with the caller. Later refreshes go to this item alone, so an item made
  // earlier gets no more candidates from the box.
  _candidateItem = item;
  return item;
}

// ---- Candidates ----------------------------------------------------------------

LQMacComboBoxCell* LQMacAddComboBox::completionCell() const { return dynamic_cast<LQMacComboBoxCell*>(comboCell()); }

void LQMacAddComboBox::updateCandidateItems() {
  if (!_candidateItem || window() == nullptr) return;
  FieldEditor* editor = window()->fieldEditor_forObject(false, this);
  if (editor == nullptr) return;
  TextRange selectedRange = editor->selectedRange();
  // The change that completed inline already shows the entry; one refresh is skipped.
  if (LQMacComboBoxCell* cell = completionCell(); cell != nullptr && cell->autoCompletionAppliedLastChange()) {
    // Clearing the flag limits the skip to this one call; left set, it would stop the next refresh
    // as well.
    cell->setAutoCompletionAppliedLastChange(false);
    return;
  }
  // Matching uses the whole text of the box, not just the part before the caret; the range only
  // tells the item where the selection is.
  _candidateItem->setCandidates_forSelectedRange_inString(candidatesBeginningWith(stringValue()), selectedRange,
                                                          std::nullopt);
}

CandidateList LQMacAddComboBox::candidatesBeginningWith(std::string_view text) const {
  // Positions mean something only against the list they were computed from, so both come from the
  // same cell. With Food, Fuel and Rent listed, "fu" yields just the position of Fuel.
  return CandidateList(comboCell()->sharedObjectValues(), comboCell()->positionsBeginningWith(text));
}

void LQMacAddComboBox::candidateListTouchBarItem_endSelectingCandidateAtIndex(CandidateListTouchBarItem* item,
                                                                              std::int64_t index) {
  if (index == NotFound || item == nullptr) return;
  const auto& candidates = item->candidates();
  // With three candidates, index 2 is the last one accepted and 3 is refused. The size is cast to
  // signed so that the comparison with the signed index is sound.
  if (index < 0 || index >= static_cast<std::int64_t>(candidates.size())) return;
  // A copy: setting the text may refresh the candidates this one is part of.
  std::string chosen = candidates[static_cast<std::size_t>(index)];
  setStringValue(chosen);
  if (FieldEditor* editor = currentEditor()) {
    // The caret is counted in UTF-16 units, not in the string's UTF-8 bytes: "Café" with a
    // precomposed é has 5 bytes but 4 units, so the byte count would overshoot the end. The zero
    // length selects nothing, so the empty insertion replaces no text.
    editor->setSelectedRange(TextRange{static_cast<std::int64_t>(utf16Length(chosen)), 0});
    editor->insertText("");
  }
}

// ---- Text changes ----------------------------------------------------------------

void LQMacAddComboBox::setStringValue(std::string_view value) {
  // The new text must be stored first, because the refresh reads it back through stringValue().
  ComboBox::setStringValue(value);
  updateCandidateItems();
}

void LQMacAddComboBox::textDidChange() {
  ComboBox::textDidChange();
  // Runs after the base class has handled the change, so that it matches against the text as it
  // then stands.
  updateCandidateItems();
}

}  // namespace lq
