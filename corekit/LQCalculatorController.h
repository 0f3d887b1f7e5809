// The core kit's calculator: evaluates the arithmetic typed into an amount
// field, in the current locale's number notation, with exact decimals.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lq {

// Grammar (docs/calculator.md): numbers in the current locale's notation
// joined by + - * / (also × ÷ −) with the usual precedence, each number
// optionally preceded by unary minus signs, and one optional trailing "=".
// Commas are grouping marks and removed unless "," is the locale's decimal
// separator. There are no parentheses, so nothing nests.
class LQCalculatorController {
 public:
  static LQCalculatorController& sharedManager();
  LQCalculatorController(const LQCalculatorController&) = delete;
  LQCalculatorController& operator=(const LQCalculatorController&) = delete;

  // True exactly when an operation is left to evaluate: the text holds one of
  // "+ * / = × ÷", or a minus sign anywhere but at its very start. A leading
  // minus alone ("-5", "-") is not one; a trailing "=" is ("5=").
  static bool stringContainsMathOperations(std::string_view text);

  // The value of the expression in the plain amount format (at most
  // ResultFractionDigits fraction digits, half away from zero, the locale's
  // amount decimal separator, no grouping), so always an amount text that
  // evaluates to itself. "" when the text has no value: empty, a lone "=", only
  // operators, a missing operand ("5+"), a misplaced "=", a number the locale
  // does not read whole ("1.2.3"), division by zero, overflow, or a text longer
  // than MaximumExpressionLength. Never throws; time is linear in the length.
  std::string stringAfterMathOperations(std::string_view text) const;

  static constexpr int ResultFractionDigits = 5;
  // In UTF-16 units; far beyond any amount, and beyond the longest result
  // (decimal128's largest value written out), so every result evaluates again.
  static constexpr std::size_t MaximumExpressionLength = 16384;

 private:
  LQCalculatorController() = default;
};

}  // namespace lq
