// The candidates every screen host shows for the suggestion box being edited.
#include "hosts/common/TypedCandidates.h"

#include "platform/text/Utf16.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TouchBar.h"

namespace lq {

void refreshTypedCandidates(Window& window) {
  auto* combo = dynamic_cast<ComboBox*>(window.editedControl());
  TouchBar* bar = combo != nullptr ? window.currentTouchBar() : nullptr;
  if (bar == nullptr) return;
  CandidateListTouchBarItem* item = nullptr;
  for (TouchBarItem* candidate : bar->items()) {
    if ((item = dynamic_cast<CandidateListTouchBarItem*>(candidate)) != nullptr) break;
  }
  FieldEditor* editor = item != nullptr ? window.fieldEditor_forObject(false, combo) : nullptr;
  if (editor == nullptr) return;
  const std::u16string& text = editor->string16();
  TextRange selection = editor->selectedRange();
  // A selected tail after what was typed is an inline completion: the entries
  // that also fit the typed part are the alternatives to offer. (The widget's
  // own refresh skips the keystroke that completed, which left the row stale.)
  bool completedTail =
      selection.length > 0 && selection.location > 0 && selection.end() == static_cast<std::int64_t>(text.size());
  std::u16string typed = completedTail ? text.substr(0, static_cast<std::size_t>(selection.location)) : text;
  CandidateList candidates(combo->comboCell()->sharedObjectValues(),
                           combo->comboCell()->positionsBeginningWith(toUtf8(typed)));
  if (candidates != item->candidates())
    item->setCandidates_forSelectedRange_inString(std::move(candidates), selection, std::nullopt);
}

}  // namespace lq
