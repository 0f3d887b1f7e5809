// Placeholder for the suggestion lists and the account pop-ups until it is written.
#include "controller/TodayViewController.h"

namespace lq {

std::vector<std::string> TodayViewController::listOfNamesForEntity_withOwnerName(std::string_view, const std::optional<std::string>&) const { return {}; }
void TodayViewController::populateFields() {}

}  // namespace lq
