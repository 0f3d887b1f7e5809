// Implements the extra-options panel: opening it, and the date and cleared state its controls keep.
#include "controller/TodayViewController.h"

namespace lq {

namespace {

// The panel's heights: with the cleared check box (14 high, 8 below it) and without.
constexpr double PanelHeightWithCheckBox = 107;
constexpr double PanelHeightWithoutCheckBox = 85;

}  // namespace

// ---- Opening -------------------------------------------------------------------

void TodayViewController::showDateAndNotesView(Control*) {
  const bool pending = sharedDefaultsBool(DefaultsKey::pendingStatusShouldBeDisplayed);
  dateNotesButtonHeightConstraint->setConstant(0);
  dateNotesViewHeightConstraint->setConstant(pending ? PanelHeightWithCheckBox : PanelHeightWithoutCheckBox);
  clearedCheckBoxButton->setHidden(!pending);
  clearedCheckBoxHeightConstraint->setConstant(pending ? 14 : 0);
  clearedCheckBoxBottomSpaceConstraint->setConstant(pending ? 8 : 0);
  notesTextField->setHidden(false);
  datePicker->setHidden(false);
}

bool TodayViewController::extraOptionsPanelIsOpen() const {
  // The panel has no flag of its own: exactly one of its two open heights means open.
  const double height = dateNotesViewHeightConstraint->constant();
  return height == PanelHeightWithCheckBox || height == PanelHeightWithoutCheckBox;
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
