// Implements the amount character set and the save-time amount reading.
#include "platform/text/AmountText.h"

#include "platform/text/Numbers.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <climits>
#include <cstdint>
#include <string>

namespace lq {

const CharacterSet& amountCharacterSet() {
  static const CharacterSet set = CharacterSet::decimalDigits().addingCharacters(".,-+/*=");
  return set;
}

const CharacterSet& disallowedAmountCharacters() {
  static const CharacterSet set = amountCharacterSet().inverted();
  return set;
}

namespace {

// The rule of amountCharacterSet() for one code point, asked of the character
// data directly: building the set of every Nd character walks ICU's property
// data (about 1.5 M instructions), which a run that only types one amount
// would pay for at its first keystroke.
bool isAmountCharacter(UChar32 c) {
  if (c < 0) return false;
  if (c < 0x80)
    return (c >= '0' && c <= '9') || std::string_view(".,-+/*=").find(static_cast<char>(c)) != std::string_view::npos;
  return u_charType(c) == U_DECIMAL_DIGIT_NUMBER;
}

}  // namespace

bool isAmountText(std::string_view utf8) {
  if (utf8.size() > INT32_MAX) return false;
  const auto length = static_cast<std::int32_t>(utf8.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U8_NEXT(utf8.data(), i, length, c);
    if (!isAmountCharacter(c)) return false;
  }
  return true;
}

bool isAmountText(std::u16string_view utf16) {
  if (utf16.size() > INT32_MAX) return false;
  const auto length = static_cast<std::int32_t>(utf16.size());
  for (std::int32_t i = 0; i < length;) {
    UChar32 c = 0;
    U16_NEXT(utf16.data(), i, length, c);
    // An unpaired surrogate is answered as itself, which is no amount character.
    if (U_IS_SURROGATE(c) || !isAmountCharacter(c)) return false;
  }
  return true;
}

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
