// Placeholder for account and type choice and the Done rule until it is written.
#include "controller/TodayViewController.h"

namespace lq {

void TodayViewController::accountSeleted(Control*) {}
void TodayViewController::transactionTypeChanged(Control*) {}
void TodayViewController::recreateAccountFields() {}
void TodayViewController::checkDoneButtonAvailability() {}

}  // namespace lq
