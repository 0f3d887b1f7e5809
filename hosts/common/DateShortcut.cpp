#include "hosts/common/DateShortcut.h"

#include <charconv>
#include <ctime>

namespace lq {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Whole seconds straight from the microseconds: the clock's own nanoseconds would wrap past 2262.
std::tm localParts(Date date) {
  auto seconds = static_cast<std::time_t>(std::chrono::floor<std::chrono::seconds>(date).time_since_epoch().count());
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

std::optional<int> number(std::string_view digits) {
  // Digits only (no second sign), and few enough that the day stays in the store's years.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  int value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<Date> dateForShortcut(std::string_view typed, Date today, Date current) {
  std::string_view text = trimmed(typed);
  if (text.empty()) return std::nullopt;

  std::tm day = localParts(today);
  int offset = 0;
  std::optional<int> dayOfMonth;
  if (text == "t" || text == "T") {
    offset = 0;
  } else if (text == "y" || text == "Y") {
    offset = -1;
  } else if (text.front() == '+' || text.front() == '-') {
    auto count = number(text.substr(1));
    if (!count) return std::nullopt;
    offset = text.front() == '-' ? -*count : *count;
  } else {
    dayOfMonth = number(text);
    if (!dayOfMonth || *dayOfMonth < 1 || *dayOfMonth > 31) return std::nullopt;
  }

  // The target day at the current value's time of day; mktime normalises the
  // offset across months and years and settles daylight saving.
  std::tm time = localParts(current);
  std::tm target{};
  target.tm_year = day.tm_year;
  target.tm_mon = day.tm_mon;
  target.tm_mday = dayOfMonth ? *dayOfMonth : day.tm_mday + offset;
  target.tm_hour = time.tm_hour;
  target.tm_min = time.tm_min;
  target.tm_sec = time.tm_sec;
  target.tm_isdst = -1;
  std::time_t seconds = mktime(&target);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  // Day 31 of a 30-day month rolls into the next month: that is no day of this one.
  if (dayOfMonth && (target.tm_mday != *dayOfMonth || target.tm_mon != day.tm_mon)) return std::nullopt;

  auto whole = std::chrono::floor<std::chrono::seconds>(current);
  Date result = Date{std::chrono::seconds{seconds}} + (current - whole);
  if (!isStorableDate(result)) return std::nullopt;
  return result;
}

}  // namespace lq
