// Implements what the hosts tell the person beside the form: why Done is
// disabled, taking the last save back, restoring an entry Cancel threw away,
// and the chosen account's currency beside the amount.
#include <initializer_list>
#include <string>
#include <utility>

#include "corekit/LQCoreKit.h"
#include "corekit/LQDataCloudController.h"
#include "platform/text/AmountText.h"
#include "platform/text/Numbers.h"
#include "widget/controller/TodayViewController.h"
#include "widget/entry/LQMacAddComboBox.h"
#include "widget/presentation/Localized.h"
#include "widget/store/SaveRoad.h"

namespace lq {

namespace {

std::string reasonInWords(FormCompleteness completeness) {
  switch (completeness) {
    case FormCompleteness::NoAmount:
      return LQLocalizedString("Enter an amount");
    case FormCompleteness::AmountNotANumber:
      return LQLocalizedString("The amount is not a number");
    case FormCompleteness::NoAccount:
      return LQLocalizedString("Choose an account");
    case FormCompleteness::NoDestinationAccount:
      return LQLocalizedString("Choose the account to transfer to");
    case FormCompleteness::SameAccountOnBothSides:
      return LQLocalizedString("Choose two different accounts");
    case FormCompleteness::NoDestinationAmount:
      return LQLocalizedString("Enter the amount received");
    case FormCompleteness::DestinationAmountNotANumber:
      return LQLocalizedString("The amount received is not a number");
    case FormCompleteness::Complete:
      break;
  }
  return {};
}

struct AccountShown {
  std::string name;
  std::string currencyCode;
};

AccountShown accountShown(const std::optional<ObjectID>& id) {
  AccountShown shown;
  if (!id) return shown;
  auto account = LQDataCloudController::sharedManager().managedObjectContext()->existingObjectWithID(*id);
  if (!account) return shown;
  shown.name = account->stringValueForKey(LQAttribute::name).value_or("");
  if (auto currency = account->objectForKey(LQAttribute::currency))
    shown.currencyCode = currency->stringValueForKey(LQAttribute::code).value_or("");
  return shown;
}

// An amount as the status line shows a saved one ("7.00 EUR"); one that is no
// number yet stays as typed.
std::string moneyShown(const std::string& typed, const std::string& currencyCode) {
  if (typed.empty()) return {};
  std::optional<Decimal> amount = readAmountForSaving(typed);
  return amount ? formatMoney(*amount, currencyCode) : typed;
}

bool isShown(const View* view) { return view != nullptr && !view->isHiddenOrHasHiddenAncestor(); }

}  // namespace

// ---- Done's state ------------------------------------------------------------------------

void TodayViewController::tellDoneState(FormCompleteness completeness) {
  if (_viewMode == ViewModeCollapsed || doneButton == nullptr) return;
  // A reason is given only while the button the person sees is disabled.
  if (doneButton->isEnabled()) completeness = FormCompleteness::Complete;
  // A store without accounts is the first thing to say, before any amount: no
  // entry can be saved until there is one, and the widget cannot make one.
  const bool noAccounts = completeness != FormCompleteness::Complete && singleAccountPopUpButton != nullptr &&
                          singleAccountPopUpButton->numberOfItems() == 0;
  if (noAccounts) completeness = FormCompleteness::NoAccount;
  if (toldDoneState == completeness) return;
  toldDoneState = completeness;
  if (completeness == FormCompleteness::Complete)
    reportStatus(WidgetStatus{WidgetStatus::Kind::DoneAvailable, {}});
  else
    reportStatus(WidgetStatus{WidgetStatus::Kind::DoneUnavailable,
                              noAccounts ? LQLocalizedString("No accounts yet: add them in the main application, or "
                                                             "run lq-store demo to try the widget")
                                         : reasonInWords(completeness)});
}

// ---- Cancel and Restore ------------------------------------------------------------------

void TodayViewController::keepDiscardedEntry() {
  // What the person sees, typed text not yet committed included, as Done would take it.
  FormState typed = form;
  pickUpTypedTexts(typed);

  // The summary names what the person saw, as a save's would: a name the form
  // keeps for a field its mode hides (an owner's default tag in a transfer) is
  // left out, the amounts carry the accounts' currencies.
  FormState shown = typed;
  const std::pair<std::string*, const View*> names[] = {{&shown.descriptionValue, descriptionComboBox},
                                                        {&shown.payeeValue, payeeComboBox},
                                                        {&shown.categoryValue, categoryComboBox},
                                                        {&shown.tagValue, tagComboBox}};
  for (const auto& [value, control] : names) {
    if (!isShown(control)) value->clear();
  }
  const bool transfer = _viewMode == ViewModeTransfer || _viewMode == ViewModeTransferWithConversion;
  const std::string destinationAmount =
      _viewMode == ViewModeTransferWithConversion ? typed.destinationAmountValue : std::string();
  // An untouched form (only a date picked or nothing at all) is no loss.
  if (shown.summary(typed.sourceAmountValue, "").empty() && destinationAmount.empty() &&
      typed.transaction_notes.value_or("").empty())
    return;

  const AccountShown source = accountShown(typed.sourceAccount);
  std::string summary;
  if (!transfer) {
    summary = shown.summary(moneyShown(typed.sourceAmountValue, source.currencyCode), source.name);
  } else {
    const AccountShown destination = accountShown(typed.destinationAccount);
    summary = shown.transferSummary(moneyShown(typed.sourceAmountValue, source.currencyCode), source.name,
                                    moneyShown(destinationAmount, destination.currencyCode), destination.name);
  }
  // Nothing named or counted: the notes tell the entry apart.
  if (typed.sourceAmountValue.empty() && shown.summary("", "").empty() && destinationAmount.empty())
    summary += " \u00b7 " + typed.transaction_notes.value_or("");

  discardedEntry = AcceptedForm{std::move(typed), selectedType()};
  reportStatus(WidgetStatus{WidgetStatus::Kind::Discarded, LQLocalizedString("Entry discarded: %1", summary)});
}

bool TodayViewController::restoreDiscardedEntry() {
  // Offered while the form is collapsed; an open form's typing is never overwritten.
  if (!discardedEntry || _viewMode != ViewModeCollapsed) return false;
  AcceptedForm entry = std::move(*discardedEntry);
  discardedEntry.reset();
  // An entry kept from a failed save waits for the next opening.
  openForm(false);
  showAcceptedEntry(std::move(entry));
  return true;
}

// ---- Undo ------------------------------------------------------------------------------

bool TodayViewController::undoLastSave() {
  if (!saveRoad || !saveRoad->hasSaveToUndo()) return false;
  // Whether the main application changed the transaction since must be seen.
  reloadStore();
  if (_viewMode != ViewModeCollapsed) recreateAccountFields();
  return saveRoad->undoLastSave();
}

std::string TodayViewController::saveToUndo() const { return saveRoad ? saveRoad->lastSaveRecord() : std::string(); }

bool TodayViewController::adoptSaveToUndo(std::string_view saved) { return SaveRoad::of(*this)->adoptLastSave(saved); }

// ---- Currency beside the amount --------------------------------------------------------

std::vector<ControlAnnotation> TodayViewController::controlAnnotations() const {
  // Transfers show both currencies in the form's own labels.
  if ((_viewMode != ViewModeExpense && _viewMode != ViewModeIncome) || !form.sourceAccount) return {};
  auto account =
      LQDataCloudController::sharedManager().managedObjectContext()->existingObjectWithID(*form.sourceAccount);
  auto currency = account ? account->objectForKey(LQAttribute::currency) : nullptr;
  std::string code = currency ? currency->stringValueForKey(LQAttribute::code).value_or("") : std::string();
  if (code.empty()) return {};
  return {ControlAnnotation{"sourceAmountTextField", code}};
}

}  // namespace lq
