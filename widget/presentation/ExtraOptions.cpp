// Implements the extra-options panel: opening it, and the date and cleared state its controls keep.
#include "widget/controller/TodayViewController.h"
#include "widget/presentation/ExtraOptionsPanel.h"

namespace lq {

using namespace extraOptionsPanel;

// ---- Opening -------------------------------------------------------------------

void TodayViewController::showDateAndNotesView(Control*) {
  const bool pending = sharedDefaultsBool(DefaultsKey::pendingStatusShouldBeDisplayed);
  dateNotesButtonHeightConstraint->setConstant(0);
  dateNotesViewHeightConstraint->setConstant(pending ? HeightWithCheckBox : HeightWithoutCheckBox);
  clearedCheckBoxButton->setHidden(!pending);
  clearedCheckBoxHeightConstraint->setConstant(pending ? CheckBoxHeight : 0);
  clearedCheckBoxBottomSpaceConstraint->setConstant(pending ? CheckBoxBottomSpace : 0);
  notesTextField->setHidden(false);
  datePicker->setHidden(false);
}

bool TodayViewController::extraOptionsPanelIsOpen() const {
  // The panel has no flag of its own: exactly one of its two open heights means open.
  const double height = dateNotesViewHeightConstraint->constant();
  return height == HeightWithCheckBox || height == HeightWithoutCheckBox;
}

// ---- The panel's controls ----------------------------------------------------------

void TodayViewController::transactionDateChanged(Control*) {
  form.transaction_date = datePicker->dateValue();
  form.transactionDatePicked = true;
}

void TodayViewController::clearedCheckBoxChanged(Control*) {
  // Check box on means cleared; any state but off counts as on.
  form.pendingTransaction = clearedCheckBoxButton->state() == 0;
}

}  // namespace lq
