// Placeholder for the extra-options panel until it is written.
#include "controller/TodayViewController.h"

namespace lq {

void TodayViewController::showDateAndNotesView(Control*) {}
void TodayViewController::transactionDateChanged(Control*) {}
void TodayViewController::clearedCheckBoxChanged(Control*) {}
bool TodayViewController::extraOptionsPanelIsOpen() const { return false; }

}  // namespace lq
