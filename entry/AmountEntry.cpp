// Placeholder for amount typing, arithmetic, conversion and the end of editing until it is written.
#include "controller/TodayViewController.h"

namespace lq {

bool TodayViewController::stringIsValidAmount(std::string_view) const { return true; }
std::string TodayViewController::processEnteredAmount(std::string_view text) const { return std::string(text); }
void TodayViewController::controlTextDidChange(const Notification&) {}
bool TodayViewController::control_textShouldEndEditing(Control*, FieldEditor*) { return true; }

}  // namespace lq
