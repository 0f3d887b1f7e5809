// Implements Done: the cloud-updates flag, the pending arithmetic, the
// refusals, the category resolution, the settings dictionaries and the save
// queued on a private child of the main context; and putting an entry that
// never reached the store back into the form.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "corekit/LQCalculatorController.h"
#include "corekit/LQCloudKitController.h"
#include "corekit/LQCoreKit.h"
#include "corekit/LQDataCloudController.h"
#include "corekit/LQTransactionController.h"
#include "lq/Identifiers.h"
#include "platform/base/Dispatch.h"
#include "platform/system/Workspace.h"
#include "platform/text/AmountText.h"
#include "platform/text/Bundle.h"
#include "widget/controller/TodayViewController.h"
#include "widget/entry/LQMacAddComboBox.h"
#include "widget/presentation/Localized.h"
#include "widget/store/SaveRoad.h"

namespace lq {

namespace {

constexpr std::string_view ChildParentSeparator = " - ";

// The category text as the lists write a sub-category: child, " - ", parent.
// Either name may itself hold the separator, so every split point is a
// candidate, the last one first.
std::vector<std::pair<std::string, std::string>> childAndParentCandidates(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> candidates;
  for (std::size_t at = text.rfind(ChildParentSeparator); at != std::string::npos;
       at = at == 0 ? std::string::npos : text.rfind(ChildParentSeparator, at - 1))
    candidates.emplace_back(text.substr(0, at), text.substr(at + ChildParentSeparator.size()));
  return candidates;
}

// Whether the main application runs, asked of the bus on a queue of its own
// so that the round trip overlaps the rest of Done. The answer sets the
// cloud-updates flag before Done queues the save, or when it returns early.
class MainApplicationQuery {
 public:
  // Only the connection is made, on a queue of its own closed at once (its
  // thread goes on to the next queue): the question never waits behind it,
  // and with a bus that does not answer still gives up at its own budget.
  static void prepare() {
    SerialQueue preparing("bus connection");
    preparing.async([] { Workspace::sharedWorkspace().prepare(); });
  }

  MainApplicationQuery() : answer_(std::make_shared<Answer>()) {
    queue().async([answer = answer_] {
      bool running = false;
      for (const RunningApplication& application : Workspace::sharedWorkspace().runningApplications())
        if (application.bundleIdentifier == MainAppBundleIdentifier) running = true;
      std::lock_guard lock(answer->mutex);
      answer->running = running;
      answer->changed.notify_all();
    });
  }
  ~MainApplicationQuery() { settle(); }
  MainApplicationQuery(const MainApplicationQuery&) = delete;
  MainApplicationQuery& operator=(const MainApplicationQuery&) = delete;

  void settle() {
    if (settled_) return;
    settled_ = true;
    std::unique_lock lock(answer_->mutex);
    answer_->changed.wait(lock, [&] { return answer_->running.has_value(); });
    if (*answer_->running) LQCloudKitController::sharedManager().setUpdatesDisabled(true);
  }

 private:
  struct Answer {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<bool> running;
  };
  static SerialQueue& queue() {
    static SerialQueue* queue = new SerialQueue("main application query");  // lives as long as the process
    return *queue;
  }
  std::shared_ptr<Answer> answer_;
  bool settled_ = false;
};

std::string localizedBalancingName() {
  auto bundle = Bundle::bundleWithIdentifier(CoreKitBundleIdentifier);
  // Without the core kit's bundle there is no text to compare with.
  return bundle ? bundle->localizedString(BalancingTransactionKey, "", "") : std::string();
}

}  // namespace

// ---- Typed texts ---------------------------------------------------------------------

void TodayViewController::pickUpTypedTexts(FormState& state) const {
  auto pickUp = [](std::string& value, const ComboBox* comboBox) {
    if (value.empty() && comboBox != nullptr) value = FormState::committedName(comboBox->stringValue());
  };
  pickUp(state.descriptionValue, descriptionComboBox);
  pickUp(state.categoryValue, categoryComboBox);
  pickUp(state.payeeValue, payeeComboBox);
  pickUp(state.tagValue, tagComboBox);
}

// ---- Category ------------------------------------------------------------------------

std::optional<ObjectID> TodayViewController::resolvedCategoryIDForType(std::int64_t type, bool* made) {
  if (!categoryController) return std::nullopt;
  // The balancing text names the type's balancing category whatever the
  // language, so it is tested before any look-up could find or create a
  // category of that name.
  std::string balancing = localizedBalancingName();
  if (!balancing.empty() && form.categoryValue == balancing)
    return categoryController->balancingCategoryIDForType(type);
  if (form.categoryValue.empty()) return std::nullopt;
  std::shared_ptr<ManagedObject> category =
      categoryController->findCategoryWithName_andTransactionType(form.categoryValue, type);
  for (const auto& [child, parent] : childAndParentCandidates(form.categoryValue)) {
    if (category) break;
    category = categoryController->findCategoryWithChildName_andParentName_andTransactionType(child, parent, type);
  }
  if (!category) {
    category = categoryController->findOrCreateCategoryWithName_andTransactionType(form.categoryValue, type);
    // Found by no look-up above, so made now: an undo of this entry takes it back too.
    if (category && made != nullptr) *made = true;
  }
  if (!category) return std::nullopt;
  return category->objectID();
}

// ---- Done ------------------------------------------------------------------------------

void TodayViewController::prepareDone() { MainApplicationQuery::prepare(); }

bool TodayViewController::evaluateLeftExpression(std::int64_t type) {
  // One the calculator cannot value stays as typed: the save-time reading
  // refuses it, with its reason, and Done stays disabled.
  auto evaluatedInPlace = [](std::string& value, TextField* field) {
    std::optional<std::string> result = valuedAmount(value);
    if (!result) return false;
    value = *result;
    if (field != nullptr) field->setStringValue(value);
    return true;
  };
  if (LQCalculatorController::stringContainsMathOperations(form.sourceAmountValue))
    return evaluatedInPlace(form.sourceAmountValue, sourceAmountTextField);
  if (type == LQTransactionTypeTransfer && viewMode() == ViewModeTransferWithConversion &&
      LQCalculatorController::stringContainsMathOperations(form.destinationAmountValue))
    return evaluatedInPlace(form.destinationAmountValue, destinationAmountTextField);
  return false;
}

ValueDictionary TodayViewController::transactionSettings(std::int64_t type, bool converting,
                                                         std::optional<ObjectID>& madeCategory) {
  namespace K = LQSettingsKey;
  const Decimal sourceNumber = *readAmountForSaving(form.sourceAmountValue);
  ValueDictionary settings;
  if (type != LQTransactionTypeTransfer) {
    bool made = false;
    std::optional<ObjectID> categoryID = resolvedCategoryIDForType(type, &made);
    if (made) madeCategory = categoryID;
    settings = {{K::amount, sourceNumber},
                {K::date, form.transaction_date},
                {K::account_id, *form.sourceAccount},
                {K::type, type},
                {K::pending, form.pendingTransaction}};
    if (categoryID) settings[K::category_id] = *categoryID;
    if (!form.descriptionValue.empty()) settings[K::transaction_description] = form.descriptionValue;
    if (!form.payeeValue.empty()) settings[K::payee] = form.payeeValue;
    if (!form.tagValue.empty()) settings[K::tag] = form.tagValue;
  } else {
    // Without a conversion both sides move the same amount.
    const Decimal destinationNumber = converting ? *readAmountForSaving(form.destinationAmountValue) : sourceNumber;
    settings = {{K::source_amount, sourceNumber},
                {K::destination_amount, destinationNumber},
                {K::date, form.transaction_date},
                {K::source_account_id, *form.sourceAccount},
                {K::destination_account_id, *form.destinationAccount},
                {K::pending, form.pendingTransaction}};
    if (!form.descriptionValue.empty()) settings[K::transaction_description] = form.descriptionValue;
  }
  if (form.transaction_notes && !form.transaction_notes->empty()) settings[K::notes] = *form.transaction_notes;
  return settings;
}

void TodayViewController::done(Control*) {
  // Cloud updates stay off while the main application runs; the bus is asked
  // while the form is read, and answered before the save is queued.
  LQCloudKitController::sharedManager().setUpdatesDisabled(false);
  MainApplicationQuery mainApplicationRuns;

  pickUpTypedTexts(form);
  const std::int64_t type = selectedType();
  if (evaluateLeftExpression(type)) return;

  // Categories are looked up among the source account's owner's.
  auto account = sourceAccountObject();
  if (categoryController)
    categoryController->setOwnerName(account ? account->stringValueForKey(LQAttribute::ownerName) : std::nullopt);

  std::shared_ptr<SaveRoad> road = SaveRoad::of(*this);
  // An entry that could not be kept stays in the form while its save is on
  // its way: another press would only repeat it.
  if (road->isSavingShownEntry()) return;

  // The save-time reading: a form that cannot be saved is refused.
  const bool transfer = type == LQTransactionTypeTransfer;
  const bool converting = viewMode() == ViewModeTransferWithConversion;
  if (FormCompleteness refusal = form.completeness(transfer, converting, AmountReading::ForSaving);
      refusal != FormCompleteness::Complete) {
    if (doneButton != nullptr) doneButton->setEnabled(false);
    tellDoneState(refusal);
    return;
  }

  // The save context: a private child of the main context as it is now.
  std::shared_ptr<ObjectContext> mainContext = LQDataCloudController::sharedManager().managedObjectContext();
  std::shared_ptr<ObjectContext> saveContext = ObjectContext::makePrivateQueueContext(mainContext);
  auto transactionController = std::make_shared<LQTransactionController>(road.get(), saveContext);
  std::optional<ObjectID> madeCategory;
  ValueDictionary settings = transactionSettings(type, converting, madeCategory);
  // Chosen before the entry is kept, so that a kept entry whose transaction is
  // in the store is known to be saved.
  const ObjectID transaction = road->transactionOfShownEntry();
  settings[LQSettingsKey::transaction_id] = transaction;

  // The entry is kept until its records are in the file; the queued work owns
  // the transaction controller (and so the save context) and the settings.
  std::string notKept;
  const bool kept = road->accept(AcceptedForm{form, type}, transaction, mainContext, transactionController.get(),
                                 madeCategory, notKept);
  mainApplicationRuns.settle();
  saveContext->performBlock([road, transactionController, settings = std::move(settings), transfer] {
    std::lock_guard push(road->pushMutex);
    std::optional<ObjectID> created = transfer ? transactionController->createTransferWithSettings(settings)
                                               : transactionController->createTransactionWithSettings(settings);
    if (created && transactionController->lastCreation())
      road->noteCreation(transactionController.get(), *transactionController->lastCreation());
  });

  // Collapse at once; the store work finishes later. An entry that could not
  // be kept stays in the open form until its save is done.
  if (!kept) {
    reportStatus(WidgetStatus{
        WidgetStatus::Kind::NotKept,
        LQLocalizedString("Your entry could not be kept: %1; the form stays open until it is saved", notKept)});
    return;
  }
  hide(nullptr);
}

// ---- Restoring -------------------------------------------------------------------------

bool TodayViewController::restoreUnsavedTransaction() {
  // Made here at the latest, so that entries an ended process left come back.
  std::optional<AcceptedForm> entry = SaveRoad::of(*this)->takeEntryToRestore();
  if (!entry) return false;
  showAcceptedEntry(std::move(*entry));
  return true;
}

void TodayViewController::showAcceptedEntry(AcceptedForm entry) {
  FormState& restored = entry.form;

  // An account of the entry that is gone comes back as no account chosen,
  // never silently as the pop-up's default.
  auto context = LQDataCloudController::sharedManager().managedObjectContext();
  auto stillThere = [&](const std::optional<ObjectID>& account) {
    return !account || context->existingObjectWithID(*account) != nullptr;
  };
  const bool sourceVanished = !stillThere(restored.sourceAccount);
  const bool destinationVanished = !stillThere(restored.destinationAccount);
  form.sourceAccount = restored.sourceAccount;
  form.destinationAccount = restored.destinationAccount;
  // The entry's accounts are the person's choice, and its names are not the ones an offer was found for.
  sourceAccountChosen = true;
  destinationAccountChosen = true;
  withdrawLastTimeOffer();
  _sourceAccountObject.reset();
  _destinationAccountObject.reset();
  recreateAccountFields();
  if (sourceVanished) forgetVanishedAccountChoice(true);
  if (destinationVanished) forgetVanishedAccountChoice(false);
  if (segmentControl != nullptr) {
    segmentControl->setSelectedSegment(entry.type);
    transactionTypeChanged(segmentControl);
  }

  // The rest of the form comes back as accepted; the accounts stay as the
  // steps above settled them (a vanished one is no choice).
  restored.sourceAccount = form.sourceAccount;
  restored.destinationAccount = form.destinationAccount;
  form = std::move(restored);
  convertedAmountTag.reset();
  auto show = [](Control* control, const std::string& text) {
    if (control != nullptr) control->setStringValue(text);
  };
  show(sourceAmountTextField, form.sourceAmountValue);
  show(destinationAmountTextField, form.destinationAmountValue);
  show(descriptionComboBox, form.descriptionValue);
  show(categoryComboBox, form.categoryValue);
  show(payeeComboBox, form.payeeValue);
  show(tagComboBox, form.tagValue);
  show(notesTextField, form.transaction_notes.value_or(""));
  if (datePicker != nullptr) datePicker->setDateValue(form.transaction_date);
  if (clearedCheckBoxButton != nullptr) clearedCheckBoxButton->setState(form.pendingTransaction ? 0 : 1);
  // Whatever of the panel's values the entry carries is shown, so nothing is
  // saved that the person cannot see.
  const bool pendingByDefault = sharedDefaultsBool(DefaultsKey::CreateUnclearedTransactionsByDefault);
  if (!extraOptionsPanelIsOpen() && (!form.transaction_notes.value_or("").empty() || form.transactionDatePicked ||
                                     form.pendingTransaction != pendingByDefault))
    showDateAndNotesView(nullptr);
  checkDoneButtonAvailability();
}

}  // namespace lq
