// Reads the date shortcuts into a day at the picker's time of day.
#include "hosts/common/DateShortcut.h"

#include <array>
#include <charconv>
#include <ctime>
#include <string>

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

std::string lowered(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// 0 for Sunday, as struct tm counts; nothing for a text that names no weekday.
std::optional<int> weekday(const std::string& lower) {
  static const std::array<std::string_view, 7> names = {"sunday",   "monday", "tuesday", "wednesday",
                                                        "thursday", "friday", "saturday"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (lower == names[i] || lower == names[i].substr(0, 3)) return static_cast<int>(i);
  }
  return std::nullopt;
}

// "2024-05-31": four digits, two, two; whether the day exists is mktime's to tell.
struct WholeDay {
  int year = 0, month = 0, day = 0;
};
std::optional<WholeDay> wholeDay(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto year = number(text.substr(0, 4));
  auto month = number(text.substr(5, 2));
  auto day = number(text.substr(8, 2));
  if (!year || !month || !day || *year < 1 || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  return WholeDay{*year, *month, *day};
}

}  // namespace

std::optional<Date> dateForShortcut(std::string_view typed, Date today, Date current) {
  std::string_view text = trimmed(typed);
  if (text.empty()) return std::nullopt;

  std::tm day = localParts(today);
  int offset = 0;
  std::optional<int> dayOfMonth;
  const std::string lower = lowered(text);
  if (std::optional<WholeDay> named = wholeDay(text)) {
    // That very day, not one relative to today's month.
    day.tm_year = named->year - 1900;
    day.tm_mon = named->month - 1;
    dayOfMonth = named->day;
  } else if (lower == "t" || lower == "today") {
    offset = 0;
  } else if (lower == "y" || lower == "yesterday") {
    offset = -1;
  } else if (std::optional<int> named = weekday(lower)) {
    offset = -((day.tm_wday - *named + 6) % 7 + 1);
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
