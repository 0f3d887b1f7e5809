// The suggestion combo boxes' cell: inline completion from the list.
#pragma once

#include <optional>
#include <string>

#include "platform/text/StringMatching.h"
#include "platform/ui/TextField.h"

namespace lq {

// Completes a typed text with the first list entry (in list order) that begins
// with it ignoring case only; accents and every other difference count.
// Lengths and prefixes are counted in UTF-16 units, as the field editor counts.
class LQMacComboBoxCell : public ComboBoxCell {
 public:
  std::string className() const override { return "LQMacComboBoxCell"; }

  // The text the field should show once `typed` has been typed, or nothing:
  // - nothing for no text, an empty list, or no entry whose first
  //   min(entry, typed) units equal `typed` ignoring case;
  // - a longer entry: `typed` as typed plus the rest of the entry, and the
  //   completion flag goes true;
  // - an entry of the same length: the entry itself, which also becomes the
  //   cell's text (so the field takes the entry's capitalisation); the flag is
  //   left as it was;
  // - a shorter entry (canonically equal texts of other lengths): the entry,
  //   nothing else changes.
  std::optional<std::string> completedString(const std::optional<std::string>& typed) override;

  // True once a completion added characters; only the touch bar refresh of the
  // same combo box sets it back to false.
  bool autoCompletionAppliedLastChange() const { return _autoCompletionAppliedLastChange; }
  void setAutoCompletionAppliedLastChange(bool applied) { _autoCompletionAppliedLastChange = applied; }

  // The list folded once per change, for the candidates and the completion.
  const FoldedEntries& foldedEntries() const { return _folded; }
  std::vector<std::uint32_t> positionsBeginningWith(std::string_view text) const override {
    return _folded.positionsBeginningWith(objectValues(), text);
  }

 protected:
  void objectValuesDidChange(std::size_t kept) override { _folded.update(objectValues(), kept); }

 private:
  bool _autoCompletionAppliedLastChange = false;
  FoldedEntries _folded;
};

}  // namespace lq
