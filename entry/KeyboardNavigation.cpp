// Placeholder for arrows, Return and Tab until it is written.
#include "controller/TodayViewController.h"

namespace lq {

bool TodayViewController::control_textView_doCommandBySelector(Control*, FieldEditor*, std::string_view) { return false; }

}  // namespace lq
