// A moment in time, as the date picker shows it and the store keeps it.
#pragma once

#include <algorithm>
#include <chrono>

namespace lq {

// Microseconds since 1970-01-01T00:00:00Z in 64 bits: about 292,000 years
// either way, so every moment of the years 1 to 9999 is exact and no
// arithmetic on a picked date wraps. (The clock's own nanoseconds would wrap
// outside 1677 to 2262.)
using Date = std::chrono::sys_time<std::chrono::microseconds>;

// The moments the store's text form ("YYYY-...", four-digit UTC years) can
// hold. Pickers offer no date outside them and the store writes none.
inline constexpr Date EarliestStorableDate = std::chrono::sys_days{std::chrono::year{1} / std::chrono::January / 1};
inline constexpr Date LatestStorableDate = std::chrono::sys_days{std::chrono::year{9999} / std::chrono::December / 31} +
                                           std::chrono::days{1} - std::chrono::microseconds{1};

constexpr bool isStorableDate(Date date) { return date >= EarliestStorableDate && date <= LatestStorableDate; }

// The nearest moment the store can hold.
constexpr Date clampedToStorable(Date date) { return std::clamp(date, EarliestStorableDate, LatestStorableDate); }

inline Date currentDate() { return std::chrono::floor<std::chrono::microseconds>(std::chrono::system_clock::now()); }

}  // namespace lq
