// Placeholder for labels, placeholders and styling until it is written.
#include "controller/TodayViewController.h"

namespace lq {

void TodayViewController::localizeUI() {}

}  // namespace lq
