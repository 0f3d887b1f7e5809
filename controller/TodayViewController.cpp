// Placeholder for construction, outlets, accessors and the state dump until it is written.
#include "controller/TodayViewController.h"

namespace lq {

TodayViewController::TodayViewController() = default;
TodayViewController::~TodayViewController() = default;
std::shared_ptr<ManagedObject> TodayViewController::findAccountByName(std::string_view) const { return nullptr; }
std::shared_ptr<ManagedObject> TodayViewController::sourceAccountObject() { return nullptr; }
std::shared_ptr<ManagedObject> TodayViewController::destinationAccountObject() { return nullptr; }
void TodayViewController::describeState(StateMap&) const {}
bool TodayViewController::sharedDefaultsBool(std::string_view) { return false; }
std::int64_t TodayViewController::selectedType() const { return 0; }

}  // namespace lq
