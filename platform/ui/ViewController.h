// The view controller base: its view, lifecycle, and the outlets and actions
// a layout connects by name.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/View.h"

namespace lq {

// A value of a controller's observable state, as a host shows it.
using StateValue = std::variant<std::monostate, bool, std::int64_t, double, std::string>;
using StateMap = std::vector<std::pair<std::string, StateValue>>;

class ViewController : public Object, public ActionTarget {
 public:
  ViewController();
  std::string className() const override { return "ViewController"; }

  // The root view of the layout (the outlet "view"); the layout owns it.
  View* view() const { return view_; }
  void setView(View* view) { view_ = view; }

  // Lifecycle. viewDidLoad runs once, after every outlet is connected;
  // viewDidAppear each time the view is shown. The base does nothing.
  virtual void viewDidLoad() {}
  virtual void viewDidAppear() {}

  // Outlets, set by name. Answers an error message for an unknown name or an
  // object of the wrong class, and "" on success.
  std::string setOutlet(std::string_view name, Object* object);
  std::vector<std::string> outletNames() const;

  // Actions by name, each taking the sender control.
  bool respondsToAction(std::string_view action) const override;
  void performAction(std::string_view action, Control* sender) override;
  std::vector<std::string> actionNames() const;

  // What a host shows of the controller's own state (dumps, debugging). The base adds nothing.
  virtual void describeState(StateMap&) const {}

 protected:
  // Declares an outlet that the layout must connect; `slot` receives the object.
  template <class T>
  void declareOutlet(std::string name, T** slot) {
    declareOutletSetter<T>(std::move(name), [slot](T* value) { *slot = value; });
  }
  template <class T>
  void declareOutletSetter(std::string name, std::function<void(T*)> setter) {
    outlets_[std::move(name)] = [setter = std::move(setter)](Object* object) {
      T* typed = dynamic_cast<T*>(object);
      if (typed == nullptr && object != nullptr) return false;
      setter(typed);
      return true;
    };
  }
  void declareAction(std::string name, std::function<void(Control*)> action);

 private:
  View* view_ = nullptr;
  std::map<std::string, std::function<bool(Object*)>, std::less<>> outlets_;
  std::map<std::string, std::function<void(Control*)>, std::less<>> actions_;
};

}  // namespace lq
