// The widget's one view controller: the state of the form being entered, its
// outlets, and the operations of every concern. Each concern is implemented in
// its own file:
//   widget/controller/TodayViewController.cpp  construction, outlets, accessors, state dump
//   widget/controller/Lifecycle.cpp            load, appear, panel questions, opening and collapsing
//   widget/controller/AccountSelection.cpp     account and type choice, the Done rule
//   widget/controller/Feedback.cpp             what the host tells the person: Done's state, undo, restore, currencies
//   widget/presentation/ViewModeLayout.cpp     the per-mode layout tables
//   widget/presentation/Localization.cpp       labels, placeholders and styling
//   widget/presentation/ExtraOptions.cpp       the date, notes and cleared panel
//   widget/entry/AmountEntry.cpp               amount typing, arithmetic, conversion, end of editing
//   widget/entry/FieldCommit.cpp               combo box commits and the payee default
//   widget/entry/AsLastTime.cpp                the last transaction of a committed name, offered and taken
//   widget/entry/KeyboardNavigation.cpp        arrows, Return and Tab
//   widget/store/NameLists.cpp                 suggestion lists and account pop-ups
//   widget/store/SaveTransaction.cpp           Done: the settings dictionaries and the queued save
//   widget/store/CompletionNotice.cpp          saving the store after a create and announcing it
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "corekit/LQCategoryController.h"
#include "corekit/LQMetadataController.h"
#include "corekit/LQOperationDelegate.h"
#include "platform/objectstore/ManagedObject.h"
#include "platform/objectstore/PersistentStore.h"
#include "platform/objectstore/RecordValue.h"
#include "platform/system/UserDefaults.h"
#include "platform/ui/Buttons.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TextField.h"
#include "platform/ui/WidgetController.h"
#include "widget/controller/FormState.h"
#include "widget/store/SaveRoad.h"

namespace lq {

class LQAddViewMacWidget;
class LQMacAddComboBox;
class TodayViewControllerTestApi;

// Which layout is shown. Code that needs the transaction type reads the segment instead.
enum ViewMode : std::uint64_t {
  ViewModeCollapsed = 0,
  ViewModeExpense = 1,
  ViewModeIncome = 2,
  ViewModeTransfer = 3,
  ViewModeTransferWithConversion = 4,
};

// Keys of the shared defaults suite; each reads false when absent.
namespace DefaultsKey {
inline constexpr std::string_view pendingStatusShouldBeDisplayed = "pendingStatusShouldBeDisplayed";
inline constexpr std::string_view tagsEnabledToUse = "tagsEnabledToUse";
inline constexpr std::string_view CreateUnclearedTransactionsByDefault = "CreateUnclearedTransactionsByDefault";
inline constexpr std::string_view DatePickerShouldNotHaveTime = "DatePickerShouldNotHaveTime";
inline constexpr std::string_view extraOptionsExpandedByDefault = "extraOptionsExpandedByDefault";
}  // namespace DefaultsKey

// The completion notice's name, posted with the widget's bundle identifier as its object.
inline constexpr std::string_view CompletedTransactionNotificationName = "LQ Completed Transaction Widget";
inline constexpr std::string_view BalancingTransactionKey = "Balancing transaction";

// Everything a pending save keeps alive until its queued work has run, and what
// the completion work shares with the controller without owning it.
struct SaveRoad;

class TodayViewController : public WidgetController, public LQOperationDelegate {
 public:
  TodayViewController();
  ~TodayViewController() override;
  std::string className() const override { return "TodayViewController"; }

  // ---- Lifecycle (widget/controller/Lifecycle.cpp) --------------------------
  void viewDidLoad() override;
  void viewDidAppear() override;
  EdgeInsets widgetMarginInsetsForProposedMarginInsets(EdgeInsets proposed) override;
  void widgetPerformUpdateWithCompletionHandler(std::function<void(WidgetUpdateResult)> completionHandler) override;
  void showNewTransactionForm(Control* sender);
  void hide(Control* sender);
  // True on system 10.x with a minor version below 12; false when the version is unknown.
  static bool operatingSystemIsOldVersion();

  // ---- Account selection (widget/controller/AccountSelection.cpp) -----------
  void accountSeleted(Control* sender);
  void transactionTypeChanged(Control* sender);
  void recreateAccountFields();
  void checkDoneButtonAvailability();

  // ---- Accounts (widget/controller/TodayViewController.cpp) -----------------
  // The first account with exactly that name in the shared context, or null.
  std::shared_ptr<ManagedObject> findAccountByName(std::string_view name) const;
  // The cached record of the identifier, loaded on first use; null when unset or gone.
  std::shared_ptr<ManagedObject> sourceAccountObject();
  std::shared_ptr<ManagedObject> destinationAccountObject();
  const std::optional<ObjectID>& sourceAccount() const { return form.sourceAccount; }
  const std::optional<ObjectID>& destinationAccount() const { return form.destinationAccount; }
  void setSourceAccount(std::optional<ObjectID> account) { form.sourceAccount = std::move(account); }
  void setDestinationAccount(std::optional<ObjectID> account) { form.destinationAccount = std::move(account); }
  std::uint64_t viewMode() const { return _viewMode; }
  void setViewMode(std::uint64_t viewMode) { _viewMode = viewMode; }  // stores only; callers lay out

  // ---- Layout (widget/presentation/ViewModeLayout.cpp) ----------------------
  // The mode's constants and controls, then (in an open form) its lists.
  void updateViewBasedOnMode();

  // ---- Labels and styling (widget/presentation/Localization.cpp) ------------
  void localizeUI();

  // ---- Extra options (widget/presentation/ExtraOptions.cpp) -----------------
  void showDateAndNotesView(Control* sender);
  void transactionDateChanged(Control* sender);
  void clearedCheckBoxChanged(Control* sender);
  bool extraOptionsPanelIsOpen() const;

  // ---- Amount entry (widget/entry/AmountEntry.cpp) --------------------------
  bool stringIsValidAmount(std::string_view text) const;
  std::string processEnteredAmount(std::string_view text) const;
  void controlTextDidChange(const Notification& notification) override;
  bool control_textShouldEndEditing(Control* control, FieldEditor* fieldEditor) override;

  // ---- Field commit and payee default (widget/entry/FieldCommit.cpp) --------
  void transactionParameterChanged(Control* sender);
  void comboBoxSelectionDidChange(const Notification& notification) override;
  void comboBoxWillPopUp(const Notification& notification) override;
  void comboBoxWillDismiss(const Notification& notification) override;

  // ---- As last time (widget/entry/AsLastTime.cpp) ---------------------------
  // Fills every field of the open form that is still empty from the
  // transaction offered: amount, account (unless the person chose one),
  // category, payee and tag; for a transfer the amount, the two accounts
  // (each unless chosen) and the amount received when the form converts.
  // Never the date, notes or cleared state.
  bool takeLastTimeOffer() override;

  // ---- Keyboard (widget/entry/KeyboardNavigation.cpp) -----------------------
  bool control_textView_doCommandBySelector(Control* control, FieldEditor* textView,
                                            std::string_view commandSelector) override;

  // ---- Lists (widget/store/NameLists.cpp) -----------------------------------
  // Names of one entity for an owner ("ALL": every owner; none: records without owner).
  std::vector<std::string> listOfNamesForEntity_withOwnerName(std::string_view entityName,
                                                              const std::optional<std::string>& ownerName) const;
  // The suggestion box filled with listOfNamesForEntity_withOwnerName, unless
  // it holds that list already: read for the same entity, owner, type and
  // locale, at the same content version of the store (`version`, taken before
  // this layout's first read), and not changed since. Such a box keeps its
  // list and loses only its selection, as a refilled one does.
  void refillSuggestionList(ComboBox* box, std::string_view entityName, const std::optional<std::string>& ownerName,
                            const std::optional<StoreContentVersion>& version);
  void populateFields();

  // ---- Saving (widget/store/SaveTransaction.cpp) ----------------------------
  void done(Control* sender);
  // At an opening: the connection Done's question to the bus goes over is
  // made in the background, so that Done waits for one round trip at most.
  static void prepareDone();

  // ---- Completion notice (widget/store/CompletionNotice.cpp) ----------------
  void operationfinishedSuccessfully(const void* object) override;
  void operation_finishedWithProblem(const void* object, const std::string& problem) override;

  // ---- Host support ----------------------------------------------------------
  void describeState(StateMap& state) const override;

  // ---- Feedback (widget/controller/Feedback.cpp) ----------------------------
  bool undoLastSave() override;
  std::string saveToUndo() const override;
  bool adoptSaveToUndo(std::string_view saved) override;
  bool restoreDiscardedEntry() override;
  std::vector<ControlAnnotation> controlAnnotations() const override;

 private:
  friend class TodayViewControllerTestApi;

  // Reads one key of the shared defaults suite: afresh, or while the form
  // opens from the one reading of that opening.
  bool sharedDefaultsBool(std::string_view key) const;
  // The suite as read once for the opening under way; nothing otherwise.
  std::optional<UserDefaults::Snapshot> openingDefaults;
  // The selected segment of segmentControl: 0 expense, 1 income, 2 transfer.
  std::int64_t selectedType() const;

  // The lists as the suggestion boxes were last given them, with what they were
  // read for and the store's content version then (refillSuggestionList). A
  // box missing here, or whose list was changed since, is filled afresh.
  struct KeptList {
    std::string entity;
    std::optional<std::string> owner;
    std::int64_t type = 0;  // the transaction type, for the lists that depend on it; else 0
    std::string locale;     // the sort's locale
    StoreContentVersion version;
    std::shared_ptr<const std::vector<std::string>> items;  // the very list the box was given
  };
  std::unordered_map<const ComboBox*, KeptList> keptLists;
  // Suggestion lists read and sorted since the controller was made (tests count them).
  std::uint64_t suggestionListsRead = 0;
  // The account pop-ups as populateFields last filled them (all three alike),
  // each one's selection right after the fill, and the store's content
  // version before the fill: while the version and the items are unchanged,
  // a refill leaves the items as they are and only selects as a fill does.
  struct KeptPopUps {
    StoreContentVersion version;
    std::vector<MenuItem> items;
    std::int64_t selected = -1;
  };
  std::optional<KeptPopUps> keptPopUps;
  // Account pop-ups filled from the store since the controller was made (tests count them).
  std::uint64_t accountPopUpsFilled = 0;
  // populateFields' fill: the three pop-ups emptied and filled from the store
  // (every account in sort_id order, details from owner and currency).
  void fillAccountPopUps(ObjectContext& context, const std::optional<StoreContentVersion>& version);
  // The names of one entity, or nothing when the fetch failed.
  std::optional<std::vector<std::string>> readNamesForEntity(std::string_view entityName,
                                                             const std::optional<std::string>& ownerName) const;

  // The transaction being entered: form values, other transaction fields and
  // the chosen accounts' identifiers.
  FormState form;

  // Account state: the records of form's identifiers, a per-context cache.
  std::shared_ptr<ManagedObject> _sourceAccountObject;
  std::shared_ptr<ManagedObject> _destinationAccountObject;

  // The amount field (by tag) whose value a conversion wrote and the person has
  // not edited since: it follows the other amount.
  std::optional<std::int64_t> convertedAmountTag;

  // Other state
  std::uint64_t _viewMode = ViewModeCollapsed;
  bool oneOfPopUpsExpanded = false;
  bool runningOldVersion = false;
  std::unique_ptr<LQCategoryController> categoryController;
  std::unique_ptr<LQMetadataController> metadataController;
  // Shared with queued save work, which must stay valid if the controller goes.
  std::shared_ptr<SaveRoad> saveRoad;

  // Control outlets (non-owning; the layout owns every control)
  LQAddViewMacWidget* mainView = nullptr;
  Button* addNewTransactionButton = nullptr;
  SegmentedControl* segmentControl = nullptr;
  TextField* sourceAmountTextField = nullptr;
  TextField* destinationAmountTextField = nullptr;
  TextField* sourceCurrencyLabel = nullptr;
  TextField* destinationCurrencyLabel = nullptr;
  TextField* fromAccountLabel = nullptr;
  TextField* toAccountLabel = nullptr;
  PopUpButton* singleAccountPopUpButton = nullptr;
  PopUpButton* fromAccountPopUpButton = nullptr;
  PopUpButton* toAccountPopUpButton = nullptr;
  LQMacAddComboBox* descriptionComboBox = nullptr;
  LQMacAddComboBox* categoryComboBox = nullptr;
  LQMacAddComboBox* payeeComboBox = nullptr;
  LQMacAddComboBox* tagComboBox = nullptr;
  Button* dateNotesButton = nullptr;
  DatePicker* datePicker = nullptr;
  TextField* notesTextField = nullptr;
  Button* clearedCheckBoxButton = nullptr;
  Button* cancelButton = nullptr;
  Button* doneButton = nullptr;

  // Layout constraints: margins
  LayoutConstraint* mainViewRightSpaceConstraint = nullptr;
  LayoutConstraint* mainButtonViewRightSpaceConstraint = nullptr;
  LayoutConstraint* firstLineLeftSpaceConstraint = nullptr;
  LayoutConstraint* firstLineRightSpaceConstraint = nullptr;
  LayoutConstraint* secondLineLeftSpaceConstraint = nullptr;
  LayoutConstraint* secondLineRightSpaceConstraint = nullptr;
  LayoutConstraint* thirdLineLeftSpaceConstraint = nullptr;
  LayoutConstraint* thirdLineRightSpaceConstraint = nullptr;
  // Layout constraints: collapsed button area
  LayoutConstraint* addNewTransactionViewHeightConstraint = nullptr;
  LayoutConstraint* addNewTransactionButtomTopSpaceConstraint = nullptr;
  // Layout constraints: section heights
  LayoutConstraint* segmentControlViewHeightConstraint = nullptr;
  LayoutConstraint* singleAccountViewHeightConstraint = nullptr;
  LayoutConstraint* transfersViewHeightConstraint = nullptr;
  LayoutConstraint* categoryPayeeViewHeightConstraint = nullptr;
  LayoutConstraint* tagViewHeightConstraint = nullptr;
  LayoutConstraint* destinationAmountViewHeightConstraint = nullptr;
  // Layout constraints: control heights
  LayoutConstraint* sourceAmountTextFieldHeightConstraint = nullptr;
  LayoutConstraint* descriptionComboBoxHeightConstraint = nullptr;
  LayoutConstraint* doneButtonHeightConstraint = nullptr;
  LayoutConstraint* cancelButtonHeightConstraint = nullptr;
  LayoutConstraint* segmentControllerSourceAccountHeightConstraint = nullptr;
  LayoutConstraint* segmentControllerSourceCurrencyHeightConstraint = nullptr;
  // Layout constraints: currency label widths
  LayoutConstraint* sourceCurrencyViewWidthConstraint = nullptr;
  LayoutConstraint* destinationCurrencyViewWidthConstraint = nullptr;
  // Layout constraints: vertical gaps
  LayoutConstraint* amountsSpaceHeightConstraint = nullptr;
  LayoutConstraint* currenciesSpaceHeightConstraint = nullptr;
  LayoutConstraint* descriptionBoxTopSpaceHeightConstraint = nullptr;
  LayoutConstraint* descriptionBoxBottomSpaceHeightConstraint = nullptr;
  LayoutConstraint* dateNotesButtonTopSpaceHeightConstraint = nullptr;
  LayoutConstraint* cancelButtonTopSpaceHeightConstraint = nullptr;
  LayoutConstraint* cancelButtonBottomSpaceHeightConstraint = nullptr;
  LayoutConstraint* doneButtonBottomSpaceHeightConstraint = nullptr;
  // Layout constraints: extra-options panel
  LayoutConstraint* dateNotesViewHeightConstraint = nullptr;
  LayoutConstraint* dateNotesButtonHeightConstraint = nullptr;
  LayoutConstraint* clearedCheckBoxHeightConstraint = nullptr;
  LayoutConstraint* clearedCheckBoxBottomSpaceConstraint = nullptr;

  // ---- Entry and saving (widget/entry/, widget/store/)
  friend struct SaveRoad;
  // Amount entry: the typing steps on one amount value, the evaluation and the
  // conversion when an amount field is left (each true when it changed an amount).
  void amountTextDidChange(Control* field, std::string& value);
  bool evaluateAmountOnLeaving(Control* control);
  bool convertAmountOnLeaving(Control* control);
  // Converts one amount into the other through the two currencies' rates.
  bool convertAmount(bool fromSource);
  // The calculator's result for an expression, or nothing when it cannot value it.
  static std::optional<std::string> valuedAmount(const std::string& expression);
  // Field commit: the payee default, and the completion check a combo box gets when it is left.
  void applyPayeeDefault(const std::string& payeeName);
  void commitCompletionOnLeaving(Control* control);
  // As last time: the most recent transaction of the name committed last
  // (the description, else the payee), found while the form had no amount,
  // with what it was found for; as the form would hold its values.
  struct LastTimeOffer {
    std::int64_t type = 0;
    bool byPayee = false;
    std::string name;
    std::optional<std::string> owner;
    std::string amount;
    std::optional<ObjectID> account;
    std::string category;
    std::string payee;
    std::string tag;
    // A transfer's other side, and the amount it received as stored.
    std::optional<ObjectID> destinationAccount;
    std::string destinationAmount;
  };
  std::optional<LastTimeOffer> lastTimeOffer;
  // The person chose the source (destination) account in this form: an offer leaves it.
  bool sourceAccountChosen = false;
  bool destinationAccountChosen = false;
  // Looks up the transaction for the form as it stands, at the commit of the
  // description or payee, and offers it; withdraws an offer that no longer fits.
  void offerAsLastTime();
  void withdrawLastTimeOffer();
  // An amount stands that the offer must not pass over: the source amount, or
  // the amount received of a converting form unless the conversion wrote it.
  bool lastTimeAmountStands() const;
  // Taking an offer in a transfer form: the accounts the person left, the mode they make, the amounts.
  void takeLastTimeTransfer(const LastTimeOffer& offer);
  // The name of a category as the category list writes it ("child - parent").
  static std::string categoryListName(const ManagedObject& category);
  // Keyboard: the field the window's field editor is editing, and the Tab order.
  TextField* fieldBeingEdited() const;
  TextField* nextFieldInTabOrder(const TextField* field) const;
  // Account selection: forgets the chosen account of one side whose title no
  // longer resolves, refills the pop-ups and leaves that side unselected.
  void forgetVanishedAccountChoice(bool source);
  // Account selection: a transfer's mode for the two accounts (converting when
  // their currencies differ), laid out; true when it converts.
  bool chooseTransferMode();
  // Saving: a box's text typed but never committed, taken into `state` where its value is empty.
  void pickUpTypedTexts(FormState& state) const;
  // Saving: the category of the form for `type`, resolved or created (then `made` is set).
  std::optional<ObjectID> resolvedCategoryIDForType(std::int64_t type, bool* made = nullptr);
  // Saving: an expression left in an amount is evaluated and shown in its
  // field; true when one was, and the press ends there (the next one saves).
  bool evaluateLeftExpression(std::int64_t type);
  // Saving: the create's settings for the complete form, the category made
  // for it (if any) in `madeCategory`.
  ValueDictionary transactionSettings(std::int64_t type, bool converting, std::optional<ObjectID>& madeCategory);
  // Puts the oldest accepted entry that did not reach the store back into the
  // form; false when there is none. Called when the form opens from collapsed.
  bool restoreUnsavedTransaction();
  // Shows an entry in the open form as it was accepted or thrown away.
  void showAcceptedEntry(AcceptedForm entry);
  // Layout: applies the mode's constants and shown controls; whether the
  // tag box is in use. Then the lists of the open form's mode, refilled.
  bool applyModeTables();
  void refillListsForMode(bool tags);
  // Lifecycle: reads the store afresh (what other processes saved), dropping
  // the caches of the old context; then opens the form or refreshes the open
  // one. A form opened from collapsed shows a kept entry when `showKeptEntry`.
  void reloadStore();
  void openForm(bool showKeptEntry);
  // Feedback: tells the host why Done is disabled while the form is open,
  // when that changed; keeps the open form's entry, when anything was typed,
  // for Restore after Cancel.
  void tellDoneState(FormCompleteness completeness);
  void keepDiscardedEntry();
  std::optional<FormCompleteness> toldDoneState;
  std::optional<AcceptedForm> discardedEntry;
  // Detaches saveRoad from the controller as the controller goes (declared last, so destroyed first).
  std::shared_ptr<void> saveRoadDetach;
};

}  // namespace lq
