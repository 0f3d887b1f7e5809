// Locale-aware reading of numbers, the amount format and the save-time reading.
#include "platform/text/AmountText.h"
#include "platform/text/Numbers.h"
#include "tests/text/LocaleGuard.h"

#include <gtest/gtest.h>
#include <unicode/decimfmt.h>
#include <unicode/fmtable.h>
#include <unicode/numfmt.h>
#include <unicode/unistr.h>

#include <memory>

#include <optional>
#include <string>

namespace lq {
namespace {

using test::LocaleGuard;

// Checks how text becomes exact decimals and how decimals become text, for typed amounts, the
// save-time reading and money. Most tests walk a table and switch ICU's default locale for each
// row with a LocaleGuard, because the functions under test take no locale and follow the default.
// Results go through asText, so that a missing number and an expected string compare in one
// expectation. Two tests use a reference instead of a table: ICU's own parser for plain amounts,
// and the amount character set for every code point. A limit of 34 significant digits runs through
// the reading tests.
std::optional<std::string> asText(const std::optional<Decimal>& value) {
  if (!value) return std::nullopt;
  return value->toString();
}

TEST(Numbers, SeparatorsFollowTheCurrentLocale) {
  struct Case {
    const char* locale;
    const char* decimal;
    const char* amount;
  };
  // ar_EG is the row where the two separators differ: the locale's own mark is U+066B, while
  // amounts use a comma.
  for (const Case& c : {Case{"en_US", ".", "."}, Case{"de_DE", ",", ","}, Case{"fr_FR", ",", ","},
                        Case{"de_CH", ".", "."}, Case{"ar_EG", "\u066B", ","}}) {
    LocaleGuard locale(c.locale);
    EXPECT_EQ(decimalSeparator(), c.decimal) << c.locale;
    EXPECT_EQ(amountDecimalSeparator(), c.amount) << c.locale;
  }
  LocaleGuard locale("fr_FR");
  // French groups with the narrow no-break space, not an ASCII space.
  EXPECT_EQ(groupingSeparator(), "\u202F");
}

TEST(Numbers, ReadsTheLongestLeadingNumber) {
  struct Case {
    const char* locale;
    const char* text;
    std::optional<std::string> value;
    std::size_t used;  // UTF-8 bytes
  };
  // The same text can read differently by locale. "1,250.5" is 1250.5 in en_US, but in de_DE the
  // comma is the decimal mark, so reading stops at the dot with 1.25 and 5 bytes used. Misplaced
  // grouping, as in "1,2,3" or the German "1.5", gives no number at all rather than a shorter one.
  // Trailing zeros do not count towards the 34 digits, so a 39-byte text can still be exact.
  const Case cases[] = {
      // Unevaluated expressions read as their first number.
      {"en_US", "10+5", "10", 2},
      {"en_US", "5-", "5", 1},
      {"en_US", "-5*2", "-5", 2},
      {"en_US", "12=", "12", 2},
      {"en_US", "1.2.3", "1.2", 3},
      // Nothing that is not a number.
      {"en_US", "", std::nullopt, 0},
      {"en_US", "-", std::nullopt, 0},
      {"en_US", "=", std::nullopt, 0},
      {"en_US", "+5", std::nullopt, 0},
      {"en_US", " 5", std::nullopt, 0},
      {"en_US", "\u221E", std::nullopt, 0},
      {"en_US", "NaN", std::nullopt, 0},
      {"en_US",
       "\xFF"
       "5",
       std::nullopt, 0},
      // Grouping as the locale places it; no exponents.
      {"en_US", "1,250.5", "1250.5", 7},
      {"en_US", "1,2,3", std::nullopt, 0},
      {"en_US", "1e5", "1", 1},
      {"en_US", ".5", "0.5", 2},
      {"en_US", "-0", "0", 2},
      {"de_DE", "1.250,5", "1250.5", 7},
      {"de_DE", "12,5", "12.5", 4},
      {"de_DE", "1,250.5", "1.25", 5},
      {"de_DE", "1.5", std::nullopt, 0},
      {"fr_FR", "1\u202F234,5", "1234.5", 9},
      // Digits of every script, mixed too.
      {"en_US", "\u0661\u0662\u0663", "123", 6},
      {"en_US", "1\u0662.\u0665", "12.5", 6},
      {"en_US", "\u096B\u0966", "50", 6},
      {"ar_EG", "\u0661\u0662\u066B\u0665", "12.5", 8},
      {"ar_EG", "\u0661\u0662,\u0665", "12.5", 7},
      {"ar_EG", "12,5", "12.5", 4},
      // Beyond 34 significant digits an exact decimal would round: no number.
      {"en_US", "0.123456789012345678901234567890123456789", std::nullopt, 0},
      {"en_US", "1234567890123456789012345678901234.5", std::nullopt, 0},
      {"en_US", "-1234567890123456789012345678901234.5", std::nullopt, 0},
      {"en_US", "1234567890123456789012345678901234.0000", "1234567890123456789012345678901234", 39},
      {"en_US", "0.1234567890123456789012345678901234000", "0.1234567890123456789012345678901234", 39},
  };
  for (const Case& c : cases) {
    LocaleGuard locale(c.locale);
    NumberReading reading = readLeadingNumber(std::string_view(c.text));
    EXPECT_EQ(asText(reading.value), c.value) << c.locale << " [" << c.text << "]";
    EXPECT_EQ(reading.used, c.used) << c.locale << " [" << c.text << "]";
  }
}

// Plain amounts (ASCII digits and at most one decimal separator) are read
// without ICU's parser; what they read as must be what the parser reads.
TEST(Numbers, PlainAmountsReadAsTheParserReadsThem) {
  // Many of these change meaning with the locale, such as "1.250", which is 1.25 in en_US and 1250
  // in de_DE.
  const char* const texts[] = {"0",
                               "7",
                               "007",
                               "12.5",
                               "12,5",
                               "12.50",
                               "0.05",
                               "1.",
                               ".5",
                               "1,250",
                               "1.250",
                               "1,2",
                               "1.2.3",
                               "1,2,3",
                               "12,50",
                               "00.0",
                               "5,",
                               ",5",
                               "1234567890123456789.5",
                               "99999999999999999999999",
                               "0.000000000000000000001"};
  for (const char* name : {"en_US", "de_DE", "fr_FR", "de_CH", "it_IT", "ar_EG", "hi_IN", "en_US_POSIX"}) {
    LocaleGuard locale(name);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> parser(
        icu::NumberFormat::createInstance(icu::Locale(name), UNUM_DECIMAL, status));
    ASSERT_TRUE(U_SUCCESS(status));
    // The exponent setting below exists only on DecimalFormat, not on the NumberFormat that the
    // factory returns.
    auto* decimal = dynamic_cast<icu::DecimalFormat*>(parser.get());
    ASSERT_TRUE(decimal);
    // Strict parsing makes ICU refuse misplaced grouping, as readLeadingNumber does. A lenient
    // parser would accept more and be no valid reference.
    decimal->setLenient(false);
    decimal->setParseNoExponent(true);
    for (const char* text : texts) {
      icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
      icu::Formattable result;
      icu::ParsePosition position(0);
      parser->parse(input, result, position);
      std::optional<std::string> expected;
      // An index still at 0 means that the parser found no number, so expected stays empty.
      if (position.getIndex() > 0) {
        status = U_ZERO_ERROR;
        // Takes the number as decimal text; going through a double would lose digits of values
        // such as 1234567890123456789.5. The piece points into result, so it must be used while
        // result is alive.
        icu::StringPiece number = result.getDecimalNumber(status);
        expected =
            asText(Decimal::fromString(std::string_view(number.data(), static_cast<std::size_t>(number.size()))));
      }
      NumberReading reading = readLeadingNumber(std::string_view(text));
      EXPECT_EQ(asText(reading.value), expected) << name << " [" << text << "]";
      // ICU counts UTF-16 units and the reading counts bytes. They can be compared directly only
      // because every text here is ASCII.
      EXPECT_EQ(reading.used, static_cast<std::size_t>(position.getIndex())) << name << " [" << text << "]";
    }
  }
}

// Two Arabic-Indic digits are 2 UTF-16 units but would be 4 bytes in UTF-8, so a count taken in
// the wrong encoding shows.
TEST(Numbers, UsedPartIsCountedInTheUnitsOfTheText) {
  LocaleGuard locale("en_US");
  NumberReading reading = readLeadingNumber(std::u16string_view(u"\u0661\u0660+5"));
  EXPECT_EQ(asText(reading.value), "10");
  EXPECT_EQ(reading.used, 2u);
}

// Magnitude and precision are separate limits. A 1 with 6000 zeros has one significant digit and
// fits the exponent range of decimal128, while 7000 zeros exceed it. At the small end the value
// underflows to zero instead of being refused.
TEST(Numbers, HugeAndTinyValues) {
  LocaleGuard locale("en_US");
  EXPECT_EQ(readNumber("1" + std::string(7000, '0')), std::nullopt) << "beyond decimal128 is no number";
  EXPECT_EQ(asText(readNumber("1" + std::string(6000, '0'))), "1" + std::string(6000, '0'));
  EXPECT_EQ(asText(readNumber("0." + std::string(7000, '0') + "1")), "0") << "below decimal128 is zero";
}

// The reading must use up the whole text. "10+5" has a leading number of 2 bytes out of 4, so here
// it is no number, and a trailing space is refused in the same way.
TEST(Numbers, WholeTextReading) {
  LocaleGuard locale("en_US");
  EXPECT_EQ(asText(readNumber("12.5")), "12.5");
  EXPECT_EQ(readNumber("10+5"), std::nullopt);
  EXPECT_EQ(readNumber("12.5 "), std::nullopt);
  EXPECT_EQ(readNumber(""), std::nullopt);
}

TEST(Numbers, PlainFormat) {
  struct Case {
    const char* locale;
    const char* value;
    // An upper limit, not a fixed width: 2.50 with 5 digits is written "2.5".
    int fractionDigits;
    const char* text;
  };
  // Ties round away from zero, so 2.345 becomes 2.35 and -2.345 becomes -2.35. A value that rounds
  // to zero loses its sign, as -0.000004 does. No grouping marks are written, and the minus is the
  // ASCII one in sv_SE and ar_EG too.
  const Case cases[] = {
      {"en_US", "1234.5", 5, "1234.5"},
      {"en_US", "2.345", 2, "2.35"},
      {"en_US", "-2.345", 2, "-2.35"},
      {"en_US", "122.2222222", 2, "122.22"},
      {"en_US", "81.8181818", 2, "81.82"},
      {"en_US", "0.666666666", 5, "0.66667"},
      {"en_US", "-0.000004", 5, "0"},
      {"en_US", "2.50", 5, "2.5"},
      {"en_US", "100000000000000000000000", 5, "100000000000000000000000"},
      {"en_US", "7.5", 0, "8"},
      {"de_DE", "1234.5", 5, "1234,5"},
      {"fr_FR", "1234567.25", 5, "1234567,25"},
      {"de_CH", "1234567.25", 5, "1234567.25"},
      {"sv_SE", "-1234.5", 5, "-1234,5"},
      {"ar_EG", "12.5", 5, "\u0661\u0662,\u0665"},
      {"ar_EG", "-12.5", 5, "-\u0661\u0662,\u0665"},
  };
  for (const Case& c : cases) {
    LocaleGuard locale(c.locale);
    // Dereferenced unchecked, so every value in the table must be a valid decimal.
    EXPECT_EQ(formatPlain(*Decimal::fromString(c.value), c.fractionDigits), c.text) << c.locale << " " << c.value;
  }
}

// In every locale the format is an amount text that the save-time reading
// takes back to the rounded value, whatever the locale's own symbols.
TEST(Numbers, PlainFormatReadsBackInEveryLocale) {
  const char* locales[] = {"en_US",
                           "de_DE",
                           "fr_FR",
                           "ar_EG",
                           "ar_SA",
                           "fa_IR",
                           "ur_PK",
                           "sv_SE",
                           "de_CH",
                           "hi_IN",
                           "bn_BD",
                           "ja_JP",
                           "th_TH@numbers=thai",
                           "zh@numbers=hanidec",
                           "en_US_POSIX"};
  // Includes a value that only just survives 5 digits, a tie at the sixth digit, and an exponent
  // form that has to be written out in full.
  const char* values[] = {"0", "-1234.5", "0.00001", "-0.000005", "1E+30", "9876543210.98765", "-7"};
  for (const char* identifier : locales) {
    LocaleGuard locale(identifier);
    for (const char* text : values) {
      Decimal value = *Decimal::fromString(text);
      std::string written = formatPlain(value, 5);
      EXPECT_TRUE(isAmountText(written)) << identifier << " " << text << " -> " << written;
      // Compared with the rounded value, since formatting to 5 digits already drops what lies
      // beyond; -0.000005 cannot come back as itself.
      EXPECT_EQ(asText(readAmountForSaving(written)), value.rounded(5).toString())
          << identifier << " " << text << " -> " << written;
    }
  }
}

// Only the characters are judged, not whether they form a number, so the empty text, "-" and "="
// pass. Digits of other scripts pass, but numeric characters that are not decimal digits, such as
// one half or a Roman numeral, do not. U+066B fails although ar_EG uses it as its decimal mark,
// and so does malformed UTF-8.
TEST(AmountText, CharacterSet) {
  struct Case {
    const char* text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"12", true},
      {"-", true},
      {"=", true},
      {".", true},
      {",", true},
      {"10+5*3/2-1=", true},
      {"\u0661\u0662\u0663", true},
      {"\u06F1\u06F2", true},
      {"1 234", false},
      {"12a", false},
      {"\u20AC5", false},
      {"1'000", false},
      {"1\u202F000", false},
      {"\u00D7", false},
      {"\u0661\u066B\u0665", false},
      {"\xFF", false},
      {"1\xC3", false},
      {"\u00BD", false},
      {"\u2163", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isAmountText(std::string_view(c.text)), c.valid) << "[" << c.text << "]";
  }
  // An unpaired surrogate is refused, while the next line's digit lies above U+FFFF and is
  // accepted only if its two units are read as one character.
  EXPECT_FALSE(isAmountText(std::u16string_view(u"1\xD800")));
  EXPECT_TRUE(isAmountText(std::u16string_view(u"\U0001D7CE")));
}

// The field's check asks each character's category instead of searching the
// set: both must say the same for every code point, in both encodings.
TEST(AmountText, CheckAgreesWithTheSetForEveryCodePoint) {
  const CharacterSet& set = amountCharacterSet();
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;  // no scalar value: the unpaired cases are above
    std::u16string utf16;
    if (c < 0x10000) {
      utf16.push_back(static_cast<char16_t>(c));
    } else {
      // Splits the code point into a surrogate pair: U+1D7CE less 0x10000 is 0xD7CE, whose upper
      // bits 0x35 give 0xD835 and lower ten bits 0x3CE give 0xDFCE.
      utf16.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      utf16.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
    std::string utf8;
    icu::UnicodeString(reinterpret_cast<const UChar*>(utf16.data()), static_cast<int32_t>(utf16.size()))
        .toUTF8String(utf8);
    const bool inSet = set.contains(c);
    // Fatal, so that a systematic disagreement stops at the first code point instead of reporting
    // over a million failures.
    ASSERT_EQ(isAmountText(std::u16string_view(utf16)), inSet) << "U+" << std::hex << static_cast<unsigned>(c);
    ASSERT_EQ(isAmountText(std::string_view(utf8)), inSet) << "U+" << std::hex << static_cast<unsigned>(c);
  }
}

// Digits are counted from the first to the last nonzero one, so neither a long run of leading
// zeros nor a 1 with 39 zeros exceeds the limit. Grouping commas do not split a number: 34 grouped
// digits followed by ".5" make 35 and exceed it. An operator does split it, and one number that is
// too long is enough.
TEST(AmountText, PrecisionCountsSignificantDigitsOfEachNumber) {
  struct Case {
    const char* text;
    bool exceeds;
  };
  const Case cases[] = {
      {"", false},
      {"0.000", false},
      {"1234567890123456789012345678901234", false},
      {"12345678901234567890123456789012345", true},
      {"1234567890123456789012345678901234+1", false},  // each number on its own
      {"1+12345678901234567890123456789012345", true},
      {"00000000000000000000000000000000000001", false},
      {"1000000000000000000000000000000000000000", false},
      {"1,234,567,890,123,456,789,012,345,678,901,234.5", true},
      {"١٢", false},
  };
  for (const Case& c : cases) EXPECT_EQ(exceedsDecimalPrecision(c.text), c.exceeds) << "[" << c.text << "]";
}

// In en_US a comma followed by exactly three digits groups, so "1,250" is 1250, while "4,50" is
// read as 4.5. "0,125" becomes 0.125, since a lone zero cannot lead a group. The fallback covers a
// single comma with no dot beside it: "1,2,3" and "1,5.3" stay unreadable. Where the comma already
// is the locale's decimal mark, as in de_DE, the normal reading applies.
TEST(AmountText, SaveTimeReadingAppliesTheCommaRule) {
  struct Case {
    const char* locale;
    const char* text;
    std::optional<std::string> value;
  };
  // The digit limit is tested on both sides: 1.000000000000000000000000000000001 has 34
  // significant digits and is kept exactly, and one more zero before the final 1 makes it no
  // number.
  const Case cases[] = {
      {"en_US", "1,250.5", "1250.5"},
      {"en_US", "1,250", "1250"},
      {"en_US", "1,000,000.5", "1000000.5"},
      // A comma that cannot be a grouping mark is the decimal mark people type out of habit.
      {"en_US", "4,50", "4.5"},
      {"en_US", "12,5", "12.5"},
      {"en_US", "1,2345", "1.2345"},
      {"en_US", "0,125", "0.125"},
      {"en_US", ",5", "0.5"},
      {"en_US", "1,2,3", std::nullopt},
      {"en_US", "1,5.3", std::nullopt},
      {"en_US", "0", "0"},
      {"en_US", "0.00", "0"},
      {"en_US", "-12.5", "-12.5"},
      {"en_US", "", std::nullopt},
      {"en_US", "-", std::nullopt},
      {"en_US", ",", std::nullopt},
      {"en_US", "10+5", std::nullopt},
      {"en_US", "12.5.3", std::nullopt},
      // More significant digits than an exact decimal holds would be saved rounded.
      {"en_US", "1234567890123456789012345678901234", "1234567890123456789012345678901234"},
      {"en_US", "12345678901234567890123456789012345", std::nullopt},
      {"en_US", "1234567890123456789012345678901234567890", std::nullopt},
      {"en_US", "1000000000000000000000000000000000000000", "1000000000000000000000000000000000000000"},
      {"en_US", "0.0000000000000000000000000000000000000001", "0.0000000000000000000000000000000000000001"},
      {"en_US", "100.50000000000000000000000000000000000000", "100.5"},
      {"en_US", "1.000000000000000000000000000000001", "1.000000000000000000000000000000001"},
      {"en_US", "1.0000000000000000000000000000000001", std::nullopt},
      {"de_DE", "12,5", "12.5"},
      {"de_DE", "1.250,5", "1250.5"},
      {"fr_FR", "12,5", "12.5"},
      {"ar_EG", "\u0661\u0662,\u0665", "12.5"},
      {"ar_EG", "\u0661\u0662\u066B\u0665", "12.5"},
  };
  for (const Case& c : cases) {
    LocaleGuard locale(c.locale);
    EXPECT_EQ(asText(readAmountForSaving(c.text)), c.value) << c.locale << " [" << c.text << "]";
  }
}

// Money as the status line shows it: the locale's notation, the currency's
// usual fraction digits, and never fewer digits than the value has.
TEST(FormatMoney, LocaleNotationWithTheCurrencysDigitsAndNothingRoundedAway) {
  // The currency sets the minimum of fraction digits: two for EUR, none for JPY, three for BHD.
  // Longer values keep all theirs, so 18.905 EUR is not cut to 18.91 or 18.90. An empty code gives
  // two digits and no trailing space. Unlike formatPlain, this format groups thousands.
  struct Case {
    const char* locale;
    const char* value;
    const char* code;
    const char* text;
  };
  const Case cases[] = {
      {"en_US", "18.9", "EUR", "18.90 EUR"},
      {"en_US", "1250.5", "USD", "1,250.50 USD"},
      {"en_US", "1250", "JPY", "1,250 JPY"},
      {"en_US", "18.905", "EUR", "18.905 EUR"},
      {"en_US", "-4.5", "GBP", "-4.50 GBP"},
      {"en_US", "7.1234", "BHD", "7.1234 BHD"},
      {"en_US", "3", "", "3.00"},
      {"de_DE", "1250.5", "EUR", "1.250,50 EUR"},
  };
  for (const Case& c : cases) {
    LocaleGuard locale(c.locale);
    EXPECT_EQ(formatMoney(*Decimal::fromString(c.value), c.code), c.text) << c.locale << " " << c.value;
  }
}

}  // namespace
}  // namespace lq
