// Implements the widget's lifecycle: loading, appearing, the panel's questions, opening and collapsing the form.
#include <chrono>

#include "corekit/LQCoreKit.h"
#include "corekit/LQDataCloudController.h"
#include "lq/Identifiers.h"
#include "platform/ui/Style.h"
#include "platform/ui/Window.h"
#include "widget/controller/TodayViewController.h"
#include "widget/entry/LQMacAddComboBox.h"
#include "widget/presentation/LQAddViewMacWidget.h"
#include "widget/store/SaveRoad.h"

namespace lq {

namespace {

// Margins chosen once at load, by system generation.
constexpr double OldRightMargin = 32;
constexpr double CurrentRightMargin = 0;
constexpr double OldLineInset = 0;
constexpr double CurrentLineInset = 18;
constexpr EdgeInsets CurrentWidgetMargins{0, 10, 0, 10};

// Microseconds, as the store keeps them: the saved date is the one the picker showed.
Date currentMoment() { return currentDate(); }

}  // namespace

// ---- Version test ------------------------------------------------------------

bool TodayViewController::operatingSystemIsOldVersion() { return LQAddViewMacWidget::systemIsOldVersion(); }

// ---- View lifecycle ----------------------------------------------------------

void TodayViewController::viewDidLoad() {
  // The system generation decides the margins and appearances below.
  WidgetController::viewDidLoad();
  runningOldVersion = operatingSystemIsOldVersion();

  // Margins: the old generation keeps a right margin beside the form and no line insets, the current one the reverse.
  const double rightMargin = runningOldVersion ? OldRightMargin : CurrentRightMargin;
  const double lineInset = runningOldVersion ? OldLineInset : CurrentLineInset;
  mainViewRightSpaceConstraint->setConstant(rightMargin);
  mainButtonViewRightSpaceConstraint->setConstant(rightMargin);
  for (LayoutConstraint* inset :
       {firstLineLeftSpaceConstraint, firstLineRightSpaceConstraint, secondLineLeftSpaceConstraint,
        secondLineRightSpaceConstraint, thirdLineLeftSpaceConstraint, thirdLineRightSpaceConstraint}) {
    inset->setConstant(lineInset);
  }

  // Appearances: the form's by generation; the text-taking controls always Aqua.
  mainView->setAppearance(runningOldVersion ? AppearanceNameAqua : AppearanceNameVibrantLight);
  for (View* control : std::initializer_list<View*>{descriptionComboBox, categoryComboBox, payeeComboBox, tagComboBox,
                                                    sourceAmountTextField, destinationAmountTextField, notesTextField,
                                                    clearedCheckBoxButton}) {
    control->setAppearance(AppearanceNameAqua);
  }

  // An empty form dated now.
  form.clearValues();
  form.transaction_date = currentMoment();
  datePicker->setDateValue(form.transaction_date);

  // The core kit's controllers, each on the context asked for afresh.
  categoryController =
      std::make_unique<LQCategoryController>(nullptr, LQDataCloudController::sharedManager().managedObjectContext());
  metadataController =
      std::make_unique<LQMetadataController>(this, LQDataCloudController::sharedManager().managedObjectContext());

  // Collapsed extra options, then the layout, the lists, the labels and Done's state for that empty form.
  dateNotesViewHeightConstraint->setConstant(0);
  updateViewBasedOnMode();
  populateFields();
  localizeUI();
  checkDoneButtonAvailability();
}

void TodayViewController::viewDidAppear() {
  WidgetController::viewDidAppear();
  recreateAccountFields();
}

// ---- Panel questions ---------------------------------------------------------

EdgeInsets TodayViewController::widgetMarginInsetsForProposedMarginInsets(EdgeInsets proposed) {
  return runningOldVersion ? proposed : CurrentWidgetMargins;
}

void TodayViewController::widgetPerformUpdateWithCompletionHandler(
    std::function<void(WidgetUpdateResult)> completionHandler) {
  if (completionHandler) completionHandler(WidgetUpdateResult::NoData);
}

// ---- Opening and collapsing --------------------------------------------------

void TodayViewController::showNewTransactionForm(Control*) { openForm(true); }

void TodayViewController::reloadStore() {
  // The caches and the category controller belong to the old context.
  LQDataCloudController::sharedManager().recreateContextAndStore(true);
  categoryController.reset();
  _sourceAccountObject.reset();
  _destinationAccountObject.reset();
  categoryController =
      std::make_unique<LQCategoryController>(nullptr, LQDataCloudController::sharedManager().managedObjectContext());
}

void TodayViewController::openForm(bool showKeptEntry) {
  // The one reload of the store, and the one reading of the preferences
  // (they agree for the whole opening; a later layout reads them afresh).
  reloadStore();
  openingDefaults = UserDefaults(std::string(AppGroupSuiteName)).snapshot();
  struct Forget {
    std::optional<UserDefaults::Snapshot>& defaults;
    ~Forget() { defaults.reset(); }
  } forget{openingDefaults};

  // An open form is refreshed, not reset. A new form takes its default
  // accounts from the pop-ups as the store is now, so they are refilled first:
  // an account added or a store that became usable since the last opening is
  // chosen as it is shown.
  const bool opening = _viewMode == ViewModeCollapsed;
  if (opening) prepareDone();
  if (opening) populateFields();
  recreateAccountFields();
  if (!opening) return;

  // A fresh expense with empty values and no converted amount or notes.
  _viewMode = ViewModeExpense;
  segmentControl->setSelectedSegment(LQTransactionTypeExpense);
  form.clearValues();
  convertedAmountTag.reset();
  // The opening's report ends an offer on every status line.
  lastTimeOffer.reset();
  sourceAccountChosen = false;
  destinationAccountChosen = false;
  form.transaction_notes = "";

  // Preferences for the new transaction: cleared or not, date now, with or without the time.
  form.pendingTransaction = sharedDefaultsBool(DefaultsKey::CreateUnclearedTransactionsByDefault);
  clearedCheckBoxButton->setState(form.pendingTransaction ? 0 : 1);
  form.transaction_date = currentMoment();
  form.transactionDatePicked = false;
  datePicker->setDateValue(form.transaction_date);
  datePicker->setDatePickerElements(sharedDefaultsBool(DefaultsKey::DatePickerShouldNotHaveTime)
                                        ? DatePickerElementYearMonthDay
                                        : DatePickerElementYearMonthDay | DatePickerElementHourMinute);

  // The fields show the empty values.
  for (TextField* field :
       std::initializer_list<TextField*>{sourceAmountTextField, destinationAmountTextField, descriptionComboBox,
                                         categoryComboBox, payeeComboBox, notesTextField, tagComboBox}) {
    field->setStringValue("");
  }

  // Extra options as the preference says, the layout for the mode, then the cursor in the source amount.
  if (sharedDefaultsBool(DefaultsKey::extraOptionsExpandedByDefault)) showDateAndNotesView(nullptr);
  updateViewBasedOnMode();
  // An accepted entry whose save failed comes back instead of the fresh form, so it is never silently lost.
  if (showKeptEntry) restoreUnsavedTransaction();
  if (Window* window = sourceAmountTextField->window()) window->makeFirstResponder(sourceAmountTextField);

  // A new form: an entry Cancel threw away is no longer offered; Done's state
  // is the new form's own, shown and told afresh (the button still showed the
  // state of the form saved before).
  discardedEntry.reset();
  reportStatus(WidgetStatus{WidgetStatus::Kind::FormOpened, {}});
  toldDoneState.reset();
  checkDoneButtonAvailability();
}

void TodayViewController::hide(Control* sender) {
  // Cancel throws the entry away; it is kept for Restore until the form opens again.
  const bool cancelled = sender != nullptr && sender == cancelButton && _viewMode != ViewModeCollapsed;
  if (cancelled) keepDiscardedEntry();
  // A kept entry the form showed goes with Cancel, and otherwise waits for the next opening.
  if (saveRoad) saveRoad->formClosed(cancelled);
  // Why Done was disabled no longer matters once the form is gone.
  if (toldDoneState && *toldDoneState != FormCompleteness::Complete)
    reportStatus(WidgetStatus{WidgetStatus::Kind::DoneAvailable, {}});
  withdrawLastTimeOffer();
  _viewMode = ViewModeCollapsed;
  toldDoneState.reset();
  updateViewBasedOnMode();
}

}  // namespace lq
