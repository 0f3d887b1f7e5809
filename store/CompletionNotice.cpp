// Placeholder for saving the store after a create and announcing it until it is written.
#include "controller/TodayViewController.h"

namespace lq {

void TodayViewController::operationfinishedSuccessfully(const void*) {}
void TodayViewController::operation_finishedWithProblem(const void*, const std::string&) {}

}  // namespace lq
