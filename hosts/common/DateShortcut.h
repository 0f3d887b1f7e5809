// The short ways people type a date in finance tools, shared by every host's
// date picker: "t" today, "y" or "-1" yesterday, "+N"/"-N" days from today,
// and a bare day number for that day of the current month.
#pragma once

#include <optional>
#include <string_view>

#include "platform/base/Date.h"

namespace lq {

// The date `typed` names, in the local time zone, keeping the time of day of
// `current` (the picker's value), so only the day changes. Nothing when the
// text is no shortcut, names no real day (day 31 in a 30-day month), or lies
// outside the dates the store can hold. Surrounding spaces are ignored;
// letters in either case.
std::optional<Date> dateForShortcut(std::string_view typed, Date today, Date current);

}  // namespace lq
