// Implements the choice of accounts and type, the restoring of chosen accounts,
// and Done's enabled state (the rule itself is FormState's).
#include "corekit/LQCoreKit.h"
#include "corekit/LQDataCloudController.h"
#include "platform/objectstore/ObjectContext.h"
#include "widget/controller/TodayViewController.h"

namespace lq {

namespace {

std::optional<std::string> ownerOf(const std::shared_ptr<ManagedObject>& account) {
  if (!account) return std::nullopt;
  return account->stringValueForKey(LQAttribute::ownerName);
}

// Currencies are compared as records: two records with one code still differ.
bool currenciesDiffer(const std::shared_ptr<ManagedObject>& a, const std::shared_ptr<ManagedObject>& b) {
  return a->objectIDForKey(LQAttribute::currency) != b->objectIDForKey(LQAttribute::currency);
}

std::string nameOf(const std::shared_ptr<ManagedObject>& account) {
  return account->stringValueForKey(LQAttribute::name).value_or("");
}

}  // namespace

// ---- Choices -------------------------------------------------------------------

void TodayViewController::accountSeleted(Control* sender) {
  auto* popUp = dynamic_cast<PopUpButton*>(sender);
  if (popUp == nullptr) return;
  const std::int64_t tag = popUp->tag();
  bool ownerChanged = false;

  const bool source = tag == ControlTag::SourcePopUpA || tag == ControlTag::SourcePopUpB;
  auto account = findAccountByName(popUp->titleOfSelectedItem());
  if (source) {
    sourceAccountChosen = true;
    ownerChanged = ownerOf(account) != ownerOf(_sourceAccountObject);
    _sourceAccountObject = account;
    if (account) {
      form.sourceAccount = account->objectID();
      PopUpButton* other = popUp == singleAccountPopUpButton ? fromAccountPopUpButton : singleAccountPopUpButton;
      other->selectItemWithTitle(popUp->titleOfSelectedItem());
    }
  } else {
    destinationAccountChosen = true;
    _destinationAccountObject = account;
    if (account) form.destinationAccount = account->objectID();
  }
  // A title that no longer names an account (the main application deleted or
  // renamed it while the form was open) is no choice at all: keeping the
  // earlier identifier would save to an account the person no longer sees.
  if (!account) forgetVanishedAccountChoice(source);
  // The suggestion lists belong to the source account's owner, and so does an offer.
  if (ownerChanged) withdrawLastTimeOffer();

  if (selectedType() == LQTransactionTypeTransfer) {
    // An amount the conversion wrote follows the accounts' rates too.
    if (chooseTransferMode() && convertedAmountTag) convertAmount(*convertedAmountTag == ControlTag::DestinationAmount);
  } else if (ownerChanged) {
    updateViewBasedOnMode();
  }
  checkDoneButtonAvailability();
}

bool TodayViewController::chooseTransferMode() {
  const bool convert = _sourceAccountObject && _destinationAccountObject &&
                       currenciesDiffer(_sourceAccountObject, _destinationAccountObject);
  _viewMode = convert ? ViewModeTransferWithConversion : ViewModeTransfer;
  updateViewBasedOnMode();
  return convert;
}

void TodayViewController::transactionTypeChanged(Control*) {
  // Found among transactions of the type it was looked up for.
  withdrawLastTimeOffer();
  switch (selectedType()) {
    case LQTransactionTypeExpense:
      _viewMode = ViewModeExpense;
      break;
    case LQTransactionTypeIncome:
      _viewMode = ViewModeIncome;
      break;
    default:
      _viewMode = ViewModeTransfer;
      if (_sourceAccountObject && _destinationAccountObject &&
          currenciesDiffer(_sourceAccountObject, _destinationAccountObject)) {
        _viewMode = ViewModeTransferWithConversion;
      }
      break;
  }
  updateViewBasedOnMode();
}

// ---- Accounts that vanished ---------------------------------------------------

void TodayViewController::forgetVanishedAccountChoice(bool source) {
  // The other side keeps its choice through the refill, so its record is loaded first.
  if (source) {
    destinationAccountObject();
    form.sourceAccount.reset();
    _sourceAccountObject.reset();
  } else {
    sourceAccountObject();
    form.destinationAccount.reset();
    _destinationAccountObject.reset();
  }
  populateFields();
  // The refilled pop-ups show no account on the forgotten side until the person picks one.
  if (source) {
    singleAccountPopUpButton->selectItemAtIndex(-1);
    fromAccountPopUpButton->selectItemAtIndex(-1);
  } else {
    toAccountPopUpButton->selectItemAtIndex(-1);
  }
}

// ---- Restoring the chosen accounts ---------------------------------------------

void TodayViewController::recreateAccountFields() {
  auto context = LQDataCloudController::sharedManager().managedObjectContext();
  // The pop-ups may still hold the titles of the store as it was before a
  // reload. A stored account that is gone is not kept (saving with it could
  // only fail): the pop-ups are refilled first, so the fallback below takes
  // the refreshed list's item and not the deleted account's stale title.
  bool refilled = false;
  auto refillOnce = [&] {
    if (refilled) return;
    refilled = true;
    populateFields();
  };

  // Source side
  if (fromAccountPopUpButton->numberOfItems() > 0) {
    if (form.sourceAccount && !_sourceAccountObject) {
      _sourceAccountObject = context->existingObjectWithID(*form.sourceAccount);
      if (!_sourceAccountObject) {
        form.sourceAccount.reset();
        refillOnce();
      }
    }
    if (form.sourceAccount) {
      const std::string name = nameOf(_sourceAccountObject);
      fromAccountPopUpButton->selectItemWithTitle(name);
      singleAccountPopUpButton->selectItemWithTitle(name);
    } else {
      auto account = findAccountByName(fromAccountPopUpButton->titleOfSelectedItem());
      _sourceAccountObject = account;
      if (account) form.sourceAccount = account->objectID();
    }
    if (ownerOf(sourceAccountObject())) updateViewBasedOnMode();
  }

  // Destination side
  if (toAccountPopUpButton->numberOfItems() > 0) {
    if (form.destinationAccount && !_destinationAccountObject) {
      _destinationAccountObject = context->existingObjectWithID(*form.destinationAccount);
      if (!_destinationAccountObject) {
        form.destinationAccount.reset();
        refillOnce();
      }
    }
    if (form.destinationAccount) {
      toAccountPopUpButton->selectItemWithTitle(nameOf(_destinationAccountObject));
    } else {
      // A first transfer should not default to one account on both sides.
      const std::int64_t index = fromAccountPopUpButton->indexOfSelectedItem() == 1 ? 0 : 1;
      if (index < toAccountPopUpButton->numberOfItems()) {
        toAccountPopUpButton->selectItemAtIndex(index);
        auto account = findAccountByName(toAccountPopUpButton->titleOfSelectedItem());
        _destinationAccountObject = account;
        if (account) form.destinationAccount = account->objectID();
      } else {
        // One account only: "To" shows it, but no destination is stored, so a
        // transfer stays impossible until there is a second account.
        _destinationAccountObject.reset();
      }
    }
  }
}

// ---- Done's enabled state --------------------------------------------------------

void TodayViewController::checkDoneButtonAvailability() {
  const bool converting = _viewMode == ViewModeTransferWithConversion;
  const bool transfer = converting || _viewMode == ViewModeTransfer;
  const FormCompleteness completeness = form.completeness(transfer, converting, AmountReading::AsTyped);
  doneButton->setEnabled(completeness == FormCompleteness::Complete);
  tellDoneState(completeness);
}

}  // namespace lq
