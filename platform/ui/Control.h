// Controls: the views a person acts on, with a tag, an enabled flag, a string
// value, a text colour and a target/action pair.
#pragma once

#include <string>
#include <string_view>

#include "platform/ui/View.h"

namespace lq {

class Control;

// Receives actions by name. The view controller is the only target the layout wires.
class ActionTarget {
 public:
  virtual ~ActionTarget() = default;
  virtual bool respondsToAction(std::string_view action) const = 0;
  virtual void performAction(std::string_view action, Control* sender) = 0;
};

class Control : public View {
 public:
  std::string className() const override { return "Control"; }

  std::int64_t tag() const { return tag_; }
  void setTag(std::int64_t tag);

  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);

  // Setting the value from code never sends a delegate notification or an action.
  virtual std::string stringValue() const { return stringValue_; }
  virtual void setStringValue(std::string_view value);

  const Color& textColor() const { return textColor_; }
  void setTextColor(const Color& color);

  ActionTarget* target() const { return target_; }
  void setTarget(ActionTarget* target) { target_ = target; }
  const std::string& action() const { return action_; }
  void setAction(std::string action) { action_ = std::move(action); }
  // Sends the action to the target; false when there is none to send.
  bool sendAction();

 protected:
  // Stores the value without touching an editing session; for subclasses.
  void storeStringValue(std::string_view value);

 private:
  std::int64_t tag_ = 0;
  bool enabled_ = true;
  std::string stringValue_;
  Color textColor_ = Color::blackColor();
  ActionTarget* target_ = nullptr;
  std::string action_;
};

}  // namespace lq
