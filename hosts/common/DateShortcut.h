// The short ways people type a date in finance tools, shared by every host's
// date picker: "t" or "today", "y", "yesterday" or "-1",
// "+N"/"-N" days from today, a weekday's name for the last such day, a bare
// day number for that day of the current month, and a whole day 2024-05-31.
#pragma once

#include <optional>
#include <string_view>

#include "platform/base/Date.h"

namespace lq {

// The date `typed` names, in the local time zone, keeping the time of day of
// `current` (the picker's value), so only the day changes. A weekday
// ("monday" or "mon") names the last such day before today, one to seven
// days back: an entry is made after the fact, and today has its own word.
// Nothing when the text is no shortcut, names no real day (day 31 in a 30-day
// month, 2023-02-29), or lies outside the dates the store can hold.
// Surrounding spaces are ignored; letters in either case.
std::optional<Date> dateForShortcut(std::string_view typed, Date today, Date current);

}  // namespace lq
