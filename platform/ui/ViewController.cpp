// The view controller base: outlet and action tables.
#include "platform/ui/ViewController.h"

namespace lq {

// Connects a layout to a controller through two tables keyed by name, one of type-checking outlet
// setters and one of action callbacks. Declarations fill the tables, and setOutlet and
// performAction look names up in them.
ViewController::ViewController() { declareOutlet<View>("view", &view_); }

std::string ViewController::setOutlet(std::string_view name, Object* object) {
  auto found = outlets_.find(name);
  if (found == outlets_.end()) return "unknown outlet '" + std::string(name) + "'";
  // The setter refuses only a non-null object of the wrong class, so className() below is never
  // called on null; a null object clears the slot.
  if (!found->second(object)) {
    return "outlet '" + std::string(name) + "' cannot take an object of class " + object->className();
  }
  return "";
}

std::vector<std::string> ViewController::outletNames() const {
  std::vector<std::string> names;
  for (const auto& [name, setter] : outlets_) names.push_back(name);
  return names;
}

void ViewController::declareAction(std::string name, std::function<void(Control*)> action) {
  // Declaring a name again replaces its earlier action.
  actions_[std::move(name)] = std::move(action);
}

bool ViewController::respondsToAction(std::string_view action) const { return actions_.contains(action); }

void ViewController::performAction(std::string_view action, Control* sender) {
  auto found = actions_.find(action);
  // An unknown name does nothing.
  if (found != actions_.end()) found->second(sender);
}

std::vector<std::string> ViewController::actionNames() const {
  std::vector<std::string> names;
  for (const auto& [name, action] : actions_) names.push_back(name);
  return names;
}

}  // namespace lq
