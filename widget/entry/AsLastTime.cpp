// Implements "As last time": the most recent transaction of the description
// (or, without one, the payee) just committed, offered on the status line
// while no amount is typed, and the form's empty fields filled from it.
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

}  // namespace

void TodayViewController::offerAsLastTime() {
  const bool open = _viewMode == ViewModeExpense || _viewMode == ViewModeIncome;
  // Offered for a form that is still to be filled: once an amount stands, the
  // person is entering something of their own.
  if (!open || !form.sourceAmountValue.empty()) return withdrawLastTimeOffer();
  const bool byPayee = form.descriptionValue.empty();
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

  LastTimeOffer offer{type, byPayee, name, owner, {}, last->objectIDForKey(LQAttribute::account), {}, {}, {}};
  auto account = last->objectForKey(LQAttribute::account);
  auto currency = account ? account->objectForKey(LQAttribute::currency) : nullptr;
  const std::string code = currency ? currency->stringValueForKey(LQAttribute::code).value_or("") : std::string();
  std::string money;
  if (std::optional<Decimal> amount = last->decimalValueForKey(LQAttribute::amount)) {
    offer.amount = formatPlain(*amount, 34);  // exact: the store holds no more digits
    money = formatMoney(*amount, code);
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

void TodayViewController::withdrawLastTimeOffer() {
  if (!lastTimeOffer) return;
  lastTimeOffer.reset();
  reportStatus(WidgetStatus{WidgetStatus::Kind::LastTimeWithdrawn, {}});
}

bool TodayViewController::takeLastTimeOffer() {
  const bool open = _viewMode == ViewModeExpense || _viewMode == ViewModeIncome;
  if (!lastTimeOffer || !open || lastTimeOffer->type != selectedType() || !form.sourceAmountValue.empty()) return false;
  const LastTimeOffer offer = *lastTimeOffer;
  withdrawLastTimeOffer();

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

}  // namespace lq
