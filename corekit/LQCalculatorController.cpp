// Implements LQCalculatorController: a single left-to-right pass with one
// pending product per sum, exact decimal arithmetic and locale-aware numbers.
#include "corekit/LQCalculatorController.h"

#include "platform/base/Decimal.h"
#include "platform/text/AmountText.h"
#include "platform/text/Numbers.h"
#include "platform/text/Utf16.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <optional>

namespace lq {

namespace {

enum class Operator { Add, Subtract, Multiply, Divide };

bool isMinus(char16_t c) { return c == u'-' || c == u'\u2212'; }

std::optional<Operator> operatorAt(char16_t c) {
  switch (c) {
    case u'+':
      return Operator::Add;
    case u'-':
    case u'\u2212':
      return Operator::Subtract;
    case u'*':
    case u'\u00D7':
      return Operator::Multiply;
    case u'/':
    case u'\u00F7':
      return Operator::Divide;
    default:
      return std::nullopt;
  }
}

// Characters that may belong to a number: digits of any script, "." and ",",
// and the locale's own separators should a text contain them.
class NumberCharacters {
 public:
  NumberCharacters() : decimal_(toUtf16(decimalSeparator())), grouping_(toUtf16(groupingSeparator())) {}

  // The length of the number characters starting at `start`.
  std::size_t spanFrom(std::u16string_view text, std::size_t start) const {
    std::size_t i = start;
    while (i < text.size()) {
      char16_t unit = text[i];
      if (unit == u'.' || unit == u',') {
        ++i;
        continue;
      }
      if (std::size_t n = separatorAt(text, i)) {
        i += n;
        continue;
      }
      UChar32 c = unit;
      std::size_t width = 1;
      if (U16_IS_LEAD(unit) && i + 1 < text.size() && U16_IS_TRAIL(text[i + 1])) {
        c = U16_GET_SUPPLEMENTARY(unit, text[i + 1]);
        width = 2;
      }
      if (u_charType(c) != U_DECIMAL_DIGIT_NUMBER) break;
      i += width;
    }
    return i - start;
  }

 private:
  std::size_t separatorAt(std::u16string_view text, std::size_t i) const {
    for (const std::u16string& separator : {decimal_, grouping_}) {
      if (!separator.empty() && text.substr(i).starts_with(separator)) return separator.size();
    }
    return 0;
  }
  std::u16string decimal_;
  std::u16string grouping_;
};

// The expression's value, or nothing when it has none.
std::optional<Decimal> evaluate(std::u16string_view text) {
  if (!text.empty() && text.back() == u'=') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;

  const NumberCharacters numberCharacters;
  Decimal sum;
  std::optional<Decimal> product;
  std::optional<Operator> pending;  // the operator before the operand being read
  std::size_t i = 0;
  while (true) {
    // Operand: unary minus signs, then one number read whole.
    bool negative = false;
    while (i < text.size() && isMinus(text[i])) {
      negative = !negative;
      ++i;
    }
    std::size_t length = numberCharacters.spanFrom(text, i);
    if (length == 0) return std::nullopt;
    NumberReading reading = readLeadingNumber(text.substr(i, length));
    if (!reading.value || reading.used != length) return std::nullopt;
    i += length;
    Decimal operand = negative ? reading.value->negated() : *reading.value;

    // Products bind first; a sum takes the finished product when + or - comes.
    if (!pending) {
      product = operand;
    } else if (*pending == Operator::Multiply || *pending == Operator::Divide) {
      product = *pending == Operator::Multiply ? product->multiplyingBy(operand) : product->dividingBy(operand);
      if (!product) return std::nullopt;
    } else {
      std::optional<Decimal> total = sum.adding(*product);
      if (!total) return std::nullopt;
      sum = *total;
      product = *pending == Operator::Subtract ? operand.negated() : operand;
    }

    if (i == text.size()) break;
    pending = operatorAt(text[i]);
    if (!pending) return std::nullopt;
    ++i;
  }
  return sum.adding(*product);
}

}  // namespace

LQCalculatorController& LQCalculatorController::sharedManager() {
  static LQCalculatorController shared;
  return shared;
}

bool LQCalculatorController::stringContainsMathOperations(std::string_view text) {
  std::u16string units = toUtf16(text);
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t c = units[i];
    if (isMinus(c)) {
      if (i > 0) return true;
      continue;
    }
    if (c == u'=' || operatorAt(c)) return true;
  }
  return false;
}

std::string LQCalculatorController::stringAfterMathOperations(std::string_view text) const {
  // Every three UTF-8 bytes make at least one UTF-16 unit: a longer text is
  // too long without converting it.
  if (text.size() > 3 * MaximumExpressionLength) return "";
  std::u16string units = toUtf16(preparedAmountText(text));
  if (units.size() > MaximumExpressionLength) return "";
  std::optional<Decimal> value = evaluate(units);
  if (!value) return "";
  return formatPlain(*value, ResultFractionDigits);
}

}  // namespace lq
