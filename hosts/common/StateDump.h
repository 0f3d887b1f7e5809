// Dates as ISO 8601 text, as the dump writes them and the script reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Date.h"

namespace lq {

// "2024-05-31T17:45:00.000Z" (UTC, milliseconds).
std::string isoDate(Date date);

// A date read from a script: the moment, or why the text names none.
struct IsoDateReading {
  std::optional<Date> date;
  std::string problem;
};
// Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM", "...:SS", "...:SS.f" (one to three
// fraction digits), each with an optional "Z"; always UTC. The day must be a
// day of the calendar (no 2024-02-30), the time a time of day (no leap second),
// the year 0001 to 9999.
IsoDateReading parseIsoDate(std::string_view text);

}  // namespace lq
