// The control base: tag, enabled flag, value, text colour and action sending.
#include "platform/ui/Control.h"

namespace lq {

// Holds the state that controls share and calls didChange only when a value really differs, so
// setting an equal value again is silent. sendAction passes the action name and this control to
// the target, and answers false without a target or a name.
void Control::setTag(std::int64_t tag) {
  if (tag_ == tag) return;
  tag_ = tag;
  didChange("tag");
}

void Control::setEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  didChange("enabled");
}

void Control::setStringValue(std::string_view value) { storeStringValue(value); }

void Control::storeStringValue(std::string_view value) {
  if (stringValue_ == value) return;
  stringValue_ = std::string(value);
  didChange("stringValue");
}

void Control::setTextColor(const Color& color) {
  if (textColor_ == color) return;
  textColor_ = color;
  didChange("textColor");
}

bool Control::sendAction() {
  if (target_ == nullptr || action_.empty()) return false;
  target_->performAction(action_, this);
  return true;
}

}  // namespace lq
