// Dates as ISO 8601 text, as the dump writes them and the script reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/base/Date.h"

namespace lq {

// "2024-05-31T17:45:00.000Z" (UTC, milliseconds).
std::string isoDate(Date date);
// Reads "YYYY-MM-DD", "YYYY-MM-DDTHH:MM", "...:SS", "...:SS.mmm", each with an optional "Z"; always UTC.
std::optional<Date> parseIsoDate(std::string_view text);

}  // namespace lq
