// Implements amount typing, arithmetic on "=" and on leaving, the currency
// conversion between the two amounts of a transfer, the text-change handler of
// every field and the order of the end-of-editing steps.
#include <string>

#include "corekit/LQCalculatorController.h"
#include "corekit/LQCoreKit.h"
#include "platform/text/AmountText.h"
#include "platform/text/Numbers.h"
#include "platform/text/StringMatching.h"
#include "platform/text/Utf16.h"
#include "platform/ui/FieldEditor.h"
#include "widget/controller/TodayViewController.h"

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

// The texts arrive in UTF-8 from the control; a valid one, as almost every
// keystroke gives, is checked without any conversion.
bool TodayViewController::stringIsValidAmount(std::string_view text) const { return isAmountText(text); }

std::string TodayViewController::processEnteredAmount(std::string_view text) const {
  if (stringIsValidAmount(text)) return std::string(text);
  // Only the last character is forgiven: it is what was just typed.
  std::u16string shorter = toUtf16(text);
  shorter.resize(shorter.size() - characterLengthBefore(shorter, shorter.size()));
  return isAmountText(std::u16string_view(shorter)) ? toUtf8(shorter) : std::string();
}

// ---- Text changes ------------------------------------------------------------------

std::optional<std::string> TodayViewController::valuedAmount(const std::string& expression) {
  std::string result = LQCalculatorController::sharedManager().stringAfterMathOperations(expression);
  // The calculator answers "" for what it cannot value ("25+", "100/0").
  if (result.empty() && !expression.empty()) return std::nullopt;
  return result;
}

void TodayViewController::amountTextDidChange(Control* field, std::string& value) {
  // The person's edit: a value the conversion wrote is theirs from now on.
  if (convertedAmountTag == field->tag()) convertedAmountTag.reset();
  const std::string typed = field->stringValue();
  value = processEnteredAmount(typed);
  if (!value.empty() && value.back() == '=') {
    // An expression the calculator cannot value stays as typed, without its
    // "=", so the person can mend it instead of typing it again.
    value = valuedAmount(value).value_or(value.substr(0, value.size() - 1));
  }
  // Written back only when the steps changed it: writing the same text would
  // move the caret to the end under the person's hands.
  if (value != typed) field->setStringValue(value);
}

void TodayViewController::controlTextDidChange(const Notification& notification) {
  if (Control* control = notification.object) {
    const std::int64_t tag = control->tag();
    if (tag == ControlTag::Notes) {
      form.transaction_notes = control->stringValue();
    } else if (std::string* value = form.valueForTag(tag)) {
      if (FormState::isAmountTag(tag))
        amountTextDidChange(control, *value);
      else
        *value = FormState::committedName(control->stringValue());
    }
    // An offer stands for an empty amount and the name it was found for.
    if (lastTimeOffer) {
      const std::string& key = lastTimeOffer->byPayee ? form.payeeValue : form.descriptionValue;
      if (lastTimeAmountStands() || key != lastTimeOffer->name) withdrawLastTimeOffer();
    }
  }
  checkDoneButtonAvailability();
}

// ---- Leaving a field ---------------------------------------------------------------

bool TodayViewController::control_textShouldEndEditing(Control* control, FieldEditor* fieldEditor) {
  if (control == nullptr) return true;
  std::string typed = fieldEditor != nullptr ? fieldEditor->string() : control->stringValue();
  // 1. payee default
  if (control->tag() == ControlTag::Payee && !isBlankName(typed) && form.categoryValue.empty())
    applyPayeeDefault(typed);
  // 2. evaluation of the stored value, then 3. the conversion from what it
  // evaluated to, so the other amount is worth what this one shows.
  const bool evaluated = evaluateAmountOnLeaving(control);
  const bool converted = convertAmountOnLeaving(control);
  // 4. completion commit
  commitCompletionOnLeaving(control);
  // 5. the last transaction of the name committed, offered (As last time)
  if (control->tag() == ControlTag::Description || control->tag() == ControlTag::Payee) offerAsLastTime();
  // Code changed an amount: Done follows it as it follows typing.
  if (evaluated || converted) checkDoneButtonAvailability();
  return true;
}

bool TodayViewController::convertAmountOnLeaving(Control* control) {
  if (segmentControl == nullptr || segmentControl->selectedSegment() != LQTransactionTypeTransfer ||
      viewMode() != ViewModeTransferWithConversion)
    return false;
  bool leavingSource = control->tag() == ControlTag::SourceAmount;
  if (!leavingSource && control->tag() != ControlTag::DestinationAmount) return false;
  return convertAmount(leavingSource);
}

bool TodayViewController::convertAmount(bool fromSource) {
  const std::string& text = fromSource ? form.sourceAmountValue : form.destinationAmountValue;
  if (text.empty()) return false;
  auto source = sourceAccountObject();
  auto destination = destinationAccountObject();
  if (!source || !destination) return false;
  // Never overwrite an amount the person typed; one the conversion wrote follows.
  std::string& other = fromSource ? form.destinationAmountValue : form.sourceAmountValue;
  const std::int64_t otherTag = fromSource ? ControlTag::DestinationAmount : ControlTag::SourceAmount;
  if (!other.empty() && convertedAmountTag != otherTag) return false;
  std::optional<Decimal> sourceRate = currencyRate(*source);
  if (!isNonZeroInSinglePrecision(sourceRate)) return false;
  std::optional<Decimal> destinationRate = currencyRate(*destination);
  if (!isNonZeroInSinglePrecision(destinationRate)) return false;
  // Read as the save reads it, so the two amounts saved are the two converted.
  std::optional<Decimal> amount = readAmountForSaving(text);
  if (!isNonZeroInSinglePrecision(amount)) return false;

  // Decimal arithmetic in this order: leaving the source, (amount x source rate) / destination
  // rate; leaving the destination, (amount / source rate) x destination rate.
  std::optional<Decimal> step = fromSource ? amount->multiplyingBy(*sourceRate) : amount->dividingBy(*sourceRate);
  if (!step) return false;
  std::optional<Decimal> converted =
      fromSource ? step->dividingBy(*destinationRate) : step->multiplyingBy(*destinationRate);
  if (!converted) return false;
  other = formatPlain(converted->rounded(2, RoundingMode::Plain), 5);
  convertedAmountTag = otherTag;
  TextField* otherField = fromSource ? destinationAmountTextField : sourceAmountTextField;
  if (otherField != nullptr) otherField->setStringValue(other);
  return true;
}

bool TodayViewController::evaluateAmountOnLeaving(Control* control) {
  const std::int64_t tag = control->tag();
  if (!FormState::isAmountTag(tag)) return false;
  std::string* value = form.valueForTag(tag);
  TextField* field = tag == ControlTag::SourceAmount ? sourceAmountTextField : destinationAmountTextField;
  if (!LQCalculatorController::stringContainsMathOperations(*value)) return false;
  // A text the calculator cannot value is left as the person typed it; the save refuses it.
  std::optional<std::string> result = valuedAmount(*value);
  if (!result) return false;
  *value = *result;
  if (field != nullptr) field->setStringValue(*value);
  return true;
}

}  // namespace lq
