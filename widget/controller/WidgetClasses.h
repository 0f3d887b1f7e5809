// How the widget's own classes (its controller and control subclasses) enter
// the class registry of a host that links the widget.
#pragma once

namespace lq {

class ClassRegistry;

// Defined by the widget's library; registers TodayViewController and the
// widget's control classes under their names.
void registerWidgetClasses(ClassRegistry& registry);

}  // namespace lq
