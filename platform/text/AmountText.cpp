// Implements the amount character set and the save-time amount reading.
#include "platform/text/AmountText.h"

#include "platform/text/Numbers.h"

#include <algorithm>

namespace lq {

const CharacterSet& amountCharacterSet() {
  static const CharacterSet set = CharacterSet::decimalDigits().addingCharacters(".,-+/*=");
  return set;
}

const CharacterSet& disallowedAmountCharacters() {
  static const CharacterSet set = amountCharacterSet().inverted();
  return set;
}

bool isAmountText(std::string_view utf8) { return !disallowedAmountCharacters().findFirstIn(utf8).has_value(); }

bool isAmountText(std::u16string_view utf16) { return !disallowedAmountCharacters().findFirstIn(utf16).has_value(); }

std::string preparedAmountText(std::string_view text) {
  std::string prepared(text);
  if (prepared.find(',') == std::string::npos || amountDecimalSeparator() == ",") return prepared;
  prepared.erase(std::remove(prepared.begin(), prepared.end(), ','), prepared.end());
  return prepared;
}

std::optional<Decimal> readAmountForSaving(std::string_view text) { return readNumber(preparedAmountText(text)); }

}  // namespace lq
