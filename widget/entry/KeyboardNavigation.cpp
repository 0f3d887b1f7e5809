// Implements the key command hook: the arrows switch the type from the amount
// field, Return saves, and Tab follows the order of the form's mode.
#include "platform/ui/FieldEditor.h"
#include "platform/ui/Window.h"
#include "widget/controller/TodayViewController.h"
#include "widget/entry/LQMacAddComboBox.h"

namespace lq {

namespace {

bool isShown(const View* view) { return view != nullptr && !view->isHidden(); }

}  // namespace

TextField* TodayViewController::fieldBeingEdited() const {
  // The window's first responder is the field editor; its delegate is the field.
  Window* window = sourceAmountTextField != nullptr ? sourceAmountTextField->window() : nullptr;
  if (window == nullptr && view() != nullptr) window = view()->window();
  if (window == nullptr) return nullptr;
  auto* editor = dynamic_cast<FieldEditor*>(window->firstResponder());
  return editor != nullptr ? editor->delegate() : nullptr;
}

TextField* TodayViewController::nextFieldInTabOrder(const TextField* field) const {
  if (field == nullptr) return nullptr;
  const bool singleAccountForm = viewMode() == ViewModeExpense || viewMode() == ViewModeIncome;
  if (field == sourceAmountTextField) {
    if (singleAccountForm) return descriptionComboBox;
    return isShown(destinationAmountTextField) ? destinationAmountTextField : descriptionComboBox;
  }
  if (field == destinationAmountTextField) return descriptionComboBox;
  if (field == descriptionComboBox)
    return singleAccountForm ? static_cast<TextField*>(categoryComboBox) : sourceAmountTextField;
  // The transfer layouts hide the fields below, so they have no next field there.
  if (!singleAccountForm) return nullptr;
  if (field == categoryComboBox) return payeeComboBox;
  if (field == payeeComboBox)
    return isShown(tagComboBox) ? static_cast<TextField*>(tagComboBox) : sourceAmountTextField;
  if (field == tagComboBox) return sourceAmountTextField;
  return nullptr;
}

bool TodayViewController::control_textView_doCommandBySelector(Control*, FieldEditor*,
                                                               std::string_view commandSelector) {
  TextField* edited = fieldBeingEdited();

  if (commandSelector == Command::moveLeft || commandSelector == Command::moveRight) {
    if (edited == nullptr || edited != sourceAmountTextField || segmentControl == nullptr) return false;
    std::int64_t segment = segmentControl->selectedSegment();
    std::int64_t next = commandSelector == Command::moveLeft ? segment - 1 : segment + 1;
    // At the end segments the arrow is swallowed: no wrap, and no caret move either.
    if (next < 0 || next >= segmentControl->segmentCount()) return true;
    segmentControl->setSelectedSegment(next);
    transactionTypeChanged(segmentControl);
    return true;
  }

  if (commandSelector == Command::insertNewline) {
    if (oneOfPopUpsExpanded) return true;
    // Moving the focus ends the edited field's editing, so its end-of-editing
    // steps (payee default, conversion, evaluation) run before the save.
    if (sourceAmountTextField != nullptr && sourceAmountTextField->window() != nullptr)
      sourceAmountTextField->window()->makeFirstResponder(sourceAmountTextField);
    done(nullptr);
    return true;
  }

  if (commandSelector == Command::insertTab) {
    // Tab never falls back to the window's own key-view order.
    TextField* next = nextFieldInTabOrder(edited);
    if (next != nullptr && next->window() != nullptr) next->window()->makeFirstResponder(next);
    return true;
  }

  return false;
}

}  // namespace lq
