// Implements locale-aware number reading and the plain amount format with
// ICU's NumberFormat (reading) and NumberFormatter (writing), never via double.
#include "platform/text/Numbers.h"

#include "platform/text/Utf16.h"

#include <unicode/dcfmtsym.h>
#include <unicode/decimfmt.h>
#include <unicode/fmtable.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/numfmt.h>
#include <unicode/uchar.h>
#include <unicode/ucurr.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <memory>

namespace lq {

namespace {

// decimal128 holds 34 significant digits; a reading with more would be
// rounded, so it is no number (an amount is never saved other than typed).
constexpr std::size_t KeptDigits = 34;

// The decimal text ICU gives for a parsed number ("-12.5", "1.2345E+49",
// "Infinity", "NaN") as an exact decimal; nothing for a non-finite value.
std::optional<Decimal> decimalFromIcuText(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  std::string digits;
  long long exponent = 0;
  bool sawDigit = false;
  bool inFraction = false;
  // Zeros after the last kept digit, in the integer part and in the fraction:
  // kept as digits only when a non-zero digit follows.
  std::size_t integerZeros = 0;
  std::size_t fractionZeros = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.' && !inFraction) {
      inFraction = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    sawDigit = true;
    if (digits.empty() && c == '0') {
      if (inFraction) --exponent;
      continue;
    }
    if (c == '0') {
      ++(inFraction ? fractionZeros : integerZeros);
      continue;
    }
    if (digits.size() + integerZeros + fractionZeros + 1 > KeptDigits) return std::nullopt;
    digits.append(integerZeros + fractionZeros, '0');
    exponent -= static_cast<long long>(fractionZeros);
    integerZeros = fractionZeros = 0;
    digits.push_back(c);
    if (inFraction) --exponent;
  }
  // Trailing zeros of the integer part scale the value; those of the fraction change nothing.
  exponent += static_cast<long long>(integerZeros);
  if (!sawDigit) return std::nullopt;
  if (i < text.size()) {
    if (text[i] != 'E' && text[i] != 'e') return std::nullopt;
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negativeExponent = text[i++] == '-';
    if (i == text.size()) return std::nullopt;
    long long written = 0;
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      written = std::min<long long>(written * 10 + (text[i] - '0'), 100'000'000);
    }
    exponent += negativeExponent ? -written : written;
  }
  if (digits.empty()) return Decimal();
  // decimal128 ends near 1e6144 and 1e-6176: beyond, an overflow is no
  // number and an underflow is zero.
  if (exponent > 99'999) return std::nullopt;
  if (exponent < -99'999) return Decimal();
  std::string plain = (negative ? "-" : "") + digits + "E" + std::to_string(exponent);
  return Decimal::fromString(plain);
}

bool isDecimalDigit(UChar32 c) { return u_charType(c) == U_DECIMAL_DIGIT_NUMBER; }

// What the current locale needs for reading and writing, made once per locale
// and thread: ICU's formatters are not to be used from two threads at once.
struct LocaleNumbers {
  std::string localeName;
  bool made = false;
  std::string decimalSeparator;
  std::string groupingSeparator;
  std::string amountSeparator;
  // The decimal separator when it is "." or "," and the locale writes ASCII
  // digits: a text of such digits and that separator reads without the parser.
  char16_t plainSeparator = 0;
  std::optional<icu::number::LocalizedNumberFormatter> writer;

  // The locale's parser, made at its first use: building it is a quarter of a
  // million instructions, and a text of ASCII digits (nearly every amount a
  // person types) reads without it.
  icu::NumberFormat* reader() const {
    if (!readerTried) {
      readerTried = true;
      UErrorCode status = U_ZERO_ERROR;
      parser.reset(icu::NumberFormat::createInstance(icu::Locale(localeName.c_str()), UNUM_DECIMAL, status));
      if (U_FAILURE(status)) parser.reset();
      if (auto* decimal = dynamic_cast<icu::DecimalFormat*>(parser.get())) {
        decimal->setLenient(false);
        decimal->setParseNoExponent(true);
      }
    }
    return parser.get();
  }

  bool readsAsOneAndAHalf(const char16_t* text) const {
    icu::NumberFormat* parse = reader();
    if (parse == nullptr) return false;
    icu::UnicodeString probe(text);
    icu::Formattable result;
    icu::ParsePosition position(0);
    parse->parse(probe, result, position);
    if (position.getIndex() != probe.length()) return false;
    UErrorCode status = U_ZERO_ERROR;
    icu::StringPiece number = result.getDecimalNumber(status);
    return U_SUCCESS(status) && std::string_view(number.data(), static_cast<std::size_t>(number.size())) == "1.5";
  }

 private:
  mutable bool readerTried = false;
  mutable std::unique_ptr<icu::NumberFormat> parser;
};

const LocaleNumbers& currentNumbers() {
  thread_local LocaleNumbers numbers;
  const icu::Locale& locale = icu::Locale::getDefault();
  if (numbers.made && numbers.localeName == locale.getName()) return numbers;

  LocaleNumbers fresh;
  fresh.localeName = locale.getName();
  fresh.made = true;
  UErrorCode status = U_ZERO_ERROR;
  icu::DecimalFormatSymbols symbols(locale, status);
  if (U_FAILURE(status)) {
    status = U_ZERO_ERROR;
    symbols = icu::DecimalFormatSymbols(icu::Locale::getRoot(), status);
  }
  symbols.getSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol).toUTF8String(fresh.decimalSeparator);
  symbols.getSymbol(icu::DecimalFormatSymbols::kGroupingSeparatorSymbol).toUTF8String(fresh.groupingSeparator);
  if (fresh.decimalSeparator == "." || fresh.decimalSeparator == ",") {
    fresh.amountSeparator = fresh.decimalSeparator;
  } else if (fresh.readsAsOneAndAHalf(u"1,5")) {
    fresh.amountSeparator = ",";
  } else {
    fresh.amountSeparator = ".";
  }

  // Digits of the locale's numbering system when they are decimal digits
  // (Arabic-Indic in ar_EG); ASCII digits otherwise.
  using Symbol = icu::DecimalFormatSymbols::ENumberFormatSymbol;
  constexpr Symbol digitSymbols[] = {
      icu::DecimalFormatSymbols::kZeroDigitSymbol,  icu::DecimalFormatSymbols::kOneDigitSymbol,
      icu::DecimalFormatSymbols::kTwoDigitSymbol,   icu::DecimalFormatSymbols::kThreeDigitSymbol,
      icu::DecimalFormatSymbols::kFourDigitSymbol,  icu::DecimalFormatSymbols::kFiveDigitSymbol,
      icu::DecimalFormatSymbols::kSixDigitSymbol,   icu::DecimalFormatSymbols::kSevenDigitSymbol,
      icu::DecimalFormatSymbols::kEightDigitSymbol, icu::DecimalFormatSymbols::kNineDigitSymbol};
  bool decimalDigits = true;
  for (Symbol symbol : digitSymbols) {
    icu::UnicodeString digit = symbols.getSymbol(symbol);
    decimalDigits = decimalDigits && digit.countChar32() == 1 && isDecimalDigit(digit.char32At(0));
  }
  if (decimalDigits && symbols.getSymbol(icu::DecimalFormatSymbols::kZeroDigitSymbol) == u"0" &&
      (fresh.decimalSeparator == "." || fresh.decimalSeparator == ","))
    fresh.plainSeparator = static_cast<char16_t>(fresh.decimalSeparator[0]);
  if (!decimalDigits) {
    status = U_ZERO_ERROR;
    symbols = icu::DecimalFormatSymbols(icu::Locale("en_US_POSIX"), status);
  }
  symbols.setSymbol(icu::DecimalFormatSymbols::kDecimalSeparatorSymbol,
                    icu::UnicodeString::fromUTF8(fresh.amountSeparator));
  fresh.writer = icu::number::NumberFormatter::withLocale(locale)
                     .symbols(symbols)
                     .grouping(UNUM_GROUPING_OFF)
                     .sign(UNUM_SIGN_NEVER)
                     .roundingMode(UNUM_ROUND_HALFUP);
  numbers = std::move(fresh);
  return numbers;
}

bool isPlainAmount(const icu::UnicodeString& text, UChar separator) {
  for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
    UChar32 c = text.char32At(i);
    if (c != separator && !isDecimalDigit(c)) return false;
  }
  return !text.isEmpty();
}

}  // namespace

// The current locale

std::string currentLocaleIdentifier() { return icu::Locale::getDefault().getName(); }

void setCurrentLocale(std::string_view identifier) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale(std::string(identifier).c_str()), status);
}

std::string decimalSeparator() { return currentNumbers().decimalSeparator; }

std::string groupingSeparator() { return currentNumbers().groupingSeparator; }

std::string amountDecimalSeparator() { return currentNumbers().amountSeparator; }

// Reading

namespace {

// A whole text of ASCII digits with at most one decimal separator between
// them, read as the parser reads it: the parser's first use in a process
// builds its matchers, which costs more than several saves, and nearly every
// amount a person types is such a text. Nothing for any other text.
std::optional<NumberReading> plainReading(std::u16string_view text, char16_t separator) {
  // Far fewer digits than an exact decimal keeps, so that no rounding rule matters.
  constexpr std::size_t MostCharacters = 24;
  if (separator == 0 || text.empty() || text.size() > MostCharacters) return std::nullopt;
  std::string ascii;
  bool sawSeparator = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      ascii.push_back(static_cast<char>(c));
    } else if (c == separator && !sawSeparator && i > 0 && i + 1 < text.size()) {
      sawSeparator = true;
      ascii.push_back('.');
    } else {
      return std::nullopt;
    }
  }
  std::optional<Decimal> value = decimalFromIcuText(ascii);
  if (!value) return std::nullopt;
  return NumberReading{value, text.size()};
}

}  // namespace

NumberReading readLeadingNumber(std::u16string_view text) {
  const LocaleNumbers& numbers = currentNumbers();
  if (text.empty() || text.size() > INT32_MAX) return {};
  if (auto plain = plainReading(text, numbers.plainSeparator)) return *plain;
  icu::NumberFormat* reader = numbers.reader();
  if (reader == nullptr) return {};
  icu::UnicodeString input(false, text.data(), static_cast<int32_t>(text.size()));
  icu::Formattable result;
  icu::ParsePosition position(0);
  reader->parse(input, result, position);
  if (position.getIndex() <= 0) return {};
  UErrorCode status = U_ZERO_ERROR;
  icu::StringPiece number = result.getDecimalNumber(status);
  if (U_FAILURE(status)) return {};
  std::optional<Decimal> value =
      decimalFromIcuText(std::string_view(number.data(), static_cast<std::size_t>(number.size())));
  if (!value) return {};
  return {value, static_cast<std::size_t>(position.getIndex())};
}

NumberReading readLeadingNumber(std::string_view utf8) {
  std::u16string text = toUtf16(utf8);
  NumberReading reading = readLeadingNumber(std::u16string_view(text));
  // The used part is well-formed (ill-formed bytes read as U+FFFD, never as a
  // number), so its UTF-8 length is its length in the given text.
  if (reading.value) reading.used = toUtf8(std::u16string_view(text).substr(0, reading.used)).size();
  return reading;
}

std::optional<Decimal> readNumber(std::string_view utf8) {
  std::u16string text = toUtf16(utf8);
  NumberReading reading = readLeadingNumber(std::u16string_view(text));
  if (reading.used != text.size()) return std::nullopt;
  return reading.value;
}

// The plain amount format

std::string formatPlain(const Decimal& value, int maximumFractionDigits) {
  maximumFractionDigits = std::clamp(maximumFractionDigits, 0, 999);
  const LocaleNumbers& numbers = currentNumbers();
  Decimal rounded = value.rounded(maximumFractionDigits, RoundingMode::Plain);
  bool negative = rounded.isNegative();
  std::string magnitude = (negative ? rounded.negated() : rounded).toString();
  std::string out = negative ? "-" : "";

  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString written =
      numbers.writer->precision(icu::number::Precision::maxFraction(maximumFractionDigits))
          .formatDecimal(icu::StringPiece(magnitude.data(), static_cast<int32_t>(magnitude.size())), status)
          .toString(status);
  if (U_SUCCESS(status) && isPlainAmount(written, static_cast<UChar>(numbers.amountSeparator[0]))) {
    written.toUTF8String(out);
    return out;
  }
  // Should the formatter ever add anything else, the ASCII form is still an amount.
  std::replace(magnitude.begin(), magnitude.end(), '.', numbers.amountSeparator[0]);
  return out + magnitude;
}

std::string formatMoney(const Decimal& value, std::string_view currencyCode) {
  int usual = 2;
  std::u16string code;
  if (currencyCode.size() == 3) {
    for (char c : currencyCode) code.push_back(static_cast<char16_t>(c));
    UErrorCode status = U_ZERO_ERROR;
    int digits = ucurr_getDefaultFractionDigits(code.c_str(), &status);
    if (U_SUCCESS(status) && digits >= 0) usual = digits;
  }
  std::string plain = value.toString();
  std::size_t point = plain.find('.');
  int shown = point == std::string::npos ? 0 : static_cast<int>(plain.size() - point - 1);
  std::string out;
  UErrorCode status = U_ZERO_ERROR;
  // The locale's own notation, sign included (the amount writer keeps neither).
  icu::UnicodeString written =
      icu::number::NumberFormatter::withLocale(icu::Locale::getDefault())
          .precision(icu::number::Precision::minMaxFraction(usual, std::max(usual, shown)))
          .formatDecimal(icu::StringPiece(plain.data(), static_cast<int32_t>(plain.size())), status)
          .toString(status);
  if (U_SUCCESS(status)) {
    written.toUTF8String(out);
  } else {
    out = plain;
  }
  if (!currencyCode.empty()) out += " " + std::string(currencyCode);
  return out;
}

}  // namespace lq
