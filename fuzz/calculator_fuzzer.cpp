// Fuzzes the calculator: whatever the text, the answer is "" or an amount
// text, evaluates to itself, holds no operation, and does not depend on the
// script of the digits.
#include "corekit/LQCalculatorController.h"
#include "fuzz/FuzzInput.h"
#include "platform/text/AmountText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lq;
  std::string_view text = fuzz::takeLocale(data, size);
  LQCalculatorController& calculator = LQCalculatorController::sharedManager();

  std::string result = calculator.stringAfterMathOperations(text);
  fuzz::check(isAmountText(result));
  fuzz::check(!LQCalculatorController::stringContainsMathOperations(result));
  if (!result.empty()) {
    fuzz::check(calculator.stringAfterMathOperations(result) == result);
    fuzz::check(readAmountForSaving(result).has_value());
  }
  for (char16_t zero : {u'\u0660', u'\u0966'}) {
    fuzz::check(calculator.stringAfterMathOperations(fuzz::withDigitsOf(text, zero)) == result);
  }
  LQCalculatorController::stringContainsMathOperations(text);
  return 0;
}
