// The suggestion combo box: primes the field editor on focus and offers touch bar candidates.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/TextField.h"
#include "platform/ui/TouchBar.h"

namespace lq {

class LQMacComboBoxCell;

class LQMacAddComboBox : public ComboBox, public TouchBarDelegate, public CandidateListTouchBarItemDelegate {
 public:
  std::string className() const override { return "LQMacAddComboBox"; }

  // ---- Focus -----------------------------------------------------------------
  // Starts editing as any combo box does; when the box is empty and its field
  // editor has taken over, types a space and deletes it again through the
  // editor, so that the delegate and the candidates see two ordinary edits and
  // the text ends empty. Always answers true.
  bool becomeFirstResponder() override;

  // ---- Touch bar -------------------------------------------------------------
  // A bar whose delegate is this box: the candidate item, then the other responders' items.
  std::unique_ptr<TouchBar> makeTouchBar() override;
  // Whatever is asked for: a new candidate item (no input-method candidates,
  // never collapsed), which replaces candidateItem.
  std::shared_ptr<TouchBarItem> touchBar_makeItemForIdentifier(TouchBar& touchBar,
                                                               const std::string& identifier) override;

  // ---- Candidates ------------------------------------------------------------
  // Refreshes the candidates from the box's text: every list entry that begins
  // with it ignoring case and diacritics, in list order. Does nothing before the
  // bar has made its item or while the box is not being edited. Right after an
  // inline completion that added characters it only clears the cell's flag and
  // leaves the candidates as they were. Runs after every change of the text.
  void updateCandidateItems();
  // Every list entry that begins with `text` ignoring case and diacritics, in
  // list order, held as positions in the box's list.
  CandidateList candidatesBeginningWith(std::string_view text) const;
  // A tapped candidate becomes the text, caret at its end, and an empty
  // insertion through the field editor reports it like typing. NotFound
  // (dismissed without a choice) does nothing.
  void candidateListTouchBarItem_endSelectingCandidateAtIndex(CandidateListTouchBarItem* item,
                                                              std::int64_t index) override;
  CandidateListTouchBarItem* candidateItem() const { return _candidateItem.get(); }

  // ---- Text changes ----------------------------------------------------------
  void setStringValue(std::string_view value) override;
  void textDidChange() override;

 private:
  LQMacComboBoxCell* completionCell() const;

  std::shared_ptr<CandidateListTouchBarItem> _candidateItem;
};

}  // namespace lq
