// Registers the widget's controller and control classes with a host's class registry.
#include "controller/WidgetClasses.h"

#include "controller/TodayViewController.h"
#include "entry/LQMacAddComboBox.h"
#include "entry/LQMacComboBoxCell.h"
#include "platform/ui/ClassRegistry.h"
#include "presentation/LQAddViewMacWidget.h"

namespace lq {

// Gives a host's registry a factory for each widget class, keyed by class name; every call makes a
// new object and hands over its ownership. Controllers, views and cells have separate register
// calls, so a new class needs the matching one.
void registerWidgetClasses(ClassRegistry& registry) {
  registry.registerController("TodayViewController", [] { return std::make_unique<TodayViewController>(); });
  registry.registerView("LQAddViewMacWidget", [] { return std::make_unique<LQAddViewMacWidget>(); });
  registry.registerView("LQMacAddComboBox", [] { return std::make_unique<LQMacAddComboBox>(); });
  registry.registerCell("LQMacComboBoxCell", [] { return std::make_unique<LQMacComboBoxCell>(); });
}

}  // namespace lq
