// Implements amount typing, arithmetic on "=" and on leaving, the currency
// conversion between the two amounts of a transfer, the text-change handler of
// every field and the order of the end-of-editing steps.
#include <string>

#include "controller/TodayViewController.h"
#include "corekit/LQCalculatorController.h"
#include "corekit/LQCoreKit.h"
#include "platform/text/AmountText.h"
#include "platform/text/Numbers.h"
#include "platform/text/Utf16.h"
#include "platform/ui/FieldEditor.h"

namespace lq {

namespace {

// The rate of an account's currency; none when the account has no currency or
// the currency no rate, which the conversion treats as a zero rate.
std::optional<Decimal> currencyRate(const ManagedObject& account) {
  auto currency = account.objectForKey(LQAttribute::currency);
  if (!currency) return std::nullopt;
  return currency->decimalValueForKey(LQAttribute::rate);
}

// The conversion's zero tests are made in single precision.
bool isNonZeroInSinglePrecision(const std::optional<Decimal>& value) { return value && value->toFloat() != 0.0F; }

}  // namespace

// ---- Amount texts ----------------------------------------------------------------

bool TodayViewController::stringIsValidAmount(std::string_view text) const {
  return !disallowedAmountCharacters().findFirstIn(toUtf16(text)).has_value();
}

std::string TodayViewController::processEnteredAmount(std::string_view text) const {
  if (stringIsValidAmount(text)) return std::string(text);
  // Only the last character is forgiven: it is what was just typed.
  std::u16string shorter = toUtf16(text);
  if (!shorter.empty()) {
    bool pair = shorter.size() >= 2 && shorter.back() >= 0xDC00 && shorter.back() <= 0xDFFF &&
                shorter[shorter.size() - 2] >= 0xD800 && shorter[shorter.size() - 2] <= 0xDBFF;
    shorter.resize(shorter.size() - (pair ? 2 : 1));
  }
  std::string candidate = toUtf8(shorter);
  return stringIsValidAmount(candidate) ? candidate : std::string();
}

// ---- Text changes ------------------------------------------------------------------

void TodayViewController::amountTextDidChange(Control* field, std::string& value) {
  value = processEnteredAmount(field->stringValue());
  if (!value.empty() && value.back() == '=')
    value = LQCalculatorController::sharedManager().stringAfterMathOperations(value);
  // Always written back, so a dropped character disappears from the field at once.
  field->setStringValue(value);
}

void TodayViewController::controlTextDidChange(const Notification& notification) {
  Control* control = notification.object;
  if (control != nullptr) {
    switch (control->tag()) {
      case ControlTag::SourceAmount:
        amountTextDidChange(control, sourceAmountValue);
        break;
      case ControlTag::DestinationAmount:
        amountTextDidChange(control, destinationAmountValue);
        break;
      case ControlTag::Notes:
        transaction_notes = control->stringValue();
        break;
      case ControlTag::Description:
        descriptionValue = control->stringValue();
        break;
      case ControlTag::Category:
        categoryValue = control->stringValue();
        break;
      case ControlTag::Payee:
        payeeValue = control->stringValue();
        break;
      case ControlTag::Tag:
        tagValue = control->stringValue();
        break;
      default:
        break;
    }
  }
  checkDoneButtonAvailability();
}

// ---- Leaving a field ---------------------------------------------------------------

bool TodayViewController::control_textShouldEndEditing(Control* control, FieldEditor* fieldEditor) {
  if (control == nullptr) return true;
  std::string typed = fieldEditor != nullptr ? fieldEditor->string() : control->stringValue();
  // 1. payee default
  if (control->tag() == ControlTag::Payee && !typed.empty() && categoryValue.empty()) applyPayeeDefault(typed);
  // 2. conversion, from the text as typed; 3. evaluation of the stored value.
  convertAmountOnLeaving(control, fieldEditor);
  evaluateAmountOnLeaving(control);
  // 4. completion commit
  commitCompletionOnLeaving(control);
  return true;
}

void TodayViewController::convertAmountOnLeaving(Control* control, FieldEditor* fieldEditor) {
  if (segmentControl == nullptr || segmentControl->selectedSegment() != LQTransactionTypeTransfer ||
      viewMode() != ViewModeTransferWithConversion)
    return;
  bool leavingSource = control->tag() == ControlTag::SourceAmount;
  if (!leavingSource && control->tag() != ControlTag::DestinationAmount) return;
  std::string text = fieldEditor != nullptr ? fieldEditor->string() : control->stringValue();
  if (text.empty()) return;
  auto source = sourceAccountObject();
  auto destination = destinationAccountObject();
  if (!source || !destination) return;
  // Never overwrite an amount the person typed or an earlier conversion filled.
  std::string& other = leavingSource ? destinationAmountValue : sourceAmountValue;
  if (!other.empty()) return;
  std::optional<Decimal> sourceRate = currencyRate(*source);
  if (!isNonZeroInSinglePrecision(sourceRate)) return;
  std::optional<Decimal> destinationRate = currencyRate(*destination);
  if (!isNonZeroInSinglePrecision(destinationRate)) return;
  // The text may still hold an expression; its leading number is what converts.
  std::optional<Decimal> amount = readLeadingNumber(text).value;
  if (!isNonZeroInSinglePrecision(amount)) return;

  // Decimal arithmetic in this order: leaving the source, (amount x source rate) / destination
  // rate; leaving the destination, (amount / source rate) x destination rate.
  std::optional<Decimal> step = leavingSource ? amount->multiplyingBy(*sourceRate) : amount->dividingBy(*sourceRate);
  if (!step) return;
  std::optional<Decimal> converted =
      leavingSource ? step->dividingBy(*destinationRate) : step->multiplyingBy(*destinationRate);
  if (!converted) return;
  other = formatPlain(converted->rounded(2, RoundingMode::Plain), 5);
  TextField* otherField = leavingSource ? destinationAmountTextField : sourceAmountTextField;
  if (otherField != nullptr) otherField->setStringValue(other);
}

void TodayViewController::evaluateAmountOnLeaving(Control* control) {
  std::string* value = nullptr;
  TextField* field = nullptr;
  if (control->tag() == ControlTag::SourceAmount) {
    value = &sourceAmountValue;
    field = sourceAmountTextField;
  } else if (control->tag() == ControlTag::DestinationAmount) {
    value = &destinationAmountValue;
    field = destinationAmountTextField;
  } else {
    return;
  }
  if (!LQCalculatorController::stringContainsMathOperations(*value)) return;
  *value = LQCalculatorController::sharedManager().stringAfterMathOperations(*value);
  if (field != nullptr) field->setStringValue(*value);
}

}  // namespace lq
