// Placeholder for Done: the settings dictionaries and the queued save until it is written.
#include "controller/TodayViewController.h"

namespace lq {

void TodayViewController::done(Control*) {}

}  // namespace lq
