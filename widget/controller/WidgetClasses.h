// How the widget's own classes (its controller and control subclasses) enter
// the class registry of a host that links the widget.
#pragma once

#include <span>
#include <string_view>

namespace lq {

class ClassRegistry;
class Control;
class TodayViewController;

// Defined by the widget's library; registers TodayViewController and the
// widget's control classes under their names.
void registerWidgetClasses(ClassRegistry& registry);

// An action of the widget's controller: the name the layout wires a control
// to, and the member that answers it.
struct WidgetAction {
  std::string_view name;
  void (TodayViewController::*perform)(Control* sender);
};

// Every action TodayViewController declares. The tests' stand-in controller
// declares the same names from here, so the layout wires both alike.
std::span<const WidgetAction> widgetActions();

}  // namespace lq
