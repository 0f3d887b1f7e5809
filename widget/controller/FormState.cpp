// The rules that belong to the entry itself: when it can be saved, and how it
// reads on the status line.
#include "widget/controller/FormState.h"

#include <initializer_list>

#include "corekit/LQCalculatorController.h"
#include "platform/text/AmountText.h"

namespace lq {

FormCompleteness FormState::completeness(bool transfer, bool converting, AmountReading reading) const {
  // An amount with more digits than an exact decimal holds could only be saved
  // rounded; an expression counts while typed only when the calculator can
  // value it, since Done could never make a number of "12+" or "7/0".
  auto isNumber = [reading](const std::string& text) {
    if (reading == AmountReading::ForSaving) return readAmountForSaving(text).has_value();
    if (exceedsDecimalPrecision(text)) return false;
    // The calculator answers "" for what it cannot value.
    return !LQCalculatorController::stringContainsMathOperations(text) ||
           !LQCalculatorController::sharedManager().stringAfterMathOperations(text).empty();
  };
  if (sourceAmountValue.empty() || sourceAmountValue == "0") return FormCompleteness::NoAmount;
  if (!isNumber(sourceAmountValue)) return FormCompleteness::AmountNotANumber;
  if (!sourceAccount) return FormCompleteness::NoAccount;
  if (!transfer) return FormCompleteness::Complete;
  if (!destinationAccount) return FormCompleteness::NoDestinationAccount;
  if (*destinationAccount == *sourceAccount) return FormCompleteness::SameAccountOnBothSides;
  if (!converting) return FormCompleteness::Complete;
  if (destinationAmountValue.empty() || destinationAmountValue == "0") return FormCompleteness::NoDestinationAmount;
  if (!isNumber(destinationAmountValue)) return FormCompleteness::DestinationAmountNotANumber;
  return FormCompleteness::Complete;
}

std::string FormState::summary(const std::string& amount, const std::string& account) const {
  std::string text;
  auto add = [&text](const std::string& part) {
    if (part.empty()) return;
    if (!text.empty()) text += " \u00b7 ";
    text += part;
  };
  add(amount);
  for (const std::string* name : {&descriptionValue, &payeeValue, &categoryValue, &tagValue}) {
    if (name->empty()) continue;
    add(*name);
    break;
  }
  add(account);
  return text;
}

std::string FormState::transferSummary(const std::string& amount, const std::string& source,
                                       const std::string& received, const std::string& destination) const {
  std::string text = summary(amount, "");
  if (!text.empty()) text += " \u00b7 ";
  return text + source + " \u2192 " + (received.empty() ? "" : received + " ") + destination;
}

}  // namespace lq
