// The user's locale and locale-aware numbers: reading a text into an exact
// decimal and writing a decimal in the plain amount format.
#pragma once

#include "platform/base/Decimal.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lq {

// [SECTION] The current locale
//
// The current locale is ICU's default locale: taken once from the environment
// (LC_ALL, then LC_MESSAGES, then LANG), and replaced for the whole process by
// icu::Locale::setDefault or setCurrentLocale. Every function here reads it at
// each call, so a change applies from the next call on.
std::string currentLocaleIdentifier();  // "de_DE", "en_US_POSIX", ...
void setCurrentLocale(std::string_view identifier);

// The current locale's own decimal separator ("." in en_US, "," in de_DE,
// "٫" in ar_EG).
std::string decimalSeparator();

// The current locale's grouping separator ("," in en_US, U+202F in fr_FR).
std::string groupingSeparator();

// The one of "." and "," that stands for the decimal separator in amount
// texts, whose characters are limited to those two. It is the locale's own
// separator when that is "." or ","; otherwise whichever of the two the
// locale's reading accepts in its place ("," in Arabic locales); "." when
// neither is accepted.
std::string amountDecimalSeparator();

// [SECTION] Reading
//
// A text read as a number in the current locale's notation: digits of any
// script, the locale's decimal separator, correctly placed grouping marks, an
// optional leading minus sign. No exponents, no blanks, no "+", no infinity or
// NaN. The reading takes the longest leading part of the text that is a
// number and reports how much it used, so "10+5" reads as 10 with 2 units used,
// "5-" as 5, and "-", "=", "" and "+5" as no number with nothing used.
// A value with more than 34 significant digits (leading and trailing zeros
// do not count) is no number: an exact decimal would have to round it.
struct NumberReading {
  std::optional<Decimal> value;
  std::size_t used = 0;  // in the units of the text given: UTF-16 units or UTF-8 bytes
};
NumberReading readLeadingNumber(std::u16string_view text);
NumberReading readLeadingNumber(std::string_view utf8);

// A number only when the whole text is one number as above.
std::optional<Decimal> readNumber(std::string_view utf8);

// [SECTION] The plain amount format
//
// The value rounded half away from zero to at most `maximumFractionDigits`
// fraction digits, without grouping, trailing fraction zeros or exponent, in
// the digits of the locale's numbering system, with amountDecimalSeparator()
// and an ASCII "-" for a negative value (never "-0"). The text is always an
// amount text, and readNumber gives back the rounded value.
std::string formatPlain(const Decimal& value, int maximumFractionDigits);

// [SECTION] Money for people to read
//
// The value in the current locale's notation (its separators, grouping and
// digits) with the currency's usual fraction digits ("18.90" for EUR, "1,250"
// for JPY) and the code after it: "18.90 EUR", "1.250,50 EUR" in de_DE. More
// fraction digits than usual are all shown, never rounded away: what a
// person reads is what was saved. Without a code: two digits and no code.
std::string formatMoney(const Decimal& value, std::string_view currencyCode);

}  // namespace lq
