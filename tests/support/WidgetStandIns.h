// Plain platform classes under the widget's class names, so that a test can
// load the widget's layout with TestWidgetController and no widget library.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/ClassRegistry.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace lq {

// A platform class that reports another class name.
template <class Base>
class NamedStandIn : public Base {
 public:
  explicit NamedStandIn(std::string name) : name_(std::move(name)) {}
  std::string className() const override { return name_; }

 private:
  std::string name_;
};

// Registers the stand-ins where the real classes are missing.
inline void registerWidgetStandIns(ClassRegistry& registry) {
  registry.registerViewIfAbsent("LQMacAddComboBox",
                                [] { return std::make_unique<NamedStandIn<ComboBox>>("LQMacAddComboBox"); });
  registry.registerViewIfAbsent("LQAddViewMacWidget",
                                [] { return std::make_unique<NamedStandIn<View>>("LQAddViewMacWidget"); });
  registry.registerCellIfAbsent("LQMacComboBoxCell",
                                [] { return std::make_unique<NamedStandIn<ComboBoxCell>>("LQMacComboBoxCell"); });
}

}  // namespace lq
