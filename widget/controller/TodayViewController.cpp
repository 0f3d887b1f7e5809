// Implements TodayViewController's construction, outlet declarations, account look-ups and state dump.
#include "widget/controller/TodayViewController.h"

#include "corekit/LQCloudKitController.h"
#include "corekit/LQCoreKit.h"
#include "corekit/LQDataCloudController.h"
#include "lq/Identifiers.h"
#include "platform/objectstore/FetchRequest.h"
#include "platform/objectstore/ObjectContext.h"
#include "platform/system/UserDefaults.h"
#include "widget/controller/WidgetClasses.h"
#include "widget/entry/LQMacAddComboBox.h"
#include "widget/presentation/LQAddViewMacWidget.h"

namespace lq {

namespace {

// Connects the controller to its layout, looks accounts up in the shared object context and writes
// the controller's state out as named values. The constructor declares the actions and the outlets
// by name, passing the address of each member pointer so that it can be filled in later. The
// account accessors turn the identifiers in `form` into records and cache one per side. The state
// dump reads those caches directly instead of calling the accessors, so it can report an
// identifier whose record has not been loaded yet. Absent optionals come out as std::monostate,
// which keeps "not set" distinct from an empty string.
StateValue optionalString(const std::optional<std::string>& text) {
  if (!text) return std::monostate{};
  return *text;
}

// Works from the identifier alone and does not look the record up, so an account that no longer
// exists still shows its URI.
StateValue identifierValue(const std::optional<ObjectID>& id) {
  if (!id) return std::monostate{};
  return id->uriRepresentation();
}

}  // namespace

// ---- Construction ------------------------------------------------------------

TodayViewController::TodayViewController() {
  // Actions, by the names the layout gives (one table, WidgetClasses.h)
  for (const WidgetAction& action : widgetActions())
    declareAction(std::string(action.name), [this, perform = action.perform](Control* s) { (this->*perform)(s); });
  // Controls
  declareOutlet("mainView", &mainView);
  // The string is the key the outlet is declared under and the second argument is where the
  // pointer lives. Renaming a member therefore leaves the string as it is unless the layout's name
  // changes too.
  declareOutlet("addNewTransactionButton", &addNewTransactionButton);
  declareOutlet("segmentControl", &segmentControl);
  declareOutlet("sourceAmountTextField", &sourceAmountTextField);
  declareOutlet("destinationAmountTextField", &destinationAmountTextField);
  declareOutlet("sourceCurrencyLabel", &sourceCurrencyLabel);
  declareOutlet("destinationCurrencyLabel", &destinationCurrencyLabel);
  declareOutlet("fromAccountLabel", &fromAccountLabel);
  declareOutlet("toAccountLabel", &toAccountLabel);
  declareOutlet("singleAccountPopUpButton", &singleAccountPopUpButton);
  declareOutlet("fromAccountPopUpButton", &fromAccountPopUpButton);
  declareOutlet("toAccountPopUpButton", &toAccountPopUpButton);
  declareOutlet("descriptionComboBox", &descriptionComboBox);
  declareOutlet("categoryComboBox", &categoryComboBox);
  declareOutlet("payeeComboBox", &payeeComboBox);
  declareOutlet("tagComboBox", &tagComboBox);
  declareOutlet("dateNotesButton", &dateNotesButton);
  declareOutlet("datePicker", &datePicker);
  declareOutlet("notesTextField", &notesTextField);
  declareOutlet("clearedCheckBoxButton", &clearedCheckBoxButton);
  declareOutlet("cancelButton", &cancelButton);
  declareOutlet("doneButton", &doneButton);

  // Constraints: margins
  declareOutlet("mainViewRightSpaceConstraint", &mainViewRightSpaceConstraint);
  declareOutlet("mainButtonViewRightSpaceConstraint", &mainButtonViewRightSpaceConstraint);
  declareOutlet("firstLineLeftSpaceConstraint", &firstLineLeftSpaceConstraint);
  declareOutlet("firstLineRightSpaceConstraint", &firstLineRightSpaceConstraint);
  declareOutlet("secondLineLeftSpaceConstraint", &secondLineLeftSpaceConstraint);
  declareOutlet("secondLineRightSpaceConstraint", &secondLineRightSpaceConstraint);
  declareOutlet("thirdLineLeftSpaceConstraint", &thirdLineLeftSpaceConstraint);
  declareOutlet("thirdLineRightSpaceConstraint", &thirdLineRightSpaceConstraint);
  // Constraints: collapsed button area
  declareOutlet("addNewTransactionViewHeightConstraint", &addNewTransactionViewHeightConstraint);
  declareOutlet("addNewTransactionButtomTopSpaceConstraint", &addNewTransactionButtomTopSpaceConstraint);
  // Constraints: section heights
  declareOutlet("segmentControlViewHeightConstraint", &segmentControlViewHeightConstraint);
  declareOutlet("singleAccountViewHeightConstraint", &singleAccountViewHeightConstraint);
  declareOutlet("transfersViewHeightConstraint", &transfersViewHeightConstraint);
  declareOutlet("categoryPayeeViewHeightConstraint", &categoryPayeeViewHeightConstraint);
  declareOutlet("tagViewHeightConstraint", &tagViewHeightConstraint);
  declareOutlet("destinationAmountViewHeightConstraint", &destinationAmountViewHeightConstraint);
  // Constraints: control heights
  declareOutlet("sourceAmountTextFieldHeightConstraint", &sourceAmountTextFieldHeightConstraint);
  declareOutlet("descriptionComboBoxHeightConstraint", &descriptionComboBoxHeightConstraint);
  declareOutlet("doneButtonHeightConstraint", &doneButtonHeightConstraint);
  declareOutlet("cancelButtonHeightConstraint", &cancelButtonHeightConstraint);
  declareOutlet("segmentControllerSourceAccountHeightConstraint", &segmentControllerSourceAccountHeightConstraint);
  declareOutlet("segmentControllerSourceCurrencyHeightConstraint", &segmentControllerSourceCurrencyHeightConstraint);
  // Constraints: currency label widths
  declareOutlet("sourceCurrencyViewWidthConstraint", &sourceCurrencyViewWidthConstraint);
  declareOutlet("destinationCurrencyViewWidthConstraint", &destinationCurrencyViewWidthConstraint);
  // Constraints: vertical gaps
  declareOutlet("amountsSpaceHeightConstraint", &amountsSpaceHeightConstraint);
  declareOutlet("currenciesSpaceHeightConstraint", &currenciesSpaceHeightConstraint);
  declareOutlet("descriptionBoxTopSpaceHeightConstraint", &descriptionBoxTopSpaceHeightConstraint);
  declareOutlet("descriptionBoxBottomSpaceHeightConstraint", &descriptionBoxBottomSpaceHeightConstraint);
  declareOutlet("dateNotesButtonTopSpaceHeightConstraint", &dateNotesButtonTopSpaceHeightConstraint);
  declareOutlet("cancelButtonTopSpaceHeightConstraint", &cancelButtonTopSpaceHeightConstraint);
  declareOutlet("cancelButtonBottomSpaceHeightConstraint", &cancelButtonBottomSpaceHeightConstraint);
  declareOutlet("doneButtonBottomSpaceHeightConstraint", &doneButtonBottomSpaceHeightConstraint);
  // Constraints: extra-options panel
  declareOutlet("dateNotesViewHeightConstraint", &dateNotesViewHeightConstraint);
  declareOutlet("dateNotesButtonHeightConstraint", &dateNotesButtonHeightConstraint);
  declareOutlet("clearedCheckBoxHeightConstraint", &clearedCheckBoxHeightConstraint);
  declareOutlet("clearedCheckBoxBottomSpaceConstraint", &clearedCheckBoxBottomSpaceConstraint);
}

// Members are destroyed in reverse order of declaration, so saveRoadDetach runs while the form,
// the caches and saveRoad still exist. A member declared after it in the header would be gone
// before the detaching happens.
TodayViewController::~TodayViewController() = default;

// ---- Accounts ------------------------------------------------------------------

std::shared_ptr<ManagedObject> TodayViewController::findAccountByName(std::string_view name) const {
  auto request = FetchRequest::fetchRequestWithEntityName(LQEntity::Account);
  // The comparison is on the name alone and the request sets no sort order. When two accounts
  // share a name, the result is whichever the fetch lists first.
  request.predicate = Predicate::equal(LQAttribute::name, std::string(name));
  FetchResult result = LQDataCloudController::sharedManager().managedObjectContext()->executeFetchRequest(request);
  // front() on an empty list is undefined, so no match has to leave here as null.
  if (result.objects.empty()) return nullptr;
  return result.objects.front();
}

// The cache is tested before the identifier, so a cached record wins even after form.sourceAccount
// has changed. With account A cached, setSourceAccount(B) only stores B, and this still returns A
// until _sourceAccountObject is reset. Code that changes or clears the identifier must therefore
// drop the cached record as well.
std::shared_ptr<ManagedObject> TodayViewController::sourceAccountObject() {
  if (_sourceAccountObject) return _sourceAccountObject;
  if (!form.sourceAccount) return nullptr;
  // A null result is stored too, but it counts as an empty cache, so the next call asks the
  // context again.
  _sourceAccountObject =
      LQDataCloudController::sharedManager().managedObjectContext()->existingObjectWithID(*form.sourceAccount);
  return _sourceAccountObject;
}

// Follows the same rule as the source side with its own cache: resetting one side leaves the other
// untouched, and a changed destination needs _destinationAccountObject reset.
std::shared_ptr<ManagedObject> TodayViewController::destinationAccountObject() {
  if (_destinationAccountObject) return _destinationAccountObject;
  if (!form.destinationAccount) return nullptr;
  _destinationAccountObject =
      LQDataCloudController::sharedManager().managedObjectContext()->existingObjectWithID(*form.destinationAccount);
  return _destinationAccountObject;
}

// ---- Shared helpers -------------------------------------------------------------

bool TodayViewController::sharedDefaultsBool(std::string_view key) const {
  // Outside an opening a fresh read per key: changes made meanwhile count at once.
  if (openingDefaults) return openingDefaults->boolForKey(key);
  // The object is built for this one call, so two keys asked for in a row may reflect two
  // different moments. During an opening the snapshot above rules that out by answering every key
  // from one reading.
  return UserDefaults(std::string(AppGroupSuiteName)).boolForKey(key);
}

// The segment's index is used directly as the transaction type, so the order of the segments must
// match the type constants. The numbers are not those of ViewMode: the transfer segment gives 2,
// while the transfer modes are 3 and 4 and 2 is ViewModeIncome. Without a connected segment
// control the answer is expense.
std::int64_t TodayViewController::selectedType() const {
  return segmentControl != nullptr ? segmentControl->selectedSegment() : LQTransactionTypeExpense;
}

// ---- Host support -----------------------------------------------------------------

void TodayViewController::describeState(StateMap& state) const {
  // The mode is held unsigned and the state takes a signed integer. The declared modes run from 0
  // to 4, so the cast loses nothing.
  state.emplace_back("viewMode", static_cast<std::int64_t>(_viewMode));
  state.emplace_back("sourceAmountValue", form.sourceAmountValue);
  state.emplace_back("destinationAmountValue", form.destinationAmountValue);
  state.emplace_back("descriptionValue", form.descriptionValue);
  state.emplace_back("categoryValue", form.categoryValue);
  state.emplace_back("payeeValue", form.payeeValue);
  state.emplace_back("tagValue", form.tagValue);
  // Notes that were never set appear as null, and notes set to an empty text appear as an empty
  // string.
  state.emplace_back("transaction_notes", optionalString(form.transaction_notes));
  state.emplace_back("transaction_date", dateToStoreText(form.transaction_date));
  state.emplace_back("pendingTransaction", form.pendingTransaction);
  state.emplace_back("sourceAccount", identifierValue(form.sourceAccount));
  state.emplace_back("destinationAccount", identifierValue(form.destinationAccount));
  // The names as the cached records give them; null when a cache is empty.
  auto cachedName = [](const std::shared_ptr<ManagedObject>& account) -> StateValue {
    if (!account) return std::monostate{};
    // A cached record without a name also gives null, so a null name does not by itself prove that
    // the cache is empty.
    return optionalString(account->stringValueForKey(LQAttribute::name));
  };
  // Reads the member rather than calling sourceAccountObject(), which is non-const and would fill
  // the cache. As a result `sourceAccount` can hold a URI while this name is null, until something
  // else has loaded the record.
  state.emplace_back("sourceAccountName", cachedName(_sourceAccountObject));
  state.emplace_back("destinationAccountName", cachedName(_destinationAccountObject));
  state.emplace_back("oneOfPopUpsExpanded", oneOfPopUpsExpanded);
  state.emplace_back("runningOldVersion", runningOldVersion);
  // Computed at the moment of the dump, unlike the two flags before it, which are stored members.
  state.emplace_back("extraOptionsPanelOpen", extraOptionsPanelIsOpen());
  state.emplace_back("cloudUpdatesDisabled", LQCloudKitController::sharedManager().updatesDisabled());
}

}  // namespace lq
