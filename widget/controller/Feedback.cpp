// Implements what the hosts tell the person beside the form: why Done is
// disabled, taking the last save back, restoring an entry Cancel threw away,
// and the chosen account's currency beside the amount.
#include <initializer_list>
#include <string>
#include <utility>

#include "corekit/LQCoreKit.h"
#include "corekit/LQDataCloudController.h"
#include "widget/controller/TodayViewController.h"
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

}  // namespace

// ---- Done's state ------------------------------------------------------------------------

void TodayViewController::tellDoneState(FormCompleteness completeness) {
  if (_viewMode == ViewModeCollapsed || doneButton == nullptr) return;
  // A reason is given only while the button the person sees is disabled.
  if (doneButton->isEnabled()) completeness = FormCompleteness::Complete;
  if (toldDoneState == completeness) return;
  toldDoneState = completeness;
  if (completeness == FormCompleteness::Complete)
    reportStatus(WidgetStatus{WidgetStatus::Kind::DoneAvailable, {}});
  else
    reportStatus(WidgetStatus{WidgetStatus::Kind::DoneUnavailable, reasonInWords(completeness)});
}

// ---- Cancel and Restore ------------------------------------------------------------------

void TodayViewController::keepDiscardedEntry() {
  // What the person sees, typed text not yet committed included, as Done would take it.
  FormState typed = form;
  pickUpTypedTexts(typed);

  std::string summary = typed.summary(typed.sourceAmountValue, "");
  // Nothing named yet: the rest the person typed tells the entry apart.
  if (summary.empty()) summary = typed.destinationAmountValue;
  if (summary.empty()) summary = typed.transaction_notes.value_or("");
  // An untouched form (only a date picked or nothing at all) is no loss.
  if (summary.empty()) return;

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
