// Implements the inline completion of the suggestion combo boxes' cell.
#include "widget/entry/LQMacComboBoxCell.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "platform/text/StringMatching.h"
#include "platform/text/Utf16.h"

namespace lq {

namespace {

bool isAscii(unsigned char c) { return c < 0x80; }
char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the entry's first min(entry, typed) UTF-16 units equal the typed text
// ignoring case, answered without ICU when the typed text is ASCII and so is
// the entry's head: ASCII units are one byte each, equal canonically only to
// themselves, and fold to their ASCII lower case. Nothing when ICU must decide.
std::optional<bool> asciiHeadMatches(std::string_view entry, std::string_view lowerTyped) {
  const std::size_t head = std::min(entry.size(), lowerTyped.size());
  for (std::size_t i = 0; i < head; ++i)
    if (!isAscii(static_cast<unsigned char>(entry[i]))) return std::nullopt;
  // An entry that is all ASCII and shorter than the typed text differs in length.
  if (head < lowerTyped.size()) return false;
  for (std::size_t i = 0; i < head; ++i)
    if (asciiLower(entry[i]) != lowerTyped[i]) return false;
  return true;
}

}  // namespace

std::optional<std::string> LQMacComboBoxCell::completedString(const std::optional<std::string>& typed) {
  if (!typed) return std::nullopt;
  const std::u16string text = toUtf16(*typed);
  const bool asciiTyped =
      std::all_of(typed->begin(), typed->end(), [](char c) { return isAscii(static_cast<unsigned char>(c)); });
  std::string lowerTyped;
  if (asciiTyped) std::transform(typed->begin(), typed->end(), std::back_inserter(lowerTyped), asciiLower);

  // Entries whose folded form does not begin as the typed text's cannot match,
  // whatever their head; ICU compares only the others.
  const std::u16string typedCanonical = caseFoldedCanonical(text);
  const std::u16string_view stable = stableCanonicalPrefix(typedCanonical);
  const bool filtered = !stable.empty() && _folded.size() == objectValues().size();

  // The first entry wins, even when a later one would fit better.
  std::optional<std::u16string> match;
  const std::vector<std::string>& values = objectValues();
  for (std::size_t index = 0; index < values.size(); ++index) {
    if (filtered) {
      index = _folded.nextThatMayBeginWith(values, index, stable);
      if (index == values.size()) break;
    }
    const std::string& value = values[index];
    if (asciiTyped) {
      if (std::optional<bool> matches = asciiHeadMatches(value, lowerTyped)) {
        if (!*matches) continue;
        match = toUtf16(value);
        break;
      }
    }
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
