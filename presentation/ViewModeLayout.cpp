// Placeholder for the per-mode layout until it is written.
#include "controller/TodayViewController.h"

namespace lq {

void TodayViewController::updateViewBasedOnMode() {}

}  // namespace lq
