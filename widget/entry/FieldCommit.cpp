// Implements the suggestion combo boxes' action, the list notifications, the
// payee's default category and the completion commit when a box is left.
#include "corekit/LQCoreKit.h"
#include "platform/text/StringMatching.h"
#include "widget/controller/TodayViewController.h"
#include "widget/entry/LQMacAddComboBox.h"

namespace lq {

// ---- Action and list notifications -------------------------------------------------

void TodayViewController::transactionParameterChanged(Control* sender) {
  // Only the suggestion boxes send this; an amount is committed by its own steps.
  if (sender == nullptr || FormState::isAmountTag(sender->tag())) return;
  if (std::string* value = form.valueForTag(sender->tag())) *value = FormState::committedName(sender->stringValue());
  // Return or a chosen entry commits the name as leaving the box does.
  if (sender->tag() == ControlTag::Description || sender->tag() == ControlTag::Payee) offerAsLastTime();
}

void TodayViewController::comboBoxSelectionDidChange(const Notification& notification) {
  if (payeeComboBox == nullptr || notification.object != payeeComboBox || !form.categoryValue.empty()) return;
  std::int64_t selected = payeeComboBox->indexOfSelectedItem();
  if (selected < 0 || selected >= payeeComboBox->numberOfItems()) return;
  applyPayeeDefault(payeeComboBox->objectValues()[static_cast<std::size_t>(selected)]);
}

void TodayViewController::comboBoxWillPopUp(const Notification&) { oneOfPopUpsExpanded = true; }

void TodayViewController::comboBoxWillDismiss(const Notification&) { oneOfPopUpsExpanded = false; }

// ---- Payee default -----------------------------------------------------------------

void TodayViewController::applyPayeeDefault(const std::string& payeeName) {
  if (!metadataController) return;
  auto account = sourceAccountObject();
  metadataController->setOwnerName(account ? account->stringValueForKey(LQAttribute::ownerName) : std::nullopt);
  auto payee = metadataController->findExistingPayee(payeeName);
  if (!payee) return;
  auto category = payee->objectForKey(LQAttribute::last_used_category);
  if (!category) return;
  // Only a category of the kind being entered: never an expense category into an income.
  if (category->integerValueForKey(LQAttribute::type).value_or(0) != selectedType()) return;
  form.categoryValue = categoryListName(*category);
  if (categoryComboBox != nullptr) categoryComboBox->selectItemWithObjectValue(form.categoryValue);
}

std::string TodayViewController::categoryListName(const ManagedObject& category) {
  std::string name = category.stringValueForKey(LQAttribute::name).value_or("");
  // Written as the category list writes it: a parent without a name adds nothing.
  auto parent = category.objectForKey(LQAttribute::parent);
  std::string parentName = parent ? parent->stringValueForKey(LQAttribute::name).value_or("") : "";
  return parentName.empty() ? name : childAndParentName(name, parentName);
}

// ---- Completion commit ---------------------------------------------------------------

void TodayViewController::commitCompletionOnLeaving(Control* control) {
  // Asked only for its side effects: an entry of the same length lends the box
  // its capitalisation, a longer one sets the cell's completion flag.
  if (auto* comboBox = dynamic_cast<ComboBox*>(control))
    (void)comboBox->comboCell()->completedString(comboBox->stringValue());
}

}  // namespace lq
