// Implements the inline completion of the suggestion combo boxes' cell.
#include "entry/LQMacComboBoxCell.h"

#include <algorithm>

#include "platform/text/StringMatching.h"
#include "platform/text/Utf16.h"

namespace lq {

std::optional<std::string> LQMacComboBoxCell::completedString(const std::optional<std::string>& typed) {
  if (!typed) return std::nullopt;
  const std::u16string text = toUtf16(*typed);

  // The first entry wins, even when a later one would fit better.
  std::optional<std::u16string> match;
  for (const std::string& value : objectValues()) {
    std::u16string entry = toUtf16(value);
    std::size_t prefixLength = std::min(entry.size(), text.size());
    if (equalsIgnoringCase(std::u16string_view(entry).substr(0, prefixLength), text)) {
      match = std::move(entry);
      break;
    }
  }
  if (!match) return std::nullopt;

  if (match->size() > text.size()) {
    _autoCompletionAppliedLastChange = true;
    // The typed part keeps the person's own capitalisation.
    return toUtf8(text + match->substr(text.size()));
  }
  std::string entry = toUtf8(*match);
  if (match->size() == text.size()) setStringValue(entry);
  return entry;
}

}  // namespace lq
