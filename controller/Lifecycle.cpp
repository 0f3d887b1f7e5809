// Placeholder for loading, appearing, the panel questions, opening and collapsing the form until it is written.
#include "controller/TodayViewController.h"

namespace lq {

void TodayViewController::viewDidLoad() {}
void TodayViewController::viewDidAppear() {}
EdgeInsets TodayViewController::widgetMarginInsetsForProposedMarginInsets(EdgeInsets proposed) { return proposed; }
void TodayViewController::widgetPerformUpdateWithCompletionHandler(std::function<void(WidgetUpdateResult)>) {}
void TodayViewController::showNewTransactionForm(Control*) {}
void TodayViewController::hide(Control*) {}
bool TodayViewController::operatingSystemIsOldVersion() { return false; }

}  // namespace lq
