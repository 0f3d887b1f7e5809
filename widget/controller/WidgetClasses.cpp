// Registers the widget's controller and control classes with a host's class registry.
#include "widget/controller/WidgetClasses.h"

#include "platform/ui/ClassRegistry.h"
#include "widget/controller/TodayViewController.h"
#include "widget/entry/LQMacAddComboBox.h"
#include "widget/entry/LQMacComboBoxCell.h"
#include "widget/presentation/LQAddViewMacWidget.h"

namespace lq {

// Lets a host create the widget's classes by name and lists the actions the controller answers to.
// Registration passes factories rather than objects, and each factory call returns a new instance
// that the caller owns. The action table pairs names with TodayViewController member functions;
// the controller's constructor walks it, so a new action needs a row there and no separate
// declaration.
void registerWidgetClasses(ClassRegistry& registry) {
  registry.registerController("TodayViewController", [] { return std::make_unique<TodayViewController>(); });
  registry.registerView("LQAddViewMacWidget", [] { return std::make_unique<LQAddViewMacWidget>(); });
  registry.registerView("LQMacAddComboBox", [] { return std::make_unique<LQMacAddComboBox>(); });
  registry.registerCell("LQMacComboBoxCell", [] { return std::make_unique<LQMacComboBoxCell>(); });
}

std::span<const WidgetAction> widgetActions() {
  // Static storage keeps the array alive after the return, which the span needs because it only
  // points at the rows.
  static constexpr WidgetAction actions[] = {
      {"showNewTransactionForm", &TodayViewController::showNewTransactionForm},
      {"hide", &TodayViewController::hide},
      {"done", &TodayViewController::done},
      {"accountSeleted", &TodayViewController::accountSeleted},
      {"transactionTypeChanged", &TodayViewController::transactionTypeChanged},
      {"transactionParameterChanged", &TodayViewController::transactionParameterChanged},
      {"showDateAndNotesView", &TodayViewController::showDateAndNotesView},
      {"transactionDateChanged", &TodayViewController::transactionDateChanged},
      {"clearedCheckBoxChanged", &TodayViewController::clearedCheckBoxChanged},
  };
  return actions;
}

}  // namespace lq
