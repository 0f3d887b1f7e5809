// Amount texts: the characters an amount field admits, and the reading of an
// amount text when a transaction is saved.
#pragma once

#include "platform/base/Decimal.h"
#include "platform/text/CharacterSet.h"

#include <optional>
#include <string>
#include <string_view>

namespace lq {

// Decimal digits of every script (Nd) and exactly ".,-+/*=". Built on first
// use and never changed afterwards.
const CharacterSet& amountCharacterSet();

// Every character that is not in amountCharacterSet().
const CharacterSet& disallowedAmountCharacters();

// True when every character is in the amount set, so true for "". Ill-formed
// UTF-8 and unpaired surrogates are not amount characters. Asked of each
// character's category, so neither set above is built for it.
bool isAmountText(std::string_view utf8);
bool isAmountText(std::u16string_view utf16);

// The comma rule: when the text holds "," and "," is not the current
// locale's decimal separator in amount texts, a comma is a grouping mark and
// removed where it can be one (exactly three digits follow it before the next
// non-digit or the end, and the number does not start with 0); any other
// comma is the decimal mark people write out of habit and becomes ".".
// In en_US "1,250.5" -> "1250.5", "4,50" -> "4.50", "0,125" -> "0.125";
// unchanged in de_DE.
std::string preparedAmountText(std::string_view text);

// True when a number in the text has more significant digits than an exact
// decimal holds (34), so that reading it would round ("0.000" and "1000" have
// one; leading and trailing zeros do not count).
bool exceedsDecimalPrecision(std::string_view text);

// The save-time reading: the prepared text, read as one number in the current
// locale. The whole text must be that number: "", "-", "12.5.3" and a text
// still holding an expression give nothing.
std::optional<Decimal> readAmountForSaving(std::string_view text);

}  // namespace lq
