// Implements the amount character set and the save-time amount reading.
#include "platform/text/AmountText.h"

#include "platform/text/Numbers.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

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

namespace {

// The decimal digit (0-9) of the code point at `at`, advancing past it; -1 for
// anything else, which is also passed.
int digitAt(std::string_view text, std::size_t& at) {
  UChar32 c = 0;
  std::int32_t i = static_cast<std::int32_t>(at);
  U8_NEXT(text.data(), i, static_cast<std::int32_t>(text.size()), c);
  at = static_cast<std::size_t>(i);
  return c >= 0 && u_charType(c) == U_DECIMAL_DIGIT_NUMBER ? u_charDigitValue(c) : -1;
}

}  // namespace

std::string preparedAmountText(std::string_view text) {
  if (text.find(',') == std::string_view::npos || amountDecimalSeparator() == ",") return std::string(text);
  std::string prepared;
  prepared.reserve(text.size());
  bool inNumber = false;
  bool numberStartsWithZero = false;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const int digit = digitAt(text, at);
    if (text[start] != ',') {
      if (digit >= 0 && !inNumber) numberStartsWithZero = digit == 0;
      if (text[start] != '.') inNumber = digit >= 0;
      prepared.append(text.substr(start, at - start));
      continue;
    }
    std::size_t next = at;
    int following = 0;
    while (next < text.size() && digitAt(text, next) >= 0) following = following + 1;
    const bool grouping = inNumber && !numberStartsWithZero && following == 3;
    if (!grouping) prepared.push_back('.');
  }
  return prepared;
}

bool exceedsDecimalPrecision(std::string_view text) {
  constexpr std::size_t DecimalDigits = 34;
  std::size_t significant = 0;  // from the number's first non-zero digit to its last one
  std::size_t run = 0;          // digits since the first non-zero one, zeros included
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    const int digit = digitAt(text, at);
    if (digit < 0) {
      // Separators continue a number; anything else ends it.
      if (text[start] != '.' && text[start] != ',') run = significant = 0;
      continue;
    }
    if (run == 0 && digit == 0) continue;
    ++run;
    if (digit != 0) significant = run;
    if (significant > DecimalDigits) return true;
  }
  return false;
}

std::optional<Decimal> readAmountForSaving(std::string_view text) { return readNumber(preparedAmountText(text)); }

}  // namespace lq
