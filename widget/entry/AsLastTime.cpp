// Implements "As last time": the most recent transaction of the description
// (or, without one, the payee) just committed, offered on the status line
// while no amount is typed, and the form's empty fields filled from it. A
// transfer is found by its description and fills its accounts and amounts.
#include <cstdint>
#include <string>
#include <utility>

#include "corekit/LQCoreKit.h"
#include "corekit/LQDataCloudController.h"
#include "corekit/LQMetadataController.h"
#include "platform/text/Numbers.h"
#include "widget/controller/TodayViewController.h"
#include "widget/entry/LQMacAddComboBox.h"
#include "widget/presentation/Localized.h"

namespace lq {

namespace {

bool isShown(const View* view) { return view != nullptr && !view->isHiddenOrHasHiddenAncestor(); }

// A field is empty when neither its value nor its box holds a name: a text
// shown but not committed still belongs to the person.
bool isEmptyField(const std::string& value, const TextField* field) {
  return value.empty() && (field == nullptr || isBlankName(field->stringValue()));
}

std::string nameOf(const std::shared_ptr<ManagedObject>& record) {
  return record ? record->stringValueForKey(LQAttribute::name).value_or("") : std::string();
}

std::string currencyCodeOf(const std::shared_ptr<ManagedObject>& account) {
  auto currency = account ? account->objectForKey(LQAttribute::currency) : nullptr;
  return currency ? currency->stringValueForKey(LQAttribute::code).value_or("") : std::string();
}

bool isOpenMode(std::uint64_t mode) { return mode != ViewModeCollapsed; }

bool isTransferMode(std::uint64_t mode) { return mode == ViewModeTransfer || mode == ViewModeTransferWithConversion; }

}  // namespace

void TodayViewController::offerAsLastTime() {
  // Offered for a form that is still to be filled: once an amount stands, the
  // person is entering something of their own.
  if (!isOpenMode(_viewMode) || lastTimeAmountStands()) return withdrawLastTimeOffer();
  const bool transfer = isTransferMode(_viewMode);
  // A transfer has no payee box: a payee the form still holds from another type is not the person's question.
  const bool byPayee = !transfer && form.descriptionValue.empty();
  const std::string& name = byPayee ? form.payeeValue : form.descriptionValue;
  if (name.empty()) return withdrawLastTimeOffer();
  auto source = sourceAccountObject();
  const std::optional<std::string> owner =
      source ? source->stringValueForKey(LQAttribute::ownerName) : std::optional<std::string>();
  const std::int64_t type = selectedType();
  if (lastTimeOffer && lastTimeOffer->type == type && lastTimeOffer->byPayee == byPayee &&
      lastTimeOffer->name == name && lastTimeOffer->owner == owner)
    return;

  // The current context, not the load's: it reads the file as it is now, so a
  // transaction another program saved a moment ago is found.
  LQMetadataController lookUp(nullptr, LQDataCloudController::sharedManager().managedObjectContext());
  lookUp.setOwnerName(owner);
  auto last = lookUp.lastTransactionNamed(name, byPayee, type);
  if (!last) return withdrawLastTimeOffer();

  LastTimeOffer offer{type, byPayee, name, owner, {}, last->objectIDForKey(LQAttribute::account), {}, {}, {}, {}, {}};
  auto account = last->objectForKey(LQAttribute::account);
  std::string money;
  if (std::optional<Decimal> amount = last->decimalValueForKey(LQAttribute::amount)) {
    offer.amount = formatPlain(*amount, 34);  // exact: the store holds no more digits
    money = formatMoney(*amount, currencyCodeOf(account));
  }
  if (transfer) {
    offer.destinationAccount = last->objectIDForKey(LQAttribute::destination_account);
    auto destination = last->objectForKey(LQAttribute::destination_account);
    std::string received;
    if (std::optional<Decimal> amount = last->decimalValueForKey(LQAttribute::destination_amount)) {
      offer.destinationAmount = formatPlain(*amount, 34);
      // Named as the form names a converting transfer: only between two currencies.
      if (account && destination &&
          account->objectIDForKey(LQAttribute::currency) != destination->objectIDForKey(LQAttribute::currency))
        received = formatMoney(*amount, currencyCodeOf(destination));
    }
    lastTimeOffer = std::move(offer);
    const std::string summary = FormState{}.transferSummary(money, nameOf(account), received, nameOf(destination));
    reportStatus(WidgetStatus{WidgetStatus::Kind::LastTimeOffered, LQLocalizedString("As last time: %1", summary)});
    return;
  }
  // Only a category of the kind being entered, as the payee default takes one.
  if (auto category = last->objectForKey(LQAttribute::category);
      category && category->integerValueForKey(LQAttribute::type).value_or(0) == type)
    offer.category = categoryListName(*category);
  offer.payee = nameOf(last->objectForKey(LQAttribute::payee));
  offer.tag = nameOf(last->objectForKey(LQAttribute::tag));

  // In the words and notation of the status line's other summaries.
  std::string summary;
  for (const std::string& part : {money, nameOf(account), offer.category, offer.payee, offer.tag}) {
    if (part.empty()) continue;
    summary += (summary.empty() ? "" : " \u00b7 ") + part;
  }
  lastTimeOffer = std::move(offer);
  reportStatus(WidgetStatus{WidgetStatus::Kind::LastTimeOffered, LQLocalizedString("As last time: %1", summary)});
}

bool TodayViewController::lastTimeAmountStands() const {
  if (!form.sourceAmountValue.empty()) return true;
  return _viewMode == ViewModeTransferWithConversion && !form.destinationAmountValue.empty() &&
         convertedAmountTag != ControlTag::DestinationAmount;
}

void TodayViewController::withdrawLastTimeOffer() {
  if (!lastTimeOffer) return;
  lastTimeOffer.reset();
  reportStatus(WidgetStatus{WidgetStatus::Kind::LastTimeWithdrawn, {}});
}

bool TodayViewController::takeLastTimeOffer() {
  if (!lastTimeOffer || !isOpenMode(_viewMode) || lastTimeOffer->type != selectedType() || lastTimeAmountStands())
    return false;
  const LastTimeOffer offer = *lastTimeOffer;
  withdrawLastTimeOffer();
  if (isTransferMode(_viewMode)) {
    takeLastTimeTransfer(offer);
    checkDoneButtonAvailability();
    return true;
  }

  // The account first: the offer is of the same owner, so the lists stay.
  if (!sourceAccountChosen && offer.account && offer.account != form.sourceAccount) {
    auto account = LQDataCloudController::sharedManager().managedObjectContext()->existingObjectWithID(*offer.account);
    const std::string name = nameOf(account);
    if (account && singleAccountPopUpButton != nullptr && singleAccountPopUpButton->indexOfItemWithTitle(name) >= 0) {
      form.sourceAccount = offer.account;
      _sourceAccountObject = account;
      singleAccountPopUpButton->selectItemWithTitle(name);
      if (fromAccountPopUpButton != nullptr) fromAccountPopUpButton->selectItemWithTitle(name);
    }
  }
  // The amount is empty: the offer is taken only then.
  if (!offer.amount.empty()) {
    form.sourceAmountValue = offer.amount;
    if (sourceAmountTextField != nullptr) sourceAmountTextField->setStringValue(offer.amount);
  }
  // A box the mode hides (the tag without tags in use) saves nothing: it is left alone.
  const std::pair<std::string*, std::pair<LQMacAddComboBox*, const std::string*>> names[] = {
      {&form.categoryValue, {categoryComboBox, &offer.category}},
      {&form.payeeValue, {payeeComboBox, &offer.payee}},
      {&form.tagValue, {tagComboBox, &offer.tag}}};
  for (const auto& [value, target] : names) {
    const auto& [box, name] = target;
    if (name->empty() || !isShown(box) || !isEmptyField(*value, box)) continue;
    *value = *name;
    box->setStringValue(*name);
    box->selectItemWithObjectValue(*name);
  }
  checkDoneButtonAvailability();
  return true;
}

void TodayViewController::takeLastTimeTransfer(const LastTimeOffer& offer) {
  auto context = LQDataCloudController::sharedManager().managedObjectContext();
  // An account the offer may set: not chosen by the person, still in the store and listed by the pop-up.
  auto takeable = [&](bool chosen, const std::optional<ObjectID>& id,
                      PopUpButton* popUp) -> std::shared_ptr<ManagedObject> {
    if (chosen || !id || popUp == nullptr) return nullptr;
    auto account = context->existingObjectWithID(*id);
    return account && popUp->indexOfItemWithTitle(nameOf(account)) >= 0 ? account : nullptr;
  };
  auto from = takeable(sourceAccountChosen, offer.account, fromAccountPopUpButton);
  auto to = takeable(destinationAccountChosen, offer.destinationAccount, toAccountPopUpButton);
  // Never one account on both sides: a side the offer cannot set keeps its
  // account, and the offer's account for the other side then gives way.
  if (from && to && from->objectID() == to->objectID()) from = to = nullptr;
  if (from && !to && from->objectID() == form.destinationAccount) from = nullptr;
  if (to && !from && to->objectID() == form.sourceAccount) to = nullptr;
  if (from) {
    const std::string name = nameOf(from);
    form.sourceAccount = from->objectID();
    _sourceAccountObject = from;
    fromAccountPopUpButton->selectItemWithTitle(name);
    if (singleAccountPopUpButton != nullptr) singleAccountPopUpButton->selectItemWithTitle(name);
  }
  if (to) {
    form.destinationAccount = to->objectID();
    _destinationAccountObject = to;
    toAccountPopUpButton->selectItemWithTitle(nameOf(to));
  }
  const bool converting = (from || to) ? chooseTransferMode() : _viewMode == ViewModeTransferWithConversion;

  // The amount is empty: the offer is taken only then.
  if (!offer.amount.empty()) {
    form.sourceAmountValue = offer.amount;
    if (sourceAmountTextField != nullptr) sourceAmountTextField->setStringValue(offer.amount);
  }
  if (!converting) return;
  // The amount received as it was, when the form asks for one and nothing stands there; one the conversion wrote
  // from an earlier amount follows the new one, as it follows a typed one.
  if (form.destinationAmountValue.empty() && !offer.destinationAmount.empty()) {
    form.destinationAmountValue = offer.destinationAmount;
    convertedAmountTag.reset();
    if (destinationAmountTextField != nullptr) destinationAmountTextField->setStringValue(offer.destinationAmount);
  } else if (convertedAmountTag == ControlTag::DestinationAmount) {
    convertAmount(true);
  }
}

}  // namespace lq
