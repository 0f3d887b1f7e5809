// Placeholder for combo box commits and the payee default until it is written.
#include "controller/TodayViewController.h"

namespace lq {

void TodayViewController::transactionParameterChanged(Control*) {}
void TodayViewController::comboBoxSelectionDidChange(const Notification&) {}
void TodayViewController::comboBoxWillPopUp(const Notification&) {}
void TodayViewController::comboBoxWillDismiss(const Notification&) {}

}  // namespace lq
