// The test controller: outlets by name, recorded calls, a collapsed and an open form.
#include "tests/support/TestWidgetController.h"

#include <algorithm>

#include "platform/ui/FieldEditor.h"
#include "platform/ui/Window.h"
#include "widget/controller/WidgetClasses.h"

namespace lq {

// Records controller calls as text lines and keeps just enough form state to be queried
// afterwards. The constructor walks the two outlet name lists and the widget's action table to
// declare setters and handlers, so it must run before a layout is connected. The setters fill one
// name-to-object map, which the lifecycle and action methods read back through outlet() with a
// checked cast, skipping whatever is absent. Actions and text changes update the view mode, the
// values kept by control tag and the done counter, and describeState() reports these.
const std::vector<std::string>& widgetControlOutletNames() {
  static const std::vector<std::string> names = {"mainView",
                                                 "addNewTransactionButton",
                                                 "segmentControl",
                                                 "sourceAmountTextField",
                                                 "destinationAmountTextField",
                                                 "sourceCurrencyLabel",
                                                 "destinationCurrencyLabel",
                                                 "fromAccountLabel",
                                                 "toAccountLabel",
                                                 "singleAccountPopUpButton",
                                                 "fromAccountPopUpButton",
                                                 "toAccountPopUpButton",
                                                 "descriptionComboBox",
                                                 "categoryComboBox",
                                                 "payeeComboBox",
                                                 "tagComboBox",
                                                 "dateNotesButton",
                                                 "datePicker",
                                                 "notesTextField",
                                                 "clearedCheckBoxButton",
                                                 "cancelButton",
                                                 "doneButton"};
  return names;
}

// Kept apart from the control names because the constructor declares these setters for
// LayoutConstraint rather than View. Both lists feed the same map, so a name must not appear in
// both: the later assignment would replace the earlier one.
const std::vector<std::string>& widgetConstraintOutletNames() {
  // Built once on the first call and kept for the life of the program, so the returned reference
  // stays valid for callers.
  static const std::vector<std::string> names = {"mainViewRightSpaceConstraint",
                                                 "mainButtonViewRightSpaceConstraint",
                                                 "firstLineLeftSpaceConstraint",
                                                 "firstLineRightSpaceConstraint",
                                                 "secondLineLeftSpaceConstraint",
                                                 "secondLineRightSpaceConstraint",
                                                 "thirdLineLeftSpaceConstraint",
                                                 "thirdLineRightSpaceConstraint",
                                                 "addNewTransactionViewHeightConstraint",
                                                 "addNewTransactionButtomTopSpaceConstraint",
                                                 "segmentControlViewHeightConstraint",
                                                 "singleAccountViewHeightConstraint",
                                                 "transfersViewHeightConstraint",
                                                 "categoryPayeeViewHeightConstraint",
                                                 "tagViewHeightConstraint",
                                                 "destinationAmountViewHeightConstraint",
                                                 "sourceAmountTextFieldHeightConstraint",
                                                 "descriptionComboBoxHeightConstraint",
                                                 "doneButtonHeightConstraint",
                                                 "cancelButtonHeightConstraint",
                                                 "segmentControllerSourceAccountHeightConstraint",
                                                 "segmentControllerSourceCurrencyHeightConstraint",
                                                 "sourceCurrencyViewWidthConstraint",
                                                 "destinationCurrencyViewWidthConstraint",
                                                 "amountsSpaceHeightConstraint",
                                                 "currenciesSpaceHeightConstraint",
                                                 "descriptionBoxTopSpaceHeightConstraint",
                                                 "descriptionBoxBottomSpaceHeightConstraint",
                                                 "dateNotesButtonTopSpaceHeightConstraint",
                                                 "cancelButtonTopSpaceHeightConstraint",
                                                 "cancelButtonBottomSpaceHeightConstraint",
                                                 "doneButtonBottomSpaceHeightConstraint",
                                                 "dateNotesViewHeightConstraint",
                                                 "dateNotesButtonHeightConstraint",
                                                 "clearedCheckBoxHeightConstraint",
                                                 "clearedCheckBoxBottomSpaceConstraint"};
  return names;
}

namespace {

// Gives a null sender the text "nil", so an action called without a control still leaves a
// complete record, such as "hide:nil".
std::string nameOf(const Object* object) { return object != nullptr ? object->identifier() : std::string("nil"); }

}  // namespace

TestWidgetController::TestWidgetController() {
  // The widget's own actions, so that an action added to the widget is wired
  // here too; those without a member below are only recorded.
  const std::map<std::string_view, void (TestWidgetController::*)(Control*)> members = {
      {"showNewTransactionForm", &TestWidgetController::showNewTransactionForm},
      {"hide", &TestWidgetController::hide},
      {"done", &TestWidgetController::done},
      {"transactionTypeChanged", &TestWidgetController::transactionTypeChanged},
      {"transactionParameterChanged", &TestWidgetController::transactionParameterChanged},
  };
  for (const WidgetAction& action : widgetActions()) {
    // An owned copy, because the handlers below capture the name and run long after this loop
    // iteration has ended.
    std::string name(action.name);
    if (auto member = members.find(action.name); member != members.end()) {
      // The member pointer is copied into the handler, since the members map is destroyed when the
      // constructor returns. The handler also holds this, so the controller must outlive any use
      // of the declared action.
      declareAction(name, [this, perform = member->second](Control* s) { (this->*perform)(s); });
    } else {
      // Uses the same "name:sender" form that the members write themselves, so a test can compare
      // either kind of action alike.
      declareAction(name, [this, name](Control* s) { record(name + ":" + nameOf(s)); });
    }
  }
  for (const auto& name : widgetControlOutletNames()) {
    // A repeated connection overwrites the earlier one. The pointer is stored as a plain Object
    // and not owned here; users cast it back to the class they need.
    declareOutletSetter<View>(name, [this, name](View* view) { outlets_[name] = view; });
  }
  for (const auto& name : widgetConstraintOutletNames()) {
    declareOutletSetter<LayoutConstraint>(name, [this, name](LayoutConstraint* c) { outlets_[name] = c; });
  }
}

// Returns null both for a name that was never connected and for one connected to null. The lookup
// does not insert, so asking for an unknown name leaves the map unchanged.
Object* TestWidgetController::outlet(const std::string& name) const {
  auto found = outlets_.find(name);
  return found != outlets_.end() ? found->second : nullptr;
}

// Lifecycle and panel ---------------------------------------------------------

void TestWidgetController::viewDidLoad() {
  record("viewDidLoad");
  // Outlets have to be connected by now for this to change the views; with none connected only the
  // view mode is set.
  collapse();
}

void TestWidgetController::viewDidAppear() { record("viewDidAppear"); }

EdgeInsets TestWidgetController::widgetMarginInsetsForProposedMarginInsets(EdgeInsets proposed) { return proposed; }

void TestWidgetController::widgetPerformUpdateWithCompletionHandler(
    std::function<void(WidgetUpdateResult)> completionHandler) {
  // Answers before returning, with no work deferred, and leaves no entry in the call log.
  completionHandler(WidgetUpdateResult::NoData);
}

// Mode 0 means collapsed; 1 to 3 mean an open form. The values kept by tag are not cleared, so
// describeState() still reports what was entered after the form is hidden or done.
void TestWidgetController::collapse() {
  viewMode_ = 0;
  if (auto* main = dynamic_cast<View*>(outlet("mainView"))) main->setHidden(true);
  if (auto* button = dynamic_cast<View*>(outlet("addNewTransactionButton"))) button->setHidden(false);
}

// Actions ---------------------------------------------------------------------

void TestWidgetController::showNewTransactionForm(Control* sender) {
  // Recorded before the mode check, so a repeated request while the form is open still shows in
  // the log.
  record("showNewTransactionForm:" + nameOf(sender));
  // An open form keeps its chosen segment and its focus; without this return a second request
  // would reset the mode to 1.
  if (viewMode_ != 0) return;
  viewMode_ = 1;
  if (auto* main = dynamic_cast<View*>(outlet("mainView"))) main->setHidden(false);
  if (auto* button = dynamic_cast<View*>(outlet("addNewTransactionButton"))) button->setHidden(true);
  // Segment 0 matches the mode 1 set above, following the segment-plus-one rule in
  // transactionTypeChanged().
  if (auto* segment = dynamic_cast<SegmentedControl*>(outlet("segmentControl"))) segment->setSelectedSegment(0);
  // Focus is requested through the window, so a field that has not been placed in one is left
  // alone.
  if (auto* amount = dynamic_cast<TextField*>(outlet("sourceAmountTextField"));
      amount != nullptr && amount->window() != nullptr) {
    amount->window()->makeFirstResponder(amount);
  }
}

void TestWidgetController::hide(Control* sender) {
  record("hide:" + nameOf(sender));
  collapse();
}

void TestWidgetController::done(Control* sender) {
  record("done:" + nameOf(sender));
  ++doneCount_;
  // One done call therefore logs two lines, the "done:" line with its sender and then "hide:nil";
  // the null sender tells this hide apart from a cancel by a control.
  hide(nullptr);
}

void TestWidgetController::transactionTypeChanged(Control* sender) {
  record("transactionTypeChanged:" + nameOf(sender));
  if (auto* segment = dynamic_cast<SegmentedControl*>(outlet("segmentControl"))) {
    // Segments 0, 1 and 2 become modes 1, 2 and 3. The clamp keeps other indexes in range: -1
    // gives 0 and is raised to 1, so this action can never produce the collapsed mode 0.
    viewMode_ = static_cast<std::uint64_t>(std::clamp<std::int64_t>(segment->selectedSegment() + 1, 1, 3));
  }
}

void TestWidgetController::transactionParameterChanged(Control* sender) {
  record("transactionParameterChanged:" + nameOf(sender));
  // Shares the map with controlTextDidChange(), so for a given tag the latest of the two writes
  // wins. A null sender is logged but stores nothing.
  if (sender != nullptr) valuesByTag_[sender->tag()] = sender->stringValue();
}

// Delegate ------------------------------------------------------------------

void TestWidgetController::controlTextDidChange(const Notification& notification) {
  Control* control = notification.object;
  // Logs the text after the change: a field named payeeComboBox holding "Bakery" gives
  // "controlTextDidChange:payeeComboBox=Bakery".
  record("controlTextDidChange:" + nameOf(control) + "=" + control->stringValue());
  valuesByTag_[control->tag()] = control->stringValue();
}

bool TestWidgetController::control_textShouldEndEditing(Control* control, FieldEditor* editor) {
  // The text comes from the field editor, not from the control's own value, and is logged whether
  // or not the end of editing is then refused.
  record("control_textShouldEndEditing:" + nameOf(control) + "=" + editor->string());
  return !refusesEndEditing_;
}

bool TestWidgetController::control_textView_doCommandBySelector(Control* control, FieldEditor*,
                                                                std::string_view command) {
  record("doCommandBySelector:" + nameOf(control) + ":" + std::string(command));
  // True reports the command as handled by the delegate. Matching is by exact text, and the list
  // starts empty, so each command is declined until setHandledCommands() names it.
  return std::find(handledCommands_.begin(), handledCommands_.end(), command) != handledCommands_.end();
}

void TestWidgetController::comboBoxSelectionDidChange(const Notification& notification) {
  // Only the event is logged; the selected item is not read and the values kept by tag stay as
  // they were.
  record("comboBoxSelectionDidChange:" + nameOf(notification.object));
}

void TestWidgetController::comboBoxWillPopUp(const Notification& notification) {
  record("comboBoxWillPopUp:" + nameOf(notification.object));
}

void TestWidgetController::comboBoxWillDismiss(const Notification& notification) {
  record("comboBoxWillDismiss:" + nameOf(notification.object));
}

void TestWidgetController::describeState(StateMap& state) const {
  // A tag that was never written reads as an empty string, the same as a field that was cleared,
  // and the lookup adds no entry to the map.
  auto value = [this](std::int64_t tag) {
    auto found = valuesByTag_.find(tag);
    return found != valuesByTag_.end() ? found->second : std::string();
  };
  // Converted to signed so that the mode is stored with the same integer type as doneCount.
  state.emplace_back("viewMode", static_cast<std::int64_t>(viewMode_));
  // The numbers passed here are control tags, so the layout must give the matching controls tags
  // 0, 10, 11 and 12 for their text to appear.
  state.emplace_back("sourceAmountValue", value(0));
  state.emplace_back("descriptionValue", value(10));
  state.emplace_back("categoryValue", value(11));
  state.emplace_back("payeeValue", value(12));
  // Counts since construction; clearCalls() empties the log but does not reset this number.
  state.emplace_back("doneCount", doneCount_);
}

}  // namespace lq
