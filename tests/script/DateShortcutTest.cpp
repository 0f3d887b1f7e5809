// The date shortcuts both hosts' date pickers accept, in a fixed time zone
// with a daylight-saving change, so that "a day" is a calendar day.
#include "hosts/common/DateShortcut.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>

#include "tests/support/TemporaryHome.h"

namespace lq {
namespace {

// Local wall-clock time in the zone set for the test.
Date local(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  parts.tm_sec = second;
  parts.tm_isdst = -1;
  return Date{std::chrono::seconds{mktime(&parts)}};
}

class DateShortcutTest : public ::testing::Test {
 protected:
  void SetUp() override { tzset(); }
  void TearDown() override {
    zone_.reset();
    tzset();
  }
  std::optional<test::ScopedEnvironment> zone_{std::in_place, "TZ", "Europe/Berlin"};
};

TEST_F(DateShortcutTest, NamesTheDayAndKeepsThePickersTimeOfDay) {
  // Today is 2026-03-30 (the day after the change to summer time); the picker shows 08:15:30.250 on another day.
  const Date today = local(2026, 3, 30, 23, 50);
  const Date current = local(2025, 7, 4, 8, 15, 30) + std::chrono::milliseconds{250};
  struct Case {
    std::string typed;
    std::optional<Date> expected;
  } cases[] = {
      {"t", local(2026, 3, 30, 8, 15, 30)},
      {" T ", local(2026, 3, 30, 8, 15, 30)},
      {"y", local(2026, 3, 29, 8, 15, 30)},
      {"-1", local(2026, 3, 29, 8, 15, 30)},
      {"-30", local(2026, 2, 28, 8, 15, 30)},  // across the change of time and of month
      {"+2", local(2026, 4, 1, 8, 15, 30)},
      {"+0", local(2026, 3, 30, 8, 15, 30)},
      {"-366", local(2025, 3, 29, 8, 15, 30)},
      {"5", local(2026, 3, 5, 8, 15, 30)},
      {"31", local(2026, 3, 31, 8, 15, 30)},
      {"today", local(2026, 3, 30, 8, 15, 30)},
      {"Yesterday", local(2026, 3, 29, 8, 15, 30)},
      // 2026-03-30 is a Monday: a weekday is the last such day before today.
      {"sunday", local(2026, 3, 29, 8, 15, 30)},
      {"Fri", local(2026, 3, 27, 8, 15, 30)},
      {"mon", local(2026, 3, 23, 8, 15, 30)},
      {"2024-02-29", local(2024, 2, 29, 8, 15, 30)},
      {"2023-02-29", std::nullopt},
      {"2026-13-01", std::nullopt},
      {"0000-01-01", std::nullopt},
      {"2026-3-01", std::nullopt},
      {"mo", std::nullopt},
      {"0", std::nullopt},
      {"32", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"tomorrow", std::nullopt},
      {"1.5", std::nullopt},
      {"--1", std::nullopt},
      {"-9999999", std::nullopt},  // no day of the store's years, never wrapped
  };
  for (const auto& c : cases) {
    auto got = dateForShortcut(c.typed, today, current);
    ASSERT_EQ(got.has_value(), c.expected.has_value()) << '"' << c.typed << '"';
    if (got) {
      EXPECT_EQ(*got, *c.expected + std::chrono::milliseconds{250}) << '"' << c.typed << '"';
    }
  }
}

TEST_F(DateShortcutTest, ABareDayMustExistInThisMonth) {
  const Date today = local(2026, 4, 10, 12, 0);
  EXPECT_EQ(dateForShortcut("30", today, today), local(2026, 4, 30, 12, 0));
  EXPECT_FALSE(dateForShortcut("31", today, today));  // April has 30 days: no roll into May
  EXPECT_FALSE(dateForShortcut("29", local(2027, 2, 3, 9, 0), today));
}

}  // namespace
}  // namespace lq
